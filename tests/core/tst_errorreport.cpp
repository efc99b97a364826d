// The error report: picture and text file, safe file names, share-mode folders.
#include "framework/core/boxes/Gradbtn.h"
#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/boxes/KxErrorReport.h"
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/boxes/KxScreenCapture.h"
#include "framework/core/boxes/fmMsgBox.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxShareChannel.h"
#include "platform/win/Registry.h"
#include "tests/support/FakeShareServer.h"
#include "tests/support/FixedClock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// init points the fallback environment at a temporary tree, with the system path at sys/ and the
// program at inst/Bin/, so each test can tell which root a report went to.
class TestErrorReport : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void init()
    {
        KxEnv::resetFallback();
        auto &v = KxEnv::fallback();
        v.systemPath = m_dir.path() + "/sys/";
        v.exePath = m_dir.path() + "/inst/Bin/";
        v.exeName = v.exePath + "QuorMsgServ";
        v.computer = "WS01";
        v.loginUserId = "ADMIN";
        // Box timing is shortened to 5 ms ticks for the box tests.
        MsgBoxTiming().tickIntervalMs = 5;
        // An empty provider clears the process history, so only reportFiles supplies a history
        // line.
        SetKxnProcessHistoryProvider({});
    }

    void safeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "WS-01.lan" << "WS-01.lan";
        QTest::newRow("terminal client") << "user@CLIENT" << "user_CLIENT";
        // Only the leading dot is replaced and each backslash becomes "_", so "..\..\x" gives
        // "_._.._x" and cannot climb out of the folder.
        QTest::newRow("climbing") << "..\\..\\x" << "_._.._x";
        QTest::newRow("slash") << "a/b" << "a_b";
        QTest::newRow("spaces") << "王 五" << "王_五";
        QTest::newRow("empty") << "" << "_";
    }
    void safeNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        const QString got = KxnSafeFileNamePart(name);
        QCOMPARE(got, safe);
        // Whatever the row, the result has no slash or backslash and does not begin with a dot.
        QVERIFY(!got.contains('/') && !got.contains('\\') && !got.startsWith('.'));
    }

    void reportFiles()
    {
        // Fixing the clock pins the file name prefix: 2026-01-02 03:04:05 becomes 260102-030405.
        FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        // The unsafe names are sanitised in the file names but written verbatim into the text
        // file.
        KxEnv::fallback().computer = "../../etc/host";
        KxEnv::fallback().loginUserId = "a b";
        KxEnv::fallback().companyName = "公司";
        SetKxnProcessHistoryProvider([] { return QStringList{"1=SMS (短信) :TMsgFSFrm (Current! Modal)"}; });
        QWidget window;
        window.resize(200, 100);
        window.show();
        const KxErrorReportFiles files = KxnWriteErrorReport();
        const QString dir = m_dir.path() + "/sys/Log/ErrorShot/";
        // The stem is time, then the sanitised computer name, then "U" and the sanitised user; the
        // picture and the text share it under sys/Log/ErrorShot.
        QCOMPARE(files.pictureFile, dir + "260102-030405-_._.._etc_host-Ua_b.jpg");
        QCOMPARE(files.textFile, dir + "260102-030405-_._.._etc_host-Ua_b.txt");
        QImageReader reader(files.pictureFile);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QVERIFY(reader.size().width() > 0);
        QFile f(files.textFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The text file uses CRLF line ends and starts with the [SYSTEM] section.
        const QStringList lines = text.split("\r\n");
        QCOMPARE(lines.first(), QString("[SYSTEM]"));
        for (const char *line : {"ExeName=", "Computer=../../etc/host", "CurrentDate=2026/01/02", "CloseDate=1899/12/30",
                                 "CloseMode=0", "RunAsDaemon=0", "[ACCOUNT]", "CompanyNr=-1", "CompanyName=公司",
                                 "LoginUserId=a b", "LoginUserSecurityLevel=1", "[PATH]", "SystemPath=", "[HISTORY]",
                                 "1=SMS (短信) :TMsgFSFrm (Current! Modal)"})
            QVERIFY2(text.contains(QString::fromUtf8(line)), line);
        // sections are separated by one empty line
        QCOMPARE(lines.at(lines.indexOf("[ACCOUNT]") - 1), QString());
        QCOMPARE(lines.at(lines.indexOf("[PATH]") - 1), QString());
    }

    void ownWindowsOnly()
    {
        QWidget window;
        window.setStyleSheet("background: rgb(0, 200, 0);");
        window.setGeometry(50, 60, 100, 80);
        window.show();
        // The capture covers the whole virtual desktop, so screen points are shifted by its
        // top-left corner; (100,100) lies inside the window at 50,60 sized 100x80 and must be its
        // green, while (5,5) lies outside it and must be black.
        const QImage shot = KxnCaptureOwnWindows();
        const QRect area = QGuiApplication::primaryScreen()->virtualGeometry();
        QCOMPARE(QColor(shot.pixel(QPoint(100, 100) - area.topLeft())).green(), 200);
        QCOMPARE(QColor(shot.pixel(QPoint(5, 5) - area.topLeft())), QColor(Qt::black));
    }

    void shareModeKeepsReportsBesideTheProgram()
    {
        KxEnv::fallback().shareMode = 1;
        // In share mode 1, a path under the system path moves to the same relative place beside
        // the program: sys/Log/ErrorShot/x.jpg becomes inst/Log/ErrorShot/x.jpg.
        const QString path = KxnSharedReportPath(m_dir.path() + "/sys/Log/ErrorShot/x.jpg");
        QCOMPARE(path, m_dir.path() + "/inst/Log/ErrorShot/x.jpg");
        const KxErrorReportFiles files = KxnWriteErrorReport();
        QVERIFY(files.textFile.startsWith(m_dir.path() + "/inst/Log/ErrorShot/"));
        QVERIFY(QFile::exists(files.pictureFile));
        KxEnv::fallback().shareMode = 3;
        // In share mode 3, and for an empty file name, the capture writes nothing and returns an
        // empty path.
        QVERIFY(CaptureScreenToJPEG(m_dir.path() + "/none.jpg", 50).isEmpty());
        QVERIFY(CaptureScreenToJPEG(QString(), 50).isEmpty());
    }

    // Pictures reach the share server only when the program asks for it.
    void shareModeUploadIsOptIn_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("default: kept local") << false;
        QTest::newRow("asked for: sent") << true;
    }
    void shareModeUploadIsOptIn()
    {
        QFETCH(bool, upload);
        FakeShareServer server;
        // Each row gets its own install root, so the two rows never share a file or a connection.
        const QString root = m_dir.filePath(upload ? "up1" : "up0") + "/";
        QDir().mkpath(root + "Bin");
        QFile config(root + "Bin/TOVINConfig.xml");
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The config names share mode 1 and the fake server's port, so KxnSystemInfo connects
        // while it is being constructed.
        config.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOVIN><SystemPath>" + root.toUtf8()
                     + "</SystemPath><ShareMode>1</ShareMode><SharePort>" + QByteArray::number(server.port())
                     + "</SharePort></TOVIN>\n");
        config.close();
        // Registry access is redirected to an ini file in the temporary folder and reset
        // afterwards.
        Registry::setFileName(m_dir.filePath("registry.ini"));
        KxnSystemInfoOptions options;
        options.exePath = root + "Bin";
        options.runAsDaemon = true;
        options.shareConnectTimeoutMs = 1000;
        KxnSystemInfo info(options);
        QVERIFY(info.ShareChannel() && info.ShareChannel()->isConnected());
        SetSysInfo(&info);
        const QString picture = upload ? CaptureScreenToJPEG(root + "Log/ErrorShot/x.jpg", 50, true)
                                       : CaptureScreenToJPEG(root + "Log/ErrorShot/x.jpg", 50);
        // The environment is cleared right after the capture, before any check can return early
        // and leave it set.
        SetSysInfo(nullptr);
        Registry::setFileName({});
        QVERIFY(QFile::exists(picture));
        QFile written(picture);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // With the opt-in flag the server must hold exactly the written file's bytes; without it,
        // nothing at all.
        QCOMPARE(server.uploaded(), upload ? written.readAll() : QByteArray());
    }

    void kindButtonWritesTheReport()
    {
        std::unique_ptr<KxnMsgBox> box(CreateMsgBox("x", "t", 0, 0, 0));
        QSignalSpy spy(box->form(), &TFormMsgBox::errorReportWritten);
        box->form()->show();
        // Clicking the kind button writes a report and emits errorReportWritten once, carrying the
        // picture path and the text path as its two arguments.
        QTest::mouseClick(box->form()->findChild<TGradButton *>("GradButtonWrn"), Qt::LeftButton);
        QCOMPARE(spy.size(), 1);
        QVERIFY(QFile::exists(spy.at(0).at(0).toString()));
        QVERIFY(QFile::exists(spy.at(0).at(1).toString()));
    }

    void errorBoxWritesTheReportWhenAsked()
    {
        // The flag is reset before the check, so a failing comparison does not leave it on; the
        // folder is emptied first, so exactly two files means one report.
        MsgBoxErrorShot = true;
        const QString dir = m_dir.path() + "/sys/Log/ErrorShot";
        QDir(dir).removeRecursively();
        QCOMPARE(ShowKxnError("bad", "", 0, 300), 1);   // closes itself
        MsgBoxErrorShot = false;
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
    }

    void daemonWritesNothing()
    {
        std::unique_ptr<KxnMsgBox> box(CreateMsgBox("x", "t", 0, 0, 0));
        // Daemon mode is switched on after the box exists; WriteErrorReport then returns an empty
        // result and never creates the Log folder.
        KxEnv::fallback().runAsDaemon = true;
        QDir(m_dir.path() + "/sys/Log").removeRecursively();
        QVERIFY(box->form()->WriteErrorReport().isEmpty());
        QVERIFY(!QDir(m_dir.path() + "/sys/Log").exists());
    }
};

// QTEST_MAIN is used because the tests show and capture real widgets.
QTEST_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
