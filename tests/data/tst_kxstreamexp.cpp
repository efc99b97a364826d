/*
 * Tests KxnStreamExporter, which walks a data set and writes the records it accepts through a
 * KxnStreamFile, either CSV or GFS. During Execute, BeforeExport runs once, OnFilterRecord decides
 * each record, BeforeRecord and AfterRecord run around each accepted record, and AfterExport runs
 * at the end. ExportedCount counts written records and RecordCount counts visited ones. Handlers
 * can stop the run, move the cursor themselves or throw. After stops, throws, write failures and
 * objects freed mid-run, the tests check that the file is closed and the data set's controls are
 * enabled again.
 */
#include "framework/core/boxes/KXMsgBox.h"
#include "framework/data/files/KxCSV.h"
#include "framework/data/files/KxGFS.h"
#include "framework/data/files/KxStreamExp.h"
#include "platform/vcl/Query.h"
#include "tests/support/TempCatalogue.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>

using kx::FieldType;

namespace {

// Any kind other than "CSV" yields a GFS file.
std::unique_ptr<KxnStreamFile> makeFile(const QString &kind)
{
    if (kind == "CSV")
        return std::make_unique<KxnCSVFile>();
    return std::make_unique<KxnGFSFile>();
}

// Ten rows: ID 1..10, NAME "n1".."n10".
std::unique_ptr<kx::DataSet> tenRows()
{
    auto ds = std::make_unique<kx::DataSet>();
    ds->addField("ID", FieldType::Integer);
    ds->addField("NAME", FieldType::String, 20);
    ds->open();
    for (int i = 1; i <= 10; ++i)
        ds->appendRecord({i, QString("n%1").arg(i)});
    return ds;
}

// Returns an empty array when the file cannot be opened, so a missing file fails the byte
// comparison instead of crashing.
QByteArray readBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestKxStreamExp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Files live under the fixture's temporary directory, which is checked once in initTestCase.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void sqliteRoundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("CSV") << "CSV";
        QTest::newRow("GFS") << "GFS";
    }
    void sqliteRoundTrip()
    {
        QFETCH(QString, kind);
        TempCatalogue cat;
        cat.open("SRC", "exp_src");
        cat.exec("exp_src", "CREATE TABLE PRODUCT (ERI VARCHAR(16) PRIMARY KEY, NAME VARCHAR(40), "
                            "QTY INTEGER, PRICE FLOAT, MEMO TEXT)");
        // The strings carry commas, quotes, backslashes, CR LF, angle brackets, an empty value and
        // characters outside the Basic Multilingual Plane. MEMO receives the list reversed, so
        // each row pairs two different strings.
        const QStringList nasty{QString::fromUtf8("螺丝,\"M3\""), QString::fromUtf8("乗\\中"), "a\\,b", "x\r\ny",
                                QString::fromUtf8("名称<规格>"), "", "plain", QString::fromUtf8("한국 😀 𠀀 €")};
        for (int i = 0; i < nasty.size(); ++i)
            cat.exec("exp_src", "INSERT INTO PRODUCT VALUES (?, ?, ?, ?, ?)",
                     {QString("E%1").arg(i), nasty.at(i), i * 3, i + 0.25, nasty.at(nasty.size() - 1 - i)});

        kx::Query src;
        src.setDatabaseName("exp_src");
        src.setSqlText("SELECT ERI, NAME, QTY, PRICE, MEMO FROM PRODUCT ORDER BY ERI");

        auto file = makeFile(kind);
        file->SetFileName(path("round." + kind));
        KxnStreamExporter exp;
        exp.SetDataSet(&src);
        exp.SetStreamFile(file.get());
        int after = 0;
        exp.AfterExport = [&](KxnStreamExporter &) { ++after; };
        exp.Execute();
        // All eight rows are visited and written, AfterExport runs once, and the file is closed
        // afterwards.
        QCOMPARE(exp.ExportedCount(), nasty.size());
        QCOMPARE(exp.RecordCount(), nasty.size());
        QCOMPARE(after, 1);
        QVERIFY(!file->IsOpen());

        // Read back into a data set of the same columns.
        kx::DataSet back;
        back.addField("ERI", FieldType::String, 16);
        back.addField("NAME", FieldType::String, 40);
        back.addField("QTY", FieldType::Integer);
        back.addField("PRICE", FieldType::Float);
        back.addField("MEMO", FieldType::Memo);
        back.open();
        auto in = makeFile(kind);
        in->SetFileName(path("round." + kind));
        // ReadHeader must succeed before ReadRecord; it reports the five exported columns.
        QVERIFY(in->ReadHeader());
        QCOMPARE(in->FieldCount(), 5);
        while (in->ReadRecord()) {
            back.append();
            in->StoreRecordTo(&back);
            back.post();
        }
        QCOMPARE(back.recordCount(), src.recordCount());
        src.first();
        back.first();
        while (!src.eof()) {
            for (const char *name : {"ERI", "NAME", "QTY", "PRICE", "MEMO"}) {
                const QVariant a = src.fieldByName(name)->value();
                const QVariant b = back.fieldByName(name)->value();
                // An empty source value only requires an empty result, not an identical variant.
                if (a.toString().isEmpty())
                    QVERIFY2(b.toString().isEmpty(), qPrintable(name));
                else
                    QCOMPARE(b.toString(), a.toString());
            }
            src.next();
            back.next();
        }
    }

    void filterRefusingEverySecondRecord()
    {
        auto ds = tenRows();
        KxnCSVFile csv;
        csv.SetFileName(path("filter.csv"));
        KxnStreamExporter exp;
        exp.SetDataSet(ds.get());
        exp.SetStreamFile(&csv);
        QStringList order;
        exp.BeforeExport = [&](KxnStreamExporter &) { order << "before"; };
        // Odd IDs are accepted, so 5 of the 10 visited records are written. The order list holds
        // "before", five "rec" and "after", which is 7 entries, so BeforeRecord runs only for
        // accepted records. By default CSV quotes every value and ends lines with CR LF.
        exp.OnFilterRecord = [&](KxnStreamExporter &, bool &accept) {
            accept = ds->fieldByName("ID")->asInteger() % 2 == 1;
        };
        exp.BeforeRecord = [&](KxnStreamExporter &) { order << "rec"; };
        exp.AfterExport = [&](KxnStreamExporter &) { order << "after"; };
        exp.Execute();
        QCOMPARE(exp.ExportedCount(), 5);
        QCOMPARE(exp.RecordCount(), 10);
        QCOMPARE(order.size(), 7);
        QCOMPARE(order.first(), QString("before"));
        QCOMPARE(order.last(), QString("after"));
        QCOMPARE(readBytes(path("filter.csv")),
                 QByteArray("\"ID\",\"NAME\"\r\n\"1\",\"n1\"\r\n\"3\",\"n3\"\r\n\"5\",\"n5\"\r\n"
                            "\"7\",\"n7\"\r\n\"9\",\"n9\"\r\n"));
        // The exporter disables the data set's controls while running and must re-enable them when
        // it finishes.
        QVERIFY(!ds->controlsDisabled());
    }

    void stopAndCursorMovedByHandlers()
    {
        auto ds = tenRows();
        KxnGFSFile gfs;
        gfs.SetFileName(path("stop.gfs"));
        KxnStreamExporter exp;
        exp.SetDataSet(ds.get());
        exp.SetStreamFile(&gfs);
        exp.AfterRecord = [&](KxnStreamExporter &e) {
            // Skips a record by moving the cursor itself; stops after the fourth export.
            ds->moveBy(2);
            e.SetIsCursorMoved(true);
            if (e.ExportedCount() == 3)
                e.SetIsStop(true);
        };
        exp.Execute();
        QCOMPARE(exp.ExportedCount(), 4);
        QVERIFY(readBytes(path("stop.gfs")).startsWith("2\r\nID\r\nNAME\r\n1\r\nn1\r\n3\r\nn3\r\n"));
    }

    void existingFileIsReplacedAndUnboundColumnsDropped()
    {
        // The 5000-byte old file must vanish entirely; the result is exactly the new bytes.
        QFile old(path("old.csv"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'z'));
        old.close();
        auto ds = tenRows();
        KxnCSVFile csv;
        csv.SetIsQuoted(false);
        csv.SetFileName(path("old.csv"));
        // "name" binds to NAME regardless of case but keeps its own spelling in the header. NOSUCH
        // has no column and is dropped, leaving one field.
        csv.AddField("name");
        csv.AddField("NOSUCH");
        csv.BindDataSet(ds.get());
        KxnStreamExporter exp;
        exp.SetDataSet(ds.get());
        exp.SetStreamFile(&csv);
        // Counts 0 and 1 are accepted, so two rows are written.
        exp.OnFilterRecord = [](KxnStreamExporter &e, bool &accept) { accept = e.ExportedCount() < 2; };
        exp.Execute();
        QCOMPARE(csv.FieldCount(), 1);
        QCOMPARE(readBytes(path("old.csv")), QByteArray("name\r\nn1\r\nn2\r\n"));
    }

    void throwingBeforeRecordClosesTheFile()
    {
        auto ds = tenRows();
        KxnCSVFile csv;
        csv.SetFileName(path("throw.csv"));
        KxnStreamExporter exp;
        exp.SetDataSet(ds.get());
        exp.SetStreamFile(&csv);
        bool after = false;
        // Throws before the third record: the count stays at 2, AfterExport is skipped, the file
        // is closed and the controls are re-enabled.
        exp.BeforeRecord = [](KxnStreamExporter &e) {
            if (e.ExportedCount() == 2)
                throw kx::EDatabaseError("stop here");
        };
        exp.AfterExport = [&](KxnStreamExporter &) { after = true; };
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, exp.Execute());
        QVERIFY(!after);
        QVERIFY(!csv.IsOpen());
        QVERIFY(!ds->controlsDisabled());
        QCOMPARE(exp.ExportedCount(), 2);
    }

    void writeIntoAFullDeviceStopsWithTheCause_data()
    {
        QTest::addColumn<bool>("autoFlush");
        QTest::addColumn<int>("exported");
        // /dev/full opens but refuses writes with ENOSPC. Buffered output fails only when the last
        // block is flushed, after all 10 records are counted. With auto flush the first record
        // fails and none are counted.
        QTest::newRow("lines written behind: the last block fails") << false << 10;
        QTest::newRow("auto flush: the first record fails") << true << 0;
    }
    void writeIntoAFullDeviceStopsWithTheCause()
    {
        QFETCH(bool, autoFlush);
        QFETCH(int, exported);
        if (!QFile::exists("/dev/full"))
            QSKIP("no /dev/full on this system");
        auto ds = tenRows();
        KxnGFSFile gfs;
        gfs.SetAutoFlushBuffer(autoFlush);
        gfs.SetFileName("/dev/full");
        QVERIFY(gfs.OpenExisting());
        KxnStreamExporter exp;
        exp.SetDataSet(ds.get());
        exp.SetStreamFile(&gfs);
        try {
            exp.Execute();
            QFAIL("no error");
        } catch (const EKxnStreamError &e) {
            // The message names the file and carries the system's text for the error in
            // parentheses.
            QVERIFY2(e.message().startsWith("File /dev/full write error! ("), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QString::fromLocal8Bit(strerror(ENOSPC))), qPrintable(e.message()));
        }
        QVERIFY(!gfs.IsOpen());
        QCOMPARE(exp.ExportedCount(), exported);
    }

    void fileThatCannotBeCreated()
    {
        auto ds = tenRows();
        // The cursor is put on record 2 first. It is still there after the create error, so the
        // failure happens before the data set is moved.
        ds->first();
        ds->next();
        KxnCSVFile csv;
        csv.SetFileName(path("no/such/folder.csv"));
        KxnStreamExporter exp;
        exp.SetDataSet(ds.get());
        exp.SetStreamFile(&csv);
        try {
            exp.Execute();
            QFAIL("no error");
        } catch (const EKxnStreamError &e) {
            QCOMPARE(e.message(), "File " + path("no/such/folder.csv") + " create error!");
        }
        QCOMPARE(ds->recNo(), 2); // the data set was not touched
    }

    void freedWhileWindowMessagesRun_data()
    {
        QTest::addColumn<bool>("freeDataSet");
        QTest::newRow("data set freed") << true;
        QTest::newRow("file freed") << false;
    }
    void freedWhileWindowMessagesRun()
    {
        QFETCH(bool, freeDataSet);
        // Both objects are on the heap and watched by QPointer, so the test can tell which one the
        // timer deleted.
        auto *ds = tenRows().release();
        auto *csv = new KxnCSVFile;
        csv->SetFileName(path("freed.csv"));
        QPointer<kx::DataSet> dsGuard(ds);
        QPointer<KxnCSVFile> csvGuard(csv);
        KxnStreamExporter exp;
        exp.SetDataSet(ds);
        exp.SetStreamFile(csv);
        bool after = false;
        exp.AfterExport = [&](KxnStreamExporter &) { after = true; };
        exp.AfterRecord = [&](KxnStreamExporter &e) {
            if (e.ExportedCount() == 2) { // freed by the next window message
                // The timer is a zero-delay callback that deletes one object the next time window
                // messages are processed during Execute. The exporter then stops with the third
                // record counted and skips AfterExport.
                QTimer::singleShot(0, freeDataSet ? static_cast<QObject *>(ds) : csv,
                                   [obj = freeDataSet ? static_cast<QObject *>(ds) : csv] { delete obj; });
                QThread::msleep(20); // window messages get their turn at least every 10 ms
            }
        };
        exp.Execute();
        QVERIFY(!after);
        QVERIFY(exp.isStop());
        QCOMPARE(exp.ExportedCount(), 3);
        QCOMPARE(dsGuard.isNull(), freeDataSet);
        QCOMPARE(csvGuard.isNull(), !freeDataSet);
        // The surviving object must be left usable: controls enabled, or file closed.
        if (dsGuard)
            QVERIFY(!ds->controlsDisabled());
        if (csvGuard)
            QVERIFY(!csv->IsOpen());
        // Deletes whichever object survived; deleting the null pointer of the freed one does
        // nothing.
        delete dsGuard.data();
        delete csvGuard.data();
    }

    void progressBoxWhileExporting()
    {
        auto ds = tenRows();
        KxnGFSFile gfs;
        gfs.SetFileName(path("progress.gfs"));
        KxnStreamExporter exp;
        exp.SetDataSet(ds.get());
        exp.SetStreamFile(&gfs);
        exp.SetProgressText(QString::fromUtf8("资料存出..."));
        QString shown;
        // The progress box exists with the set text while BeforeExport runs and is gone once
        // Execute returns.
        exp.BeforeExport = [&](KxnStreamExporter &) {
            if (KxnProgressBox())
                shown = KxnProgressBox()->text();
        };
        exp.Execute();
        QCOMPARE(shown, QString::fromUtf8("资料存出..."));
        QVERIFY(!KxnProgressBox());
        QCOMPARE(exp.ExportedCount(), 10);
    }

    void nothingToDoWithoutDataSetOrFile()
    {
        // Without a data set or file, Execute writes nothing; the default date and time formats
        // are checked here as well.
        KxnStreamExporter exp;
        exp.Execute();
        QCOMPARE(exp.ExportedCount(), 0);
        QCOMPARE(exp.DateFormat(), QString("yyyy/mm/dd"));
        QCOMPARE(exp.TimeFormat(), QString("hh:nn:ss"));
    }
};

QTEST_MAIN(TestKxStreamExp)
#include "tst_kxstreamexp.moc"
