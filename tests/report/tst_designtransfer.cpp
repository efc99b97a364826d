/*
 * Tests how the report designer sends templates to a share server, using a fake server on a local
 * port and a fresh temporary folder for each test slot. Before each slot, init creates the folder,
 * the client's Bin folder and a listening server; cleanup removes the server before the folder.
 * The pure helpers are checked directly: KxnRptDesignTransfer::serverHost and the
 * KxnRptClientPaths rules. Uploads are checked through KxnRptDesignTransfer: blocks, refusals and
 * a download the server sends unasked. Designer saves go through KxnRptEngineDesigner in share
 * modes 0, 1 and 2, including a server that never answers and no server at all. KxMsgBoxRecorder
 * records the messages each slot counts.
 */
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KxShareChannel.h"
#include "framework/report/design/KxRptClientPaths.h"
#include "framework/report/design/KxRptDesignTransfer.h"
#include "framework/report/design/KxRptEngineDesigner.h"
#include "platform/report/designer/DesignDocument.h"
#include "platform/report/designer/ReportDesigner.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/Report.h"
#include "tests/support/FakeShareServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringEncoder>
#include <QTimer>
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
    // Both members are recreated by init for every slot and reset by cleanup, so no slot sees
    // another slot's files, connections or received requests.
    std::unique_ptr<FakeShareServer> m_server;

    // The client install: <tmp>/client/TOVIN/Bin is the executable's folder.
    QString clientRoot() const { return m_dir->filePath(QStringLiteral("client/TOVIN/")); }
    // The designer component gets clientBin as its client path, while a KxnRptDesignTransfer gets
    // clientRoot as the root that every uploaded file must lie under.
    QString clientBin() const { return clientRoot() + QStringLiteral("Bin/"); }
    // The server side lives in the same temporary folder, so networked designers can open
    // templates "on the server" without a real share.
    QString systemFolder() const { return m_dir->filePath(QStringLiteral("server/TOVIN/")); }

    // The designer component of a networked client of the fake server.
    void networked(KxnRptEngineDesigner &component, int shareMode) const
    {
        // Share mode, both paths and the fake server's port must all be set before createDesigner,
        // which is where a networked component connects.
        component.setShareMode(shareMode);
        component.setSystemPath(systemFolder());
        component.setClientPath(clientBin());
        component.setTransferPort(m_server->port());
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(clientBin());
        m_server = std::make_unique<FakeShareServer>();
        // A server that failed to bind fails the slot here, before any test body can report a
        // misleading transfer error.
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
        // A UNC path with either kind of slash gives its first component as the host; a drive
        // letter or a plain folder gives 127.0.0.1.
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
        // The "update" rule puts Update in front of a folder named exactly Reports, in any case,
        // and keeps that folder's case: /srv/tovin/reports/sub/x.frf becomes
        // /srv/tovin/Update/reports/sub/x.frf. ReportsOld and a final file component named Reports
        // stay unchanged, and backslashes come out as forward slashes.
        QTest::newRow("update copy") << "update" << "/srv/TOVIN/Reports/ORDERS.frf" << "/srv/TOVIN/Update/Reports/ORDERS.frf";
        QTest::newRow("update copy, any case") << "update" << "/srv/tovin/reports/sub/x.frf" << "/srv/tovin/Update/reports/sub/x.frf";
        QTest::newRow("a folder that only starts so") << "update" << "/srv/ReportsOld/x.frf" << "/srv/ReportsOld/x.frf";
        QTest::newRow("a file named so") << "update" << "/srv/TOVIN/Reports" << "/srv/TOVIN/Reports";
        QTest::newRow("Windows path") << "update" << "C:\\TOVIN\\Reports\\a.frf" << "C:/TOVIN/Update/Reports/a.frf";
        // The "client" rule swaps the /srv/TOVIN/ prefix for /home/u/TOVIN/Bin/. The "local" rule
        // maps to the client root without Bin. Every folder named Bin or bin is dropped, but
        // Binaries is kept.
        QTest::newRow("system to client") << "client" << "/srv/TOVIN/Reports/a.frf" << "/home/u/TOVIN/Bin/Reports/a.frf";
        QTest::newRow("outside the system folder") << "client" << "/tmp/a.frf" << "/tmp/a.frf";
        QTest::newRow("local file of the system folder") << "local" << "/srv/TOVIN/Reports/a.frf" << "/home/u/TOVIN/Reports/a.frf";
        QTest::newRow("local file outside it keeps its Bin") << "local" << "/tmp/Bin/a.frf" << "/tmp/Bin/a.frf";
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
        else if (rule == QLatin1String("local"))
            got = KxnRptClientPaths::localFilePath(path, QStringLiteral("/srv/TOVIN/"), QStringLiteral("/home/u/TOVIN/Bin/"));
        else
            got = KxnRptClientPaths::withoutBinFolders(path);
        QTEST(got, "expected");
    }

    // A file goes out in blocks of 1024 bytes, one per request of the server, under
    // its share name.
    void uploads_data()
    {
        // The size is split into 1024-byte blocks with the rest in the last block: 3000 = 1024 +
        // 1024 + 952.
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
        // A repeating a–z pattern means blocks that are lost, repeated or out of order would show
        // up as a content mismatch, not just a length mismatch.
        for (int i = 0; i < size; ++i)
            content[i] = char('a' + i % 26);
        writeBytes(file, content);
        KxMsgBoxRecorder boxes;
        KxnRptDesignTransfer transfer(clientRoot());
        QVERIFY(transfer.connectToServer(m_dir->path() + QStringLiteral("/server/TOVIN/"), m_server->port()));
        QVERIFY2(transfer.upload(file), qPrintable(transfer.lastError()));
        // The first request names the file relative to the client root with a backslash, after the
        // literal SystemPath, and ends with the byte count.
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
        // The upload gets this path with its ".." parts still in it. The file itself is written at
        // the cleaned location <tmp>/elsewhere, so the upload must be refused even though the file
        // exists.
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
        // The 50 ms wait lets any request already on its way reach the fake server before the test
        // checks that none arrived.
        QTest::qWait(50);
        QVERIFY(m_server->requests().isEmpty());
    }

    // A name the wire cannot carry (outside GBK, or with the ";" that ends a path in
    // the announcement) is refused with a message, never sent as "????"; a Chinese
    // name GBK holds goes out.
    void namesTheWireCannotCarry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sent");
        // A name is refused when GBK cannot encode it, or when it contains ";", which separates
        // the fields of the SendFileinfo announcement.
        QTest::newRow("emoji") << "订单😀.frf" << false;
        QTest::newRow("outside GBK") << "訂單\u0e01.frf" << false;
        QTest::newRow("semicolon") << "ORDERS;1.frf" << false;
        QTest::newRow("Chinese in GBK") << "订单报表.frf" << true;
    }
    void namesTheWireCannotCarry()
    {
        QFETCH(QString, name);
        QFETCH(bool, sent);
        const QString file = clientRoot() + QStringLiteral("Reports/") + name;
        writeBytes(file, "template");
        KxMsgBoxRecorder boxes;
        KxnRptDesignTransfer transfer(clientRoot());
        QVERIFY(transfer.connectToServer(QStringLiteral("/srv/TOVIN/"), m_server->port()));
        QCOMPARE(transfer.upload(file), sent);
        QCOMPARE(boxes.requests.size(), sent ? 0 : 1);
        if (sent) {
            // The upload arrives asynchronously, so QTRY_COMPARE keeps polling. The 8 in the
            // expected announcement is the length of "template".
            QTRY_COMPARE(m_server->uploaded(), QByteArray("template"));
            // The server reads the name in code page 936.
            QStringEncoder gbk("GBK");
            const QByteArray wire = gbk.encode(QStringLiteral("SendFileinfo;SystemPathReports\\%1;8").arg(name));
            QCOMPARE(m_server->requests().value(0), QString::fromLocal8Bit(wire));
        } else {
            QVERIFY(boxes.requests[0].text.contains(QStringLiteral("不能上传")));
            QTest::qWait(50);
            QVERIFY(m_server->requests().isEmpty());
        }
    }

    // A server that never answers: the designer's save shows a progress window whose
    // cancel ends the upload at once (the template stays saved), and the next save
    // uploads again.
    void hungServerCanBeCancelled()
    {
        // With auto-reply off, the server never answers, so the save waits on the upload until the
        // progress dialog is cancelled.
        m_server->setAutoReply(false);
        Report report;
        KxnRptEngineDesigner component;
        networked(component, 1);
        KxMsgBoxRecorder boxes;
        std::unique_ptr<ReportDesigner> designer(
            component.createDesigner(report, systemFolder() + QStringLiteral("Reports/ORDERS01.frf")));
        QVERIFY(component.transfer()->isConnected());
        designer->show();
        designer->document()->insertBand(BandType::MasterData, 0, 30);
        int cancelled = 0;
        QTimer watcher;
        // Every 10 ms the watcher looks for a modal QProgressDialog and clicks its only button.
        // The counter proves that exactly one such dialog appeared.
        connect(&watcher, &QTimer::timeout, [&] {
            if (auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget())) {
                QVERIFY(progress->isVisible());
                progress->findChild<QPushButton *>()->click();
                ++cancelled;
            }
        });
        watcher.start(10);
        QElapsedTimer took;
        took.start();
        // Save still returns true because the local file was written; only the upload was
        // abandoned.
        QVERIFY(designer->save());
        watcher.stop();
        QCOMPARE(cancelled, 1);
        // Finishing in less than the channel's transfer timeout shows that the cancel ended the
        // wait at once instead of letting it time out.
        QVERIFY(took.elapsed() < component.transfer()->channel()->transferTimeout());
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests[0].text, KxnRptDesignTransfer::cancelledText());
        const QString local = clientRoot() + QStringLiteral("Reports/ORDERS01.frf");
        QVERIFY(fileBytes(local).contains("KxReport"));
        QVERIFY(m_server->requests().value(0).startsWith(QStringLiteral("SendFileinfo;")));

        // After auto-reply is turned back on, a new change and save must upload the whole current
        // local file and add no message; the count stays at 1.
        m_server->setAutoReply(true);
        designer->document()->insertBand(BandType::ReportTitle, 0, 30);
        QVERIFY(designer->save());
        QCOMPARE(m_server->uploaded(), fileBytes(local));
        QCOMPARE(boxes.requests.size(), 1);
    }

    // Share modes 1 and 2 keep a template outside the system folder where it is, its
    // "Bin" folders too; such a file is not uploaded.
    void fileOutsideTheSystemFolderKeepsItsPath()
    {
        Report report;
        KxnRptEngineDesigner component;
        networked(component, 2);
        KxMsgBoxRecorder boxes;
        // The file lies in a Bin folder outside the system folder. The test checks that the file
        // keeps its path and is not moved to other/ORDERS01.frf by the Bin rule.
        const QString file = m_dir->filePath(QStringLiteral("other/Bin/ORDERS01.frf"));
        std::unique_ptr<ReportDesigner> designer(component.createDesigner(report, file));
        designer->document()->insertBand(BandType::MasterData, 0, 30);
        QVERIFY(designer->save());
        QCOMPARE(designer->document()->fileName(), file);
        QVERIFY(fileBytes(file).contains("KxReport"));
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("other/ORDERS01.frf"))));
        QCOMPARE(boxes.requests.size(), 1);
        QVERIFY(boxes.requests[0].text.contains(QStringLiteral("不能上传")));
    }

    // The server announcing a file nobody asked for is not answered, and no file is
    // written; uploads still work afterwards.
    void unsolicitedDownloadIsRefused()
    {
        const QString file = clientRoot() + QStringLiteral("Reports/ORDERS01.frf");
        writeBytes(file, "the saved template");
        KxnRptDesignTransfer transfer(clientRoot());
        QVERIFY(transfer.connectToServer(QStringLiteral("/srv/TOVIN/"), m_server->port()));
        // The test waits for the client to connect before the server sends anything, so the
        // unasked announcement is not lost.
        QTRY_VERIFY(m_server->connections() == 1);
        // The announcement claims 12 bytes, which is the length of the payload sent next. The
        // client must neither answer "Please Begin Send" nor write the payload anywhere.
        m_server->send("FiletransferWork#12");
        QTest::qWait(30);
        m_server->send("EVILTEMPLATE");
        QTest::qWait(150);
        QVERIFY(!m_server->requests().contains(QStringLiteral("Please Begin Send")));
        QCOMPARE(fileBytes(file), QByteArray("the saved template"));
        // The Reports folder must still hold only the original template, so the payload did not
        // land under some other name either.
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
        // Share mode 0 creates no transfer object. The template is saved locally, a copy goes to
        // the Update/Reports path, and the fake server sees no connection.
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
        networked(component, 1);
        KxMsgBoxRecorder boxes;
        std::unique_ptr<ReportDesigner> designer(
            component.createDesigner(report, systemFolder() + QStringLiteral("Reports/ORDERS01.frf")));
        QVERIFY(component.transfer() && component.transfer()->isConnected());
        // Saving moves the document to the client folder, so captionChanged fires twice: once for
        // the Bin path and once for the path without Bin.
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
        // With the server stopped and the system path set to the client root, the template lies
        // under the system folder and an upload would be attempted, but the connection fails.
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
        // The connect attempt happens inside createDesigner, so the exact failure text is already
        // recorded before any save.
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests[0].text, QStringLiteral("连接服务器失败！请联系管理员或稍后再试。"));
        designer->document()->insertBand(BandType::MasterData, 0, 30);
        QVERIFY(designer->save());
        QVERIFY(fileBytes(clientRoot() + QStringLiteral("Reports/ORDERS02.frf")).contains("KxReport"));
        QVERIFY(!designer->document()->isModified());
        // The save adds a second message saying the upload failed, while the local file is still
        // written and the document is marked unmodified.
        QCOMPARE(boxes.requests.size(), 2);
        QVERIFY(boxes.requests[1].text.contains(QStringLiteral("连接服务器失败")));
    }
};

QTEST_MAIN(TestDesignTransfer)
#include "tst_designtransfer.moc"
