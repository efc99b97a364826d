#pragma once

// KxnISTmpTable: a scratch table that lives as long as the component.
//
// Writing isCreateTempTable True creates, on the local scratch engine, a table
// with the field and index structure of a reference table of the main
// database (ReferTable, else an internal KxnTable on ReferDataBaseName /
// ReferTableName); CreateTempTableFrom does the same from a given table and
// opens it. The scratch engine is SQLite: a private temporary file database
// of the process, or with isUsedMemery the shared in-memory database, the
// connection "Memory". The table's name is unique in the process (no name is
// reserved in a shared folder); the table is dropped when the component goes.
//
//   KxnISTmpTable t;  t.SetReferTableName("PRODUCT");  t.SetReferDataBaseName("TOVIN");
//   t.SetCreateTempTable(true);  t.open();  t.append(); ...
//
// It behaves like the framework queries where it can: a new record gets an
// ERI of TableNr (when TableNr > 0), fields get domain display formats and
// validation (OnFldValidate, quiet while a new record is initialised),
// lookup definitions fill lookup fields, and its message object answers
// "CHKRQRFLD" (0 when RequiredField is blank, else 1).
//
// AlterTempField adds a field to the open table or redefines one in place
// (the table is rebuilt: created anew, rows copied, the old one dropped), and
// applies pending cached updates first so that no edit is lost.

#include "framework/data/query/KXQuery.h"
#include "platform/vcl/Table.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class KxnERI;
class KxnMsgObj;
class KxnTable;
class KxnLookupItem;
class ExtQuery;

namespace kx {
class UpdateResolver;
}

class KxnISTmpTable;
using KxnTmpTblNotifyEvent = std::function<void(KxnISTmpTable &sender)>;
using KxnTmpTblCopyEvent = std::function<void(KxnISTmpTable &sender, kx::DataSet &dataSet)>;
using KxnTmpTblCopyOneEvent = std::function<void(KxnISTmpTable &sender, kx::DataSet &dataSet, bool &isDoCopy)>;
using KxnTmpDBValidateExEvent = KxnDBValidateExEvent;

class KxnISTmpTable : public kx::Table
{
    Q_OBJECT
    Q_PROPERTY(int TableNr READ TableNr WRITE SetTableNr)
    Q_PROPERTY(QString ReferDataBaseName READ ReferDataBaseName WRITE SetReferDataBaseName)
    Q_PROPERTY(QString ReferTableName READ ReferTableName WRITE SetReferTableName)
    Q_PROPERTY(bool isCreateTempTable READ isCreateTempTable WRITE SetCreateTempTable)
    Q_PROPERTY(bool isCreateAllIndex MEMBER isCreateAllIndex)
    Q_PROPERTY(bool isForceDescendIndex MEMBER isForceDescendIndex)
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
    Q_PROPERTY(QObject *RequiredField READ RequiredFieldObject WRITE SetRequiredFieldObject)
    Q_PROPERTY(QObject *ReferTable READ ReferTableObject WRITE SetReferTableObject)
    Q_PROPERTY(QStringList Domains READ Domains WRITE SetDomains)
    Q_PROPERTY(QStringList LookupDefs READ LookupDefs WRITE SetLookupDefs)
    Q_PROPERTY(bool isReGenSQLLookups READ isReGenSQLLookups WRITE SetReGenSQLLookups)
    Q_PROPERTY(bool isActiveLookupQuery READ isActiveLookupQuery WRITE SetActiveLookupQuery)
    Q_PROPERTY(bool isUsedMemery MEMBER isUsedMemery)
    Q_PROPERTY(QString TempTableName READ TempTableName)
    Q_PROPERTY(bool isInitialing READ isInitialing)

public:
    explicit KxnISTmpTable(QObject *owner = nullptr);
    ~KxnISTmpTable() override;

    // --- published settings -----------------------------------------------------------
    int TableNr() const { return m_tableNr; }
    void SetTableNr(int nr) { m_tableNr = nr; }
    QString ReferDataBaseName() const;
    void SetReferDataBaseName(const QString &name);
    QString ReferTableName() const;
    void SetReferTableName(const QString &name); // stored upper-cased
    // Always reads False; writing True creates the table, False does nothing.
    bool isCreateTempTable() const { return false; }
    void SetCreateTempTable(bool on);
    bool isCreateAllIndex = false;
    bool isForceDescendIndex = true;
    KxnMsgObj *KxMsgObj() const { return m_msgObj; }
    kx::Field *RequiredField() const { return m_requiredField; }
    void SetRequiredField(kx::Field *field) { m_requiredField = field; }
    QObject *RequiredFieldObject() const;
    void SetRequiredFieldObject(QObject *field);
    // The reference table: a table dataset (KxnTable, kx::Table) read through its
    // connection and its TableName; the internal reference table while none is set.
    kx::Query *ReferTable() const { return m_referTable; }
    void SetReferTable(kx::Query *table) { m_referTable = table; }
    QObject *ReferTableObject() const;
    void SetReferTableObject(QObject *table);
    KxnTable *InternalReferTable() const { return m_internalRef; }
    QStringList Domains() const { return m_domains; }
    void SetDomains(const QStringList &lines) { m_domains = lines; }
    QStringList LookupDefs() const { return m_lookupDefs; }
    void SetLookupDefs(const QStringList &defs) { m_lookupDefs = defs; }
    bool isReGenSQLLookups() const { return false; }
    void SetReGenSQLLookups(bool); // regenerates LookupDefs from the lookup fields
    bool isActiveLookupQuery() const { return m_activeLookupQuery; }
    void SetActiveLookupQuery(bool on);
    bool isUsedMemery = false;

    // The temporary table's name for messages and reports: "Memory <name>" in
    // the in-memory database, else the table's name. Empty before creation.
    QString TempTableName() const;
    // True while a new record is being initialised (the initialising counter above 0).
    bool isInitialing() const { return m_initialing > 0; }
    // True once this component created (or found) its table.
    bool isCreated() const { return m_created; }

    // --- events -----------------------------------------------------------------------
    KxnTmpTblNotifyEvent BeforeCreate;
    // Kept with the component for the forms that set them; no operation fires them.
    KxnTmpTblCopyEvent BeforeTempToTable, AfterTempToTable, BeforeTableToTemp, AfterTableToTemp;
    KxnTmpTblCopyOneEvent AfterTempToTableOne, AfterTableToTempOne;
    KxnTmpDBValidateExEvent OnFldValidate;

    // --- operations -------------------------------------------------------------------
    // Creates the table from refTable (null: the current ReferTable, else the
    // internal one) and opens it. A table this component created before is
    // dropped first, so the new one has refTable's structure.
    void CreateTempTableFrom(kx::Query *refTable = nullptr);
    // Adds fieldName at the end or redefines it in place (same position, rows
    // kept) with the given type, size (characters of a string) and required
    // flag; only for an open table. With setField an existing persistent field
    // takes the size as size and display width, else a persistent field is
    // added. Pending cached updates are applied first; on failure the table
    // stays as it was and the cause is raised.
    void AlterTempField(const QString &fieldName, kx::FieldType dataType, int size, bool required, bool setField);

    // The structure the temporary table gets from a reference structure with
    // the index settings (all indexes or the primary one; forced descending).
    TableDefs TempStructureOf(const TableDefs &reference) const;

    // Component loading done: reference names, domains, formats, lookups.
    void loaded() override;
    void Loaded() { loaded(); }
    // The message handler: "CHKRQRFLD" only; every other message answers 0.
    virtual void HandleMsg(const QString &msg, const QVariant &arg, int &result);
    QList<KxnLookupItem *> LookupItems() const;

protected:
    void doAfterOpen() override;
    void doOnNewRecord() override;
    void doOnCalcFields() override;

private:
    kx::Query *effectiveReference();
    void resolveTableNr();
    bool createTempTable(bool checkAlias);
    void nameTempTable();
    void applyDomains();
    void hookFieldValidation(kx::Field *f);
    void rebuildLookups();
    void applyPendingUpdates();
    void releaseConnection();

    KxnMsgObj *m_msgObj = nullptr;
    KxnERI *m_eri = nullptr;
    KxnTable *m_internalRef = nullptr;
    QPointer<kx::Query> m_referTable;
    QPointer<kx::Field> m_requiredField;
    QPointer<ExtQuery> m_lookupQuery;
    std::vector<std::unique_ptr<KxnLookupItem>> m_lookupItems;
    QList<QPointer<kx::Field>> m_hookedFields;
    std::unique_ptr<kx::UpdateResolver> m_resolver; // writes cached updates

    int m_tableNr = -1;
    QString m_referDataBaseName; // as written (the internal table maps it to its database)
    QStringList m_domains, m_lookupDefs;
    bool m_activeLookupQuery = true;
    int m_initialing = 0;
    bool m_created = false;
    QString m_tempName;       // the table's name in the scratch database
    QString m_connectionName; // the scratch connection this table holds
};

// The scratch databases of the process: the private temporary file database
// ("KxScratch") and the shared in-memory one ("Memory"). Acquire opens the
// connection on first use and counts its users; release closes it (removing
// the file) after the last one, unless it was open before the first acquire.
QString KxAcquireScratchConnection(bool inMemory);
void KxReleaseScratchConnection(const QString &connectionName);

// Lookup items of a dataset's lookup definitions, one per line, on one shared
// lookup query (made on first use, owned by the dataset, on the default session
// and alias). The previous items go first.
void KxRebuildLookupItems(kx::DataSet *dataSet, const QStringList &definitions, QPointer<ExtQuery> &lookupQuery,
                          std::vector<std::unique_ptr<KxnLookupItem>> &items);
