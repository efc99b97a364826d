#pragma once

// KxnDataReader: carries a transfer document (KxnDataPacker's format) from one business
// process into the data sets of another.
//
// Order of use: LoadFromStream (or FileName); DataModule or AddDstDataSet; TransItemERI;
// the flags; Execute; trState.
//
// The document's records are kept as plain records when it is loaded. A record takes
// part only when its table is the source table (TBLSRC) of one of the transfer item's
// mappings, so a table name in a crafted document never reaches SQL; the source data
// sets are built from those tables alone ("SELECT * FROM <TBLSRC> WHERE 1=0", rows held
// in cached updates that are never applied). Mappings come from the transfer-map
// definition (KxnTrMapParser) or the repository's P_LNK and P_TRANSMAP rows, or are given
// with SetMappingGroups.
//
// trState is kxtrAbort after any exception, when a group was refused or missing, and
// when no master record was copied. Clause rows (VCHRART) go into the grids of the
// destination (mode 0, through KxnArticleTarget) or, with isAutoApply, into the database
// in one transaction with a prepared INSERT (mode 1): a failing insert leaves the
// destination's clause rows as they were.

#include "framework/data/transfer/KxTrDocScanner.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class KxnQuery;
class KxnArticleTarget;
namespace kx {
class DataSet;
class Field;
class Query;
}

class KxnDataReader;

enum class KxnTrnState { kxtrMake, kxtrAbort };

// The reader's events (the data controller hands its own transfer events over to them).
using KxnBefExecute = std::function<void(kx::DataSet *src, KxnQuery *dst, bool &isContinue)>;
using KxnReaderNotify = std::function<void(KxnDataReader &)>;
using KxnOnRecordMove = std::function<void(kx::DataSet &src, bool &isDoIt, int moveCount)>;
using KxnAftRecordMove = std::function<void(kx::DataSet &src, KxnQuery &dst, bool &isContinue)>;
using KxnBefRecordPost = std::function<void(KxnQuery &dst, const QString &tblName, int postCount)>;
using KxnOnCopyField = std::function<void(kx::DataSet &src, KxnQuery &dst, kx::Field &fldSrc, kx::Field &fldDst)>;
using KxnOnSetSrcInfo = std::function<void(kx::DataSet *&src)>;
using KxnCopyArtEvent = std::function<void(KxnDataReader &, QString &srcERI, QString &dstERI, bool &isContinue)>;

// Raised by a handler while a detail row is copied: the row is dropped with an error box.
class KxnStockQtyException : public std::runtime_error
{
public:
    explicit KxnStockQtyException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// One field map: FLDSRC/FLDDST field lists separated by ";", the tables, and for a
// detail the destination field that receives the master's ERI.
struct KxnTrMapping
{
    QString eri;
    QString fldSrc;
    QString fldDst;
    QString tblSrc;
    QString tblDst;
    QString mastFld;
    // The map's row was not found: the run ends when it reaches this mapping.
    bool missing = false;
};
// A master mapping followed by its detail mappings.
using KxnTrMappingGroup = QList<KxnTrMapping>;

class KxnDataReader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isCurrentDay MEMBER isCurrentDay)
    Q_PROPERTY(bool isAutoApply MEMBER isAutoApply)
    Q_PROPERTY(bool isCompare MEMBER isCompare)
    Q_PROPERTY(bool isTranArt MEMBER isTranArt)
    Q_PROPERTY(bool isShowPlusMsg MEMBER isShowPlusMsg)
    Q_PROPERTY(bool isAutoGenSrcMasterRec MEMBER isAutoGenSrcMasterRec)
    Q_PROPERTY(bool isAutoGenSrcDetailRec MEMBER isAutoGenSrcDetailRec)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString TransItemERI READ TransItemERI WRITE SetTransItemERI)
    Q_PROPERTY(QObject *DataModule READ DataModule WRITE SetDataModule)

public:
    explicit KxnDataReader(QObject *owner = nullptr);
    ~KxnDataReader() override;

    bool isCurrentDay = true;
    bool isAutoApply = false;
    bool isCompare = false;
    bool isTranArt = true;
    bool isShowPlusMsg = true;
    bool isAutoGenSrcMasterRec = true;
    bool isAutoGenSrcDetailRec = true;

    KxnBefExecute BefExec;
    KxnReaderNotify AftExec;
    KxnOnRecordMove OnRecordMove;
    KxnAftRecordMove AftRecordMove;
    KxnBefRecordPost BefRecordPost;
    KxnOnCopyField OnCopyField;
    KxnOnSetSrcInfo OnSetMasterInfo;
    KxnOnSetSrcInfo OnSetDetailInfo;
    KxnReaderNotify OnAutoPost;
    KxnCopyArtEvent BefTranArt;

    // Loads a document in one streaming pass; "XML来源不合法，无法解译，将放弃汇入!" when it
    // does not parse, followed by the limit in parentheses when its elements nest deeper
    // than KxXMLMaxDepth levels (refused there, before anything is kept).
    void LoadFromStream(const QByteArray &bytes);
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &fileName);
    bool IsLoaded() const { return m_loaded; }

    // The destination module: the data set of each data controller it owns and the slave
    // data set of each chain it owns, when a framework query, become the destination
    // data sets (in the order of the module's components).
    QObject *DataModule() const { return m_dataModule; }
    void SetDataModule(QObject *module);
    void AddDstDataSet(KxnQuery *query);

    QString TransItemERI() const { return m_transItemERI; }
    // Builds the mapping groups (an ERI that is not 16 characters of 0-9 and A-Z is
    // refused): from the transfer-map definition when it holds a master map for the ERI,
    // otherwise from the repository: each item linked to the ERI in P_LNK with RELNAME
    // 'P_Trans_Mst' is a master map, followed by the items linked to it under the relation
    // "P_Trans_Dtl" in link order; each map is the P_TRANSMAP row with that ERI. A detail
    // map that the definition does not hold is read from its P_TRANSMAP row too.
    void SetTransItemERI(const QString &eri);
    void SetMappingGroups(const QList<KxnTrMappingGroup> &groups) { m_groups = groups; }
    QList<KxnTrMappingGroup> MappingGroups() const { return m_groups; }

    // The clause grids of the destination form (mode 0).
    QList<KxnArticleTarget *> ArticleTargets;

    void Execute();
    KxnTrnState trState() const { return m_state; }

    // The source data set of a table (built on first use from the document's records of
    // that table); null when the document holds none.
    kx::DataSet *SourceDataSet(const QString &table);

    static bool IsValidERI(const QString &eri);
    static bool IsValidTableName(const QString &name);

private:
    using Record = KxnTrRecord;
    // The fields a copy reads and writes, looked up once for all the rows; a field that
    // goes away or a change in the number of fields (a data set reopened) makes them
    // looked up again.
    struct FieldRef
    {
        QPointer<kx::Field> field;
        bool found = false;
        bool stale() const;
        void set(kx::Field *f);
    };
    struct Prepared
    {
        QStringList src;
        QStringList dst;
        kx::DataSet *source = nullptr;
        KxnQuery *dest = nullptr;
        QString mastFld;
        bool resolved = false;
        qsizetype srcCount = 0;
        qsizetype dstCount = 0;
        QList<FieldRef> srcFields;
        QList<FieldRef> dstFields;
        FieldRef srcDate;
        FieldRef dstDate;
        FieldRef master;   // the detail field that receives the master's ERI
    };

    Prepared prepare(const KxnTrMapping &map, bool master);
    KxnQuery *destination(const QString &table) const;
    // The records of a document in one streaming pass; false when it is not well formed,
    // with `error` saying why when its elements are nested too deep.
    bool readRecords(const QByteArray &bytes, QList<Record> &records, QString &error) const;
    // Source rows: added at once as loaded rows where no event or field handler of the
    // set would run for them (takesLoadedRows), else appended and posted one by one.
    static bool takesLoadedRows(const kx::DataSet &set);
    static void loadSourceRows(kx::DataSet &set, const QList<const Record *> &rows);
    static void postSourceRows(kx::DataSet &set, const QList<const Record *> &rows);
    static void resolveFields(Prepared &p);
    void copyRecord(Prepared &p);
    void ownerCommand(KxnQuery *dst, const char *msg, int state);
    void transferArticles(QString srcERI, QString dstERI, int mode, KxnQuery *dst);
    bool hasOwnerController() const;
    void loadRepositoryGroups(const QString &eri);
    static KxnTrMapping repositoryMapping(const QString &eri);

    QString m_fileName;
    QString m_transItemERI;
    QPointer<QObject> m_dataModule;
    bool m_loaded = false;
    QList<Record> m_records;
    QList<QPointer<KxnQuery>> m_dst;
    QList<KxnTrMappingGroup> m_groups;
    QList<kx::Query *> m_sources;   // owned
    KxnTrnState m_state = KxnTrnState::kxtrMake;
};
