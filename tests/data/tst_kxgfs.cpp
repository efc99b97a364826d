/*
 * Checks KxnGFSFile, a text file made of a field count line, one line per field name and then one
 * line per value, each line ended by CR LF. Writing goes OpenCreateAlways, AddField, WriteHeader,
 * then SetValues and WriteRecord for each record, then Close. Reading goes ReadHeader, then
 * ReadRecord until it returns false. The tests fix the exact bytes, the values that survive a
 * round trip, and the handling of short, malformed, missing and unwritable files.
 */
#include "framework/data/files/KxGFS.h"

#include "platform/vcl/DelphiFormat.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestKxGFS : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every file lives in a temporary directory that is removed together with the test object.
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    void writeBytes(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readBytes(const QString &file)
    {
        QFile f(file);
        // A file that cannot be opened reads as empty bytes, which fails the comparison instead of
        // aborting the test.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void goldenBytes()
    {
        KxnGFSFile gfs;
        gfs.SetFileName(path("g.gfs"));
        QVERIFY(gfs.OpenCreateAlways());
        gfs.AddField("ERI");
        gfs.AddField("QTY");
        QVERIFY(gfs.WriteHeader());
        gfs.SetValues({"A1", "5"});
        QVERIFY(gfs.WriteRecord());
        gfs.SetValues({"B2", "7"});
        QVERIFY(gfs.WriteRecord());
        gfs.Close();
        // Two fields and two records give one count line, two name lines and four value lines.
        QCOMPARE(readBytes(path("g.gfs")), QByteArray("2\r\nERI\r\nQTY\r\nA1\r\n5\r\nB2\r\n7\r\n"));
    }

    void zeroColumns()
    {
        KxnGFSFile gfs;
        gfs.SetFileName(path("z.gfs"));
        QVERIFY(gfs.OpenCreateAlways());
        QVERIFY(gfs.WriteHeader());
        gfs.Close();
        QCOMPARE(readBytes(path("z.gfs")), QByteArray("0\r\n"));
        // A header with no fields counts as a failed read and leaves no fields.
        QVERIFY(!gfs.ReadHeader());
        QCOMPARE(gfs.FieldCount(), 0);
    }

    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("comma, quote, backslash") << "a,\"b\"\\c" << "a,\"b\"\\c";
        QTest::newRow("line break") << "ab\r\ncd" << "ab\r\ncd";
        // Blanks at the end of a value are not kept, and neither is a line break at the end, while
        // a break inside the value is kept.
        QTest::newRow("trailing blanks") << "ab   " << "ab";
        QTest::newRow("break at the end") << "ab\r\n" << "ab";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("Chinese with trail byte 5C") << QString::fromUtf8("乗,中\\文") << QString::fromUtf8("乗,中\\文");
        QTest::newRow("NUL inside") << QString::fromLatin1("a\0b", 3) << QString::fromLatin1("a\0b", 3);
        // The value has 20001 characters, and its differing last character shows that nothing was
        // cut short.
        QTest::newRow("long") << QString(20000, u'x') + "y" << QString(20000, u'x') + "y";
        QTest::newRow("Hangul, emoji, rare CJK") << QString::fromUtf8("한국 😀 𠀀") << QString::fromUtf8("한국 😀 𠀀");
        QTest::newRow("euro sign") << QString::fromUtf8("€12") << QString::fromUtf8("€12");
    }
    void valuesRoundTrip()
    {
        QFETCH(QString, value);
        QFETCH(QString, readBack);
        KxnGFSFile gfs;
        gfs.SetFileName(path("v.gfs"));
        // The value is written once in the first column and once in the middle one, so both
        // positions are checked.
        QVERIFY(gfs.OpenCreateAlways());
        gfs.AddField("a");
        gfs.AddField("B");
        gfs.AddField("c");
        QVERIFY(gfs.WriteHeader());
        gfs.SetValues({value, "mid", "end"});
        QVERIFY(gfs.WriteRecord());
        gfs.SetValues({"2", value, "3"});
        QVERIFY(gfs.WriteRecord());
        gfs.Close();

        KxnGFSFile in;
        in.SetFileName(path("v.gfs"));
        QVERIFY(in.ReadHeader());
        QCOMPARE(in.FieldCount(), 3);
        // Names written as "a" and "c" come back upper case.
        QCOMPARE(in.FieldNames(0), QString("A"));
        QCOMPARE(in.FieldNames(2), QString("C"));
        QVERIFY(in.ReadRecord());
        QCOMPARE(in.Fields(0)->Text, readBack);
        QCOMPARE(in.Fields(1)->Text, QString("mid"));
        QVERIFY(in.ReadRecord());
        QCOMPARE(in.Fields(1)->Text, readBack);
        QCOMPARE(in.Fields(2)->Text, QString("3"));
        QVERIFY(!in.ReadRecord());
        // Once the records run out, ReadRecord returns false and the fields are left empty.
        QCOMPARE(in.Fields(0)->Text, QString());
    }

    void truncatedLastRecord()
    {
        // The header declares three fields but only five value lines follow, so the second record
        // has values for A and B only.
        writeBytes(path("t.gfs"), "3\r\nA\r\nB\r\nC\r\n1\r\n2\r\n3\r\n4\r\n5\r\n");
        KxnGFSFile gfs;
        gfs.SetFileName(path("t.gfs"));
        QVERIFY(gfs.ReadHeader());
        QVERIFY(gfs.ReadRecord());
        QCOMPARE(gfs.Fields(2)->Text, QString("3"));
        // The short record is reported as false, yet the values it did read are kept and the
        // missing one is empty.
        QVERIFY(!gfs.ReadRecord());
        QCOMPARE(gfs.Fields(0)->Text, QString("4"));
        QCOMPARE(gfs.Fields(1)->Text, QString("5"));
        QCOMPARE(gfs.Fields(2)->Text, QString());
    }

    void lastLineWithoutBreakStillCounts()
    {
        // The final 2 has no line break and is still read as the second value.
        writeBytes(path("nb.gfs"), "2\r\nA\r\nB\r\n1\r\n2");
        KxnGFSFile gfs;
        gfs.SetFileName(path("nb.gfs"));
        QVERIFY(gfs.ReadHeader());
        QVERIFY(gfs.ReadRecord());
        QCOMPARE(gfs.Fields(1)->Text, QString("2"));
        QVERIFY(!gfs.ReadRecord());
    }

    void headerEndsAtAnEmptyName()
    {
        // The count says 3 but the empty second name ends the header, so only A is taken and the
        // read still succeeds.
        writeBytes(path("e.gfs"), "3\r\nA\r\n\r\nC\r\n");
        KxnGFSFile gfs;
        gfs.SetFileName(path("e.gfs"));
        QVERIFY(gfs.ReadHeader());
        QCOMPARE(gfs.FieldCount(), 1);
    }

    void badCountRaises()
    {
        writeBytes(path("b.gfs"), "x\r\nA\r\n");
        KxnGFSFile gfs;
        gfs.SetFileName(path("b.gfs"));
        // A count that is not a number raises EConvertError and keeps no fields.
        QVERIFY_THROWS_EXCEPTION(EConvertError, gfs.ReadHeader());
        QCOMPARE(gfs.FieldCount(), 0);
    }

    void missingFileRaises()
    {
        KxnGFSFile gfs;
        gfs.SetFileName(path("none.gfs"));
        try {
            gfs.ReadHeader();
            QFAIL("no error");
        } catch (const EKxnStreamError &e) {
            QCOMPARE(e.message(), "Can not open file [" + path("none.gfs") + "] !");
        }
    }

    void closedAndFullFilesReportFailure()
    {
        KxnGFSFile gfs;
        // No file name is set, so nothing is open: every write returns false, and ReadRecord
        // returns false at once instead of looping.
        gfs.AddField("A")->Text = "x";
        QVERIFY(!gfs.WriteLine("x"));
        QVERIFY(!gfs.WriteRecord());
        QVERIFY(!gfs.WriteHeader());
        QVERIFY(!gfs.ReadRecord()); // a closed file gives no record and never loops
        if (!QFile::exists("/dev/full"))
            QSKIP("no /dev/full on this system");
        gfs.SetFileName("/dev/full");
        // /dev/full opens but refuses every write for lack of space; with auto flush set,
        // WriteRecord itself is expected to report that failure as false.
        gfs.SetAutoFlushBuffer(true);
        QVERIFY(gfs.OpenExisting());
        QVERIFY(!gfs.WriteRecord());
    }

    void defaults()
    {
        KxnGFSFile gfs;
        QCOMPARE(gfs.FileDefaultExt(), QString(".GFS"));
        QCOMPARE(gfs.FileFilter(), QString("General Field Stream file (*.gfs)|*.gfs"));
        // CR LF line ends are the default mode.
        QVERIFY(gfs.CrLfMode());
    }
};

QTEST_GUILESS_MAIN(TestKxGFS)
#include "tst_kxgfs.moc"
