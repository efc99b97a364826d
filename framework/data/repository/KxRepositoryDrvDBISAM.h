#pragma once

// KxnRepositoryDrvDBISAM: the repository driver registered under the vendor name
// "ISAM". It keeps the roles of the framework's embedded repository engine: one
// session (a connection name), one database named System + "REPOSITORY" and one
// shared query.
//
// The embedded engine is SQLite: with the repository type "PATH" the database is the
// file <System>REPOSITORY.sqlite in the repository folder (WAL journal, full sync).
// Any other type is a remote repository reached through an ODBC connection: by default
// the same P_ tables in the SQL Server catalogue <System>REPOSITORY at the repository
// host and port, through QODBC and FreeTDS, with the user and password of the
// configuration keys RepositoryUser and RepositoryPassword (neither is ever logged or
// shown). The configuration key RepositoryEngine "OdbcSQLite" reads the repository file
// of the repository folder through the SQLite ODBC driver instead, and
// RepositoryOdbcDriver names another ODBC driver for either engine.
//
// Construction sets the environment's DriverName to "ISAM" and registers the driver
// with the global repository, or leaves "ISAM" = "RPS.AddDriver" in the environment's
// bag for the repository created later; destruction unregisters the same two ways.
//
// The single-value routines (GetSQLValue, GetSQLInteger) run on a query of their own
// and return copied values, so a call nested in a caller's walk over the shared
// query never closes it.

#include "framework/data/repository/KxRepositoryDrv.h"

#include <QPointer>

class KxnRepositoryDrvDBISAM : public KxnRepositoryDrv
{
    Q_OBJECT

public:
    explicit KxnRepositoryDrvDBISAM(QObject *owner = nullptr);
    ~KxnRepositoryDrvDBISAM() override;

    // The file name of a local repository of the given system ("TOVIN" ->
    // "TOVINREPOSITORY.sqlite").
    static QString RepositoryFileName(const QString &system);

    void SetActive(bool value) override;
    QString GetSessionName() override;
    QString GetDatabaseName() override;
    QObject *GetSession() override;
    kx::Database *GetDatabase() override;
    kx::Query *GetQuery() override;
    void Reconnect() override;
    kx::Query *CreateQuery() override;
    void PrepareDataSet(kx::DataSet *dataSet) override;
    void SetDataSetLive(kx::DataSet *dataSet, bool live) override;
    void SetQuerySQL(kx::DataSet *query, const QString &sql) override;
    void SetQueryParam(kx::DataSet *query, int index, const QVariant &value) override;
    void OpenDataSet(kx::DataSet *query) override;
    void ExecQuery(kx::DataSet *query) override;
    std::unique_ptr<kx::Query> OpenSQL(const QString &sql, const QVariantList &values = {}) override;
    kx::Query *OpenSharedSQL(const QString &sql, const QVariantList &values = {}) override;
    QString GetSQLValue(const QString &sql, const QVariantList &values = {}) override;
    int GetSQLInteger(const QString &sql, const QVariantList &values = {}) override;
    void ExecSQL(const QString &sql, const QVariantList &values = {}) override;
    bool RunQuery(kx::DataSet *dataSet, const QString &sql, const QVariantList &values = {}) override;

private:
    void connectDatabase();
    QVariant firstValue(const QString &sql, const QVariantList &values);

    QString m_sessionName;
    kx::Database *m_database = nullptr;
    kx::Query *m_shared = nullptr;
};
