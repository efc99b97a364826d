/*
 * Qt Test cases for the system-information object and the framework start-up built on it. Most
 * cases write a config XML into their own subfolder of one temporary directory, build a
 * KxnSystemInfo from an exe path there, and check the paths, settings, shown messages and files
 * that result. Registry is pointed at an INI file in the same directory for the whole run, so a
 * registry fallback is staged by writing that file and undone by removing it. EnvMessageRecorder
 * captures what the environment would show, so cases can count warnings and questions. Framework
 * cases pair initFramework with shutdownFramework and check registration, reverse-order freeing
 * and null globals afterwards.
 */
#include <QtTest>

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/env/KXLocalInfo.h"
#include "framework/core/env/KxEnvMessage.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/env/KXVerInfo.h"
#include "framework/core/env/KxCoreRegistrations.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/env/KxFramework.h"
#include "framework/core/text/KxNumKind.h"
#include "framework/core/env/KxShareChannel.h"
#include "framework/core/env/KxUpdater.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/vcl/IniFile.h"
#include "platform/win/Registry.h"
#include "tests/support/EnvMessageRecorder.h"
#include "tests/support/FakeShareServer.h"

#include <QMainWindow>

#include <cerrno>

namespace {
// Creates the parent folders first, so callers can name any nested path. If the file cannot be
// opened, nothing is written and no error is reported.
void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Truncate makes a second write to the same path replace the file rather than extend it. This
    // matters where data rows share a folder, as connectionStringHost does with conn.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
}

// Builds a flat document with one child element per map entry under a single root. QMap iterates
// in key order, so the output is the same on every run. Values are HTML-escaped so paths or text
// with <, > or & stay well-formed. Keys are written raw and must already be valid element names.
QByteArray configXml(const QMap<QString, QString> &values)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOVIN>\n";
    for (auto it = values.begin(); it != values.end(); ++it)
        xml += "  <" + it.key().toUtf8() + ">" + it.value().toHtmlEscaped().toUtf8() + "</" + it.key().toUtf8() + ">\n";
    return xml + "</TOVIN>\n";
}

} // namespace

// The temporary directory lives for the whole run. Each case picks its own subfolder name so
// config files never collide. The registry file is shared, so cases that write it remove it when
// done.
class TestSysInfo : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Path of the INI file that Registry reads from, set once in initTestCase.
    QString m_registry;

    // Every construction goes through here. The one-second share connect timeout keeps the
    // refused-port case under its 3000 ms bound. Cases that count shown messages pass daemon as
    // false.
    KxnSystemInfoOptions options(const QString &exe, bool daemon = true)
    {
        KxnSystemInfoOptions o;
        o.exePath = exe;
        o.runAsDaemon = daemon;
        o.shareConnectTimeoutMs = 1000;
        return o;
    }

private Q_SLOTS:
    // Runs before any case, so every registry lookup made by a system-info object reads this file.
    void initTestCase()
    {
        m_registry = m_dir.filePath("registry.ini");
        Registry::setFileName(m_registry);
    }
    // An empty name clears the redirection after the last case.
    void cleanupTestCase() { Registry::setFileName({}); }

    // Mode 0 keeps profile, reports and the sequence file under the system path, and mode 2 keeps
    // them under the install root. Mode 1 splits them: profile and reports go under the system
    // path, but the sequence file goes under the root.
    void folders_data()
    {
        QTest::addColumn<QString>("install");   // relative to the temp dir
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("profile");   // "S" = system path, "R" = install root
        QTest::addColumn<QString>("seqBase");
        QTest::newRow("mode 0") << "Sys" << 0 << "S" << "S";
        QTest::newRow("mode 1") << "Sys" << 1 << "S" << "R";
        QTest::newRow("mode 2") << "Sys" << 2 << "R" << "R";
        QTest::newRow("mode 2 binaries") << "Binaries/App" << 2 << "R" << "R";
        QTest::newRow("mode 0 binaries") << "Binaries/App" << 0 << "S" << "S";
    }
    void folders()
    {
        QFETCH(QString, install);
        QFETCH(int, mode);
        QFETCH(QString, profile);
        QFETCH(QString, seqBase);
        // The exe folder is root plus Bin, and InstallRoot is expected to be root with a trailing
        // slash. For example, the row "mode 2 binaries" has exe .../f2/Binaries/App/Bin and
        // install root .../f2/Binaries/App/.
        const QString root = m_dir.filePath("f" + QString::number(mode) + "/" + install) + "/";
        const QString sys = m_dir.filePath("f" + QString::number(mode) + "/Share") + "/";
        writeText(root + "Bin/TOVINConfig.xml",
                  configXml({{"SystemPath", sys}, {"ShareMode", QString::number(mode)}, {"SharePort", "0"}}));
        // SharePort 0 is written so no row depends on a listening server.
        KxnSystemInfo info(options(root + "Bin"));
        QCOMPARE(info.ShareMode, mode);
        QCOMPARE(info.GetSystemPath(), sys);
        QCOMPARE(info.InstallRoot(), root);
        const QString base = profile == "S" ? sys : root;
        // Each getter is compared with a trailing slash, so every folder path is expected to end
        // in /.
        QCOMPARE(info.GetProfilePath(), base + "Profile/");
        QCOMPARE(info.GetReportsPath(), base + "Reports/");
        QCOMPARE(info.GetSeqFileName(), (seqBase == "S" ? sys : root) + "TOVIN.seq");
        // Package, HTML, private and repository folders stay under the system path in every mode.
        QCOMPARE(info.GetPkgPath(), sys + "Pkg/");
        QCOMPARE(info.GetHtmlPath(), sys + "Html/");
        QCOMPARE(info.PrivPath, sys + "Priv/");
        QCOMPARE(info.GetRepositoryPath(), sys + "Repository/");
        // The first object already reported Html/ under the system path. A fresh object built
        // after the html folder exists is expected to pick that folder instead.
        QDir().mkpath(root + "html");
        KxnSystemInfo again(options(root + "Bin"));
        QCOMPARE(again.GetHtmlPath(), root + "html/"); // beside the install, existing spelling
    }

    // The time a report's SQL function may run in a fill no one watches: 300 s unless
    // the configuration says otherwise; a negative value means no limit (0).
    void reportSqlTimeLimit_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<int>("seconds");
        // A null QString makes the case leave the key out entirely, rather than write an empty
        // element.
        QTest::newRow("not configured") << QString() << 300;
        QTest::newRow("configured") << "30" << 30;
        QTest::newRow("no limit") << "0" << 0;
        QTest::newRow("negative") << "-5" << 0;
    }
    void reportSqlTimeLimit()
    {
        QFETCH(QString, configured);
        QFETCH(int, seconds);
        // Each row gets its own folder named from the data tag, with spaces replaced. For example,
        // "not configured" becomes limitnot_configured.
        const QString root = m_dir.filePath("limit" + QString(QTest::currentDataTag()).replace(' ', '_')) + "/";
        QMap<QString, QString> values{{"SystemPath", root}};
        if (!configured.isEmpty())
            values.insert("ReportSqlTimeLimit", configured);
        writeText(root + "Bin/TOVINConfig.xml", configXml(values));
        KxnSystemInfo info(options(root + "Bin"));
        QCOMPARE(info.ReportSqlTimeLimit, seconds);
    }

    // With no config beside the exe and no registry file, the system path falls back to the exe
    // folder itself. Share mode becomes 0, and the repository settings take built-in defaults.
    void noConfigNoRegistry()
    {
        // Removes any registry file an earlier case left, so the fallback lookup finds nothing.
        QFile::remove(m_registry);
        const QString exe = m_dir.filePath("bare/Bin") + "/";
        QDir().mkpath(exe);
        EnvMessageRecorder shown;
        KxnSystemInfo info(options(exe, false));
        QCOMPARE(info.GetSystemPath(), exe);
        QCOMPARE(info.ShareMode, 0);
        QCOMPARE(info.GetRepositoryName(), QString("OMNIVAULT"));
        QCOMPARE(info.GetRepositoryHost(), QString("localhost"));
        QCOMPARE(info.GetRepositoryType(), QString("PATH"));
        QCOMPARE(info.GetRepositoryPort(), QString("12005"));
        QCOMPARE(shown.texts().size(), 1); // one warning, silent defaults after it
        QCOMPARE(shown.texts().first(), QString("未指定系统定义档路径！"));
    }

    void brokenConfigWarnsOnce()
    {
        const QString root = m_dir.filePath("broken") + "/";
        // Cut off mid-tag, so the document cannot be parsed.
        writeText(root + "Bin/TOVINConfig.xml", "<TOVIN><ShareMode>1</Share");
        EnvMessageRecorder shown;
        KxnSystemInfo info(options(root + "Bin", false));
        QCOMPARE(shown.texts().size(), 1);
        QVERIFY(shown.texts().first().contains("TOVINConfig.xml"));
        // ShareMode stays 0 even though the text holds a 1, so nothing from a partly read file is
        // used.
        QCOMPARE(info.ShareMode, 0);
        QCOMPARE(info.GetConfigValue("ShareMode", "d"), QString("d"));
        // The write fails even with the create flag set. The failure adds a second shown message.
        QVERIFY(!info.SetConfigValue("ShareMode", "2", true));
        QCOMPARE(shown.texts().size(), 2);
        QCOMPARE(shown.texts().last(), QString("KxnConfigInfo don't Active"));
    }

    // The registry names a system path whose folder does not exist. The single message ends with
    // that path plus the config file name in brackets.
    void missingConfigNamesTheFile()
    {
        const QString root = m_dir.filePath("missingconf") + "/";
        QDir().mkpath(root + "Bin");
        // This section name has no hive prefix, unlike the one in registryFallback. The expected
        // message shows the value is still found.
        writeText(m_registry, "[SOFTWARE\\KXN\\TOVIN]\nSystemPath=" + root.toUtf8() + "Gone/\n");
        EnvMessageRecorder shown;
        KxnSystemInfo info(options(root + "Bin", false));
        QCOMPARE(shown.texts(), QStringList{"指定系统定义档路径不存在！[" + root + "Gone/TOVINConfig.xml]"});
        QFile::remove(m_registry);
    }

    // No config lies beside the exe, so the registry's SystemPath leads to the folder that holds
    // one. That file's own SystemPath then wins, gaining a trailing slash. Keys from the version
    // config beside it are read too, and lookup ignores case, so apversion finds APVERSION.
    void registryFallback()
    {
        const QString elsewhere = m_dir.filePath("elsewhere") + "/";
        writeText(elsewhere + "TOVINConfig.xml", configXml({{"SystemPath", "/srv/tovin"}, {"RepositoryName", "REPO"}}));
        writeText(elsewhere + "TOVINVersionConfig.xml", configXml({{"APVERSION", "5.1"}}));
        writeText(m_registry, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KXN\\TOVIN]\nSystemPath=" + elsewhere.toUtf8() + "\n");
        const QString exe = m_dir.filePath("noconf/Bin");
        QDir().mkpath(exe);
        KxnSystemInfo info(options(exe));
        QCOMPARE(info.GetSystemPath(), QString("/srv/tovin/"));
        QCOMPARE(info.GetRepositoryName(), QString("REPO"));
        QCOMPARE(info.GetConfigValue("apversion"), QString("5.1"));
        QFile::remove(m_registry);
    }

    // Values written through one object are read back through a fresh object built from the same
    // folder. The untouched SystemPath is checked as well, to show that writing other keys keeps
    // it.
    void configValuesSurviveReload()
    {
        const QString root = m_dir.filePath("reload") + "/";
        writeText(root + "Bin/TOVINConfig.xml", configXml({{"SystemPath", root}}));
        writeText(root + "Bin/TOVINVersionConfig.xml", configXml({{"APVERSION", "1.0"}}));
        {
            KxnSystemInfo info(options(root + "Bin"));
            QCOMPARE(info.GetConfigValue("APVERSION"), QString("1.0"));
            // The key is written in lowercase and later read as LastUpdate, so reads ignore case.
            QVERIFY(info.SetConfigValue("lastupdate", "2024-05-01", true));
            // Without the create flag, setting a key the file lacks is refused. The same key is
            // accepted on the next line with the flag.
            QVERIFY(!info.SetConfigValue("NewKey", "x", false));
            QVERIFY(info.SetConfigValue("NewKey", "值", true));
            QCOMPARE(info.GetConfigValue("Missing", "def"), QString("def"));
        }
        KxnSystemInfo info(options(root + "Bin"));
        QCOMPARE(info.GetConfigValue("NewKey"), QString("值"));
        QCOMPARE(info.GetConfigValue("LastUpdate"), QString("2024-05-01"));
        QCOMPARE(info.GetConfigValue("SystemPath"), root);
    }

    // The data source host is taken from a UNC-style system path, whether it uses backslashes or
    // forward slashes. A local path gives the machine name from info.Computer, marked here by
    // COMPUTER.
    void connectionStringHost_data()
    {
        QTest::addColumn<QString>("systemPath");
        QTest::addColumn<QString>("host");
        QTest::newRow("unc") << "\\\\srv\\data\\sys\\" << "srv";
        QTest::newRow("unc slashes") << "//srv2/data/" << "srv2";
        QTest::newRow("local") << "/srv/sys/" << "COMPUTER";
    }
    void connectionStringHost()
    {
        QFETCH(QString, systemPath);
        QFETCH(QString, host);
        // All rows share this folder. writeText truncates, so each row's config replaces the
        // previous one.
        const QString root = m_dir.filePath("conn") + "/";
        writeText(root + "Bin/TOVINConfig.xml", configXml({{"SystemPath", systemPath}}));
        KxnSystemInfo info(options(root + "Bin"));
        const QString expected = host == "COMPUTER" ? info.Computer : host;
        // On failure, QVERIFY2 prints the whole connection string.
        QVERIFY2(info.ConnectionString.endsWith(";Data Source=" + expected), qPrintable(info.ConnectionString));
        QVERIFY(info.ConnectionString.contains(";Initial Catalog=TOVIN;"));
        QVERIFY(info.ConnectionString.contains(";User ID=SYSDBA;"));
    }

    // A UNC system path with DbEngine MSSQL gives SQL Server settings, with the server taken from
    // the path. A local system path without DbEngine gives SQLite, with a Data folder under that
    // path.
    void dbSettings()
    {
        const QString root = m_dir.filePath("db") + "/";
        writeText(root + "Bin/TOVINConfig.xml", configXml({{"SystemPath", "//dbhost/tovin/"}, {"DbEngine", "MSSQL"}}));
        // Cleared first, so a value from the outer environment cannot change the default being
        // checked.
        qunsetenv("KXN_DB_PASSWORD");
        KxnSystemInfo info(options(root + "Bin"));
        ConnectionSettings s = info.DbSettings("TOVIN");
        QCOMPARE(s.engine, SqlEngine::SqlServer);
        QCOMPARE(s.server, QString("dbhost"));
        QCOMPARE(s.user, QString("SYSDBA"));
        QCOMPARE(s.password, QString("plumbtide")); // the historical default, now a setting
        // Set after construction and still seen by the next call, so DbSettings reads the variable
        // each time it is called.
        qputenv("KXN_DB_PASSWORD", "other");
        QCOMPARE(info.DbSettings().password, QString("other"));
        qunsetenv("KXN_DB_PASSWORD");

        const QString lite = m_dir.filePath("lite") + "/";
        writeText(lite + "Bin/TOVINConfig.xml", configXml({{"SystemPath", lite}}));
        KxnSystemInfo local(options(lite + "Bin"));
        s = local.DbSettings("TOVIN");
        QCOMPARE(s.engine, SqlEngine::SQLite);
        QCOMPARE(s.dataFolder, lite + "Data/");
    }

    // No SystemPath is configured here. After SetRepositoryPath, the repository connection string
    // holds the default catalog and the configured host, and the path gains a trailing slash.
    void repositoryConnStrUsesGetters()
    {
        const QString root = m_dir.filePath("repo") + "/";
        writeText(root + "Bin/TOVINConfig.xml", configXml({{"RepositoryHost", "rephost"}}));
        KxnSystemInfo info(options(root + "Bin"));
        info.SetRepositoryPath(root + "Repository");
        QVERIFY(info.RepositoryConnStr.contains(";Initial Catalog=OMNIVAULT;"));
        QVERIFY(info.RepositoryConnStr.endsWith(";Data Source=rephost"));
        QCOMPARE(info.GetRepositoryPath(), root + "Repository/");
    }

    // With zero padding, each decimal place is written as 0; without it, as #. Thousands adds a
    // leading comma, and zero decimals drops the point. For example, false, false, 2 gives 0.##
    // and true, true, 0 gives ,0.
    void numFormats_data()
    {
        QTest::addColumn<bool>("thousands");
        QTest::addColumn<bool>("zero");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("format");
        QTest::newRow("plain hashes") << false << false << 2 << "0.##";
        QTest::newRow("thousands no decimals") << true << true << 0 << ",0";
        QTest::newRow("four zeros") << true << true << 4 << ",0.0000";
        QTest::newRow("zero padded") << false << true << 3 << "0.000";
    }
    void numFormats()
    {
        QFETCH(bool, thousands);
        QFETCH(bool, zero);
        QFETCH(int, decimals);
        QFETCH(QString, format);
        QCOMPARE(BuildNumFormat(thousands, zero, decimals), format);
    }

    // No config exists under x/Bin, so these are built-in defaults. Index 13 is expected to give
    // index 3's format. Colour index 30 gives the same value as kxcNone.
    void schemeDefaultsAndBounds()
    {
        KxnSystemInfo info(options(m_dir.filePath("x/Bin")));
        QCOMPARE(info.GetNumFormat(0), QString(",0.0000"));
        QCOMPARE(info.GetNumFormat(11), QString(",0"));
        QCOMPARE(info.GetNumFormat(12), QString(",0.00"));
        QCOMPARE(info.GetNumFormat(13), info.GetNumFormat(3));
        // Decimals for index -1 are expected to be 4, the same count that index 0's format shows.
        QCOMPARE(info.GetNumDecimals(-1), 4);
        QCOMPARE(info.GetNumRoundMode(12), 2);
        QCOMPARE(info.GetColor(kxcFont), QColor(0x00, 0x28, 0x40));
        QCOMPARE(info.GetColor(kxcGrdFontReadOnly), QColor(0x00, 0x00, 0x80));
        QCOMPARE(info.GetColorValue(30), info.GetColorValue(kxcNone));
        QCOMPARE(info.GetColorValue(kxcNone), kxClBtnFace);
    }

    void numericKindsReadTheEnvironment()
    {
        // Before any system-info object exists, there is no settings source and the numeric-kind
        // functions use framework defaults.
        QCOMPARE(NumSettingsSource(), nullptr);
        {
            KxnSystemInfo info(options(m_dir.filePath("num/Bin")));
            QCOMPARE(NumSettingsSource(), &info);
            // Its defaults are the framework's.
            QCOMPARE(FormatByNumKind("A", 1234.56789), QString("1,234.5678"));
            // 1234.5 at kind 0 rounds half up to 1,235, with a thousands separator.
            QCOMPARE(FormatByNumKind("0", 1234.5), QString("1,235"));
            // A host's change of a kind reaches every routine of the numeric kinds.
            info.SetNumFormat(3, 2, 0, false);
            // Kind A becomes two fixed decimals without separators, so 1234.565 formats as
            // 1234.57.
            QCOMPARE(FormatByNumKind("A", 1234.565), QString("1234.57"));
            // The double nearest 1.005 lies just below it, yet 1.01 is expected, so the rounding
            // must not fall to 1.00 on that representation error.
            QCOMPARE(RoundByNumKind("A", 1.005), 1.01);
            QCOMPARE(ResolveNumFormat("'A'"), QString("0.00"));
            QCOMPARE(FormatByNumKind("Q", 1.00005), QString("1.0000")); // other kinds unchanged
        }
        QCOMPARE(NumSettingsSource(), nullptr);
        // Once the object is destroyed, kind A returns to four decimals, as 1.0050 shows.
        QCOMPARE(FormatByNumKind("A", 1.005), QString("1.0050"));
    }

    // Receivers are added two ways: as a singleton and as a var-object filed under Other. A bare
    // BroadcastMsg reaches both. Naming the group system reaches only the singleton. SetSystemPath
    // broadcasts its own message and adds the trailing slash.
    void broadcast()
    {
        KxnSystemInfo info(options(m_dir.filePath("b/Bin")));
        QObject a, b;
        QStringList gotA, gotB;
        new KxnMsgObj(&a, [&](KxnMsgObj *, QObject *sender, const QString &m, const QVariant &, int &) {
            // Also checks that the broadcast's sender is the system-info object itself.
            QCOMPARE(sender, &info);
            gotA << m;
        });
        new KxnMsgObj(&b, [&](KxnMsgObj *, QObject *, const QString &m, const QVariant &, int &) { gotB << m; });
        info.RegisterSingleton("A", &a);
        info.Registry()->SetVarObj("B", "Other", &b);
        info.BroadcastMsg();
        QCOMPARE(gotA, QStringList{"SysInfoChanged"});
        QCOMPARE(gotB, QStringList{"SysInfoChanged"});
        info.BroadcastMsg("X", "system");
        QCOMPARE(gotA.last(), QString("X"));
        QCOMPARE(gotB.size(), 1);
        info.SetSystemPath("/new/path");
        QCOMPARE(gotA.last(), QString("SYSTEMPATHCHANGE"));
        QCOMPARE(info.GetSystemPath(), QString("/new/path/"));
    }

    // A non-numeric ShareMode aborts construction with std::runtime_error. A broken file, by
    // contrast, falls back to mode 0.
    void badShareModeFailsStartup()
    {
        const QString root = m_dir.filePath("bad") + "/";
        writeText(root + "Bin/TOVINConfig.xml", configXml({{"ShareMode", "two"}}));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, KxnSystemInfo(options(root + "Bin")));
    }

    // Mode 1 connects to the configured share port while the object is being constructed.
    void mode1ConnectsToShareServer()
    {
        FakeShareServer server;
        const QString root = m_dir.filePath("m1") + "/";
        writeText(root + "Bin/TOVINConfig.xml",
                  configXml({{"SystemPath", root}, {"ShareMode", "1"}, {"SharePort", QString::number(server.port())}}));
        KxnSystemInfo info(options(root + "Bin"));
        QVERIFY(info.ShareChannel());
        QVERIFY(info.ShareChannel()->isConnected());
        // The server side counts the connection through its own event handling, so the count is
        // polled with QTRY_COMPARE.
        QTRY_COMPARE(server.connections(), 1);
        QVERIFY(!QFile::exists(root + "Client.ini")); // mode 1 never runs the updater
    }

    void refusedConnectionShowsOnce()
    {
        // A server created and destroyed in the inner scope leaves a port nothing listens on.
        quint16 port;
        {
            FakeShareServer gone;
            port = gone.port();
        }
        const QString root = m_dir.filePath("refused") + "/";
        writeText(root + "Bin/TOVINConfig.xml",
                  configXml({{"SystemPath", root}, {"ShareMode", "1"}, {"SharePort", QString::number(port)}}));
        EnvMessageRecorder shown;
        QElapsedTimer t;
        t.start();
        KxnSystemInfo info(options(root + "Bin", false));
        // Construction must give up well within 3 s and show exactly one message. It must not
        // throw, and it keeps a channel object that reports not connected.
        QVERIFY(t.elapsed() < 3000);
        QCOMPARE(shown.texts(), QStringList{"连接服务器失败！程序将关闭，请联系管理员或稍后再试。"});
        QVERIFY(!info.ShareChannel()->isConnected());
    }

    // Mode 2 with a UNC system path writes Client.ini in the install root. The file holds the host
    // from the path, the UpdatePort and a fixed project name.
    void mode2Updater()
    {
        const QString root = m_dir.filePath("m2") + "/";
        writeText(root + "Bin/TOVINConfig.xml", configXml({{"SystemPath", "\\\\fileserver\\tovin\\"},
                                                           {"ShareMode", "2"},
                                                           {"UpdatePort", "7800"}}));
        KxnSystemInfo info(options(root + "Bin"));
        IniFile ini(root + "Client.ini");
        QCOMPARE(ini.readString("LiveUpdate", "ServerIP"), QString("fileserver"));
        QCOMPARE(ini.readString("LiveUpdate", "ServerPort"), QString("7800"));
        QCOMPARE(ini.readString("LiveUpdate", "Project"), QString("Tovin"));

        const QString local = m_dir.filePath("m2local") + "/";
        writeText(local + "Bin/TOVINConfig.xml",
                  configXml({{"SystemPath", "/srv/127.0.0.1/"}, {"ShareMode", "2"}, {"UpdatePort", "7800"}}));
        // This system path is not UNC, and no Client.ini is expected in the install root.
        KxnSystemInfo skipped(options(local + "Bin"));
        QVERIFY(!QFile::exists(local + "Client.ini"));
    }

    // Rows vary whether the plugin reports a new version and whether someone is present. Only the
    // attended new-version row leads to a question.
    void updaterPlugin_data()
    {
        QTest::addColumn<QByteArray>("newVersion");
        QTest::addColumn<bool>("attended");
        QTest::addColumn<int>("questions");
        QTest::newRow("no new version") << QByteArray("0") << true << 0;
        QTest::newRow("new version, unattended: not asked") << QByteArray("1") << false << 0;
        QTest::newRow("new version, asked and declined") << QByteArray("1") << true << 1;
    }
    void updaterPlugin()
    {
#ifdef KX_UPDATER_PLUGIN
        // Runs only when the build defines KX_UPDATER_PLUGIN as a plugin file. That file is copied
        // beside the install as LiveUpdate.so and steered through KX_UPDATER_NEW and
        // KX_UPDATER_TRACE.
        QFETCH(QByteArray, newVersion);
        QFETCH(bool, attended);
        QFETCH(int, questions);
        const QString root = m_dir.filePath("plug") + "/";
        writeText(root + "Bin/TOVINConfig.xml",
                  configXml({{"SystemPath", "//fileserver/tovin/"}, {"ShareMode", "2"}, {"UpdatePort", "7800"}}));
        // QFile::copy will not overwrite an existing file, so the previous row's copy is removed
        // first.
        QFile::remove(root + "LiveUpdate.so");
        QVERIFY(QFile::copy(KX_UPDATER_PLUGIN, root + "LiveUpdate.so"));
        const QString trace = m_dir.filePath("updater.trace");
        QFile::remove(trace);
        qputenv("KX_UPDATER_TRACE", trace.toLocal8Bit());
        qputenv("KX_UPDATER_NEW", newVersion);
        KxnSystemInfo info(options(root + "Bin"));
        // Set after construction. The rows' different question counts show Check reads the flag
        // when it is called.
        info.RunAsDaemon = !attended;
        EnvMessageRecorder shown; // the question goes to the environment's handler, answered "no"
        QVERIFY(!KxnUpdater::Check(info)); // never hands over without a yes
        const QList<KxnEnvMessage> asked = shown.ofKind(KxnEnvMessage::Question);
        QCOMPARE(asked.size(), questions);
        if (questions) {
            QCOMPARE(asked.first().text, QString("有新的内容发布，是否更新？"));
            QCOMPARE(asked.first().title, QString("更新"));
        }
        QFile f(trace);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The trace must hold the same project, host and port in every row, including rows that
        // are never asked.
        QCOMPARE(f.readAll(), QByteArray("Tovin fileserver 7800 0"));
        qunsetenv("KX_UPDATER_TRACE");
        qunsetenv("KX_UPDATER_NEW");
#else
        QSKIP("the updater plugin was not built");
#endif
    }

    void brokenUpdaterPluginEndsStart_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("code");
        // A plain text file and a folder at the plugin path are expected to give different errno
        // values in the load error.
        QTest::newRow("not a library") << false << int(ENOEXEC);
        QTest::newRow("a folder in the way") << true << int(EISDIR);
    }
    void brokenUpdaterPluginEndsStart()
    {
        QFETCH(bool, folder);
        QFETCH(int, code);
        // The config matches the updater cases, so construction reaches the plugin load in the
        // install root.
        const QString root = m_dir.filePath(folder ? "plugdir" : "plugbad") + "/";
        writeText(root + "Bin/TOVINConfig.xml",
                  configXml({{"SystemPath", "//fileserver/tovin/"}, {"ShareMode", "2"}, {"UpdatePort", "7800"}}));
        if (folder)
            QVERIFY(QDir().mkpath(root + "LiveUpdate.so"));
        else
            writeText(root + "LiveUpdate.so", "not a library");
        try {
            KxnSystemInfo info(options(root + "Bin"));
            // Reached only if construction returned normally.
            QFAIL("an unusable updater was ignored");
        } catch (const std::runtime_error &e) {
            const QString text = QString::fromUtf8(e.what());
            // The message must begin with fixed text followed by the errno and a newline. QVERIFY2
            // prints the full text on mismatch.
            QVERIFY2(text.startsWith("无法加载动态链接库LiveUpdate.dll,错误码是" + QString::number(code) + "\n"),
                     qPrintable(text));
        }
        // The failed construction must not leave a global system-info object behind.
        QCOMPARE(SysInfo(), nullptr);
    }

    // A share server lost for good closes the program's main window.
    void lostShareServerClosesTheMainForm()
    {
        const QString root = m_dir.filePath("lost") + "/";
        writeText(root + "Bin/TOVINConfig.xml", configXml({{"SystemPath", root}}));
        // The request reaches the window part through the handler the boxes install.
        KxnInstallMessageBoxHandler();
        // Removes the handler however the case ends, so later cases do not route messages through
        // the boxes.
        auto removeHandler = qScopeGuard([] { KxnSetEnvMessageHandler({}); });
        // Creates the global object that SysInfo() returns below.
        initFramework(options(root + "Bin"));
        QMainWindow main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // With no form named, MainForm() finds the shown QMainWindow.
        QCOMPARE(MainForm(), &main);
        SysInfo()->ReportShareServerLost();
        // The window closes through the event loop, so its visibility is polled.
        QTRY_VERIFY(!main.isVisible());
        // A named main form wins over the window search; none at all is no error.
        QWidget other;
        SetMainForm(&other);
        other.show();
        main.show();
        SysInfo()->ReportShareServerLost();
        QTRY_VERIFY(!other.isVisible());
        QVERIFY(main.isVisible());
        SetMainForm(nullptr);
        main.hide();
        SysInfo()->ReportShareServerLost();
        // Pairs with initFramework above, so the next case starts with no framework running.
        shutdownFramework();
    }

    void frameworkSingletons()
    {
        const QString root = m_dir.filePath("fw") + "/";
        writeText(root + "Bin/TOVINConfig.xml", configXml({{"SystemPath", root}}));
        // The initializer stays for later starts in this run: it may not capture this frame.
        auto made = std::make_shared<QPointer<QObject>>();
        // The lambda holds only a shared pointer, so the object it creates can be read back after
        // init. QPointer becomes null if that object is destroyed.
        addFrameworkInitializer("KxnTestService", [made] { return *made = new QObject; });
        initFramework(options(root + "Bin"));
        QVERIFY(SysInfo());
        QVERIFY(DefaultERI());
        QVERIFY(LocalInfo());
        QVERIFY(VersionInfo());
        QVERIFY(GlobalRuleVars());
        KxnVarPack *registry = SysInfo()->Registry();
        // Every core singleton is registered under "System", in the order it was created.
        const QStringList order{"GlobalRuleVars", "KxnMainMemuMgr", "KxnLocalInfo", "KxnVersionInfo", "KxnERI",
                                "KxnTestService"};
        const QStringList lines = registry->Lines();
        // Each name's line index must exceed the one before it. A missing line gives -1 and fails
        // at once. For example, KxnLocalInfo at 2 and KxnVersionInfo at 1 would fail on
        // KxnVersionInfo.
        int previous = -1;
        for (const QString &name : order) {
            const int at = lines.indexOf(name + "=System");
            QVERIFY2(at > previous, qPrintable(name + " in " + lines.join(' ')));
            previous = at;
        }
        QCOMPARE(registry->GetVarObj("GlobalRuleVars"), GlobalRuleVars());
        // The menu manager's line must exist to pass the order check, yet no object is stored
        // under it.
        QCOMPARE(registry->GetVarObj("KxnMainMemuMgr"), nullptr);
        QCOMPARE(registry->GetVarObj("KxnLocalInfo"), LocalInfo());
        QCOMPARE(registry->GetVarObj("KxnVersionInfo"), VersionInfo());
        QCOMPARE(registry->GetVarObj("KxnERI"), DefaultERI());
        QObject *extra = made->data();
        QVERIFY(extra);
        // A lowercase name still finds the service, so Singleton lookup ignores case.
        QCOMPARE(SysInfo()->Singleton("kxntestservice"), extra);
        QCOMPARE(VersionText(), QString("1.0"));
        QVERIFY(NewERI(9999).startsWith("7PR0000"));
        // Starting the framework creates the sequence file in the system path.
        QVERIFY(QFile::exists(root + "TOVIN.seq"));

        // Freed in reverse order of creation, the environment object last.
        QStringList freed;
        const QList<QPair<QString, QObject *>> objects{
            {"SysInfo", SysInfo()},         {"GlobalRuleVars", GlobalRuleVars()},
            {"KxnLocalInfo", LocalInfo()},  {"KxnVersionInfo", VersionInfo()},
            {"KxnERI", DefaultERI()},       {"KxnTestService", extra}};
        for (const auto &entry : objects) {
            const QString name = entry.first;
            // name is copied into each lambda. freed is captured by reference and outlives
            // shutdownFramework below, where the destroyed signals fire.
            connect(entry.second, &QObject::destroyed, this, [&freed, name] { freed << name; });
        }
        shutdownFramework();
        QCOMPARE(freed, (QStringList{"KxnTestService", "KxnERI", "KxnVersionInfo", "KxnLocalInfo", "GlobalRuleVars",
                                     "SysInfo"}));
        QCOMPARE(SysInfo(), nullptr);
        QCOMPARE(DefaultERI(), nullptr);
        QCOMPARE(LocalInfo(), nullptr);
        QCOMPARE(VersionInfo(), nullptr);
        QCOMPARE(GlobalRuleVars(), nullptr);
        QVERIFY(!frameworkInitialized());
    }

    // An initializer that throws makes initFramework rethrow and undo everything created so far.
    // The shared flag then disarms it, so a second start with the same initializers still
    // registered succeeds.
    void frameworkFailedStartFreesWhatWasMade()
    {
        const QString root = m_dir.filePath("fwfail") + "/";
        writeText(root + "Bin/TOVINConfig.xml", configXml({{"SystemPath", root}}));
        auto armed = std::make_shared<bool>(true);
        addFrameworkInitializer("KxnFailingService", [armed]() -> QObject * {
            if (*armed)
                throw std::runtime_error("service refused to start");
            // Once disarmed, the initializer returns null, and the second start accepts that
            // without throwing.
            return nullptr;
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, initFramework(options(root + "Bin")));
        *armed = false;
        QVERIFY(!frameworkInitialized());
        QCOMPARE(SysInfo(), nullptr);
        QCOMPARE(DefaultERI(), nullptr);
        QCOMPARE(LocalInfo(), nullptr);
        QCOMPARE(VersionInfo(), nullptr);
        QCOMPARE(GlobalRuleVars(), nullptr);
        // A later start works.
        initFramework(options(root + "Bin"));
        QVERIFY(GlobalRuleVars());
        shutdownFramework();
        QCOMPARE(GlobalRuleVars(), nullptr);
    }
};

// QTEST_MAIN creates the application object that the widget and socket cases need for their event
// loop.
QTEST_MAIN(TestSysInfo)
#include "tst_sysinfo.moc"
