/*
 * Exercises KxnFile against real files in a QTemporaryDir. The tests cover line reading with LF or
 * CR LF breaks and a length cap, the logical position shared by buffered reads and writes, the
 * open dispositions, renaming, descriptor ownership and byte-range locks. The cross-process lock
 * test reuses this binary: main looks for --lock-child and then runs childLock instead of the
 * suite. That lets the parent start itself as a child that tries the same lock and prints the
 * outcome on stdout. Descriptor counts come from /proc/self/fd, so destructorClosesDescriptor
 * relies on a system that provides it.
 */
#include <QtTest>

#include "framework/core/files/KXFile.h"

#include <QDir>
#include <QProcess>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Replaces the file's content with bytes and hands the same bytes back; if the open fails nothing
// is written, yet the bytes are still returned.
QByteArray writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return bytes;
}

int openFdCount()
{
    // Counts the entries under /proc/self/fd, one per open descriptor of this process; System is
    // included so descriptors that are not regular files count too.
    return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// Child mode: lock byte 0 of the file and report the result ("1"/"0") on stdout.
int childLock(const char *path)
{
    KxnFile f;
    f.SetFileName(QString::fromLocal8Bit(path));
    // Exit code 2 marks a file that could not be opened, which the parent tells apart from the 0
    // returned after a report.
    if (!f.OpenExisting())
        return 2;
    // Only byte 0 is tried, the same range the parent locks, so the result shows whether another
    // process's lock blocks it.
    const bool ok = f.Lock(0, 1);
    ::write(1, ok ? "1" : "0", 1);
    return 0;
}
} // namespace

class TestKxnFile : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void readLn_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("crlf");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QList<bool>>("errors");
        // Columns are the content, CR LF mode, the cap passed to ReadLn, and per call the expected
        // line and ErrorFlag; in LF mode a line ends at the LF and keeps its CR, and a last line
        // with no break sets ErrorFlag.
        QTest::newRow("lf mode") << QByteArray("a\r\nb") << false << 100
                                 << QList<QByteArray>{"a\r\n", "b"} << QList<bool>{false, true};
        // In CR LF mode only the pair ends a line, so a lone LF stays inside it and a\nb\r\n comes
        // back as one line.
        QTest::newRow("crlf mode keeps lone lf") << QByteArray("a\nb\r\nc") << true << 100
                                                 << QList<QByteArray>{"a\nb\r\n", "c"} << QList<bool>{false, true};
        // A cap of 4 gives at most 3 bytes per call (abc, def, then g with its LF), and reaching
        // the cap is not an error.
        QTest::newRow("max length 4") << QByteArray("abcdefg\n") << false << 4
                                      << QList<QByteArray>{"abc", "def", "g\n"} << QList<bool>{false, false, false};
        // An empty file gives an empty line with ErrorFlag set, and a cap of 1 leaves room for no
        // byte, so that read is refused in the same way.
        QTest::newRow("empty file") << QByteArray() << false << 10 << QList<QByteArray>{""} << QList<bool>{true};
        QTest::newRow("max length 1 refused") << QByteArray("abc") << false << 1 << QList<QByteArray>{""}
                                              << QList<bool>{true};
        // The device reads 64 KB at a time: CR and LF of one break in two reads.
        const QByteArray first = QByteArray(64 * 1024 - 1, 'x') + '\r';
        // The first 64 KB read ends with the CR at offset 65535 and the next read starts with the
        // LF, yet the pair must still end the line, which comes back whole with its LF.
        QTest::newRow("crlf across a read") << first + "\nnext\r\n" << true << 200000
                                            << QList<QByteArray>{first + '\n', "next\r\n"}
                                            << QList<bool>{false, false};
        // Here the LF is the first byte of the second read with no CR before it, so it must not
        // end the line, and the whole text through z's CR LF is one line.
        QTest::newRow("lone lf after a read") << QByteArray(64 * 1024, 'y') + "\nz\r\n" << true << 200000
                                              << QList<QByteArray>{QByteArray(64 * 1024, 'y') + "\nz\r\n"}
                                              << QList<bool>{false};
    }
    void readLn()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, crlf);
        QFETCH(int, maxLength);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QList<bool>, errors);
        const QString path = m_dir.filePath("readln.txt");
        writeFile(path, content);
        KxnFile f;
        f.SetFileName(path);
        f.SetCrLfMode(crlf);
        QVERIFY(f.OpenExisting());
        for (int i = 0; i < lines.size(); ++i) {
            QByteArray line;
            // ReadLn returns the number of bytes it stored, line breaks included.
            QCOMPARE(f.ReadLn(line, maxLength), int(lines[i].size()));
            QCOMPARE(line, lines[i]);
            QCOMPARE(f.ErrorFlag(), errors[i]);
        }
    }

    void readLnKeepsPositionExact()
    {
        const QString path = m_dir.filePath("pos.txt");
        writeFile(path, "one\ntwo\nthree\n");
        KxnFile f;
        f.SetFileName(path);
        QVERIFY(f.OpenExisting());
        QByteArray line;
        f.ReadLn(line);
        // After one\n is read the position is 4, even though the device may have buffered more of
        // the file.
        QCOMPARE(f.Position(), qint64(4));
        // Read continues from the logical position, so the next ReadLn sees only the LF left after
        // two.
        QCOMPARE(f.Read(3), QByteArray("two"));
        f.ReadLn(line);
        QCOMPARE(line, QByteArray("\n"));
        // SeekFromBegin returns the new position, and the buffered bytes are not reused, so two\n
        // is read again.
        QCOMPARE(f.SeekFromBegin(4), qint64(4));
        f.ReadLn(line);
        QCOMPARE(line, QByteArray("two\n"));
        // A write after a buffered read lands at the logical position.
        QCOMPARE(f.Write(QByteArray("THREE")), qint64(5));
        f.Close();
        QFile check(path);
        QVERIFY(check.open(QIODevice::ReadOnly));
        // THREE overwrote three at offset 8, right after one\n and two\n.
        QCOMPARE(check.readAll(), QByteArray("one\ntwo\nTHREE\n"));
    }

    void dispositions()
    {
        const QString existing = m_dir.filePath("exists.txt");
        const QString missing = m_dir.filePath("missing.txt");
        writeFile(existing, "data");
        QFile::remove(missing);
        KxnFile f;
        f.SetFileName(existing);
        // OpenCreateNew refuses an existing file and leaves FileHandle at -1.
        QVERIFY(!f.OpenCreateNew());
        QCOMPARE(f.FileHandle(), -1);
        QVERIFY(f.OpenExisting());
        f.Close();
        f.SetFileName(missing);
        // OpenTruncate and OpenExisting need the file to exist, while OpenAlways creates it.
        QVERIFY(!f.OpenTruncate());
        QVERIFY(!f.OpenExisting());
        QVERIFY(f.OpenAlways());
        QVERIFY(QFile::exists(missing));
        f.Close();
        f.SetFileName(existing);
        // On an existing file both OpenTruncate and OpenCreateAlways cut it to 0 bytes.
        QVERIFY(f.OpenTruncate());
        QCOMPARE(KxnFile::GetFileSize(existing), qint64(0));
        f.Close();
        writeFile(existing, "data");
        QVERIFY(f.OpenCreateAlways());
        QCOMPARE(KxnFile::GetFileSize(existing), qint64(0));
        // GetFileSize reports a missing file by throwing std::runtime_error, not by returning a
        // size.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, KxnFile::GetFileSize(m_dir.filePath("nope")));
    }

    void renameClosesSameNameKeepsOpen()
    {
        const QString path = m_dir.filePath("name.txt");
        KxnFile f;
        int opened = 0, closed = 0;
        // The counters record each OnOpen and OnClose signal from the KxnDevice base.
        connect(&f, &KxnDevice::OnOpen, this, [&] { ++opened; });
        connect(&f, &KxnDevice::OnClose, this, [&] { ++closed; });
        f.SetFileName(path);
        QVERIFY(f.OpenAlways());
        // Setting the same name keeps the file open, while a different name closes it, so exactly
        // one open and one close are seen.
        f.SetFileName(path);
        QVERIFY(f.IsOpen());
        f.SetFileName(m_dir.filePath("other.txt"));
        QVERIFY(!f.IsOpen());
        QCOMPARE(opened, 1);
        QCOMPARE(closed, 1);
    }

    void destructorClosesDescriptor()
    {
        const int before = openFdCount();
        {
            // The count must rise by one while the file is open and drop back to its earlier value
            // once the object is deleted.
            auto *f = new KxnFile;
            f->SetFileName(m_dir.filePath("fd.txt"));
            QVERIFY(f->OpenAlways());
            QCOMPARE(openFdCount(), before + 1);
            delete f;
        }
        QCOMPARE(openFdCount(), before);
    }

    void handOverAndTakeHandle()
    {
        KxnFile a, b;
        a.SetFileName(m_dir.filePath("hand.txt"));
        QVERIFY(a.OpenAlways());
        const int fd = a.FileHandle();
        // HandOver moves both the descriptor and the file name to b, and leaves a with -1.
        a.HandOver(&b);
        QCOMPARE(a.FileHandle(), -1);
        QCOMPARE(b.FileHandle(), fd);
        QCOMPARE(b.FileName(), a.FileName());
        int h = ::open(QFile::encodeName(m_dir.filePath("raw.txt")).constData(), O_RDWR | O_CREAT, 0600);
        QVERIFY(h >= 0);
        const int raw = h;
        b.TakeHandle(h); // closes b's own handle first
        // Once b owns the descriptor, TakeHandle sets the caller's variable to -1.
        QCOMPARE(h, -1);
        QCOMPARE(b.FileHandle(), raw);
        // Writing one byte shows b now uses the raw descriptor, which was opened read-write.
        QCOMPARE(b.Write(QByteArray("x")), qint64(1));
    }

    void lockConflictBetweenDescriptors()
    {
        const QString path = m_dir.filePath("lock.txt");
        writeFile(path, "12345678");
        KxnFile a, b;
        a.SetFileName(path);
        b.SetFileName(path);
        // Two separate opens of one file give two descriptors, and their locks conflict even
        // within this process.
        QVERIFY(a.OpenExisting() && b.OpenExisting());
        QVERIFY(a.Lock(0, 1));
        QVERIFY(!b.Lock(0, 1));
        // Bytes 4 to 7 do not overlap byte 0, so b can lock them while a holds byte 0.
        QVERIFY(b.Lock(4, 4));
        QVERIFY(a.Unlock(0, 1));
        // After a unlocks byte 0, b can take it.
        QVERIFY(b.Lock(0, 1));
    }

    void lockConflictBetweenProcesses()
    {
        const QString path = m_dir.filePath("plock.txt");
        writeFile(path, "x");
        KxnFile a;
        a.SetFileName(path);
        QVERIFY(a.OpenExisting());
        QVERIFY(a.Lock(0, 1));
        QProcess child;
        // While a holds byte 0, the child started with --lock-child cannot lock it and prints 0.
        child.start(QCoreApplication::applicationFilePath(), {"--lock-child", path});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.readAllStandardOutput(), QByteArray("0"));
        // Closing a releases its lock, so the second child gets it and prints 1.
        a.Close();
        child.start(QCoreApplication::applicationFilePath(), {"--lock-child", path});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.readAllStandardOutput(), QByteArray("1"));
    }
};

int main(int argc, char **argv)
{
    // The child branch runs before any QCoreApplication or test setup, so its stdout carries only
    // the single result byte.
    if (argc == 3 && std::strcmp(argv[1], "--lock-child") == 0)
        return childLock(argv[2]);
    QCoreApplication app(argc, argv);
    TestKxnFile t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_kxfile.moc"
