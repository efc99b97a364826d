#pragma once

// An environment object, a record-identifier generator and the database utilities on a
// temporary SQLite catalogue TOVIN opened as the default database, for the tests of the
// services that run their statements through the database utilities.

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/Database.h"
#include "tests/support/TempCatalogue.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

class DefaultDbFixture
{
public:
    DefaultDbFixture()
    {
        QDir().mkpath(m_home.filePath(QStringLiteral("Bin")));
        KxnSystemInfoOptions opt;
        opt.exePath = m_home.filePath(QStringLiteral("Bin"));
        opt.runAsDaemon = true;
        opt.runUpdater = false;
        m_sys = std::make_unique<KxnSystemInfo>(opt);
        SetSysInfo(m_sys.get());
        m_sys->SetSystemPath(m_home.path() + QLatin1Char('/'));
        m_eri = std::make_unique<KxnERI>();
        m_eri->SetCtlFileName(m_home.filePath(QStringLiteral("TOVIN.seq")));
        SetDefaultERI(m_eri.get());
        m_cat.open(QStringLiteral("TOVIN"), QStringLiteral("TOVIN"));
        m_util = std::make_unique<KxnDBUtil>();
        m_db = std::make_unique<kx::Database>(QStringLiteral("TOVIN"));
        m_db->open();
    }
    ~DefaultDbFixture()
    {
        m_db.reset();
        m_util.reset();
        SetDefaultERI(nullptr);
        m_eri.reset();
        SetSysInfo(nullptr);
        m_sys.reset();
    }

    KxnSystemInfo *sys() const { return m_sys.get(); }
    kx::Database *db() const { return m_db.get(); }
    // Runs T-SQL on the catalogue outside the framework.
    void exec(const QString &sql, const QVariantList &bindings = {}) { m_cat.exec(QStringLiteral("TOVIN"), sql, bindings); }

private:
    QTemporaryDir m_home;
    std::unique_ptr<KxnSystemInfo> m_sys;
    std::unique_ptr<KxnERI> m_eri;
    TempCatalogue m_cat;
    std::unique_ptr<KxnDBUtil> m_util;
    std::unique_ptr<kx::Database> m_db;
};
