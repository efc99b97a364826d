/*
 * Records document relations as rows of VCHRREL on the default database and reads them back for
 * the relation view. It installs itself both as the relation controller and as a system singleton.
 * Writes go through ExecDBSQL inside sideStatement, which decides whether a failure ends the save
 * or only turns recording off. Reads go through select, which caches prepared statements per
 * connection only while a Batch is open. A Batch also joins SQLite reads into one transaction and
 * caches partner names. HasRelationTable caches per driver whether the table exists with all five
 * columns.
 */
#include "framework/data/controller/KxnVchrRelRecorder.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/rights/KxRowRestriction.h"
#include "framework/data/util/KXDButil.h"
#include "platform/sql/SqlEngineAccess.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlStatement.h"
#include "platform/sql/SqlStructure.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSet>
#include <QSqlRecord>

#include <exception>
#include <utility>

Q_LOGGING_CATEGORY(lcVchrRel, "kx.vchrrel")

namespace {

// Clears itself when the recorder is destroyed, so GetVchrRelCtl then makes a new one.
QPointer<KxnVchrRelRecorder> g_vchrRelRecorder;

const char *const kVchrRelTable = "VCHRREL";
// The columns the recorder writes and reads.
const char *const kVchrRelColumns[] = {"ERI", "TRGERI", "MASTTRGERI", "SRCERI", "MASTSRCERI"};

// The first of the named columns the row has, or -1.
int firstVchrRelColumn(const QSqlRecord &r, std::initializer_list<const char *> names)
{
    // Names are tried in the given order, not the row's: a row with RCVDATE and INSDATE given
    // {"SDATE","INSDATE","RCVDATE"} yields the index of INSDATE.
    for (const char *name : names) {
        const int i = r.indexOf(QLatin1String(name));
        if (i >= 0)
            return i;
    }
    return -1;
}

QString vchrRelText(const QSqlRecord &r, int column)
{
    // A missing column or a null value both read as empty text.
    return column < 0 || r.isNull(column) ? QString() : r.value(column).toString();
}

QString vchrRelDateText(const QSqlRecord &r, int column)
{
    if (column < 0 || r.isNull(column))
        return {};
    const QVariant v = r.value(column);
    const QString format = QStringLiteral("yyyy/MM/dd");
    // Dates and date-times are formatted directly as "yyyy/MM/dd".
    if (v.metaType().id() == QMetaType::QDateTime || v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(format);
    // The common stored form, "yyyy-MM-dd" with or without a time, read directly.
    if (v.metaType().id() == QMetaType::QString) {
        const QString text = v.toString();
        const QDate day = text.size() >= 10 ? QDate::fromString(text.left(10), Qt::ISODate) : QDate();
        // Accepted only when the first ten characters form an ISO date and are followed by
        // nothing, a space or 'T'; any other text falls through to the field conversion.
        if (day.isValid() && (text.size() == 10 || text.at(10) == QLatin1Char(' ') || text.at(10) == QLatin1Char('T')))
            return day.toString(format);
    }
    // Any other form as a date field of a data set reads it.
    static const kx::Field dateField(QStringLiteral("DATE"), kx::FieldType::DateTime);
    // A conversion that throws or gives no valid time falls back to the value's own text.
    try {
        const QDateTime when = dateField.convertValue(v).toDateTime();
        if (when.isValid())
            return when.date().toString(format);
    } catch (const std::exception &) {
    }
    return v.toString();
}

} // namespace

KxnVchrRelRecorder::KxnVchrRelRecorder(QObject *owner)
    : QObject(owner)
{
    setObjectName(QString::fromLatin1(KxReg::KXNVCHRRELCTL));
    // Resolves the table number once at construction; a failure is retried on the next call.
    TableNr();
    g_vchrRelRecorder = this;
    // Installing it as the relation controller is what makes the framework queries write relations
    // at all.
    KxSetVchrRelCtl(this);
    if (KxnSystemInfo *sys = SysInfo())
        sys->RegisterSingleton(QString::fromLatin1(KxReg::KXNVCHRRELCTL), this);
}

KxnVchrRelRecorder::~KxnVchrRelRecorder()
{
    // Uninstalls only when it is still the installed controller, so a successor stays in place.
    if (KxVchrRelCtl() == this)
        KxSetVchrRelCtl(nullptr);
    if (KxnSystemInfo *sys = SysInfo())
        sys->UnregisterSingleton(QString::fromLatin1(KxReg::KXNVCHRRELCTL), this);
}

int KxnVchrRelRecorder::TableNr()
{
    // A negative number means not resolved, so each call asks the data dictionary again until it
    // succeeds.
    if (m_tableNr < 0) {
        if (KxnDD *dd = DD()) {
            const QString tblERI = dd->GetTblERI(QString::fromLatin1(kVchrRelTable));
            if (!tblERI.isEmpty())
                m_tableNr = dd->GetTblNrByTblERI(tblERI);
        }
        // Zero counts as not found as well.
        if (m_tableNr <= 0)
            m_tableNr = -1;
    }
    return m_tableNr;
}

bool KxnVchrRelRecorder::HasRelationTable()
{
    KxnDBUtil *util = DBUtil();
    kx::Database *database = util ? util->ResolveDefaultDatabase() : nullptr;
    if (!database || !database->connected())
        return false;
    const QSqlDatabase db = database->connection();
    // A connection opened again has a new driver: the question is asked anew.
    if (m_checkedDriver && m_checkedDriver == db.driver())
        return m_hasTable;
    QStringList missing;
    // An error returns false before the driver is stored, so the next call asks again.
    try {
        m_hasTable = SqlStructure::exists(db, QString::fromLatin1(kVchrRelTable));
        if (m_hasTable) {
            // A table of another layout (an older one without the master columns) is
            // written by no statement here: it counts as none.
            const QSqlRecord columns = db.record(QString::fromLatin1(kVchrRelTable));
            for (const char *column : kVchrRelColumns)
                if (columns.indexOf(QLatin1String(column)) < 0)
                    missing << QString::fromLatin1(column);
        }
    } catch (const std::exception &e) {
        qCWarning(lcVchrRel).noquote() << "whether the relation table exists is not known:" << e.what();
        return false;
    }
    m_checkedDriver = db.driver();
    // A table that lacks any of the five columns is treated as absent and logged once per driver.
    if (!m_hasTable) {
        qCInfo(lcVchrRel).noquote() << "no relation table" << kVchrRelTable << "on" << db.connectionName()
                                    << "- document relations are not recorded";
    } else if (!missing.isEmpty()) {
        m_hasTable = false;
        qCWarning(lcVchrRel).noquote() << "relation table" << kVchrRelTable << "on" << db.connectionName()
                                       << "has no column" << missing.join(QLatin1Char(','))
                                       << "- document relations are not recorded";
    }
    return m_hasTable;
}

bool KxnVchrRelRecorder::IsPlainTableName(const QString &name)
{
    // Only ASCII letters, digits and underscores pass; these names are formatted into SQL text.
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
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
    // A table name that is not plain reads as empty, and callers then skip the record.
    return IsPlainTableName(table) ? table : QString();
}

bool KxnVchrRelRecorder::tableHasColumn(const QString &table, const QString &column) const
{
    // Asked of the driver, so that it answers on every engine (SQL Server, SQLite).
    KxnDBUtil *util = DBUtil();
    kx::Database *db = util ? util->ResolveDefaultDatabase() : nullptr;
    if (!db || !db->connected())
        return false;
    // A table the driver does not know gives an empty record, so the answer is false.
    return db->connection().record(table).indexOf(column) >= 0;
}

void KxnVchrRelRecorder::select(const QString &sql, const QVariantList &values,
                                const std::function<bool(const QSqlQuery &)> &row)
{
    KxnDBUtil *util = DBUtil();
    kx::Database *database = util ? util->ResolveDefaultDatabase() : nullptr;
    if (!database || !database->connected())
        return;
    const QSqlDatabase db = database->connection();
    // Statements prepared on a connection of another name are dropped.
    if (db.connectionName() != m_statementsConnection) {
        m_statements.clear();
        m_statementsConnection = db.connectionName();
    }
    // A statement kept from before the connection was opened again is prepared anew.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A cached statement is reused only inside a batch. Outside one, it was removed after its
        // last run, so a fresh one is prepared here.
        std::shared_ptr<QSqlQuery> &q = m_statements[sql];
        if (!q) {
            q = std::make_shared<QSqlQuery>(db);
            q->setForwardOnly(true);
            // A failed prepare throws at once; only a failed exec is retried.
            if (!KxSql::prepare(db, *q, sql)) {
                const QString cause = q->lastError().text();
                m_statements.remove(sql);
                throw kx::EDatabaseError(cause);
            }
        }
        for (int i = 0; i < values.size(); ++i)
            q->bindValue(i, values.at(i));
        // The first failed exec drops the statement and prepares it again; a second failure
        // throws.
        if (!KxSql::exec(db, *q)) {
            const QString cause = q->lastError().text();
            m_statements.remove(sql);
            if (attempt == 0)
                continue;
            throw kx::EDatabaseError(cause);
        }
        // The copy keeps the query alive, and independent of the hash entry, while the row
        // callback runs reads that may change m_statements.
        const std::shared_ptr<QSqlQuery> running = q;   // rows may run further reads
        if (m_batchDepth == 0)
            m_statements.remove(sql);
        // The callback returns false to stop after the row it read.
        while (running->next())
            if (!row(*running))
                break;
        running->finish();
        return;
    }
}

KxnVchrRelRecorder::Batch::Batch(KxnVchrRelRecorder *recorder)
    : m_recorder(recorder)
{
    // Only the outermost Batch begins the read; nested ones only count.
    if (m_recorder->m_batchDepth++ == 0)
        m_recorder->beginBatchRead();
}

KxnVchrRelRecorder::Batch::~Batch()
{
    // The statement and partner caches live only as long as the outermost batch.
    if (--m_recorder->m_batchDepth == 0) {
        m_recorder->m_statements.clear();
        m_recorder->m_partners.clear();
        // Ending the read transaction runs on the connection, which may be gone by now:
        // logged, never let out of this destructor.
        kx::RunCleanupQuietly("ending the relations' read transaction", [this] { m_recorder->endBatchRead(); });
    }
}

void KxnVchrRelRecorder::beginBatchRead()
{
    KxnDBUtil *util = DBUtil();
    kx::Database *database = util ? util->ResolveDefaultDatabase() : nullptr;
    if (!database || !database->connected())
        return;
    const QSqlDatabase db = database->connection();
    // Only SQLite connections that are not already in a transaction get one; otherwise reads run
    // as they are.
    if (!KxSql::sqliteHandle(db) || KxSql::inTransaction(db))
        return;
    QSqlQuery begin(db);
    // The connection name is recorded only when BEGIN succeeds, so endBatchRead commits only what
    // it began.
    if (begin.exec(QStringLiteral("BEGIN")))
        m_readConnection = db.connectionName();
    else
        qCWarning(lcVchrRel).noquote() << "reads not joined in one transaction:" << begin.lastError().text();
}

void KxnVchrRelRecorder::endBatchRead()
{
    // The name is cleared first, so a second call does nothing.
    const QString name = std::exchange(m_readConnection, QString());
    if (name.isEmpty())
        return;
    // Looked up without opening, so a closed connection is left closed and nothing is committed.
    const QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isOpen() || !KxSql::inTransaction(db))
        return;
    QSqlQuery end(db);
    if (!end.exec(QStringLiteral("COMMIT")))
        qCWarning(lcVchrRel).noquote() << "read transaction not ended:" << end.lastError().text();
}

QStringList KxnVchrRelRecorder::distinctColumn(const QString &sql, const QString &value)
{
    QStringList out;
    // An empty value or a missing table gives an empty list without a query.
    if (value.isEmpty() || !HasRelationTable())
        return out;
    // The ones already listed, in a set: a document related to thousands is read in time
    // growing with their number, not its square.
    QSet<QString> seen;
    try {
        select(sql, {value}, [&out, &seen](const QSqlQuery &q) {
            // Column 1 is the second selected column: for GetSources and GetTargets, the master
            // ERI.
            const QString eri = q.value(1).toString().trimmed();
            if (!eri.isEmpty() && !seen.contains(eri)) {
                seen.insert(eri);
                out << eri;
            }
            return true;
        });
    } catch (const std::exception &e) {
        // Errors are logged, not raised; ERIs read before the error stay in the list.
        qCWarning(lcVchrRel).noquote() << "relations of" << value << "not read:" << e.what();
    }
    return out;
}

bool KxnVchrRelRecorder::AddRelation(const QString &trgERI, const QString &mastTrgERI, const QString &srcERI,
                                     const QString &mastSrcERI)
{
    // All four ERIs, a resolved table number and the table are required; otherwise nothing is
    // written.
    if (trgERI.isEmpty() || mastTrgERI.isEmpty() || srcERI.isEmpty() || mastSrcERI.isEmpty() || TableNr() < 0
        || !HasRelationTable())
        return false;
    // One statement checks and writes, so that two writers of the same pair leave one row.
    int written = 0;
    sideStatement(QStringLiteral("recording the relation of ") + trgERI, [&] {
        // Seven values are bound by position: the new row's ERI, the four ERIs, then target and
        // source again for the NOT EXISTS test.
        written = ExecDBSQL(
            QStringLiteral("INSERT INTO VCHRREL (ERI,TRGERI,MASTTRGERI,SRCERI,MASTSRCERI) "
                           "SELECT :ERI,:TRGERI,:MASTTRGERI,:SRCERI,:MASTSRCERI "
                           "WHERE NOT EXISTS (SELECT ERI FROM VCHRREL WHERE TRGERI=:TRG AND SRCERI=:SRC)"),
            {NewERI(m_tableNr, -1, -1, -1), trgERI, mastTrgERI, srcERI, mastSrcERI, trgERI, srcERI});
    });
    // False also when the pair already existed, or when sideStatement absorbed a failure.
    return written > 0;
}

bool KxnVchrRelRecorder::sideStatement(const QString &what, const std::function<void()> &statement)
{
    KxnDBUtil *util = DBUtil();
    kx::Database *database = util ? util->ResolveDefaultDatabase() : nullptr;
    const QSqlDatabase db = database && database->connected() ? database->connection() : QSqlDatabase();
    // Taken before the statement runs, so a failure that ended the caller's transaction can be
    // told apart afterwards.
    const bool inTransaction = KxSql::inTransaction(db);
    try {
        statement();
        return true;
    } catch (const kx::EAbort &) {
        throw;
    } catch (const SqlConnectionError &) {
        throw; // the database is gone: the save fails with it, and the program ends on it
    } catch (const SqlBusyError &) {
        throw; // the save waits for the same lock
    } catch (const std::exception &e) {
        // A failure that ended the caller's transaction (the engine rolls it back on a
        // full disk, for one) has undone the save's own rows: the save fails with it.
        if (inTransaction && !KxSql::inTransaction(db))
            throw;
        // The table is gone or no longer takes the rows (another program dropped or
        // changed it): the save goes on without its relation, and the recorder writes,
        // deletes and finds none on this connection until it is opened again.
        m_hasTable = false;
        qCWarning(lcVchrRel).noquote() << what << "failed:" << e.what() << "- document relations are no longer"
                                       << "recorded on" << db.connectionName();
        return false;
    }
}

void KxnVchrRelRecorder::AddRel(const QString &trgERI, const QString &srcERI)
{
    // A master that reads as empty, such as a record with no row, makes AddRelation refuse.
    AddRelation(trgERI, GetMasterERI(trgERI), srcERI, GetMasterERI(srcERI));
}

void KxnVchrRelRecorder::DelRel(const QString &trgERI, const QString &srcERI)
{
    // Like the other writes, a failed delete is absorbed by sideStatement and turns recording off.
    if (trgERI.isEmpty() || srcERI.isEmpty() || !HasRelationTable())
        return;
    sideStatement(QStringLiteral("removing the relation of ") + trgERI, [&] {
        ExecDBSQL(QStringLiteral("DELETE FROM VCHRREL WHERE TRGERI=:TRG AND SRCERI=:SRC"), {trgERI, srcERI});
    });
}

bool KxnVchrRelRecorder::RelExists(const QString &trgERI, const QString &srcERI)
{
    int count = 0;
    if (!HasRelationTable())
        return false;
    sideStatement(QStringLiteral("looking for the relation of ") + trgERI, [&] {
        select(QStringLiteral("SELECT COUNT(ERI) FROM VCHRREL WHERE TRGERI=:TRG AND SRCERI=:SRC"), {trgERI, srcERI},
               [&count](const QSqlQuery &q) {
                   // COUNT yields one row; the callback stops after reading it.
                   count = q.value(0).toInt();
                   return false;
               });
    });
    // A failed count leaves zero, so a failure reads as no relation.
    return count > 0;
}

QStringList KxnVchrRelRecorder::GetSources(const QString &mastTrgERI)
{
    // Rows whose master target is given; the distinct master sources are returned.
    return distinctColumn(QStringLiteral("SELECT SRCERI,MASTSRCERI FROM VCHRREL WHERE MASTTRGERI=:MAST"), mastTrgERI);
}

QStringList KxnVchrRelRecorder::GetTargets(const QString &mastSrcERI)
{
    // Rows whose master source is given; the distinct master targets are returned.
    return distinctColumn(QStringLiteral("SELECT TRGERI,MASTTRGERI FROM VCHRREL WHERE MASTSRCERI=:MAST"), mastSrcERI);
}

QList<QPair<QString, QString>> KxnVchrRelRecorder::GetRelationsFrom(const QStringList &mastSrcERIs)
{
    // In pieces of a bounded number of values (every engine takes this many parameters).
    constexpr qsizetype Piece = 400;
    QList<QPair<QString, QString>> out;
    if (mastSrcERIs.isEmpty() || !HasRelationTable())
        return out;
    QSet<QString> seen;
    try {
        // Example: 1000 ERIs run as pieces of 400, 400 and 200, each with marks :S0 upwards bound
        // by position.
        for (qsizetype from = 0; from < mastSrcERIs.size(); from += Piece) {
            const QStringList piece = mastSrcERIs.mid(from, Piece);
            QStringList marks;
            QVariantList values;
            for (qsizetype i = 0; i < piece.size(); ++i) {
                marks << QStringLiteral(":S%1").arg(i);
                values << piece.at(i);
            }
            select(QStringLiteral("SELECT MASTSRCERI,MASTTRGERI FROM VCHRREL WHERE MASTSRCERI IN (%1)")
                       .arg(marks.join(QLatin1Char(','))),
                   values, [&out, &seen](const QSqlQuery &q) {
                       const QString source = q.value(0).toString().trimmed();
                       const QString target = q.value(1).toString().trimmed();
                       // Pairs are made distinct across all pieces by the key "source>target";
                       // empty ends are dropped.
                       if (!source.isEmpty() && !target.isEmpty()
                           && !seen.contains(source + QLatin1Char('>') + target)) {
                           seen.insert(source + QLatin1Char('>') + target);
                           out.append({source, target});
                       }
                       return true;
                   });
        }
    } catch (const std::exception &e) {
        // Pairs read before the failure are kept.
        qCWarning(lcVchrRel).noquote() << "relations of" << mastSrcERIs.size() << "documents not read:" << e.what();
    }
    return out;
}

QString KxnVchrRelRecorder::GetMasterERI(const QString &eri)
{
    if (eri.isEmpty())
        return {};
    try {
        const QString table = tableOfRecord(eri);
        // A record whose table cannot be resolved, or has no MASTERI column, is its own master.
        if (table.isEmpty() || !tableHasColumn(table, QStringLiteral("MASTERI")))
            return eri;
        QString master;
        select(QStringLiteral("SELECT MASTERI FROM %1 WHERE ERI=:ERI").arg(table), {eri}, [&master](const QSqlQuery &q) {
            master = q.value(0).toString().trimmed();
            return false;
        });
        // Empty when the record has no row.
        return master;
    } catch (const std::exception &e) {
        qCWarning(lcVchrRel).noquote() << "master of" << eri << "not read:" << e.what();
        // Any read error also yields the ERI itself.
        return eri;
    }
}

bool KxnVchrRelRecorder::RecordExists(const QString &eri)
{
    const QString table = tableOfRecord(eri);
    if (table.isEmpty())
        return false;
    try {
        bool found = false;
        // Any returned row means the record exists.
        select(QStringLiteral("SELECT ERI FROM %1 WHERE ERI=:ERI").arg(table), {eri}, [&found](const QSqlQuery &) {
            found = true;
            return false;
        });
        return found;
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
    // Table name, caption and table ERI come from the repository even when the row cannot be read.
    doc.tableName = rps->GetTblNameOfRecERI(eri);
    doc.caption = rps->GetTblCapOfRecERI(eri);
    doc.tableERI = rps->GetTblERIOfRecERI(eri);
    if (!IsPlainTableName(doc.tableName))
        return doc;
    try {
        QSqlRecord row;
        select(QStringLiteral("SELECT * FROM %1 WHERE ERI=:ERI").arg(doc.tableName), {eri}, [&row](const QSqlQuery &q) {
            row = q.record();
            return false;
        });
        // read means the query ran; found means it returned a row.
        doc.read = true;
        if (row.isEmpty())
            return doc;
        doc.found = true;
        // A record the user may not list shows its table only (a restriction that cannot
        // be worked out hides it too).
        try {
            doc.denied = !KxRowRestriction::recordAllowed(doc.tableName, eri);
        } catch (const std::exception &e) {
            qCWarning(lcVchrRel).noquote() << "document" << eri << "hidden, its row rights not worked out:" << e.what();
            doc.denied = true;
        }
        if (doc.denied)
            return doc;
        // An ACCVCHR1 row whose FLAG is "1" gets the fixed voucher caption and is marked as a
        // voucher.
        if (doc.tableName.compare(QLatin1String("ACCVCHR1"), Qt::CaseInsensitive) == 0
            && vchrRelText(row, row.indexOf(QStringLiteral("FLAG"))).trimmed() == QLatin1String("1")) {
            doc.caption = QStringLiteral("凭证作业");
            doc.isVoucher = true;
        }
        doc.date = vchrRelDateText(row, firstVchrRelColumn(row, {"SDATE", "INSDATE", "RCVDATE", "PAYDATE"}));
        doc.editor = vchrRelText(row, row.indexOf(QStringLiteral("EDITOR")));
        doc.number = vchrRelText(row, firstVchrRelColumn(row, {"CODE", "INVNO", "CHKNO"}));
        const int supp = row.indexOf(QStringLiteral("SUPP"));
        // A row with SUPP is looked up among suppliers, and CUST is read only when there is no
        // SUPP.
        const int cust = supp < 0 ? row.indexOf(QStringLiteral("CUST")) : -1;
        if (supp >= 0 || cust >= 0) {
            const QString sql = supp >= 0 ? QStringLiteral("SELECT ABBR FROM SUPPLIER WHERE CODE=:CODE")
                                          : QStringLiteral("SELECT ABBR FROM CUSTOMER WHERE CODE=:CODE");
            const QString code = vchrRelText(row, supp >= 0 ? supp : cust);
            // Within a batch a partner is looked up once (a drawing shows the same few).
            const QString key = (supp >= 0 ? QStringLiteral("S:") : QStringLiteral("C:")) + code;
            if (const auto known = m_partners.constFind(key); m_batchDepth > 0 && known != m_partners.cend()) {
                doc.partner = known.value();
            } else {
                select(sql, {code}, [&doc](const QSqlQuery &q) {
                    doc.partner = q.value(0).toString();
                    return false;
                });
                if (m_batchDepth > 0)
                    m_partners.insert(key, doc.partner);
            }
        }
    } catch (const std::exception &e) {
        // Fields filled before the error stay in the returned document; read stays false when the
        // main query failed.
        qCWarning(lcVchrRel).noquote() << "document" << eri << "not read:" << e.what();
    }
    return doc;
}

KxnVchrRelRecorder *GetVchrRelCtl()
{
    // The constructor stores the new recorder in g_vchrRelRecorder, with the application as owner.
    if (!g_vchrRelRecorder)
        new KxnVchrRelRecorder(QCoreApplication::instance());
    return g_vchrRelRecorder;
}
