#pragma once

// KxnRepositoryCore: the framework's access to its metadata database (the P_ tables
// and the table catalogue K_TBL) through an exchangeable driver (KxnRepositoryDrv).
//
// It keeps the catalogue of table numbers and names in memory, resolves named
// symbols (P_SYM, or "TABLE:NAME" in another known P_ table) and links between
// records (P_LNK), and tells its clients "RPS.ACTIVE" when it becomes active.
//
// Names (tables, fields, symbols) compare without regard to case, in memory and in
// the statements on both engines. Every value is bound; a table or column name that
// comes from data is checked before it enters a statement.
//
// Registrations made while no repository exists wait in the environment object's
// name=value bag (values "RPS.AddDriver", "RPS.DelDriver", "RPS.AddClient",
// "RPS.DelClient", each line carrying its object); a new repository takes them,
// from the last line to the first.

#include "framework/data/repository/KxRepositoryDrv.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class KxnMsgObj;

// Writes a line to the framework's debug log (and the Qt log): activation failures,
// clients that fail on a message, refused names. Never given a secret.
void KxRepositoryDebugLog(const QString &text);

class KxnRepositoryCore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive STORED false)
    Q_PROPERTY(QObject *DBDriver READ DBDriverObject WRITE SetDBDriverObject)
    Q_PROPERTY(bool isQryMode READ isQryMode WRITE SetisQryMode STORED false)

public:
    explicit KxnRepositoryCore(QObject *owner = nullptr);
    ~KxnRepositoryCore() override;

    bool Active() const { return m_active; }
    // Activation loads the catalogue and notifies the clients; any failure is logged
    // and leaves the repository inactive.
    virtual void SetActive(bool value);
    bool isQryMode() const { return m_qryMode; }
    // While on, P_SYM is held in memory.
    virtual void SetisQryMode(bool value);

    // The current driver: the one set, else the repository's own base driver (never null).
    KxnRepositoryDrv *DBDriver() const;
    void SetDBDriver(KxnRepositoryDrv *driver);
    QObject *DBDriverObject() const { return DBDriver(); }
    void SetDBDriverObject(QObject *driver) { SetDBDriver(qobject_cast<KxnRepositoryDrv *>(driver)); }

    void Reconnect();
    QString GetSessionName();
    QString GetConnection();
    kx::Query *CreateQuery();
    void ExecSQL(const QString &sql, const QVariantList &values = {});
    bool RunQuery(kx::DataSet *dataSet, const QString &sql, const QVariantList &values = {});
    std::unique_ptr<kx::Query> OpenSQL(const QString &sql, const QVariantList &values = {});
    kx::Query *OpenSharedSQL(const QString &sql, const QVariantList &values = {});
    QString GetSQLValue(const QString &sql, const QVariantList &values = {});
    // The first column of the first row as read (text, number or bytes); invalid without a row.
    QVariant GetSQLVariant(const QString &sql, const QVariantList &values = {});

    // --- the table catalogue (K_TBL) ----------------------------------------------------
    // The number of a table; a table missing from the catalogue raises the integer
    // conversion error.
    int GetTableNr(const QString &tableName) const;
    bool HasTable(const QString &tableName) const;
    // The catalogue name of the ERI's table; empty when its number is unknown.
    QString GetTableNameOfERI(const QString &eri) const;
    // The column of the record with that ERI, from the ERI's table; empty when the
    // table is unknown or no row has that ERI. The column name is checked.
    QString GetERIField(const QString &eri, const QString &fieldName);

    // --- symbols -------------------------------------------------------------------------
    // "P_TBL:CUSTOMER" gives P_TBL (upper-cased) and CUSTOMER; a name without a colon
    // gives P_SYM and the name unchanged.
    static void SplitSymbolName(const QString &fullName, QString &tableName, QString &name);
    // The ERI of a symbol; empty when unknown. A table part must be a P_ table of the
    // catalogue. Every symbol found stays cached until the next activation.
    QString GetSymbolERI(const QString &name);
    void CacheSymbolERI(const QString &name, const QString &eri);
    bool GetCachedSymbolERI(const QString &name, QString &eri) const;

    // --- links (P_LNK) --------------------------------------------------------------------
    // The items linked to grpERI under relERI, in WEIGHT order: their ERIs (fieldName
    // empty or "ERI") or their non-empty values of fieldName. True when any.
    bool FillLinkItemsByERI(QStringList &list, const QString &grpERI, const QString &fieldName,
                            const QString &relERI);
    bool FillLinkItems(QStringList &list, const QString &grpERI, const QString &fieldName, const QString &relName);
    QStringList GetLinkItemERIs(const QString &grpERI, const QString &relName);
    QStringList GetLinkItemValues(const QString &grpERI, const QString &relName, const QString &fieldName);
    // The reverse direction: the groups itmERI is linked to.
    bool FillLinkGroupsByERI(QStringList &list, const QString &itmERI, const QString &fieldName,
                             const QString &relERI);
    // The first linked item's ERI, or its fieldName value; empty when none.
    QString GetLinkItemValueByERI(const QString &grpERI, const QString &relERI, const QString &fieldName = {});
    QString GetLinkItemValue(const QString &grpERI, const QString &relName, const QString &fieldName = {});
    QString GetLinkERI(const QString &grpERI, const QString &itmERI, const QString &relERI);

    // --- repository rows (REPOSITORIES) --------------------------------------------------------
    // Takes the REPOSITORIES row specNr of the settings store into the environment object.
    // Raises "系统设定档未开启!" without an active store, "Repository %d 读取失败 !" without the row.
    void LoadRepositorySpec(int specNr);

    // --- clients and drivers -------------------------------------------------------------
    // The component's KxMsgObj joins the clients; while active it gets "RPS.ACTIVE" at once.
    void AddClient(QObject *component);
    void RemoveClient(QObject *component);
    int ClientCount() const;
    // Delivers msg, with the repository as sender, to every client in registration order.
    // A client that raises is logged and skipped.
    void NotifyClients(const QString &msg, const QVariant &arg = {});
    // Drivers by vendor name (any case); the first driver of a name stays.
    void RegisterDriver(KxnRepositoryDrv *driver);
    // Unregistering the current driver makes the own base driver current again and
    // leaves the repository inactive (it no longer reaches its tables).
    void UnregisterDriver(KxnRepositoryDrv *driver);
    KxnRepositoryDrv *RegisteredDriver(const QString &vendorName) const;

    int LnkTableNr() const { return m_lnkNr; }
    int SymTableNr() const { return m_symNr; }

private:
    void takePendingEntries();
    void activate(KxnRepositoryDrv *driver);
    void loadCatalogue(KxnRepositoryDrv *driver);
    void deliver(KxnMsgObj *client, const QString &msg, const QVariant &arg);
    QString checkedSymbolTable(const QString &tableName) const;

    bool m_active = false;
    bool m_qryMode = false;
    KxnRepositoryDrv *m_ownDriver = nullptr;
    QPointer<KxnRepositoryDrv> m_driver;
    QMap<QString, QPointer<KxnRepositoryDrv>> m_drivers;   // upper-cased vendor name
    QHash<QString, QString> m_nameMap;                     // upper-cased table name -> number text
    QHash<QString, QString> m_nrMap;                       // number text -> upper-cased table name
    QHash<QString, QString> m_symbols;                     // "TABLE:NAME" upper-cased -> ERI
    QList<QPointer<KxnMsgObj>> m_clients;
    int m_lnkNr = 0;
    int m_symNr = 0;
    std::unique_ptr<kx::Query> m_symCache;
};
