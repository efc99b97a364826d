/*
 * Records and reads the relations between documents kept in the VCHRREL table, where each row ties
 * a target record to the source it was made from, both by ERI and by master ERI. Writes go through
 * AddRelation, a single conditional insert; GetSources and GetTargets answer distinct master ERIs
 * for the relation drawing, and ReadDocument gathers a document's caption, date, number, partner
 * and editor. One instance serves the process: GetVchrRelCtl creates it on demand under the
 * application, and its constructor publishes and registers it. While the VCHRREL table number is
 * unknown, nothing is written.
 */
#include "framework/ui/relations/KxnVchrRelRecorder.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/util/KXDButil.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QSqlRecord>

#include <exception>

Q_LOGGING_CATEGORY(lcVchrRel, "kx.ui.vchrrel")

namespace {

// Guarded pointer to the live recorder: it reads null once the instance is destroyed, so
// GetVchrRelCtl then makes a new one.
QPointer<KxnVchrRelRecorder> g_vchrRelRecorder;

const char *const kVchrRelTable = "VCHRREL";

// The first of the named fields the data set has, or null.
kx::Field *firstVchrRelField(const kx::Query &q, std::initializer_list<const char *> names)
{
    // Names are tried in the order given, so the first listed wins when a table has several.
    for (const char *name : names)
        if (kx::Field *f = q.findField(QLatin1String(name)))
            return f;
    return nullptr;
}

QString vchrRelDateText(const kx::Field *f)
{
    // A missing or null field gives an empty text; a value that reads as a date-time shows as
    // yyyy/MM/dd, anything else as stored.
    if (!f || f->isNull())
        return {};
    const QDateTime when = f->asDateTime();
    return when.isValid() ? when.date().toString(QStringLiteral("yyyy/MM/dd")) : f->asString();
}

QStringList distinctColumn(const QString &sql, const QString &value, const char *column)
{
    QStringList out;
    // An empty key answers an empty list without querying.
    if (value.isEmpty())
        return out;
    try {
        std::unique_ptr<kx::Query> q = OpenDBSQL(sql, {value});
        if (!q)
            return out;
        kx::Field *f = q->fieldByName(QLatin1String(column));
        for (q->first(); !q->eof(); q->next()) {
            // Values are trimmed; blanks and repeats are skipped, and the rest keep their
            // first-seen order.
            const QString eri = f->asString().trimmed();
            if (!eri.isEmpty() && !out.contains(eri))
                out << eri;
        }
    } catch (const std::exception &e) {
        // A failed query is logged, and the values read so far are answered.
        qCWarning(lcVchrRel).noquote() << "relations of" << value << "not read:" << e.what();
    }
    return out;
}

} // namespace

KxnVchrRelRecorder::KxnVchrRelRecorder(QObject *owner)
    : QObject(owner)
{
    setObjectName(QString::fromLatin1(KxReg::KXNVCHRRELCTL));
    // Resolves the table number, when it can, before the first write.
    TableNr();
    g_vchrRelRecorder = this;
    // Published both through the process-wide setter and through the pointer GetVchrRelCtl reads.
    KxSetVchrRelCtl(this);
    if (KxnSystemInfo *sys = SysInfo())
        sys->RegisterSingleton(QString::fromLatin1(KxReg::KXNVCHRRELCTL), this);
}

KxnVchrRelRecorder::~KxnVchrRelRecorder()
{
    // Cleared only when this instance is the one published, so a newer recorder stays set.
    if (KxVchrRelCtl() == this)
        KxSetVchrRelCtl(nullptr);
    if (KxnSystemInfo *sys = SysInfo())
        sys->UnregisterSingleton(QString::fromLatin1(KxReg::KXNVCHRRELCTL), this);
}

int KxnVchrRelRecorder::TableNr()
{
    // A negative value means not found yet; it is looked up again on each call, so the number is
    // picked up once the dictionary has the table.
    if (m_tableNr < 0) {
        if (KxnDD *dd = DD()) {
            const QString tblERI = dd->GetTblERI(QString::fromLatin1(kVchrRelTable));
            if (!tblERI.isEmpty())
                m_tableNr = dd->GetTblNrByTblERI(tblERI);
        }
        // A number of zero and a failed lookup both count as unknown: -1.
        if (m_tableNr <= 0)
            m_tableNr = -1;
    }
    return m_tableNr;
}

bool KxnVchrRelRecorder::IsPlainTableName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Only ASCII letters, digits and underscore pass, e.g. "ACCVCHR1" passes and "ACC VCHR"
        // fails; callers paste the name into SQL text with arg rather than binding it.
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'))
            return false;
    }
    return true;
}

QString KxnVchrRelRecorder::tableOfRecord(const QString &eri) const
{
    KxnDD *dd = DD();
    if (!dd || eri.isEmpty())
        return {};
    const QString table = dd->GetTblNameOfRecERI(eri);
    // Empty when there is no dictionary, no ERI, or a table name that fails IsPlainTableName.
    return IsPlainTableName(table) ? table : QString();
}

bool KxnVchrRelRecorder::tableHasColumn(const QString &table, const QString &column) const
{
    // Asked of the driver, so that it answers on every engine (SQL Server, SQLite).
    KxnDBUtil *util = DBUtil();
    kx::Database *db = util ? util->ResolveDefaultDatabase() : nullptr;
    // No default database or no connection answers false; a column not in the table's record gives
    // indexOf -1, hence false.
    if (!db || !db->connected())
        return false;
    return db->connection().record(table).indexOf(column) >= 0;
}

bool KxnVchrRelRecorder::AddRelation(const QString &trgERI, const QString &mastTrgERI, const QString &srcERI,
                                     const QString &mastSrcERI)
{
    // All four ERIs must be given and the table known. The values bind by position, so trgERI and
    // srcERI are passed twice: once for the row and once for the NOT EXISTS check.
    if (trgERI.isEmpty() || mastTrgERI.isEmpty() || srcERI.isEmpty() || mastSrcERI.isEmpty() || TableNr() < 0)
        return false;
    // One statement checks and writes, so that two writers of the same pair leave one row.
    const int written = ExecDBSQL(
        QStringLiteral("INSERT INTO VCHRREL (ERI,TRGERI,MASTTRGERI,SRCERI,MASTSRCERI) "
                       "SELECT :ERI,:TRGERI,:MASTTRGERI,:SRCERI,:MASTSRCERI "
                       "WHERE NOT EXISTS (SELECT ERI FROM VCHRREL WHERE TRGERI=:TRG AND SRCERI=:SRC)"),
        {NewERI(m_tableNr, -1, -1, -1), trgERI, mastTrgERI, srcERI, mastSrcERI, trgERI, srcERI});
    // Counts the rows inserted: 0 when the pair (by TRGERI and SRCERI, not by masters) already had
    // a row, so true means a new relation.
    return written > 0;
}

void KxnVchrRelRecorder::AddRel(const QString &trgERI, const QString &srcERI)
{
    // Each master is read by GetMasterERI; whether a row was written is not reported.
    AddRelation(trgERI, GetMasterERI(trgERI), srcERI, GetMasterERI(srcERI));
}

void KxnVchrRelRecorder::DelRel(const QString &trgERI, const QString &srcERI)
{
    if (trgERI.isEmpty() || srcERI.isEmpty())
        return;
    // Every row of the pair goes, whatever its masters.
    ExecDBSQL(QStringLiteral("DELETE FROM VCHRREL WHERE TRGERI=:TRG AND SRCERI=:SRC"), {trgERI, srcERI});
}

bool KxnVchrRelRecorder::RelExists(const QString &trgERI, const QString &srcERI)
{
    return GetDBSQLInt(QStringLiteral("SELECT COUNT(ERI) FROM VCHRREL WHERE TRGERI=:TRG AND SRCERI=:SRC"),
                       {trgERI, srcERI})
           > 0;
}

QStringList KxnVchrRelRecorder::GetSources(const QString &mastTrgERI)
{
    // Matched by the target's master and answering the sources' masters, so several detail rows of
    // one document made from the same source give that source once.
    return distinctColumn(QStringLiteral("SELECT SRCERI,MASTSRCERI FROM VCHRREL WHERE MASTTRGERI=:MAST"), mastTrgERI,
                          "MASTSRCERI");
}

QStringList KxnVchrRelRecorder::GetTargets(const QString &mastSrcERI)
{
    // The mirror of GetSources: matched by the source's master, answering the targets' masters.
    return distinctColumn(QStringLiteral("SELECT TRGERI,MASTTRGERI FROM VCHRREL WHERE MASTSRCERI=:MAST"), mastSrcERI,
                          "MASTTRGERI");
}

QString KxnVchrRelRecorder::GetMasterERI(const QString &eri)
{
    if (eri.isEmpty())
        return {};
    try {
        const QString table = tableOfRecord(eri);
        // A record whose table is unknown or has no MASTERI column is its own master.
        if (table.isEmpty() || !tableHasColumn(table, QStringLiteral("MASTERI")))
            return eri;
        return GetDBSQLStr(QStringLiteral("SELECT MASTERI FROM %1 WHERE ERI=:ERI").arg(table), {eri}).trimmed();
    } catch (const std::exception &e) {
        qCWarning(lcVchrRel).noquote() << "master of" << eri << "not read:" << e.what();
        // A failed read falls back to the record itself as master.
        return eri;
    }
}

bool KxnVchrRelRecorder::RecordExists(const QString &eri)
{
    const QString table = tableOfRecord(eri);
    // A record whose table is unknown or not plain counts as missing, as does a failed query.
    if (table.isEmpty())
        return false;
    try {
        return HasDBSQLRows(QStringLiteral("SELECT ERI FROM %1 WHERE ERI=:ERI").arg(table), {eri});
    } catch (const std::exception &e) {
        qCWarning(lcVchrRel).noquote() << "record" << eri << "not read:" << e.what();
        return false;
    }
}

KxnVchrRelDoc KxnVchrRelRecorder::ReadDocument(const QString &eri)
{
    KxnVchrRelDoc doc;
    KxnRepository *rps = Repository();
    if (!rps || eri.isEmpty())
        return doc;
    // Table name, caption and table ERI come from the repository even when the record is not read.
    doc.tableName = rps->GetTblNameOfRecERI(eri);
    doc.caption = rps->GetTblCapOfRecERI(eri);
    doc.tableERI = rps->GetTblERIOfRecERI(eri);
    // The name is pasted into the statement, so one that fails IsPlainTableName stops here with
    // only those three fields.
    if (!IsPlainTableName(doc.tableName))
        return doc;
    try {
        std::unique_ptr<kx::Query> q = OpenDBSQL(QStringLiteral("SELECT * FROM %1 WHERE ERI=:ERI").arg(doc.tableName), {eri});
        if (!q)
            return doc;
        // found is set once the statement gives a data set.
        doc.found = true;
        // An ACCVCHR1 row whose FLAG trims to "1" is a voucher: its caption is replaced and the
        // node opens it in ACCVCHR2.
        if (doc.tableName.compare(QLatin1String("ACCVCHR1"), Qt::CaseInsensitive) == 0) {
            const kx::Field *flag = q->findField(QStringLiteral("FLAG"));
            if (flag && !flag->isNull() && flag->asString().trimmed() == QLatin1String("1")) {
                doc.caption = QStringLiteral("凭证作业");
                doc.isVoucher = true;
            }
        }
        // The date is the first of SDATE, INSDATE, RCVDATE and PAYDATE the table has; the number
        // likewise comes from CODE, INVNO or CHKNO.
        doc.date = vchrRelDateText(firstVchrRelField(*q, {"SDATE", "INSDATE", "RCVDATE", "PAYDATE"}));
        if (const kx::Field *f = q->findField(QStringLiteral("EDITOR")))
            doc.editor = f->asString();
        if (const kx::Field *f = firstVchrRelField(*q, {"CODE", "INVNO", "CHKNO"}))
            doc.number = f->asString();
        // A SUPP column wins over CUST; the partner is the abbreviation looked up by that code.
        if (const kx::Field *supp = q->findField(QStringLiteral("SUPP")))
            doc.partner = GetDBSQLStr(QStringLiteral("SELECT ABBR FROM SUPPLIER WHERE CODE=:CODE"), {supp->asString()});
        else if (const kx::Field *cust = q->findField(QStringLiteral("CUST")))
            doc.partner = GetDBSQLStr(QStringLiteral("SELECT ABBR FROM CUSTOMER WHERE CODE=:CODE"), {cust->asString()});
    } catch (const std::exception &e) {
        // Fields read before a failure stay in the answer.
        qCWarning(lcVchrRel).noquote() << "document" << eri << "not read:" << e.what();
    }
    return doc;
}

KxnVchrRelRecorder *GetVchrRelCtl()
{
    // Made on first use and owned by the application; its constructor stores it in
    // g_vchrRelRecorder, which is then answered.
    if (!g_vchrRelRecorder)
        new KxnVchrRelRecorder(QCoreApplication::instance());
    return g_vchrRelRecorder;
}
