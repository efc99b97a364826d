#pragma once

// KxnQuery: the framework's main dataset.
//
// Its SQL text is assembled from named parts (select list, from clause, the where
// parts, two order-by parts), so that each component owns one part without
// knowing the others: the master-slave chain writes SQLWhere1, a search panel
// SQLWhere, the data controller SQLWherePerm. Every change of a part rebuilds
// the text and tells the registered clients ("KxnQuery.SQLWhere2", ...).
//
// Components drive it through string commands on its message object (KxMsgObj):
// "Post", "Cancel", "Append", "Edit", "Clone", ... Records are edited in cached
// updates and written by the real post ("Post"), which builds its own INSERT,
// UPDATE and DELETE statements with bound values. Every step is announced to the
// chains (first) and the clients by name, so detail datasets and controls follow.
//
// Where parts are joined as "(part) AND (part)", so a part holding OR never
// escapes the others; a part whose parentheses or quotes do not balance is refused.
// An UPDATE or DELETE must touch exactly one row; with a LASTUPD column it also
// requires the stamp the record was read with, and an UPDATE requires the values
// read of the columns it writes, so a record changed or deleted by another user is
// never overwritten: "资料已被删除 !" when the row is gone, "资料已被其他使用者修改 !" when
// it is still there, changed.
// Cached updates (a master's and its details') are committed only by "CommitUpdates",
// after the database commit: when anything fails before, the edits stay and can be
// saved again; once it came, no row goes out a second time.

#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/query/ExQuery.h"
#include "framework/data/query/KxQueryLinks.h"
#include "framework/data/query/KxnExpress.h"
#include "framework/data/util/KXFields.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class KxnERI;
class KxnLookupItem;
class KxnTableSchemaView;
class KxnConcurLockRec;
class KxnField;

// Schema options of a framework query.
enum KxQrySchemaOptValues { kxqrySchAutoLoad = 0x1, kxqrySchSyncFldSize = 0x2, kxqrySchSyncFldUISize = 0x4 };
using KxQrySchemaOpts = int; // a set of KxQrySchemaOptValues

using KxnBeforeClone = std::function<void(kx::DataSet &dataSet, bool &isDoIt)>;
using KxnDBValidateExEvent = std::function<void(kx::DataSet &dataSet, kx::Field &field, const QString &fieldName)>;
using KxnDBValidateEvent = std::function<void(kx::DataSet &dataSet, bool isReCheck)>;
using KxnDBCopyFldEvent = std::function<void(kx::DataSet &dataSet, kx::Field &source, kx::Field &target, bool &isDoIt)>;
using KxnDBCopyKxnFldEvent = std::function<void(kx::DataSet &dataSet, KxnField &source, kx::Field &target, bool &isDoIt)>;
using KxnDBSQLChangeEvent = std::function<void(kx::DataSet &dataSet, const QString &item, const QString &statement)>;
using KxnOnBuildVchrRel = std::function<void(QString &srcERI, QString &trgERI)>;
using KxnQueryPermCtlEvent = std::function<void(const QString &fieldName, bool &isHasPermission)>;

class KxnQuery : public ExtQuery, public KxQueryLinks
{
    Q_OBJECT
    Q_PROPERTY(int PoudDec MEMBER PoudDec)
    Q_PROPERTY(int PoudMo MEMBER PoudMo)
    Q_PROPERTY(int TableNr READ TableNr WRITE SetTableNr)
    Q_PROPERTY(QString LogicalTableName READ LogicalTableName WRITE SetLogicalTableName)
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
    Q_PROPERTY(int DataState READ DataState WRITE SetDataState)
    Q_PROPERTY(QObject *DBChain READ DBChain WRITE SetDBChain)
    Q_PROPERTY(QStringList PermCtlFlds READ PermCtlFlds WRITE SetPermCtlFlds)
    Q_PROPERTY(QStringList Domains READ Domains WRITE SetDomains)
    Q_PROPERTY(QStringList LookupDefs READ LookupDefs WRITE SetLookupDefs)
    Q_PROPERTY(bool isReGenSQLLookups READ isReGenSQLLookups WRITE SetReGenSQLLookups)
    Q_PROPERTY(bool isActiveLookupQuery MEMBER isActiveLookupQuery)
    Q_PROPERTY(bool isFixSerial MEMBER isFixSerial)
    Q_PROPERTY(int SchemaOptions MEMBER SchemaOptions)
    Q_PROPERTY(bool isAutoOpen MEMBER isAutoOpen)
    Q_PROPERTY(bool isAppend MEMBER isAppend)
    Q_PROPERTY(bool isInitialing READ isInitialing WRITE SetInitialing)
    Q_PROPERTY(bool isUpdating MEMBER isUpdating)
    Q_PROPERTY(bool isCloning MEMBER isCloning)
    Q_PROPERTY(bool isCloneEditing MEMBER isCloneEditing)
    Q_PROPERTY(bool isRealPost MEMBER isRealPost)
    Q_PROPERTY(bool isShifting MEMBER isShifting)
    Q_PROPERTY(bool isFalseState MEMBER isFalseState)
    Q_PROPERTY(bool isOpMaster READ isOpMaster WRITE SetOpMaster)
    Q_PROPERTY(bool isFireRealPost MEMBER isFireRealPost)
    Q_PROPERTY(bool isInserting READ isInserting)
    Q_PROPERTY(bool isUpdateAborted READ isUpdateAborted)
    Q_PROPERTY(bool isCreateVchrRel MEMBER isCreateVchrRel)
    Q_PROPERTY(QString SQLSelect READ SQLSelect WRITE SetSQLSelect)
    Q_PROPERTY(QString SQLFrom READ SQLFrom WRITE SetSQLFrom)
    Q_PROPERTY(QString SQLWhere0 READ SQLWhere0 WRITE SetSQLWhere0)
    Q_PROPERTY(QString SQLWhere READ SQLWhere WRITE SetSQLWhere)
    Q_PROPERTY(QString SQLWhere1 READ SQLWhere1 WRITE SetSQLWhere1)
    Q_PROPERTY(QString SQLWhere2 READ SQLWhere2 WRITE SetSQLWhere2)
    Q_PROPERTY(QString SQLWhere3 READ SQLWhere3 WRITE SetSQLWhere3)
    Q_PROPERTY(QString SQLWhereC READ SQLWhereC WRITE SetSQLWhereC)
    Q_PROPERTY(QString SQLOrderBy0 READ SQLOrderBy0 WRITE SetSQLOrderBy0)
    Q_PROPERTY(QString SQLOrderBy READ SQLOrderBy WRITE SetSQLOrderBy)
    Q_PROPERTY(QString SQLWherePub MEMBER SQLWherePub)
    Q_PROPERTY(QString SrcERIFldName MEMBER SrcERIFldName)
    Q_PROPERTY(QString SrcERIFldName4TblCap MEMBER SrcERIFldName4TblCap)
    Q_PROPERTY(QString SrcERIFldName4Code MEMBER SrcERIFldName4Code)
    Q_PROPERTY(QString SrcERIFldName4SrcCode MEMBER SrcERIFldName4SrcCode)
    Q_PROPERTY(QObject *RequiredField READ RequiredFieldObject WRITE SetRequiredFieldObject)
    Q_PROPERTY(QString Validate_BlankFlds MEMBER Validate_BlankFlds)
    Q_PROPERTY(QString Validate_UniqueFlds MEMBER Validate_UniqueFlds)
    Q_PROPERTY(bool ChkTransaction MEMBER ChkTransaction)

public:
    explicit KxnQuery(QObject *owner = nullptr);
    ~KxnQuery() override;

    // --- published settings -----------------------------------------------------------
    // Any non-empty name is replaced by the default alias name.
    void setDatabaseName(const QString &name) override;
    int PoudDec = 9;
    int PoudMo = 0;
    int TableNr() const { return m_tableNr; }
    void SetTableNr(int nr);
    QString LogicalTableName() const { return m_logicalTableName; }
    void SetLogicalTableName(const QString &name);
    KxnMsgObj *KxMsgObj() const { return m_msgObj; }
    QStringList PermCtlFlds() const { return m_permCtlFlds; }
    void SetPermCtlFlds(const QStringList &names) { m_permCtlFlds = names; }
    QStringList Domains() const { return m_domains; }
    void SetDomains(const QStringList &lines) { m_domains = lines; }
    QString DomainOf(const QString &fieldName) const;
    QStringList LookupDefs() const { return m_lookupDefs; }
    void SetLookupDefs(const QStringList &defs) { m_lookupDefs = defs; }
    bool isReGenSQLLookups() const { return false; }
    void SetReGenSQLLookups(bool); // regenerates LookupDefs from the lookup fields
    bool isActiveLookupQuery = true;
    bool isFixSerial = false;
    KxQrySchemaOpts SchemaOptions = 0;
    bool isAutoOpen = false;

    // --- run-time flags ---------------------------------------------------------------
    // DataState, DBChain, isInitialing, isOpMaster, isUpdateAborted, RequiredField and
    // Chains come from KxQueryLinks.
    bool isAppend = false;
    bool isUpdating = false;
    bool isCloning = false;
    bool isCloneEditing = false;
    bool isRealPost = false;
    bool isShifting = false;
    bool isFalseState = false;
    bool isFireRealPost = true;
    bool isInserting() const { return m_isInserting; }
    bool isCreateVchrRel = true;
    bool ChkTransaction = false;

    // --- SQL parts --------------------------------------------------------------------
    QString SQLSelect() const { return m_select; }
    void SetSQLSelect(const QString &v);
    QString SQLFrom() const { return m_from; }
    void SetSQLFrom(const QString &v);
    QString SQLWhere0() const { return m_where0; }
    void SetSQLWhere0(const QString &v);
    QString SQLWhere() const { return m_where; }
    void SetSQLWhere(const QString &v);
    QString SQLWhere1() const { return m_where1; }
    void SetSQLWhere1(const QString &v);
    QString SQLWhere2() const { return m_where2; }
    void SetSQLWhere2(const QString &v);
    QString SQLWhere3() const { return m_where3; }
    void SetSQLWhere3(const QString &v);
    QString SQLWhereC() const { return m_whereC; }
    void SetSQLWhereC(const QString &v);
    QString SQLWhereP() const { return m_whereP; }
    void SetSQLWhereP(const QString &v);
    QString SQLWherePerm() const { return m_wherePerm; }
    void SetSQLWherePerm(const QString &v);
    QString SQLOrderBy0() const { return m_orderBy0; }
    void SetSQLOrderBy0(const QString &v);
    QString SQLOrderBy() const { return m_orderBy; }
    void SetSQLOrderBy(const QString &v);
    QString SQLWherePub;
    QString SrcERIFldName, SrcERIFldName4TblCap, SrcERIFldName4Code, SrcERIFldName4SrcCode;
    QString Validate_BlankFlds;
    QString Validate_UniqueFlds;

    // --- events -----------------------------------------------------------------------
    Event AfterRealPost, BeforeRealPost, BeforeOnNewRecord;
    KxnDBValidateEvent OnValidateUniqueError;
    KxnDBValidateExEvent OnFldValidate;
    KxnDBCopyFldEvent OnFldClone;
    KxnDBCopyKxnFldEvent OnKxnFldClone;
    Event AfterClone, AfterCloneFields;
    KxnDBSQLChangeEvent OnSQLChanged;
    KxnOnBuildVchrRel OnBuildVchrRel;
    KxnBeforeClone BeforeClone;
    KxnQueryPermCtlEvent OnQueryPermCtl;

    // --- snapshots --------------------------------------------------------------------
    KxnFields &OldValues() { return m_oldValues; }
    KxnFields *BackupFields() const { return m_backupFields.get(); }
    KxnExpress &Express() { return m_express; }

    // --- operations -------------------------------------------------------------------
    // Builds the SQL text from the parts and returns it (empty, and the text left
    // alone, while select or from is empty or the component is loading).
    QString BuildSQL();
    // The text BuildSQL makes with another select list and, when given, one more
    // condition after the where parts (written by the caller: parameters, no values);
    // the query's own text is left alone.
    QString AssembleSQL(const QString &select, const QString &condition) const;
    QString GetLgTableName();
    bool IsFldPermDenied(const QString &fieldName) const;
    void ApplyDictionary();
    // Component loading done: builds the text, applies the dictionary.
    void loaded() override;
    void Loaded() { loaded(); }
    // The command handler of KxMsgObj; Result is 0 unless the command says otherwise.
    void HandleMsg(const QString &command, const QVariant &arg, int &result) override;
    virtual void DoBeforeRealPost();
    virtual void AssignNewERI();
    // The unique check of Validate_UniqueFlds (raises "<labels> 已存在 !").
    void CheckUniqueFields();
    // Registered clients (destroyed ones are pruned); the chains are Chains().
    QList<QObject *> Clients() const;
    // The last reply of the lock server and the lock state (share modes 1 and 2).
    QString LastLockReply() const { return m_lastLockReply; }
    QString LockState() const { return m_lockState; }
    bool HoldsEditLock() const;
    // The schema held (null without dictionary).
    std::shared_ptr<const KxnTableSchemaView> Schema() const { return m_schema; }
    QList<KxnLookupItem *> LookupItems() const;
    // Lookup definitions with a cache per item keyed by the key values.
    void RefreshLookups();

protected:
    // Dataset hooks of the record life cycle: the query's work, then the form's handler.
    void doAfterOpen() override;
    void doBeforeInsert() override;
    void doAfterInsert() override;
    void doBeforeDelete() override;
    void doAfterDelete() override;
    void doAfterEdit() override;
    void doBeforePost() override;
    void doAfterClose() override;
    void doAfterScroll() override;
    void doOnNewRecord() override;
    void doOnCalcFields() override;

private:
    void setPart(QString &store, const QString &value, bool upper, const char *item, const char *clientMsg);
    void setWherePart(QString &store, const QString &value, const char *item, const char *clientMsg);
    void releaseSchema();
    void applyDomains();
    void hookFieldValidation(kx::Field *f);
    void rebuildLookups();
    void fillSourceRecordFields();

    void defaultFill(bool enteringInsert);
    void doAppend();
    void doEdit();
    void doReEdit();
    void realPost();
    void updateRecord(kx::DataSet &ds, kx::UpdateKind kind, kx::UpdateAction &action);
    void writeRelations(kx::UpdateKind kind);
    // Ends the post as aborted, telling the user whether the row is gone or changed.
    void abortUpdate(bool rowGone);
    // Whether the table still holds the row a statement (an update or a delete) was to
    // write, as it was read: its condition asked with the values the statement was given.
    bool rowStillAsRead(const QString &table, const QString &statement, kx::Query &written);
    // Refuses the save: a statement of it wrote `rows` rows where it should have written one.
    [[noreturn]] void refuseUnwritten(kx::UpdateKind kind, const QString &table, int rows);
    void doCancel();
    void doDelete();
    void backupRecords();
    void cloneFromBackup();
    void cloneSnapshot();
    QStringList noCloneFields(bool snapshot);
    QStringList detailLinkFields() const;
    void checkUnique(bool fromFieldChange);
    QVariant roundedByDomain(kx::Field *f, const QVariant &value) const;

    void takeEditLock();
    void takeSaveLock();
    void releaseEditLock();
    void releaseSaveLock();
    void releaseLock(std::unique_ptr<KxnConcurLockRec> &lock);

    KxnMsgObj *m_msgObj = nullptr;
    KxnERI *m_eri = nullptr;
    KxnExpress m_express;
    KxnFields m_oldValues;
    std::unique_ptr<KxnFields> m_backupFields;
    QPointer<KxnQuery> m_backupQuery;
    QPointer<ExtQuery> m_lookupQuery;
    QPointer<ExtQuery> m_updateQuery;
    QPointer<ExtQuery> m_probeQuery;
    std::vector<std::unique_ptr<KxnLookupItem>> m_lookupItems;
    std::shared_ptr<const KxnTableSchemaView> m_schema;

    QList<QPointer<kx::Field>> m_hookedFields; // fields validated by the query's handler

    int m_tableNr = -1;
    QString m_logicalTableName;
    bool m_settingTableNr = false;
    bool m_settingLgName = false;
    QStringList m_permCtlFlds, m_domains, m_lookupDefs;
    bool m_isInserting = false;
    bool m_reEditing = false;
    bool m_busy = false;
    bool m_inLoaded = false;

    QString m_select, m_from, m_where0, m_where, m_where1, m_where2, m_where3, m_whereC, m_whereP, m_wherePerm;
    QString m_orderBy0, m_orderBy;
    // The order KxMergeOrderBy made of the parts, and the parts it was made of.
    struct MergedOrder {
        QString orderBy0, orderBy, from, order;
        bool valid = false;
    };
    mutable MergedOrder m_merged;

    // Locks: the records of share mode 0, the key of the edit lock taken, the last
    // reply and the lock state of share modes 1 and 2.
    std::unique_ptr<KxnConcurLockRec> m_editLock, m_saveLock;
    QString m_editLockKey;
    QString m_lastLockReply;
    QString m_lockState;
    QString m_lastUpdStamp; // the stamp of the real post running
    // The insert statement of the current field layout.
    QString m_insertSql, m_insertTable;
    QList<kx::Field *> m_insertList, m_insertFields;
    // The parameter positions of the statement the update query holds, for its fields
    // and the old ERI and stamp (-1: not in the statement).
    QString m_updateTableFrom, m_updateTable; // the table the real post writes, of SQLFrom
    void refreshKeyFields();
    QList<kx::Field *> m_keyLayout;              // the fields when m_keyEri and m_keyLastUpd were found
    kx::Field *m_keyEri = nullptr, *m_keyLastUpd = nullptr;
    QString m_bindSql;
    QList<kx::Field *> m_bindFields;
    QList<int> m_bindParams;
    int m_bindOldEri = -1, m_bindOldStamp = -1;
    QList<int> m_bindOldValues; // the old values of the columns a modify writes
};

// --- unit routines ----------------------------------------------------------------------
// A column of the record an ERI names: the table comes from the dictionary, the
// field name must be a column name; the ERI is bound. Empty without dictionary,
// table or row.
QString GetERIFieldValue(const QString &eri, const QString &fieldName);
QString GetSQLResultStr(const QString &sql, const QVariantList &values = {});
int GetSQLResultInt(const QString &sql, const QVariantList &values = {});

// The assembly of the SQL text, for every query class: where parts joined as
// "(a) AND (b)"; order-by items merged without duplicates (trimmed, ASC/DESC
// ignored, a one-table alias of fromText resolved; the first occurrence wins).
QString KxJoinWhereParts(const QStringList &parts);
// A where part fit to be wrapped in parentheses: its parentheses and quotes balance
// outside literals and quoted names, and it holds no "--", "/*" or ";" outside them,
// so that no part can close the parentheses around it or cut off the parts after it.
// Raises kx::EDatabaseError naming the part (item) otherwise. Every query class checks
// each where part before it keeps it.
void KxCheckWherePart(const QString &item, const QString &text);
QString KxMergeOrderBy(const QString &orderBy0, const QString &orderBy, const QString &fromText);

// The unique check of every query class: the fields named by uniqueFlds (";"-separated)
// must not hold a combination that a row of table already holds. In the edit state a
// record whose fields all still hold their old values passes without a statement.
// Raises "<labels> 已存在 !" on a duplicate; values are bound with their field types
// on the probe query the caller passes. Answers the fields checked (empty when nothing
// was checked).
QList<kx::Field *> KxCheckUniqueFields(kx::DataSet &dataSet, const QString &uniqueFlds, const QString &table,
                                       bool editing, const KxnFields &oldValues, kx::Query &probe);

// Field domains, for every dataset class that keeps "FIELD=DOMAIN" lines.
// KxDomainOf: the domain of a field (case-insensitive name; empty when none).
// KxApplyFieldDomains: a field with a domain gets the validation hook; a numeric
// field of a numeric domain (QUANTITY 1 .. INVAMOUNT 10) the environment's display
// format of that kind; with subjCodeMask the domain "SUBJCODE" gives the edit mask
// "AAAA.aaa" (the display format stays); then every numeric field's display
// format has its quoted kind code resolved (ResolveNumFormat).
QString KxDomainOf(const QStringList &domains, const QString &fieldName);
// The numeric kind of a domain name (QUANTITY 1 .. INVAMOUNT 10); 0 for any other name.
int KxDomainNumKind(const QString &domain);
void KxApplyFieldDomains(const QList<kx::Field *> &fields, const QStringList &domains,
                         const std::function<void(kx::Field *)> &hookValidation, bool subjCodeMask = false);
