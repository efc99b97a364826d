/*
 * Builds and serves the framework's environment object. The constructor runs in a fixed order:
 * executable folder, configuration files, share settings, database host, then the optional updater
 * and share-server connection, connection strings and numeric formats. It installs itself as the
 * numeric settings source last, so readers see a full table. Folder getters compute their value on
 * the first call from the configuration, share mode and install root, and cache it until a setter
 * replaces it. Only SetSysInfo sets the global pointer; the destructor clears it when it still
 * names this object.
 */
#include "framework/core/env/KXSysInfo.h"

#include "framework/core/env/KxEnvMessage.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/env/KxShareChannel.h"
#include "framework/core/env/KxUpdater.h"
#include "framework/core/env/KXWinUtil.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/vcl/Clock.h"
#include "platform/win/PathPolicy.h"
#include "platform/win/ProcessList.h"
#include "platform/win/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QScreen>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcSysInfo, "kx.sysinfo")

namespace {
KxnSystemInfo *g_sysInfo = nullptr;

const char *const kShareLostText = "连接服务器失败！程序将关闭，请联系管理员或稍后再试。";

// BGR values of the scheme, slot order.
constexpr std::array<quint32, kxcCount> kDefaultColors = {
    kxClBtnFace, kxClBtnFace, kxClBtnFace, 0xEEEEEE, 0xC8D0D4, 0x402800, 0x000000, 0xBEEFF5,
    0xC8D0D4,    0xE3D3D5,    0x000000,    0xC0C0C0, 0x808080, 0x000000, 0xEEEEEE, 0xEEEEEE,
    0xEEEEEE,    0x80FFFF,    0xFFFFFF,    0xE7C7AD, 0x000000, 0xD2AD95, 0xFFFFFF, 0xF8EBE0,
    0x402800,    0xC0C0C0,    0x808080,    0xA5A2A5, 0x402800, 0x800000,
};

// Trims and parses a configuration value: " 8080 " gives 8080. A value like "80a" is logged as
// critical and thrown as std::runtime_error naming the key, so a bad ShareMode or port makes
// construction itself fail.
int toIntStrict(const QString &text, const char *key)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok) {
        const QString msg = QStringLiteral("'%1' is not a valid integer value (configuration key %2)")
                                .arg(text, QLatin1String(key));
        qCCritical(lcSysInfo).noquote() << msg;
        throw std::runtime_error(msg.toStdString());
    }
    return v;
}

} // namespace

KxnSystemInfo *SysInfo()
{
    return g_sysInfo;
}

void SetSysInfo(KxnSystemInfo *info)
{
    g_sysInfo = info;
}

// With thousands, zero padding and 2 decimals the result is ",0.00"; without padding and with 3
// decimals it is "0.###". Decimals of 0 or below add nothing, giving "0" or ",0".
QString BuildNumFormat(bool thousands, bool zeroPadded, int decimals)
{
    QString f = QStringLiteral("0");
    if (thousands)
        f.prepend(QLatin1Char(','));
    if (decimals > 0)
        f += QLatin1Char('.') + QString(decimals, zeroPadded ? QLatin1Char('0') : QLatin1Char('#'));
    return f;
}

QString ReadRegString(const QString &key, const QString &name, const QString &def)
{
    return Registry::readString(key, name, def);
}

KxnSystemInfo::KxnSystemInfo(const KxnSystemInfoOptions &options, QObject *parent)
    : QObject(parent), m_options(options)
{
    // 1. registry, defaults, colour scheme
    m_registry = new KxnVarPack(this);
    System = options.system;
    SystemShortName = options.system;
    Computer = GetComputerNameStr();
    CurrentDate = QDateTime(Clock::today(), QTime(0, 0));
    RunAsDaemon = options.runAsDaemon;
    IsUnattended = options.isUnattended;
    // ColorDepth changes only under a GUI application with a primary screen. A depth of 24 or more
    // gives 16777216; a depth of 16 gives 1 << 16 = 65536.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (QScreen *s = app->primaryScreen())
            ColorDepth = s->depth() >= 24 ? 16777216 : (1 << s->depth());
    }
    m_colors = kDefaultColors;
    // The executable folder must be set first, because locateConfigFiles searches relative to it
    // and GetSystemPath falls back to it.
    SetExePath(options.exePath.isEmpty() ? QCoreApplication::applicationDirPath() : options.exePath);

    // 2. configuration files
    FontCharset = 1;
    // This must run before anything calls GetSystemPath, which caches its first answer;
    // chooseDbHost, the share connection and PrivPath all depend on that path.
    locateConfigFiles();

    // 3. share settings
    readShareSettings();

    // 4., 5. database host, share server, connection strings
    chooseDbHost();
    // Only share modes 1 and 2 open a share channel, and only mode 2 with runUpdater runs the
    // updater check before connecting. In mode 0, ShareChannel stays null.
    if (ShareMode == 1 || ShareMode == 2) {
        if (ShareMode == 2 && options.runUpdater)
            KxnUpdater::Check(*this);
        connectShareServer(options.shareConnectTimeoutMs);
    }
    buildConnectionStrings();

    // 6. numeric formats and the rest
    for (int k = 0; k <= 10; ++k)
        m_num[k] = {4, 4, true};
    // The loop above gives kinds 0 to 10 4 decimals, round mode 4 and thousands separators; kind
    // 11 gets 0 decimals and kind 12 two.
    m_num[11] = {0, 0, true};
    m_num[12] = {2, 2, true};
    FontSize = 9;
    PrivPath = PathPolicy::childFolder(GetSystemPath(), QStringLiteral("Priv"));
    RelViewMode = QStringLiteral("MUTI");
    SetNumSettingsSource(this);
}

KxnSystemInfo::~KxnSystemInfo()
{
    ClearNumSettingsSource(this);
    // The pointer is cleared only when it still names this object, so destroying another instance
    // leaves the installed one in place.
    if (g_sysInfo == this)
        g_sysInfo = nullptr;
}

void KxnSystemInfo::ShowMessage(const QString &text) const
{
    // In daemon or unattended mode nothing reaches the message handler; the text is only logged as
    // a warning.
    if (RunAsDaemon || IsUnattended) {
        qCWarning(lcSysInfo).noquote() << text;
        return;
    }
    KxnEnvNotify({KxnEnvMessage::Message, text, System});
}

// Looks in the Bin folder beside the executable folder's parent, so an executable inside Bin
// searches that same folder. Each of the two files falls back separately to the registry's
// SystemPath folder when missing. A file becomes an empty name when that registry value is empty
// too.
void KxnSystemInfo::locateConfigFiles()
{
    // "<exe>\..\Bin\<System>Config.xml", else the registry's SystemPath folder.
    QDir exeDir(m_exePath);
    QString binDir;
    if (exeDir.cdUp())
        binDir = PathPolicy::childFolder(exeDir.absolutePath(), QStringLiteral("Bin"));
    const QString mainName = System + QStringLiteral("Config.xml");
    const QString versionName = System + QStringLiteral("VersionConfig.xml");
    QString mainFile = binDir.isEmpty() ? QString() : PathPolicy::childFile(binDir, mainName);
    QString versionFile = binDir.isEmpty() ? QString() : PathPolicy::childFile(binDir, versionName);
    const QString regKey = QStringLiteral("SOFTWARE\\KXN\\") + System;
    if (mainFile.isEmpty() || !QFileInfo::exists(mainFile)) {
        const QString reg = PathPolicy::folder(ReadRegString(regKey, QStringLiteral("SystemPath")));
        mainFile = reg.isEmpty() ? QString() : PathPolicy::childFile(reg, mainName);
    }
    if (versionFile.isEmpty() || !QFileInfo::exists(versionFile)) {
        const QString reg = PathPolicy::folder(ReadRegString(regKey, QStringLiteral("SystemPath")));
        versionFile = reg.isEmpty() ? QString() : PathPolicy::childFile(reg, versionName);
    }
    m_config.SetFileName(mainFile);
    m_versionConfig.SetFileName(versionFile);
    // Each file is deactivated before activation is tried. Only the main file's failure reaches
    // the user; the version file's failure is logged at info level.
    m_config.SetActive(false);
    if (!m_config.SetActive(true))
        ShowMessage(m_config.LastError()); // one warning; every value takes its default after it
    m_versionConfig.SetActive(false);
    if (!m_versionConfig.SetActive(true))
        qCInfo(lcSysInfo).noquote() << "version configuration:" << m_versionConfig.LastError();
}

void KxnSystemInfo::readShareSettings()
{
    // Absent or empty keys keep the member defaults, while present ones must parse as integers. A
    // negative ReportSqlTimeLimit is raised to 0, meaning no limit.
    const QString mode = m_config.GetValue(QStringLiteral("ShareMode"));
    if (!mode.isEmpty())
        ShareMode = toIntStrict(mode, "ShareMode");
    const QString sp = m_config.GetValue(QStringLiteral("SharePort"));
    if (!sp.isEmpty())
        SharePort = toIntStrict(sp, "SharePort");
    const QString up = m_config.GetValue(QStringLiteral("UpdatePort"));
    if (!up.isEmpty())
        UpdatePort = toIntStrict(up, "UpdatePort");
    // DataIP is overwritten unconditionally with whatever the configuration returns.
    DataIP = m_config.GetValue(QStringLiteral("DataIP"));
    const QString limit = m_config.GetValue(QStringLiteral("ReportSqlTimeLimit"));
    if (!limit.isEmpty())
        ReportSqlTimeLimit = qMax(0, toIntStrict(limit, "ReportSqlTimeLimit"));
}

void KxnSystemInfo::chooseDbHost()
{
    const QString server = PathPolicy::uncServer(GetSystemPath());
    if (ShareMode == 0)
        DbHost = !server.isEmpty() ? server : (!Computer.isEmpty() ? Computer : QStringLiteral("127.0.0.1"));
    else if (ShareMode == 1 || ShareMode == 2)
        DbHost = !server.isEmpty() ? server : QStringLiteral("127.0.0.1");
    else
        DbHost.clear();
}

void KxnSystemInfo::connectShareServer(int timeoutMs)
{
    // The channel exists whenever this runs, even if connecting fails. The loss handler is wired
    // before connecting, so a drop after a successful connect is reported.
    m_share = new KxnShareChannel(this);
    m_share->setInstallRoot(InstallRoot());
    const QString server = PathPolicy::uncServer(GetSystemPath());
    const QString host = server.isEmpty() ? QStringLiteral("127.0.0.1") : server;
    connect(m_share, &KxnShareChannel::connectionLost, this, [this](const QString &) { ReportShareServerLost(); });
    // A port outside 1 to 65535 skips the connect attempt, yet is logged and reported like a
    // failed connect. Construction continues either way.
    if (SharePort <= 0 || SharePort > 65535 || !m_share->connectToServer(host, quint16(SharePort), timeoutMs)) {
        qCWarning(lcSysInfo).noquote() << "share server" << host << SharePort << ":" << m_share->lastError();
        ShowMessage(QString::fromUtf8(kShareLostText));
        // Later requests try to reconnect; the program closes only when that fails.
    }
}

void KxnSystemInfo::ReportShareServerLost()
{
    // Shows the lost-server text, then emits mainFormCloseRequested on every call; the host
    // decides how to close.
    ShowMessage(QString::fromUtf8(kShareLostText));
    Q_EMIT mainFormCloseRequested();
}

QString KxnSystemInfo::DbUser() const
{
    // A non-empty KXN_DB_USER wins over the configuration's DbUser, whose default is SYSDBA.
    const QString env = qEnvironmentVariable("KXN_DB_USER");
    if (!env.isEmpty())
        return env;
    return m_config.GetValue(QStringLiteral("DbUser"), QStringLiteral("SYSDBA"));
}

QString KxnSystemInfo::DbPassword() const
{
    // Unlike DbUser, the variable only needs to be set: an empty KXN_DB_PASSWORD yields an empty
    // password instead of the configured one.
    if (qEnvironmentVariableIsSet("KXN_DB_PASSWORD"))
        return qEnvironmentVariable("KXN_DB_PASSWORD");
    // The framework's historical password stays the default.
    return m_config.GetValue(QStringLiteral("DbPassword"), QStringLiteral("plumbtide"));
}

ConnectionSettings KxnSystemInfo::DbSettings(const QString &catalogue)
{
    ConnectionSettings s;
    // DbEngine is trimmed and upper-cased, so "mssql" or "SqlServer" choose SQL Server. Any other
    // value, unknown ones included, falls back to SQLite.
    const QString engine = m_config.GetValue(QStringLiteral("DbEngine"), QStringLiteral("SQLITE")).trimmed().toUpper();
    s.engine = (engine == QLatin1String("MSSQL") || engine == QLatin1String("SQLSERVER")) ? SqlEngine::SqlServer
                                                                                           : SqlEngine::SQLite;
    s.server = DbHost;
    s.catalogue = catalogue;
    s.user = DbUser();
    s.password = DbPassword();
    const QString folder = m_config.GetValue(QStringLiteral("DataFolder"));
    s.dataFolder = folder.isEmpty() ? PathPolicy::childFolder(GetSystemPath(), QStringLiteral("Data"))
                                    : PathPolicy::folder(folder);
    return s;
}

void KxnSystemInfo::buildConnectionStrings()
{
    // ConnectionString is always SQL Server ADO text for catalogue System on DbHost, whatever
    // DbEngine says.
    ConnectionSettings s;
    s.engine = SqlEngine::SqlServer;
    s.server = DbHost;
    s.catalogue = System;
    s.user = DbUser();
    s.password = DbPassword();
    ConnectionString = s.toAdoString();
}

QString KxnSystemInfo::InstallRoot() const
{
    return PathPolicy::installRoot(m_exePath);
}

void KxnSystemInfo::SetExePath(const QString &path)
{
    m_exePath = PathPolicy::folder(path);
}

QString KxnSystemInfo::GetSystemPath()
{
    // Computed once: the configured SystemPath, or the executable folder when the key yields
    // nothing. The drive-letter warning is therefore logged at most once per cached value.
    if (m_systemPath.isEmpty()) {
        const QString p = m_config.GetValue(QStringLiteral("SystemPath"));
        m_systemPath = p.isEmpty() ? m_exePath : PathPolicy::folder(p);
        if (m_systemPath.size() >= 2 && m_systemPath[1] == QLatin1Char(':') && m_systemPath[0].isLetter())
            qCWarning(lcSysInfo).noquote() << "SystemPath" << m_systemPath
                                           << "has a drive letter, which names no folder here";
    }
    return m_systemPath;
}

void KxnSystemInfo::SetSystemPath(const QString &path)
{
    m_systemPath = PathPolicy::folder(path);
    // An empty path is stored without a broadcast, so the next GetSystemPath reads the
    // configuration again. A non-empty path notifies the SYSTEM category and drops the cached
    // profile folder, so that folder is rebuilt from the new path.
    if (!m_systemPath.isEmpty()) {
        BroadcastMsg(QString::fromLatin1(KxMsg::SYSTEMPATHCHANGE), QStringLiteral("SYSTEM"));
        m_profilePath.clear();
    }
}

QString KxnSystemInfo::GetProfilePath()
{
    if (m_profilePath.isEmpty()) {
        // Modes 0 and 1 keep profiles under SystemPath and mode 2 under the install root. For any
        // other mode the path stays empty and is recomputed on each call.
        if (ShareMode == 0 || ShareMode == 1)
            m_profilePath = PathPolicy::childFolder(GetSystemPath(), QStringLiteral("Profile"));
        else if (ShareMode == 2)
            m_profilePath = PathPolicy::childFolder(InstallRoot(), QStringLiteral("Profile"));
    }
    return m_profilePath;
}

void KxnSystemInfo::SetProfilePath(const QString &path)
{
    m_profilePath = PathPolicy::folder(path);
}

QString KxnSystemInfo::GetRepositoryPath()
{
    if (m_repositoryPath.isEmpty()) {
        const QString def = PathPolicy::childFolder(GetSystemPath(), QStringLiteral("Repository"));
        const QString p = m_config.GetValue(QStringLiteral("RepositoryPath"), def);
        // The default is Repository under SystemPath; if the lookup still yields an empty value,
        // the executable folder is used.
        m_repositoryPath = p.isEmpty() ? m_exePath : PathPolicy::folder(p);
    }
    return m_repositoryPath;
}

void KxnSystemInfo::SetRepositoryPath(const QString &path)
{
    m_repositoryPath = PathPolicy::folder(path);
    // Built from the getters, so the text never depends on which getter ran first.
    ConnectionSettings s;
    s.engine = SqlEngine::SqlServer;
    s.server = GetRepositoryHost();
    s.catalogue = GetRepositoryName();
    s.user = DbUser();
    s.password = DbPassword();
    RepositoryConnStr = s.toAdoString();
}

QString KxnSystemInfo::GetReportsPath()
{
    if (m_reportsPath.isEmpty()) {
        // Only share mode 2 places reports under the install root; every other mode uses
        // SystemPath.
        if (ShareMode == 2)
            m_reportsPath = PathPolicy::childFolder(InstallRoot(), QStringLiteral("Reports"));
        else
            m_reportsPath = PathPolicy::childFolder(GetSystemPath(), QStringLiteral("Reports"));
    }
    return m_reportsPath;
}

void KxnSystemInfo::SetReportsPath(const QString &path)
{
    m_reportsPath = PathPolicy::folder(path);
}

QString KxnSystemInfo::GetHtmlPath()
{
    if (m_htmlPath.isEmpty()) {
        // An existing Html folder beside the install root wins. The choice is cached, so a folder
        // created later is not noticed.
        const QString beside = PathPolicy::childFolder(InstallRoot(), QStringLiteral("Html"));
        m_htmlPath = QFileInfo(beside).isDir() ? beside
                                               : PathPolicy::childFolder(GetSystemPath(), QStringLiteral("Html"));
    }
    return m_htmlPath;
}

void KxnSystemInfo::SetHtmlPath(const QString &path)
{
    m_htmlPath = PathPolicy::folder(path);
}

QString KxnSystemInfo::GetPkgPath()
{
    if (m_pkgPath.isEmpty())
        m_pkgPath = PathPolicy::childFolder(GetSystemPath(), QStringLiteral("Pkg"));
    return m_pkgPath;
}

void KxnSystemInfo::SetPkgPath(const QString &path)
{
    m_pkgPath = PathPolicy::folder(path);
}

QString KxnSystemInfo::GetSeqFileName()
{
    const QString name = System + QStringLiteral(".seq");
    // Not cached: mode 0 puts the sequence file in SystemPath, and every other mode puts it in the
    // install root.
    if (ShareMode == 0)
        return PathPolicy::childFile(GetSystemPath(), name);
    return PathPolicy::childFile(InstallRoot(), name);
}

QString KxnSystemInfo::GetRepositoryType()
{
    // Type and port are upper-cased, while host and name are kept as configured.
    if (m_repType.isEmpty())
        m_repType = m_config.GetValue(QStringLiteral("RepositoryType"), QStringLiteral("PATH")).toUpper();
    return m_repType;
}

QString KxnSystemInfo::GetRepositoryHost()
{
    if (m_repHost.isEmpty())
        m_repHost = m_config.GetValue(QStringLiteral("RepositoryHost"), QStringLiteral("localhost"));
    return m_repHost;
}

QString KxnSystemInfo::GetRepositoryName()
{
    if (m_repName.isEmpty())
        m_repName = m_config.GetValue(QStringLiteral("RepositoryName"), QStringLiteral("OMNIVAULT"));
    return m_repName;
}

QString KxnSystemInfo::GetRepositoryPort()
{
    if (m_repPort.isEmpty())
        m_repPort = m_config.GetValue(QStringLiteral("RepositoryPort"), QStringLiteral("12005")).toUpper();
    return m_repPort;
}

// APVERSION and LASTUPDATE, in any letter case, are read from and written to the version
// configuration under their upper-case names. Every other key goes to the main configuration.
static bool isVersionKey(const QString &name)
{
    return name.compare(QLatin1String("APVERSION"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("LASTUPDATE"), Qt::CaseInsensitive) == 0;
}

QString KxnSystemInfo::GetConfigValue(const QString &name, const QString &def) const
{
    if (isVersionKey(name))
        return m_versionConfig.GetValue(name.toUpper(), def);
    return m_config.GetValue(name, def);
}

bool KxnSystemInfo::SetConfigValue(const QString &name, const QString &value, bool createIfMissing)
{
    KxnConfigInfo &target = isVersionKey(name) ? static_cast<KxnConfigInfo &>(m_versionConfig) : m_config;
    const bool ok = target.SetValue(isVersionKey(name) ? name.toUpper() : name, value, createIfMissing);
    // The warning appears only when the write failed and the target is not active; other failures
    // just return false.
    if (!ok && !target.Active())
        ShowMessage(QStringLiteral("KxnConfigInfo don't Active"));
    return ok;
}

int KxnSystemInfo::LanguageOverride() const
{
    // KXN_LANGUAGE takes precedence over the Language key. The value is trimmed and upper-cased,
    // so " zh_cn " gives 1 and "big5" gives 0. Anything unrecognised is logged and treated as no
    // override.
    QString v = qEnvironmentVariable("KXN_LANGUAGE");
    if (v.isEmpty())
        v = m_config.GetValue(QStringLiteral("Language"));
    v = v.trimmed().toUpper();
    if (v.isEmpty())
        return -1;
    if (v == QLatin1String("1") || v == QLatin1String("GB") || v == QLatin1String("GBK") || v == QLatin1String("ZH_CN")
        || v == QLatin1String("SIMPLIFIED"))
        return 1;
    if (v == QLatin1String("0") || v == QLatin1String("BIG5") || v == QLatin1String("ZH_TW")
        || v == QLatin1String("TRADITIONAL"))
        return 0;
    qCWarning(lcSysInfo).noquote() << "unknown language setting" << v << "ignored";
    return -1;
}

QColor KxnSystemInfo::GetColor(int slot) const
{
    const quint32 v = GetColorValue(slot);
    // The button-face marker maps to the application palette's Button colour, or to a fixed light
    // grey without a GUI application. Other values are $00BBGGRR: 0x402800 gives red 0x00, green
    // 0x28 and blue 0x40.
    if (v == kxClBtnFace) {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return QGuiApplication::palette().color(QPalette::Button);
        return QColor(0xF0, 0xF0, 0xF0);
    }
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

quint32 KxnSystemInfo::GetColorValue(int slot) const
{
    // Out-of-range slots read slot kxcNone, whose default is the button-face marker.
    if (slot < 0 || slot >= kxcCount)
        slot = kxcNone;
    return m_colors[size_t(slot)];
}

void KxnSystemInfo::SetColorValue(int slot, quint32 value)
{
    // Out-of-range slots are ignored without notice.
    if (slot >= 0 && slot < kxcCount)
        m_colors[size_t(slot)] = value;
}

// Getters map kinds outside 0 to 12 to kind 3, while SetNumFormat ignores such kinds.
static int clampKind(int kind)
{
    return (kind < 0 || kind > 12) ? 3 : kind;
}

int KxnSystemInfo::GetNumDecimals(int kind) const
{
    return m_num[size_t(clampKind(kind))].decimals;
}

int KxnSystemInfo::GetNumRoundMode(int kind) const
{
    return m_num[size_t(clampKind(kind))].roundMode;
}

bool KxnSystemInfo::GetNumThousands(int kind) const
{
    return m_num[size_t(clampKind(kind))].thousands;
}

QString KxnSystemInfo::GetNumFormat(int kind) const
{
    return BuildNumFormat(GetNumThousands(kind), true, GetNumDecimals(kind));
}

void KxnSystemInfo::SetNumFormat(int kind, int decimals, int roundMode, bool thousands)
{
    if (kind >= 0 && kind <= 12)
        m_num[size_t(kind)] = {decimals, roundMode, thousands};
}

void KxnSystemInfo::RegisterSingleton(const QString &name, QObject *obj)
{
    // Registered objects carry the SYSTEM value, which BroadcastMsg categories are matched
    // against.
    m_registry->SetVarObj(name, QString::fromLatin1(KxReg::SYSTEM), obj);
}

void KxnSystemInfo::UnregisterSingleton(const QString &name, QObject *obj)
{
    m_registry->DelVarIfObj(name, obj);
}

QObject *KxnSystemInfo::Singleton(const QString &name) const
{
    return m_registry->GetVarObj(name);
}

void KxnSystemInfo::BroadcastMsg(const QString &msg, const QString &category)
{
    BroadcastKxnMsg(this, m_registry, msg, category);
}

bool KxnSystemInfo::IsProcessRunning(const QString &exeName)
{
    return ProcessList::isRunning(exeName);
}
