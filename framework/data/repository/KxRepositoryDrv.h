#pragma once

// KxnRepositoryDrv: the base of the repository drivers, the objects through which
// the repository reaches the database that holds its metadata tables (K_TBL, P_SYM,
// P_LNK, P_TBL, ...). Every operation does nothing or answers empty here, so the
// base class serves as the repository's harmless fallback driver. A concrete driver
// overrides them and registers under its vendor name.
//
// Statements take their values as a list bound to the statement's ":NAME"
// parameters in order of first appearance; values never enter the SQL text.
//
// Sessions are names only on this platform: GetSession has no object to give.

#include "platform/vcl/Query.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

namespace kx {
class Database;
class DataSet;
}

class KxnRepositoryDrv : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QString VendorName READ VendorName)

public:
    explicit KxnRepositoryDrv(QObject *owner = nullptr);
    ~KxnRepositoryDrv() override;

    bool Active() const { return m_active; }
    QString VendorName() const { return m_vendorName; }

    // The operations, in the order drivers know them.
    virtual void SetActive(bool value);                                   // stores Active
    virtual QString GetSessionName();                                     // empty
    virtual QString GetDatabaseName();                                    // empty
    virtual QObject *GetSession();                                        // null
    virtual kx::Database *GetDatabase();                                  // null
    virtual QString GetConnection();                                      // name of an ADO-style connection; empty
    virtual kx::Query *GetQuery();                                        // the shared query; null
    virtual void Reconnect();                                             // nothing
    virtual kx::Query *CreateQuery();                                     // a new query owned by the driver; null
    virtual void PrepareDataSet(kx::DataSet *dataSet);                    // binds a query to the driver's database
    virtual void SetDataSetLive(kx::DataSet *dataSet, bool live);
    virtual void SetQuerySQL(kx::DataSet *query, const QString &sql);
    virtual void SetQueryParam(kx::DataSet *query, int index, const QVariant &value);
    virtual void OpenDataSet(kx::DataSet *query);
    virtual void ExecQuery(kx::DataSet *query);
    // A new open dataset for the caller; null when the result is empty.
    virtual std::unique_ptr<kx::Query> OpenSQL(const QString &sql, const QVariantList &values = {});
    // The driver's shared query, open on sql (not to be freed; the next call reuses it);
    // null when the result is empty.
    virtual kx::Query *OpenSharedSQL(const QString &sql, const QVariantList &values = {});
    // First column of the first row as text; empty without a row.
    virtual QString GetSQLValue(const QString &sql, const QVariantList &values = {});
    // First column of the first row as an integer; 0 without a row.
    virtual int GetSQLInteger(const QString &sql, const QVariantList &values = {});
    virtual void ExecSQL(const QString &sql, const QVariantList &values = {});
    // Runs sql on the dataset; true when it returned rows.
    virtual bool RunQuery(kx::DataSet *dataSet, const QString &sql, const QVariantList &values = {});

protected:
    void setVendorName(const QString &name) { m_vendorName = name; }
    void storeActive(bool value) { m_active = value; }

private:
    bool m_active = false;
    QString m_vendorName;
};
