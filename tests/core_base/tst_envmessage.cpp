// The widget-free part of the core on its own: this program links kx_core_base only, so
// it builds and runs without the message boxes. What the environment and the file device
// have to tell a person goes through the environment's message handler.
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvMessage.h"
#include "framework/core/env/KxFramework.h"
#include "framework/core/env/KxShareChannel.h"
#include "framework/core/files/KXFile.h"
#include "tests/support/EnvMessageRecorder.h"
#include "tests/support/FakeShareServer.h"

#include <QtTest>

class TestEnvMessage : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    KxnSystemInfoOptions options(const QString &name, bool daemon)
    {
        KxnSystemInfoOptions o;
        o.exePath = m_dir.filePath(name) + "/Bin/";
        QDir().mkpath(o.exePath);
        o.runAsDaemon = daemon;
        o.runUpdater = false;
        return o;
    }

private Q_SLOTS:
    void withoutHandler_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("logged");
        QTest::newRow("message is logged") << int(KxnEnvMessage::Message) << true;
        QTest::newRow("question is answered no") << int(KxnEnvMessage::Question) << true;
        QTest::newRow("progress shows nothing") << int(KxnEnvMessage::ProgressShow) << false;
        QTest::newRow("main form request does nothing") << int(KxnEnvMessage::CloseMainForm) << false;
    }
    void withoutHandler()
    {
        QFETCH(int, kind);
        QFETCH(bool, logged);
        QVERIFY(!KxnHasEnvMessageHandler());
        if (logged)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^服务器已更新"));
        QCOMPARE(KxnEnvNotify({KxnEnvMessage::Kind(kind), "服务器已更新", "TOVIN"}), 0);
    }

    void messagesOfTheEnvironment_data()
    {
        QTest::addColumn<bool>("daemon");
        QTest::addColumn<QStringList>("kinds");
        QTest::newRow("a person at the program") << false << QStringList{"Message"};
        QTest::newRow("daemon: logged only") << true << QStringList{};
    }
    void messagesOfTheEnvironment()
    {
        QFETCH(bool, daemon);
        KxnSystemInfo info(options(QTest::currentDataTag(), daemon));
        EnvMessageRecorder reports;
        if (daemon)
            QTest::ignoreMessage(QtWarningMsg, "共享服务器无法连线");
        info.ShowMessage("共享服务器无法连线");
        QTEST(reports.kinds(), "kinds");
        if (!daemon) {
            QCOMPARE(reports.all.first().text, QString("共享服务器无法连线"));
            QCOMPARE(reports.all.first().title, info.System);
        }
    }

    // The share server lost for good: the message, then the request to close the main form.
    void lostShareServerAsksToCloseTheMainForm()
    {
        EnvMessageRecorder reports;
        initFramework(options("lost", false));
        auto down = qScopeGuard([] { shutdownFramework(); });
        reports.all.clear(); // the start's own messages (no configuration file here)
        SysInfo()->ReportShareServerLost();
        QCOMPARE(reports.kinds(), (QStringList{"Message", "CloseMainForm"}));
        QCOMPARE(reports.all.first().text, QString("连接服务器失败！程序将关闭，请联系管理员或稍后再试。"));
    }

    // A file fetched from the share server shows the shared progress box while it comes.
    void shareDownloadShowsProgress()
    {
        KxnSystemInfo info(options("share", false));
        SetSysInfo(&info);
        auto unset = qScopeGuard([] { SetSysInfo(nullptr); });
        FakeShareServer server;
        server.prepareDownload("x=1\r\n");
        KxnShareChannel channel;
        channel.setInstallRoot(m_dir.filePath("share") + "/");
        QVERIFY(channel.connectToServer("127.0.0.1", server.port(), 2000));
        EnvMessageRecorder reports;
        KxnFile file;
        file.SetShareChannel(&channel);
        QVERIFY(file.DownloadFromServer(m_dir.filePath("share") + "/Option/a.ini"));
        QCOMPARE(reports.kinds(), (QStringList{"ProgressShow", "ProgressClose"}));
        QCOMPARE(reports.all.first().text, QString("读取更新资料中... "));
        QCOMPARE(reports.all.first().title, info.System);
    }
};

QTEST_GUILESS_MAIN(TestEnvMessage)
#include "tst_envmessage.moc"
