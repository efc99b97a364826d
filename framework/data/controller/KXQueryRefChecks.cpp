/*
 * Runs the reference checks before a delete or an edit. Each routine first reloads the
 * referential-integrity checker and hands the question to it when it has its definition. Otherwise
 * it walks the dictionary's reference graph of the table (referencesOf) and asks, for each
 * referring field, whether a row of the referring table holds the record's value (isFound). A
 * CheckingGuard keeps the progress box and the wait cursor up for the whole check and takes both
 * down when the scope ends, also through an exception. When the handler onCheck is set, it answers
 * each question itself, or hands it back to the default existence query by setting doIt.
 */
#include "framework/data/controller/KXQueryRefChecks.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>

namespace {

// The progress box and the hourglass for the time of one check.
class CheckingGuard
{
public:
    // m_cursor records whether a GUI application runs, so the destructor restores the override
    // cursor only when the constructor set one; in a console or test run the cursor calls are
    // skipped.
    explicit CheckingGuard(const QString &title)
        : m_cursor(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        ShowKxnProgress(QStringLiteral("相关资料检查中..请稍后"), title);
        if (m_cursor)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    // Undoes in reverse order: first the cursor, then the progress box.
    ~CheckingGuard()
    {
        if (m_cursor)
            QGuiApplication::restoreOverrideCursor();
        CloseKxnProgress();
    }
    // Copying is deleted: a copy would restore the cursor and close the progress box a second
    // time.
    CheckingGuard(const CheckingGuard &) = delete;
    CheckingGuard &operator=(const CheckingGuard &) = delete;

private:
    bool m_cursor;
};

// One field of another table that refers to a field of the table under test.
struct Referrer
{
    QString fieldName, tableName, caption, condition;
};

// A referred-to field of the table with the fields that refer to it.
struct ReferredField
{
    QString fieldName;
    QList<Referrer> referrers;
};

// The dictionary's reference graph of one table, in link order.
QList<ReferredField> referencesOf(const QString &tblERI)
{
    QList<ReferredField> out;
    KxnRepository *rps = Repository();
    KxnDD *dd = DD();
    // Without a repository, a dictionary or a table ERI the graph is empty, so the callers find no
    // referrer and report nothing.
    if (!rps || !dd || tblERI.isEmpty())
        return out;
    QStringList fields;
    // fields receives the ERIs of the table's referred-to fields through the Asso_ReferedFld link;
    // each one yields its NAME, and a field without a name is skipped.
    rps->FillLinkItemsByERI(fields, tblERI, QStringLiteral("ERI"), dd->ERIs()->Asso_ReferedFld);
    for (const QString &fldERI : std::as_const(fields)) {
        ReferredField rf;
        rf.fieldName = rps->GetERIField(fldERI, QStringLiteral("NAME"));
        if (rf.fieldName.isEmpty())
            continue;
        QStringList groups;
        // groups holds the ERIs of the fields that refer to this one; each is read from P_TBLFLD
        // with its ERI bound, and a missing row is skipped.
        rps->FillLinkGroupsByERI(groups, fldERI, QStringLiteral("ERI"), dd->ERIs()->Asso_ReferTo);
        for (const QString &referERI : std::as_const(groups)) {
            std::unique_ptr<kx::Query> row =
                rps->OpenSQL(QStringLiteral("SELECT NAME,TBLERI FROM P_TBLFLD WHERE ERI=:ERI"), {referERI});
            if (!row)
                continue;
            // The referring field's table number gives its table name (TB), its caption (CP) and
            // the condition (CD) that the existence query applies.
            const int nr = dd->GetTblNrByTblERI(row->fieldByName(QStringLiteral("TBLERI"))->asString());
            Referrer r;
            r.fieldName = row->fieldByName(QStringLiteral("NAME"))->asString().trimmed();
            r.tableName = dd->GetTblAttrByNr(nr, QStringLiteral("TB")).toString().trimmed();
            r.caption = dd->GetTblAttrByNr(nr, QStringLiteral("CP")).toString();
            r.condition = dd->GetTblAttrByNr(nr, QStringLiteral("CD")).toString();
            rf.referrers.append(r);
        }
        // A referred-to field is kept even with no referrers; its loop in the callers then asks
        // nothing.
        out.append(rf);
    }
    return out;
}

bool isFound(kx::DataSet *dataSet, kx::Field *field, const QString &tableName, const Referrer &r,
             const KxnRecInUseEvent &onCheck)
{
    bool found = false;
    bool doIt = true;
    // With a handler, doIt starts false, so the default existence query runs only when the handler
    // sets doIt; otherwise found is whatever the handler left in it.
    if (onCheck) {
        doIt = false;
        onCheck(nullptr, dataSet, field, tableName, r.tableName, r.fieldName, found, doIt);
    }
    // The default asks whether the referring table has a row, meeting its condition, whose
    // referring column equals the field's text value.
    if (doIt)
        found = KxReferringRowExists(r.tableName, r.fieldName, r.condition, field->asString());
    return found;
}

bool activeRI()
{
    KxnDBUtil *util = DBUtil();
    return util && util->ActiveRI();
}

} // namespace

void CheckDeleteRefs(const QString &eri, const QString &tableName, QString &refCaption, const KxnRecInUseEvent &onCheck)
{
    // refCaption is cleared before any early return, so an empty caption means either that no
    // referrer has a row or that no check ran.
    refCaption.clear();
    CheckingGuard guard(QStringLiteral("删除控管"));
    QPointer<KxnRIChecker> checker = GetKxnRIChecker();
    if (checker)
        checker->ReloadIfChanged();
    // A definition that exists but cannot be read refuses the delete there; it never
    // hands the check to the dictionary.
    if (checker && (checker->isHasXMLFile() || !checker->LoadError().isEmpty())) {
        checker->GetRecUsedBy(eri, tableName, refCaption, onCheck);
        return;
    }
    KxnDD *dd = DD();
    if (!activeRI() || eri.isEmpty() || !dd)
        return;
    QString table = tableName.isEmpty() ? dd->GetTblNameOfRecERI(eri) : tableName;
    // Only the first word of the table name is kept, e.g. "ORD O" becomes "ORD".
    table = table.trimmed().section(u' ', 0, 0);
    const QString tblERI = dd->GetTblERI(table);
    if (tblERI.isEmpty())
        return;
    // The table name goes into the SQL text, so it is checked as an identifier first; the ERI is
    // bound.
    CheckSqlIdentifier(table);
    std::unique_ptr<kx::Query> record = OpenDBSQL(QStringLiteral("SELECT * FROM %1 WHERE ERI=:ERI").arg(table), {eri});
    if (!record)
        return;
    // The first referrer that finds a row ends the whole check with its caption; later fields and
    // referrers are not asked.
    for (const ReferredField &rf : referencesOf(tblERI)) {
        kx::Field *field = record->findField(rf.fieldName);
        if (!field)
            continue;
        for (const Referrer &r : rf.referrers)
            if (isFound(record.get(), field, table, r, onCheck)) {
                refCaption = r.caption;
                return;
            }
    }
}

void CheckModifyRefs(kx::DataSet *dataSet, const QString &tableName, QString &fieldNames, const KxnRecInUseEvent &onCheck)
{
    // This returns before fieldNames is cleared and before the progress box shows, so a closed
    // data set or an inactive RI leaves fieldNames as the caller passed it.
    if (!dataSet || !dataSet->active() || !activeRI())
        return;
    fieldNames.clear();
    CheckingGuard guard(QStringLiteral("修改控管"));
    QPointer<KxnRIChecker> checker = GetKxnRIChecker();
    if (checker)
        checker->ReloadIfChanged();
    // Here only the definition file hands the question over; a load error without a file falls
    // through to the dictionary walk.
    if (checker && checker->isHasXMLFile()) {
        checker->GetInUseFields(dataSet, tableName, fieldNames, onCheck);
        return;
    }
    KxnDD *dd = DD();
    if (!dd)
        return;
    QString table = tableName.isEmpty() ? GetDataSetTableName(dataSet) : tableName;
    table = table.trimmed().section(u' ', 0, 0);
    const QString tblERI = dd->GetTblERI(table);
    if (tblERI.isEmpty())
        return;
    // ds is a QPointer: if a handler destroys the data set, the later lookups see null and the
    // walk stops finding fields.
    QPointer<kx::DataSet> ds(dataSet);
    QStringList names;
    for (const ReferredField &rf : referencesOf(tblERI)) {
        for (const Referrer &r : rf.referrers) {
            kx::Field *field = ds ? ds->findField(rf.fieldName) : nullptr;
            // A missing field ends the referrers of this referred field only (break), not the
            // whole walk.
            if (!field)
                break;
            if (!isFound(ds, field, table, r, onCheck))
                continue;
            // Each hit marks the field in use and appends its name, so a field that two tables
            // with rows refer to appears twice, e.g. "CUSTNO\r\nCUSTNO".
            KxSetFieldInUse(field);
            names.append(field->fieldName().toUpper()); // once per hit
        }
    }
    fieldNames = names.join(QStringLiteral("\r\n"));
}
