#include "framework/data/util/TFrFucUtil.h"

#include "framework/core/env/KXSysInfo.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/SqlConnection.h"
#include "platform/vcl/Query.h"

#include <QDebug>

namespace {
TFrFucUtil *g_instance = nullptr;
int g_serial = 0;
} // namespace

TFrFucUtil::TFrFucUtil(QObject *owner)
    : QObject(owner), m_connectionName(QStringLiteral("KxFrFucUtil_%1").arg(++g_serial))
{
    setObjectName(QStringLiteral("TFrFucUtil"));
    m_query = new kx::Query(this);
    m_query->setDatabaseName(m_connectionName);
    if (!g_instance)
        g_instance = this;
    if (SysInfo())
        Connect(SysInfo()->AccConnectionString);
}

TFrFucUtil::~TFrFucUtil()
{
    if (m_open)
        SqlConnection::close(m_connectionName);
    if (g_instance == this)
        g_instance = nullptr;
}

TFrFucUtil *TFrFucUtil::Instance()
{
    return g_instance;
}

void TFrFucUtil::Connect(const QString &adoConnectionString)
{
    if (m_open) {
        m_query->close();
        SqlConnection::close(m_connectionName);
        m_open = false;
    }
    if (adoConnectionString.trimmed().isEmpty())
        return;
    try {
        // The string names catalogue and login; where that catalogue lives (engine, the
        // SQLite data folder) is the environment's, as for every other catalogue.
        ConnectionSettings settings = ConnectionSettings::fromAdoString(adoConnectionString);
        if (KxnSystemInfo *info = SysInfo()) {
            const ConnectionSettings host = info->DbSettings(settings.catalogue);
            settings.engine = host.engine;
            settings.dataFolder = host.dataFolder;
        }
        SqlConnection::open(m_connectionName, settings);
        m_open = true;
    } catch (const std::exception &e) {
        // The report functions then find no connection; the cause never holds the password.
        qWarning("TFrFucUtil: connection failed: %s", e.what());
    }
}

bool TFrFucUtil::Connected() const
{
    return m_open && SqlConnection::isOpen(m_connectionName);
}
