#pragma once

#include "framework/core/text/KxNumKind.h"
#include "framework/core/env/KxnConfigInfo.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>

class KxnVarPack;
class KxnShareChannel;
struct ConnectionSettings;

// Colour slots of the framework's colour scheme.
enum KxColorType {
    kxcNone, kxcBgHi, kxcBgLo, kxcPrc, kxcNav, kxcFont, kxcPrcCapFont, kxcPrcCapFontSpot, kxcNavSep,
    kxcPgCtlTab, kxcPgCtlTabFont, kxcPgCtlTabUnsel, kxcPgCtlTabUnselFont, kxcPgCtlTabFontSpot, kxcLabel,
    kxcLabelRequired, kxcLabelImportant, kxcExtBtn, kxcGrd, kxcGrdHdr, kxcGrdHdrFont, kxcGrdGrpNode,
    kxcGrdGrpNodeFont, kxcGrdHigh, kxcGrdHighFont, kxcGrdGrpPnl, kxcGrdGrpPnlFont, kxcGrdLine, kxcGrdFont,
    kxcGrdFontReadOnly,
    kxcCount
};

// Colour value of the platform: $00BBGGRR; kxClBtnFace stands for the system
// "button face" colour (QPalette::Button).
inline constexpr quint32 kxClBtnFace = 0xFF00000Fu;

// "0" with "," in front for thousands, "." and `decimals` "0" (zeroPadded) or "#".
QString BuildNumFormat(bool thousands, bool zeroPadded, int decimals);

// A string value under HKEY_LOCAL_MACHINE (the registry stand-in, platform/win/Registry.h).
QString ReadRegString(const QString &key, const QString &name, const QString &def = {});

// How the environment object is built. Defaults fit a normal start.
struct KxnSystemInfoOptions
{
    QString exePath;           // folder of the executable; empty: the running program's folder
    QString system = QStringLiteral("TOVIN");
    bool runAsDaemon = false;  // set before construction so no start-up box appears
    bool isUnattended = false;
    int shareConnectTimeoutMs = 3000;
    bool runUpdater = true;    // ShareMode 2 updater check
};

// The framework's single environment object: system names, folders, share mode,
// login, fonts, colours, numeric formats, connection strings, the registry of
// singletons and the share-server channel. Its settings come from
// <exe>/../Bin/<System>Config.xml and <System>VersionConfig.xml, with the
// registry value SOFTWARE\KXN\<System>\SystemPath as the fallback folder.
//
// Folders are native paths ending in '/', built through PathPolicy.
class KxnSystemInfo : public QObject, public KxNumSettingsSource
{
    Q_OBJECT
public:
    explicit KxnSystemInfo(const KxnSystemInfoOptions &options = {}, QObject *parent = nullptr);
    ~KxnSystemInfo() override;

    // --- fields -----------------------------------------------------------------------
    QString System = QStringLiteral("TOVIN");
    QString SystemShortName = QStringLiteral("TOVIN");
    QString Computer;
    QString CompanyNr = QStringLiteral("-1");
    QString CompanyName, LoginUserId, LoginUserName, LoginUserEName;
    int LoginUserSecurityLevel = 1;
    QString AdminUserId = QStringLiteral("admin");
    QDateTime CurrentDate;
    QDateTime CloseDate;
    int CloseMode = 0;
    bool RunAsDaemon = false;
    bool IsUnattended = false;
    int IsSlideMsgBox = 0;
    bool IsTranslate = false;
    bool IsFileBusy = false;
    int ColorDepth = 16777216;
    int FontCharset = 1;
    QString FontName = QStringLiteral("宋体");
    QString CaptionFontName = QStringLiteral("全真粗黑体");
    int FontSize = 9;
    QString ResFileName, FontFileName;
    int ShareMode = 0;
    int SharePort = 0;
    int UpdatePort = 0;
    QString DataIP;
    QString ConnectionString;   // ADO text of catalogue TOVIN (display and compatibility)
    QString RepositoryConnStr;  // ADO text of the repository catalogue
    QString DriverName;
    QString PrivPath;
    int TypeAheadLevel = 0;
    QString RelViewMode = QStringLiteral("MUTI");
    QString PageLetter = QStringLiteral("I");
    QString DbHost;             // the database host chosen at construction

    QDateTime MinEditDate, ClsDate, AccClsDate, FilterDate;
    bool isLastAfterDelete = false;
    bool IsCheckPrintScrutiny = false;
    int RelViewLines = 4;
    bool IsDateRefused = false;
    bool IsLoadGridLayout = true;
    bool IsRestoreFormLayout = false;
    bool IsGridLayoutLoaded = false;
    bool IsLocateSearch = false;
    bool IsDescSearch = false;
    bool IsLookupPartialLoad = false;
    int LookupTopN = 0;
    QString SystemVariant;
    int FieldSizeLevel = 0;
    QString AccConnectionString;
    bool IsHyperForeigner = false;
    bool AutoLoadPackages = false;
    // Seconds one SQL statement of a report function (KxnQrStrFld ...) may run in a fill
    // that no one watches (no progress window: daemon mode, no widget application);
    // then the statement is ended and the fill fails naming the function. Configuration
    // key "ReportSqlTimeLimit"; 0: no limit.
    static constexpr int kDefaultReportSqlTimeLimit = 300;
    int ReportSqlTimeLimit = kDefaultReportSqlTimeLimit;
    // Repository connection settings (filled from a REPOSITORIES row by the repository).
    QString RepConnType, RepHost, RepDatabase, RepUser, RepPassword, RepProtocol, RepPort, RepLanguage, RepOptions;

    // --- folders (cached; setters keep a trailing '/') ----------------------------------
    QString GetSystemPath();
    void SetSystemPath(const QString &path);
    QString GetExePath() const { return m_exePath; }
    void SetExePath(const QString &path);
    QString GetProfilePath();
    void SetProfilePath(const QString &path);
    QString GetRepositoryPath();
    void SetRepositoryPath(const QString &path);
    QString GetReportsPath();
    void SetReportsPath(const QString &path);
    QString GetHtmlPath();
    void SetHtmlPath(const QString &path);
    QString GetPkgPath();
    void SetPkgPath(const QString &path);
    QString GetSeqFileName();
    // The executable's folder without a trailing "Bin" component.
    QString InstallRoot() const;

    // --- repository settings -------------------------------------------------------------
    QString GetRepositoryType();
    QString GetRepositoryHost();
    QString GetRepositoryName();
    QString GetRepositoryPort();

    // --- configuration ---------------------------------------------------------------------
    QString GetConfigValue(const QString &name, const QString &def = {}) const;
    bool SetConfigValue(const QString &name, const QString &value, bool createIfMissing = false);
    KxnConfigInfo *Config() { return &m_config; }
    KxnVersionConfigInfo *VersionConfig() { return &m_versionConfig; }
    QString ConfigFileName() const { return m_config.FileName(); }

    // Database login: settings DbUser/DbPassword of the configuration, or the
    // environment (KXN_DB_USER, KXN_DB_PASSWORD); never logged.
    QString DbUser() const;
    QString DbPassword() const;
    // Connection settings of a catalogue on the chosen host: engine from the
    // configuration key DbEngine ("SQLITE" default, "MSSQL"), SQLite data folder
    // from DataFolder (default SystemPath + "Data/").
    ConnectionSettings DbSettings(const QString &catalogue = QStringLiteral("TOVIN"));

    // --- colours and numeric formats -----------------------------------------------------
    QColor GetColor(int slot) const;           // slot outside 0-29: kxcNone
    quint32 GetColorValue(int slot) const;     // the platform value ($00BBGGRR or kxClBtnFace)
    void SetColorValue(int slot, quint32 value);
    int GetNumDecimals(int kind) const;        // kind outside 0-12: kind 3 (amount)
    int GetNumRoundMode(int kind) const;
    bool GetNumThousands(int kind) const;
    QString GetNumFormat(int kind) const;
    void SetNumFormat(int kind, int decimals, int roundMode, bool thousands);
    // The numeric-kind routines (KxNumKind.h) read these settings: the environment object
    // installs itself as their source when it is built and removes itself when it goes.
    int numDecimals(int kind) const override { return GetNumDecimals(kind); }
    int numRoundMode(int kind) const override { return GetNumRoundMode(kind); }
    QString numFormat(int kind) const override { return GetNumFormat(kind); }

    // --- registry of singletons and messages -----------------------------------------------
    KxnVarPack *Registry() const { return m_registry; }
    // Registers obj under its name with the value "System".
    void RegisterSingleton(const QString &name, QObject *obj);
    void UnregisterSingleton(const QString &name, QObject *obj);
    QObject *Singleton(const QString &name) const;
    // Sends msg ("SysInfoChanged" when empty) to every registered object whose
    // value matches category (any case; empty = all).
    void BroadcastMsg(const QString &msg = {}, const QString &category = {});
    static bool IsProcessRunning(const QString &exeName);

    // --- share server ------------------------------------------------------------------------
    // The channel (ShareMode 1 and 2; null otherwise).
    KxnShareChannel *ShareChannel() const { return m_share; }
    // Shows (or, daemon/unattended, logs) the "cannot reach the share server"
    // message and, only when the reconnect failed, asks the main window to close.
    void ReportShareServerLost();

    // Shows a message through the environment's message handler (KxEnvMessage.h: the
    // message boxes, once installed); logged instead when RunAsDaemon or IsUnattended.
    void ShowMessage(const QString &text) const;

    // The language override of the configuration ("Language" key or the
    // environment variable KXN_LANGUAGE): 0 traditional, 1 simplified, -1 none.
    int LanguageOverride() const;

Q_SIGNALS:
    // The share server was lost and a reconnect failed: the host should close.
    void mainFormCloseRequested();

private:
    void locateConfigFiles();
    void readShareSettings();
    void chooseDbHost();
    void connectShareServer(int timeoutMs);
    void buildConnectionStrings();

    KxnSystemInfoOptions m_options;
    KxnVarPack *m_registry = nullptr;
    KxnConfigInfo m_config;
    KxnVersionConfigInfo m_versionConfig;
    KxnShareChannel *m_share = nullptr;
    std::array<quint32, kxcCount> m_colors{};
    struct NumFormat { int decimals; int roundMode; bool thousands; };
    std::array<NumFormat, 13> m_num{};

    QString m_exePath;
    QString m_systemPath, m_profilePath, m_repositoryPath, m_reportsPath, m_htmlPath, m_pkgPath;
    QString m_repType, m_repHost, m_repName, m_repPort;
};

// The environment object; null before initFramework() and after shutdownFramework().
KxnSystemInfo *SysInfo();
void SetSysInfo(KxnSystemInfo *info);
