/*
 * Gives each driver operation of the base class a body that does nothing: SetActive only stores
 * the flag, and the other operations answer an empty string, a null pointer, zero or false, or
 * ignore their arguments. Because nothing here touches a database, the repository can call any
 * operation through its own base driver without a connection, and a concrete driver replaces the
 * bodies it needs.
 */
#include "framework/data/repository/KxRepositoryDrv.h"

KxnRepositoryDrv::KxnRepositoryDrv(QObject *owner)
    : QObject(owner)
{
}

KxnRepositoryDrv::~KxnRepositoryDrv() = default;

void KxnRepositoryDrv::SetActive(bool value) { m_active = value; }
QString KxnRepositoryDrv::GetSessionName() { return {}; }
QString KxnRepositoryDrv::GetDatabaseName() { return {}; }
QObject *KxnRepositoryDrv::GetSession() { return nullptr; }
kx::Database *KxnRepositoryDrv::GetDatabase() { return nullptr; }
QString KxnRepositoryDrv::GetConnection() { return {}; }
kx::Query *KxnRepositoryDrv::GetQuery() { return nullptr; }
void KxnRepositoryDrv::Reconnect() {}
kx::Query *KxnRepositoryDrv::CreateQuery() { return nullptr; }
void KxnRepositoryDrv::PrepareDataSet(kx::DataSet *) {}
void KxnRepositoryDrv::SetDataSetLive(kx::DataSet *, bool) {}
void KxnRepositoryDrv::SetQuerySQL(kx::DataSet *, const QString &) {}
void KxnRepositoryDrv::SetQueryParam(kx::DataSet *, int, const QVariant &) {}
void KxnRepositoryDrv::OpenDataSet(kx::DataSet *) {}
void KxnRepositoryDrv::ExecQuery(kx::DataSet *) {}
std::unique_ptr<kx::Query> KxnRepositoryDrv::OpenSQL(const QString &, const QVariantList &) { return nullptr; }
kx::Query *KxnRepositoryDrv::OpenSharedSQL(const QString &, const QVariantList &) { return nullptr; }
QString KxnRepositoryDrv::GetSQLValue(const QString &, const QVariantList &) { return {}; }
int KxnRepositoryDrv::GetSQLInteger(const QString &, const QVariantList &) { return 0; }
void KxnRepositoryDrv::ExecSQL(const QString &, const QVariantList &) {}
// False, so a caller that tests the result treats the base driver like a driver whose statements
// return no rows.
bool KxnRepositoryDrv::RunQuery(kx::DataSet *, const QString &, const QVariantList &) { return false; }
