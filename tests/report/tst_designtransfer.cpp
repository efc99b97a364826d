#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/report/design/KxRptClientPaths.h"
#include "framework/report/design/KxRptDesignTransfer.h"
#include "framework/report/design/KxRptEngineDesigner.h"
#include "platform/report/designer/DesignDocument.h"
#include "platform/report/designer/ReportDesigner.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/Report.h"
#include "tests/support/FakeShareServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kx;

namespace {

QByteArray fileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &file, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestDesignTransfer : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeShareServer> m_server;

    // The client install: <tmp>/client/TOVIN/Bin is the executable's folder.
    QString clientRoot() const { return m_dir->filePath(QStringLiteral("client/TOVIN/")); }
    QString clientBin() const { return clientRoot() + QStringLiteral("Bin/"); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(clientBin());
        m_server = std::make_unique<FakeShareServer>();
        QVERIFY(m_server->isListening());
    }
    void cleanup()
    {
        m_server.reset();
        m_dir.reset();
    }

    void serverHosts_data()
    {
        QTest::addColumn<QString>("systemPath");
        QTest::addColumn<QString>("host");
        QTest::newRow("UNC") << "\\\\server01\\TOVIN\\" << "server01";
        QTest::newRow("UNC with slashes") << "//server02/share/TOVIN/" << "server02";
        QTest::newRow("drive letter") << "C:\\TOVIN\\" << "127.0.0.1";
        QTest::newRow("local folder") << "/opt/tovin/" << "127.0.0.1";
    }
    void serverHosts()
    {
        QFETCH(QString, systemPath);
        QTEST(KxnRptDesignTransfer::serverHost(systemPath), "host");
    }

    void pathRules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("update copy") << "update" << "/srv/TOVIN/Reports/ORDERS.frf" << "/srv/TOVIN/Update/Reports/ORDERS.frf";
        QTest::newRow("update copy, any case") << "update" << "/srv/tovin/reports/sub/x.frf" << "/srv/tovin/Update/reports/sub/x.frf";
        QTest::newRow("a folder that only starts so") << "update" << "/srv/ReportsOld/x.frf" << "/srv/ReportsOld/x.frf";
        QTest::newRow("a file named so") << "update" << "/srv/TOVIN/Reports" << "/srv/TOVIN/Reports";
        QTest::newRow("Windows path") << "update" << "C:\\TOVIN\\Reports\\a.frf" << "C:/TOVIN/Update/Reports/a.frf";
        QTest::newRow("system to client") << "client" << "/srv/TOVIN/Reports/a.frf" << "/home/u/TOVIN/Bin/Reports/a.frf";
        QTest::newRow("outside the system folder") << "client" << "/tmp/a.frf" << "/tmp/a.frf";
        QTest::newRow("Bin folders") << "nobin" << "/home/u/TOVIN/Bin/Reports/bin/a.frf" << "/home/u/TOVIN/Reports/a.frf";
        QTest::newRow("a folder that only starts with Bin") << "nobin" << "/home/u/Binaries/a.frf" << "/home/u/Binaries/a.frf";
    }
    void pathRules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, path);
        QString got;
        if (rule == QLatin1String("update"))
            got = KxnRptClientPaths::updateCopyPath(path);
        else if (rule == QLatin1String("client"))
            got = KxnRptClientPaths::clientFilePath(path, QStringLiteral("/srv/TOVIN/"), QStringLiteral("/home/u/TOVIN/Bin/"));
        else
            got = KxnRptClientPaths::withoutBinFolders(path);
        QTEST(got, "expected");
    }

    // A file goes out in blocks of 1024 bytes, one per request of the server, under
    // its share name.
    void uploads_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("blocks");
        QTest::newRow("1024 bytes") << 1024 << QList<int>{1024};
        QTest::newRow("1025 bytes") << 1025 << QList<int>{1024, 1};
        QTest::newRow("3000 bytes") << 3000 << QList<int>{1024, 1024, 952};
    }
    void uploads()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, blocks);
        const QString file = clientRoot() + QStringLiteral("Reports/ORDERS01.frf");
        QByteArray content(size, 'x');
        for (int i = 0; i < size; ++i)
            content[i] = char('a' + i % 26);
        writeBytes(file, content);
        KxMsgBoxRecorder boxes;
        KxnRptDesignTransfer transfer(clientRoot());
        QVERIFY(transfer.connectToServer(m_dir->path() + QStringLiteral("/server/TOVIN/"), m_server->port()));
        QVERIFY2(transfer.upload(file), qPrintable(transfer.lastError()));
        QCOMPARE(m_server->requests().value(0),
                 QStringLiteral("SendFileinfo;SystemPathReports\\ORDERS01.frf;%1").arg(size));
        QCOMPARE(m_server->blocks(), blocks);
        QCOMPARE(m_server->uploaded(), content);
        QVERIFY(boxes.requests.isEmpty());
    }

    // Only files under the client root go out: another path would be written there
    // on the server.
    void fileOutsideTheRootIsRefused_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("another folder") << "elsewhere/ORDERS.frf";
        QTest::newRow("climbing out") << "client/TOVIN/Reports/../../../elsewhere/ORDERS.frf";
    }
    void fileOutsideTheRootIsRefused()
    {
        QFETCH(QString, relative);
        const QString file = m_dir->filePath(relative);
        writeBytes(QDir::cleanPath(file), "template");
        KxMsgBoxRecorder boxes;
        KxnRptDesignTransfer transfer(clientRoot());
        QVERIFY(transfer.connectToServer(QStringLiteral("/srv/TOVIN/"), m_server->port()));
        QVERIFY(!transfer.upload(file));
        QCOMPARE(boxes.requests.size(), 1);
        QVERIFY(boxes.requests[0].text.contains(QStringLiteral("不能上传")));
        QTest::qWait(50);
        QVERIFY(m_server->requests().isEmpty());
    }

    // The server announcing a file nobody asked for is not answered, and no file is
    // written; uploads still work afterwards.
    void unsolicitedDownloadIsRefused()
    {
        const QString file = clientRoot() + QStringLiteral("Reports/ORDERS01.frf");
        writeBytes(file, "the saved template");
        KxnRptDesignTransfer transfer(clientRoot());
        QVERIFY(transfer.connectToServer(QStringLiteral("/srv/TOVIN/"), m_server->port()));
        QTRY_VERIFY(m_server->connections() == 1);
        m_server->send("FiletransferWork#12");
        QTest::qWait(30);
        m_server->send("EVILTEMPLATE");
        QTest::qWait(150);
        QVERIFY(!m_server->requests().contains(QStringLiteral("Please Begin Send")));
        QCOMPARE(fileBytes(file), QByteArray("the saved template"));
        QCOMPARE(QDir(clientRoot() + QStringLiteral("Reports")).entryList(QDir::Files), QStringList{"ORDERS01.frf"});
        QVERIFY(transfer.upload(file));
        QCOMPARE(m_server->uploaded(), QByteArray("the saved template"));
    }

    // Share mode 0: the template and its copy in Update/Reports.
    void localSaveWithUpdateCopy()
    {
        Report report;
        KxnRptEngineDesigner component;
        component.setShareMode(0);
        const QString file = clientRoot() + QStringLiteral("Reports/ORDERS01.frf");
        std::unique_ptr<ReportDesigner> designer(component.createDesigner(report, file));
        QVERIFY(!component.transfer());
        designer->document()->insertBand(BandType::MasterData, 0, 30);
        QVERIFY(designer->save());
        const QByteArray saved = fileBytes(file);
        QVERIFY(saved.contains("KxReport"));
        QCOMPARE(fileBytes(clientRoot() + QStringLiteral("Update/Reports/ORDERS01.frf")), saved);
        QVERIFY(!designer->document()->isModified());
        QCOMPARE(m_server->connections(), 0);
    }

    // Share mode 1: a template of the system folder is saved in the client's folder
    // (the designer shows that name) and uploaded.
    void networkSaveUploads()
    {
        Report report;
        KxnRptEngineDesigner component;
        component.setShareMode(1);
        const QString system = m_dir->filePath(QStringLiteral("server/TOVIN/"));
        component.setSystemPath(system);
        component.setClientPath(clientBin());
        component.setTransferPort(m_server->port());
        KxMsgBoxRecorder boxes;
        std::unique_ptr<ReportDesigner> designer(
            component.createDesigner(report, system + QStringLiteral("Reports/ORDERS01.frf")));
        QVERIFY(component.transfer() && component.transfer()->isConnected());
        QSignalSpy captions(designer->document(), &DesignDocument::captionChanged);
        designer->document()->insertBand(BandType::MasterData, 0, 30);
        QVERIFY(designer->save());
        const QString local = clientRoot() + QStringLiteral("Reports/ORDERS01.frf");
        QCOMPARE(designer->document()->fileName(), local);
        QCOMPARE(designer->windowTitle(), QStringLiteral("报表设计 - ") + local);
        QCOMPARE(captions.size(), 2); // the client folder, then without "Bin"
        QVERIFY(!designer->document()->isModified());
        const QByteArray saved = fileBytes(local);
        QVERIFY(!saved.isEmpty());
        QCOMPARE(m_server->requests().value(0),
                 QStringLiteral("SendFileinfo;SystemPathReports\\ORDERS01.frf;%1").arg(saved.size()));
        QCOMPARE(m_server->uploaded(), saved);
        QVERIFY(boxes.requests.isEmpty());
    }

    // No server: the exact message when the designer opens; saving still writes
    // the local file and says that the upload did not happen.
    void connectFailureKeepsTheLocalSave()
    {
        m_server->stopListening();
        Report report;
        KxnRptEngineDesigner component;
        component.setShareMode(2);
        component.setSystemPath(clientRoot());
        component.setClientPath(clientBin());
        component.setTransferPort(m_server->port());
        KxMsgBoxRecorder boxes;
        std::unique_ptr<ReportDesigner> designer(
            component.createDesigner(report, clientRoot() + QStringLiteral("Reports/ORDERS02.frf")));
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests[0].text, QStringLiteral("连接服务器失败！请联系管理员或稍后再试。"));
        designer->document()->insertBand(BandType::MasterData, 0, 30);
        QVERIFY(designer->save());
        QVERIFY(fileBytes(clientRoot() + QStringLiteral("Reports/ORDERS02.frf")).contains("KxReport"));
        QVERIFY(!designer->document()->isModified());
        QCOMPARE(boxes.requests.size(), 2);
        QVERIFY(boxes.requests[1].text.contains(QStringLiteral("连接服务器失败")));
    }
};

QTEST_MAIN(TestDesignTransfer)
#include "tst_designtransfer.moc"
