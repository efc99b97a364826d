/*
 * Loads the P_CHKRI reference definition into a DOM document and answers the edit and delete
 * checks from it. Before each check, ReloadIfChanged compares a stamp of the definition file with
 * the one taken at the last load. placesOf then reads a table's field elements and their CHKRDFLD
 * places, and testPlace either asks a handler or runs one existence query per place. One checker
 * is global: it is held by a QPointer and registered in the system bag, and DBCHANGED drops it
 * with deleteLater so that the next GetKxnRIChecker builds one from the new database's definition.
 */
#include "framework/data/controller/KxRIChecker.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KxRepositoryCore.h"
#include "framework/data/repository/KxXMLDefinition.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace {

// Clears itself when the global checker is destroyed, so GetKxnRIChecker then makes a new one.
QPointer<KxnRIChecker> g_checker;

const QString kDefinition = QStringLiteral("P_CHKRI");

// The trimmed text of the first child element with exactly that tag; empty when there is none.
QString childText(const QDomElement &parent, const char *name)
{
    return parent.firstChildElement(QLatin1String(name)).text().trimmed();
}

// The first child element whose name matches without regard to case.
QDomElement childNamed(const QDomElement &parent, const QString &name)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.tagName().compare(name, Qt::CaseInsensitive) == 0)
            return e;
    // A null element when nothing matches or the parent is null; placesOf then finds no fields.
    return {};
}

// False without a database utility, so every check then does nothing.
bool activeRI()
{
    KxnDBUtil *util = DBUtil();
    return util && util->ActiveRI();
}

// The table of a FROM text without its alias.
QString plainTableName(const QString &name)
{
    // The first space-separated word: "CUSTOMER C" gives "CUSTOMER".
    return name.trimmed().section(u' ', 0, 0);
}

} // namespace

KxnRIChecker *GetKxnRIChecker()
{
    // The constructor stores the new checker in g_checker through SetAsGlobal, which is why the
    // result of new is not kept here.
    if (!g_checker)
        new KxnRIChecker(QCoreApplication::instance());
    return g_checker.data();
}

KxnRIChecker *KxnRICheckerIfAny()
{
    return g_checker.data();
}

KxnRIChecker::KxnRIChecker(QObject *owner)
    : QObject(owner)
{
    // Every message that reaches the message object goes to DoMessage, and its return value
    // becomes the result.
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *sender, const QString &msg, const QVariant &arg,
                                          int &result) { result = DoMessage(sender, msg, arg); });
    // The checker becomes global before loading, so a load failure still leaves a checker whose
    // LoadError refuses deletes.
    SetAsGlobal(this);
    load();
}

KxnRIChecker::FileStamp KxnRIChecker::definitionFileStamp()
{
    const QString fileName = KxXMLDefinitionFileName(kDefinition);
    const QFileInfo info(fileName);
    FileStamp stamp;
    stamp.fileName = fileName;
    // An absent file keeps exists false, size zero and a null time. The defaulted comparison also
    // compares the file name, so a change of the resolved name reads the definition again too.
    if (info.exists()) {
        stamp.exists = true;
        stamp.size = info.size();
        stamp.modified = info.lastModified();
    }
    return stamp;
}

void KxnRIChecker::load()
{
    m_stamp = definitionFileStamp();
    // State is reset first, so a failed load leaves no part of an earlier definition in use.
    m_document = QDomDocument();
    m_loaded = false;
    m_loadError.clear();
    KxXMLDefinitionSource source = KxXMLDefinitionSource::None;
    if (KxLoadXMLDefinition(kDefinition, m_document, &m_loadError, &source)) {
        // A parse that yields no document element counts as not loaded, with no error; the checks
        // then do nothing.
        m_loaded = !m_document.documentElement().isNull();
    } else if (m_loadError.isEmpty() && source != KxXMLDefinitionSource::None) {
        // A definition that is there but empty (a 0-byte or blank file, a blank P_XML
        // row) says nothing about the references: it is unreadable, not absent, and
        // every delete is refused until it is mended.
        m_loadError = source == KxXMLDefinitionSource::File
            ? QStringLiteral("%1: the file %2 is empty").arg(kDefinition, KxXMLDefinitionFileName(kDefinition))
            : QStringLiteral("%1: the P_XML row is empty").arg(kDefinition);
    }
    if (!m_loadError.isEmpty())
        KxRepositoryDebugLog(m_loadError);
}

void KxnRIChecker::ReloadIfChanged()
{
    // Any difference from the stamp of the last load reloads, including the file appearing or
    // vanishing.
    if (definitionFileStamp() != m_stamp)
        load();
}

KxnRIChecker::~KxnRIChecker()
{
    // Only a checker that is still the global one unregisters, so an older checker destroyed late
    // leaves its successor in place.
    if (g_checker == this)
        SetAsGlobal(nullptr);
}

QObject *KxnRIChecker::KxMsgObj() const
{
    return m_msgObj;
}

void KxnRIChecker::SetAsGlobal(KxnRIChecker *checker)
{
    KxnRIChecker *old = g_checker.data();
    // g_checker changes even without system info; only the bag registration needs it.
    g_checker = checker;
    KxnSystemInfo *sys = SysInfo();
    if (!sys)
        return;
    // A given checker is registered; with null, the previous global one is unregistered.
    if (checker)
        sys->RegisterSingleton(QLatin1String(KxReg::KXNRICHECKER), checker);
    else if (old)
        sys->UnregisterSingleton(QLatin1String(KxReg::KXNRICHECKER), old);
}

int KxnRIChecker::DoMessage(QObject *, const QString &msg, const QVariant &)
{
    if (KxMsg::is(msg, KxMsg::SYSINFOCHANGED)) {
        // Takes whichever checker the bag now holds, which is null when it holds none.
        if (KxnSystemInfo *sys = SysInfo())
            g_checker = qobject_cast<KxnRIChecker *>(sys->Singleton(QLatin1String(KxReg::KXNRICHECKER)));
    } else if (KxMsg::is(msg, KxMsg::DBCHANGED)) {
        // A check may be running further up the stack (a handler pumping messages):
        // the object goes only when control is back in the event loop.
        if (g_checker == this)
            SetAsGlobal(nullptr);
        deleteLater();
    }
    return 0;
}

QList<KxnRIChecker::FieldPlaces> KxnRIChecker::placesOf(const QString &tableName) const
{
    QList<FieldPlaces> out;
    // The table element is matched without regard to case and after the alias is dropped; a table
    // absent from the definition gives an empty list.
    const QDomElement table = childNamed(m_document.documentElement(), plainTableName(tableName));
    for (QDomElement f = table.firstChildElement(); !f.isNull(); f = f.nextSiblingElement()) {
        // Each child of the table element counts as a field, even one with no CHKRDFLD place,
        // which then has an empty list of places.
        FieldPlaces fp;
        fp.fieldName = f.tagName();
        for (QDomElement p = f.firstChildElement(QStringLiteral("CHKRDFLD")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("CHKRDFLD")))
            fp.places.append({childText(p, "RI_FLDNAME"), childText(p, "RI_TBLNAME"), childText(p, "RI_TBLCAPTION"),
                              childText(p, "RI_CONDITION")});
        out.append(fp);
    }
    return out;
}

bool KxnRIChecker::testPlace(kx::DataSet *dataSet, kx::Field *field, const QString &tableName, const Place &place,
                             const KxnRecInUseEvent &onCheck)
{
    bool isExists = false;
    bool isDoDefault = true;
    // A handler replaces the default test unless it sets isDoDefault; the sender passed to it is
    // null.
    if (onCheck) {
        isDoDefault = false;
        onCheck(nullptr, dataSet, field, tableName, place.tableName, place.fieldName, isExists, isDoDefault);
    }
    if (isDoDefault)
        isExists = KxReferringRowExists(place.tableName, place.fieldName, place.condition, field->asString());
    return isExists;
}

void KxnRIChecker::GetInUseFields(kx::DataSet *dataSet, const QString &tableName, QString &fieldList,
                                  const KxnRecInUseEvent &onCheckRecInUse)
{
    // Returns before fieldList is cleared, so the caller's text stays as given here and when
    // nothing is loaded; unlike GetRecUsedBy, a load error does not raise here.
    if (!dataSet || !dataSet->active() || !activeRI())
        return;
    ReloadIfChanged();
    if (!m_loaded)
        return;
    fieldList.clear();
    const QString table = tableName.isEmpty() ? GetDataSetTableName(dataSet) : tableName;
    // The places are copied first: the definition may go with this checker while a
    // handler runs.
    const QList<FieldPlaces> fields = placesOf(table);
    // A handler may destroy the data set; the guard stops the loop before the next place would use
    // it.
    QPointer<kx::DataSet> guard(dataSet);
    QStringList list;
    for (const FieldPlaces &fp : fields) {
        for (const Place &place : fp.places) {
            if (!guard)
                break;
            kx::Field *field = guard->findField(fp.fieldName);
            // A field that the definition names but the data set lacks ends the places of that
            // field.
            if (!field)
                break;
            // Each place that finds a referring row marks the field read-only again; the list
            // takes its name only once.
            if (!testPlace(guard, field, table, place, onCheckRecInUse))
                continue;
            KxSetFieldInUse(field);
            const QString name = field->fieldName().toUpper();
            if (!list.contains(name)) // whole lines: CODE is listed after CUSTCODE too
                list.append(name);
        }
    }
    // Example: CODE and AREA both referred to give "CODE", CR LF, "AREA".
    fieldList = list.join(QStringLiteral("\r\n"));
}

void KxnRIChecker::GetRecUsedBy(const QString &recERI, const QString &tableName, QString &tableCaption,
                                const KxnRecInUseEvent &onCheckRecInUse)
{
    // ActiveRI is tested before the load error, so with ActiveRI off even an unreadable definition
    // lets the delete pass.
    if (recERI.isEmpty() || !activeRI())
        return;
    ReloadIfChanged();
    if (!m_loadError.isEmpty())
        throw kx::EDatabaseError(QStringLiteral("参照检查定义 %1 无法读取，不得删除！(%2)").arg(kDefinition, m_loadError));
    if (!m_loaded)
        return;
    QString table = tableName;
    // Without a table name, the data dictionary derives it from the record's ERI.
    if (table.isEmpty())
        if (KxnDD *dd = DD())
            table = dd->GetTblNameOfRecERI(recERI);
    table = plainTableName(table);
    if (table.isEmpty())
        return;
    // The name has its alias dropped and is checked as a plain identifier before it is formatted
    // into SQL.
    CheckSqlIdentifier(table);
    const QList<FieldPlaces> fields = placesOf(table);
    if (fields.isEmpty())
        return;
    // The record is read fresh with its ERI bound, so the tested values come from the database
    // rather than from an open form.
    std::unique_ptr<kx::Query> record =
        OpenDBSQL(QStringLiteral("SELECT * FROM %1 WHERE ERI=:ERI").arg(table), {recERI});
    if (!record)
        return;
    for (const FieldPlaces &fp : fields) {
        kx::Field *field = record->findField(fp.fieldName);
        // A definition field that the table's row lacks is skipped.
        if (!field)
            continue;
        for (const Place &place : fp.places) {
            // Stops at the first place that finds a referring row; fields and places are tried in
            // document order.
            if (testPlace(record.get(), field, table, place, onCheckRecInUse)) {
                tableCaption = place.caption;
                return;
            }
        }
    }
}

// --- shared by the reference checks ---------------------------------------------------------

bool KxReferringRowExists(const QString &tableName, const QString &fieldName, const QString &condition,
                          const QVariant &value)
{
    // Both names are checked before formatting. The condition text goes in as written, in
    // parentheses, and only the value is bound.
    CheckSqlIdentifier(tableName);
    CheckSqlIdentifier(fieldName);
    QString where;
    if (!condition.trimmed().isEmpty())
        where = QLatin1Char('(') + condition.trimmed() + QStringLiteral(") AND ");
    return HasDBSQLRows(QStringLiteral("SELECT TOP 1 1 FROM %1 WHERE %2%3=:VALUE").arg(tableName, where, fieldName),
                        {value});
}

void KxSetFieldInUse(kx::Field *field)
{
    if (!field)
        return;
    field->setReadOnly(true);
    // A component counts as bound when it publishes a Field property holding this field; the field
    // itself is excluded.
    const auto bound = [field](QObject *o) {
        return o != field && HasPublishedProp(o, QStringLiteral("Field")) && GetObjProp(o, QStringLiteral("Field")) == field;
    };
    // Each level checks the owner itself, then its direct children. The walk ends at the first
    // match, so at most one component is made read-only.
    for (QObject *owner = field->parent(); owner; owner = owner->parent()) {
        QObject *control = bound(owner) ? owner : nullptr;
        if (!control)
            for (QObject *child : owner->children())
                if (bound(child)) {
                    control = child;
                    break;
                }
        if (control) {
            // Set through the property system; when no component matches, only the field becomes
            // read-only.
            control->setProperty("ReadOnly", true);
            return;
        }
    }
}
