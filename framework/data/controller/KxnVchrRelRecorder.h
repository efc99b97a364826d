#pragma once

#include "framework/data/controller/KxVchrRelCtl.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class QSqlDriver;
class QSqlQuery;

// What the relation view shows of one document.
struct KxnVchrRelDoc
{
    bool read = false;        // the record was looked for in its table
    bool found = false;       // the record exists
    bool denied = false;      // the user may not see it: nothing of it is read
    QString tableName;        // of the dictionary
    QString caption;          // the table's caption, "凭证作业" for a voucher
    QString tableERI;         // the table's dictionary ERI
    bool isVoucher = false;   // an ACCVCHR1 row with FLAG 1
    QString date;             // first of SDATE, INSDATE, RCVDATE, PAYDATE as "yyyy/MM/dd"
    QString number;           // first of CODE, INVNO, CHKNO
    QString partner;          // ABBR of the SUPP supplier, else of the CUST customer
    QString editor;           // EDITOR
};

// The document relations of table VCHRREL: which record (target) was made from which
// (source), each with the master ERI of its document. The framework queries record a
// relation after each statement they apply through the installed controller
// (KxVchrRelCtl); the relation view reads them back. The data framework's start-up
// (registerDataFramework) installs the program's recorder, so that every transfer of
// the program's run is recorded.
//
// An installation without the table, or with a table lacking one of the columns used
// here (an older layout), records nothing: whether the default database has it is asked
// once per connection, and while it has none the recorder writes, deletes and finds no
// relation (saving a transferred document goes on as without recorder). A table that
// fails later (another program dropped it) is taken as none from then on, with one log
// line: the relation is a side record, and the transfer being saved is saved without it.
//
// Every value goes to the database bound; table names come from the dictionary and
// are used only when they are plain names. Within a batch (a drawing asks the same
// few questions for every document) the reads run on statements prepared once on the
// default database and kept until the batch ends, and a partner's name is read once;
// each run is reported to the statement hook like any other. One recorder serves the program
// (GetVchrRelCtl): it is the installed controller while it lives and is registered as
// "KxnVchrRelCtl" = "System".
class KxnVchrRelRecorder : public QObject, public KxnVchrRelCtl
{
    Q_OBJECT
public:
    explicit KxnVchrRelRecorder(QObject *owner = nullptr);
    ~KxnVchrRelRecorder() override;

    // The dictionary's number of VCHRREL, -1 while the dictionary has none (asked again
    // on each use until it answers).
    int TableNr();

    // Records the relation once: nothing when a value is empty, the table is unknown or
    // the pair (target, source) is recorded already (checked by the insert itself).
    // True when a row was written.
    bool AddRelation(const QString &trgERI, const QString &mastTrgERI, const QString &srcERI,
                     const QString &mastSrcERI);
    // AddRelation with the master ERI of each record.
    void AddRel(const QString &trgERI, const QString &srcERI) override;
    void DelRel(const QString &trgERI, const QString &srcERI) override;
    bool RelExists(const QString &trgERI, const QString &srcERI) override;
    // The distinct master ERIs of the documents a document was made from (sources) and
    // of those made from it (targets), in the order the table gives them.
    QStringList GetSources(const QString &mastTrgERI);
    QStringList GetTargets(const QString &mastSrcERI);
    // The relations made from any of the documents (master ERIs): distinct pairs of the
    // source's and the target's master ERI, a few statements for many documents.
    QList<QPair<QString, QString>> GetRelationsFrom(const QStringList &mastSrcERIs);
    // The MASTERI of a detail row (its table has that column), else the ERI itself;
    // the ERI also when the table is unknown or the database fails. Empty for empty.
    QString GetMasterERI(const QString &eri);
    // Whether the record still exists in the table the dictionary names for it.
    bool RecordExists(const QString &eri);
    // What the relation view shows of a document (found false when its table or row is
    // missing). A record the user may not list (KxRowRestriction::recordAllowed) is denied:
    // of it only its table is read.
    KxnVchrRelDoc ReadDocument(const QString &eri);

    // Whether the default database has the relation table with every column the recorder
    // uses (asked once per connection).
    bool HasRelationTable();

    // A table name fit for a statement: letters, digits and "_" only.
    static bool IsPlainTableName(const QString &name);

    // Keeps the prepared reads while it lives (batches nest) and, on the embedded engine
    // outside a transaction of the program, runs them in one read transaction: the reads
    // of a drawing see one state of the data and do not each take and free the file's
    // read lock.
    class Batch
    {
    public:
        explicit Batch(KxnVchrRelRecorder *recorder);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        KxnVchrRelRecorder *m_recorder;
    };

private:
    // Runs a statement on the relation table within whatever the caller is saving: when
    // it fails (the table dropped or changed by another program after it was looked for),
    // the recorder logs it once and records nothing more on this connection, and the
    // caller's save goes on (false). A database gone or busy, or a failure that ended the
    // caller's transaction, is raised: the save fails with it anyway.
    bool sideStatement(const QString &what, const std::function<void()> &statement);
    // The plain name of the record's table, empty when unknown or not plain.
    QString tableOfRecord(const QString &eri) const;
    bool tableHasColumn(const QString &table, const QString &column) const;
    // Runs a read on the default database with the values bound in order and hands each
    // row to `row` (which returns false to stop); raises kx::EDatabaseError with the
    // driver's cause. No database: no rows.
    void select(const QString &sql, const QVariantList &values, const std::function<bool(const QSqlQuery &)> &row);
    // The distinct non-empty values of the second column of a read with one value.
    QStringList distinctColumn(const QString &sql, const QString &value);
    // The read transaction of the outermost batch: begun when the default connection is
    // an embedded one in no transaction, ended with the batch.
    void beginBatchRead();
    void endBatchRead();

    int m_tableNr = -1;
    // The connection whose relation table was looked for, and the answer.
    QPointer<QSqlDriver> m_checkedDriver;
    bool m_hasTable = false;
    int m_batchDepth = 0;
    QString m_statementsConnection;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_statements;
    QHash<QString, QString> m_partners;   // partner names read within the batch
    QString m_readConnection;             // the connection whose read transaction the batch began
};

// The program's recorder: the one the framework's start-up installed, else one created
// on first use (owned by the application).
KxnVchrRelRecorder *GetVchrRelCtl();
