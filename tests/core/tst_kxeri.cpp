/*
 * Tests the KxnERI identifier generator: base-36 conversion, composing and parsing 16-character
 * identifiers, range checks on bank and partition counts, and serial numbers taken from a control
 * file (share mode 0) or a SeqCount table (share mode 1). Serial numbers are reserved in blocks
 * that grow within one second and are dropped when the second or the settings change. FixedClock
 * pins the time so identifiers are predictable, while SetDefaultERI and SetSysInfo install globals
 * that each test resets before it ends. main doubles as a child process driver, so the concurrency
 * tests start this same executable with --eri-child or --eri-burst.
 */
#include <QtTest>

#include <memory>
#include <vector>

#include "framework/core/files/KXFile.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/env/KXSysInfo.h"
#include "platform/win/FileLock.h"
#include "platform/sql/SqlStatement.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempCatalogue.h"

#include <QProcess>
#include <QSet>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Fixed moments for FixedClock; kAfternoon lies one hour into the second half-day, which
// composeParseRoundTrip expects as TimeNumber 3600 and HalfDay 1.
const QDateTime kMorning(QDate(2024, 5, 1), QTime(9, 30, 5));
const QDateTime kAfternoon(QDate(2024, 5, 1), QTime(13, 0, 0));

// Returns an empty array when the file cannot be opened, so a missing file compares equal to
// QByteArray().
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates the file first; if the open fails nothing is written and no error is reported.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// Child mode: make `count` identifiers on the control file and print them.
int eriChild(const char *ctlFile, int count)
{
    // Every identifier falls in the same pinned second, so only the serial numbers from the shared
    // control file tell them apart.
    FixedClock clock(kMorning);
    KxnERI eri;
    eri.SetShareMode(0);
    eri.SetCtlFileName(QString::fromLocal8Bit(ctlFile));
    eri.SetTableNr(9999);
    // A long lock wait lets the child queue behind the other process instead of throwing.
    eri.SetLockTimeoutMs(20000);
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += eri.GetNewERI().toLatin1() + '\n';
    // All identifiers are written in one go after they are made; the parent splits the output on
    // newlines.
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
// Child mode: make identifiers on the real clock for `ms` milliseconds, in bursts of 25
// with a pause of 5 ms (all processes together stay well under a serial bank a second),
// and print them. "blocks" uses the generator; "one" takes one number per open, lock,
// read, write, unlock and close of the file, as the platform's other programs do, and
// composes the identifier with the number as read.
int eriBurstChild(const char *ctlFile, int ms, bool blocks)
{
    // No FixedClock here: the real clock runs, so each burst may fall in a new second.
    KxnERI eri;
    eri.SetTableNr(9999);
    eri.SetLockTimeoutMs(20000);
    if (blocks) {
        eri.SetShareMode(0);
        eri.SetCtlFileName(QString::fromLocal8Bit(ctlFile));
    } else {
        // In "one" mode the generator touches no file; the lambda below does the file work and the
        // serial is set by hand.
        eri.setIsUseCtlFile(false);
    }
    const int bank = eri.SerialBankSize();
    const auto oneNumber = [&]() -> int {
        const int fd = ::open(ctlFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // Locks byte 0, length 1, the same range the generator's control file is locked on;
        // failure returns -1, which ends the child with exit code 1.
        if (fd < 0 || !FileLock::lockWithTimeout(fd, 0, 1, 20000))
            return -1;
        char buf[9] = {};
        const ssize_t n = ::pread(fd, buf, 8, 0);
        // A failed read (negative n) is treated as empty text, which parses as 0.
        const QByteArray text = QByteArray(buf, int(qMax<ssize_t>(n, 0)));
        const qsizetype blank = text.indexOf(' ');
        // Only the text before the first blank counts; toInt yields 0 for anything unparsable.
        const int serial = text.left(blank < 0 ? text.size() : blank).trimmed().toInt();
        // The number is left in the file as read plus one, so the file can briefly hold the bank
        // size itself; e.g. with a bank of 23328, reading 23327 writes 23328, and reading 23328
        // returns it and writes 0.
        const QByteArray next = QByteArray::number(serial > bank - 1 ? 0 : serial + 1).leftJustified(8, ' ');
        // The next number is always padded to eight bytes with blanks; a short write fails the
        // call.
        const bool written = ::pwrite(fd, next.constData(), 8, 0) == 8;
        FileLock::unlock(fd, 0, 1);
        ::close(fd);
        return written ? serial : -1;
    };
    QElapsedTimer t;
    t.start();
    QByteArray out;
    // Bursts repeat until the requested time has passed; the output is printed only at the end.
    while (t.elapsed() < ms) {
        for (int i = 0; i < 25; ++i) {
            if (!blocks) {
                const int serial = oneNumber();
                if (serial < 0)
                    return 1;
                // The serial part as such a program writes it: bank number times bank size plus the number.
                eri.SetSerialBankNr(serial / bank);
                // E.g. with a bank of 23328, a serial of 23328 read from the file becomes bank 1,
                // number 0.
                eri.SetSerialNr(serial % bank);
            }
            out += eri.GetNewERI().toLatin1() + '\n';
        }
        QThread::msleep(5);
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
} // namespace

// Each test works on files inside m_dir, a temporary directory that QTemporaryDir deletes with the
// test object.
class TestKxnERI : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void intToBase_data()
    {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        // 9999 = 7 * 1296 + 25 * 36 + 27, giving the digits 7, P and R.
        QTest::newRow("9999") << 9999u << 3 << "7PR";
        QTest::newRow("0") << 0u << 3 << "000";
        QTest::newRow("46655") << 46655u << 3 << "ZZZ";
        // 4294967295 has seven base-36 digits, 1Z141Z3; a width of 3 keeps the leading three
        // rather than the low ones.
        QTest::newRow("max keeps leftmost") << 4294967295u << 3 << "1Z1";
        // Width 0 means no padding, so 35 is a single digit.
        QTest::newRow("no width") << 35u << 0 << "Z";
        QTest::newRow("zero no width") << 0u << 0 << "0";
    }
    void intToBase()
    {
        QFETCH(quint32, value);
        QFETCH(int, width);
        QFETCH(QString, text);
        QCOMPARE(IntToBase(value, QLatin1String(KxBase36), width), text);
    }

    void baseToInt()
    {
        QCOMPARE(BaseToInt("7PR"), 9999);
        QCOMPARE(BaseToInt("ZZZ"), 46655);
        // "a" is not in the alphabet and counts as -1: 0 * 36 + (-1).
        QCOMPARE(BaseToInt("0a"), -1);  // unknown character counts as -1
        QCOMPARE(BaseToInt("1a"), 35);  // 1*36 - 1
        // The second argument is the alphabet; with "01" the text is read as binary.
        QCOMPARE(BaseToInt("01", "01"), 1);
    }

    void composeParseRoundTrip()
    {
        FixedClock clock(kAfternoon);
        KxnERI eri;
        // Without a control file the serial comes from the value set by SetSerialNr.
        eri.setIsUseCtlFile(false);
        eri.SetTableNr(9999);
        eri.SetSiteNr(12);
        eri.SetSiteBankNr(1);
        eri.SetCategory(5);
        eri.SetSerialBankNr(1);
        eri.SetSerialNr(77);
        eri.Generate();
        // 13:00:00 is one hour past noon, so 3600 seconds in half-day 1.
        QCOMPARE(eri.TimeNumber(), 3600);
        QCOMPARE(eri.HalfDay(), 1);
        QCOMPARE(eri.DateNumber(), 27652);
        const QString text = eri.ERI();
        // The first three characters hold the table number and characters 7 to 9 the date number,
        // both three base-36 digits.
        QCOMPARE(text.size(), 16);
        QCOMPARE(text.left(3), QString("7PR"));
        QCOMPARE(text.mid(7, 3), IntToBase(27652, QLatin1String(KxBase36), 3));

        KxnERI back;
        // Parsing the text back must restore every field set above and the date and time from the
        // clock.
        back.SetERI(text);
        QCOMPARE(back.TableNr(), 9999);
        QCOMPARE(back.SiteNr(), 12);
        QCOMPARE(back.SiteBankNr(), 1);
        QCOMPARE(back.Category(), 5);
        QCOMPARE(back.Year(), 24);
        QCOMPARE(back.Month(), 5);
        QCOMPARE(back.Day(), 1);
        QCOMPARE(back.Hour(), 13);
        QCOMPARE(back.Minute(), 0);
        QCOMPARE(back.Second(), 0);
        QCOMPARE(back.SerialBankNr(), 1);
        QCOMPARE(back.SerialNr(), 77);
        QCOMPARE(KxnERI::TableNrOfERI(text), 9999);
        // Text shorter than the table part gives -1.
        QCOMPARE(KxnERI::TableNrOfERI("7P"), -1);
        KxnERI shortOne;
        shortOne.SetERI("7PR");
        // A text too short for a full identifier leaves the table number at 0.
        QCOMPARE(shortOne.TableNr(), 0);
    }

    void bankSetters()
    {
        KxnERI eri;
        eri.SetTableBankNr(3);
        QCOMPARE(eri.TableBankNr(), 3);
        eri.SetTableBankCnt(2);
        // Lowering the bank count to 2 resets the bank number 3, which no longer fits, to 0.
        QCOMPARE(eri.TableBankNr(), 0); // outside the new count
        eri.SetTableBankNr(5);
        // A bank number beyond the count is refused silently and 0 stays.
        QCOMPARE(eri.TableBankNr(), 0);
        // Counts below their minimum throw std::invalid_argument instead of being clamped.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, eri.SetSerialBankCnt(0));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, eri.SetDatePartitionCnt(1));
        try {
            eri.SetDatePartitionCnt(1);
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString(e.what()), QString("ERI: Date partition count can NOT less than 2 !"));
        }
    }

    // Counts beyond the ranges would give banks or partitions of size 0; the generator
    // keeps its settings and still composes identifiers.
    void countsOutsideTheirRangesAreRefused_data()
    {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<int>("count");
        // One past 46656, the largest count, which is 36 ^ 3.
        QTest::newRow("table banks") << "TableBankCnt" << 46657;
        QTest::newRow("site banks") << "SiteBankCnt" << 100000;
        QTest::newRow("serial banks") << "SerialBankCnt" << 2147483647;
        QTest::newRow("negative") << "SerialBankCnt" << -1;
        QTest::newRow("date partitions") << "DatePartitionCnt" << 37201;
    }
    void countsOutsideTheirRangesAreRefused()
    {
        QFETCH(QString, setter);
        QFETCH(int, count);
        KxnERI eri;
        const auto set = [&](int n) {
            if (setter == "TableBankCnt")
                eri.SetTableBankCnt(n);
            else if (setter == "SiteBankCnt")
                eri.SetSiteBankCnt(n);
            else if (setter == "SerialBankCnt")
                eri.SetSerialBankCnt(n);
            else
                eri.SetDatePartitionCnt(n);
        };
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, set(count));
        // The defaults must survive the refused setter: 4 table banks, 4 site banks, 2 serial
        // banks, 2 date partitions.
        QCOMPARE(eri.TableBankCnt(), 4);
        QCOMPARE(eri.SiteBankCnt(), 4);
        QCOMPARE(eri.SerialBankCnt(), 2);
        QCOMPARE(eri.DatePartitionCnt(), 2);
        eri.SetDateTime(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        // The date and time are set explicitly and ComposeERI is called rather than Generate, so
        // no serial number is taken.
        eri.ComposeERI();
        QCOMPARE(eri.ERI().size(), 16);
        // The largest counts allowed still work.
        set(setter == "DatePartitionCnt" ? 37200 : 46656);
        eri.ComposeERI();
        QCOMPARE(eri.ERI().size(), 16);
    }

    void newEriWorkedExamples_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QByteArray>("fileBefore");
        QTest::addColumn<QString>("eri");
        QTest::addColumn<QByteArray>("fileAfter");
        // A missing file counts as 0; afterwards it holds the next number, 1, padded with blanks
        // to eight bytes.
        QTest::newRow("morning serial 0") << kMorning << QByteArray() << "7PR00006ZGQE5000" << QByteArray("1       ");
        QTest::newRow("afternoon serial 1") << kAfternoon << QByteArray("1       ") << "7PR0000LC42S0001"
                                            << QByteArray("2       ");
        // Unparsable text is read as 0.
        QTest::newRow("garbage gives 0") << kMorning << QByteArray("abc     ") << "7PR00006ZGQE5000"
                                         << QByteArray("1       ");
        QTest::newRow("plus sign") << kMorning << QByteArray("+5      ") << "7PR00006ZGQE5005"
                                   << QByteArray("6       ");
        // Only one sign is accepted; "+-5" is unparsable and becomes 0.
        QTest::newRow("two signs give 0") << kMorning << QByteArray("+-5     ") << "7PR00006ZGQE5000"
                                          << QByteArray("1       ");
        QTest::newRow("tabs around") << kMorning << QByteArray("\t7\t     ") << "7PR00006ZGQE5007"
                                     << QByteArray("8       ");
        // Anything after the first blank is ignored.
        QTest::newRow("text after a blank") << kMorning << QByteArray("9 xyz   ") << "7PR00006ZGQE5009"
                                            << QByteArray("10      ");
        QTest::newRow("zero bytes after") << kMorning << QByteArray("5\0\0\0\0\0\0\0", 8) << "7PR00006ZGQE5005"
                                          << QByteArray("6       ");
        // 12 is the single digit C; a short file is rewritten to the full eight bytes.
        QTest::newRow("short text") << kMorning << QByteArray("12") << "7PR00006ZGQE500C" << QByteArray("13      ");
        // Only the first eight bytes are read and rewritten: 99999999 is beyond the bank and gives
        // 0, and the trailing "999" stays.
        QTest::newRow("eight of eleven digits read") << kMorning << QByteArray("99999999999") << "7PR00006ZGQE5000"
                                                     << QByteArray("1       999");
        // 23327 = 17 * 1296 + 35 * 36 + 35 (HZZ), the bank's last number; the file then holds 0
        // rather than 23328.
        QTest::newRow("last of the bank") << kMorning << QByteArray("23327   ") << "7PR00006ZGQE5HZZ"
                                          << QByteArray("0       ");
        // A file holding the bank size itself is read as 0.
        QTest::newRow("bank size wraps") << kMorning << QByteArray("23328   ") << "7PR00006ZGQE5000"
                                         << QByteArray("1       ");
    }
    void newEriWorkedExamples()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QByteArray, fileBefore);
        QFETCH(QString, eri);
        QFETCH(QByteArray, fileAfter);
        const QString ctl = m_dir.filePath("TOVIN.seq");
        // The file is removed first so the empty row really starts without a file.
        QFile::remove(ctl);
        if (!fileBefore.isEmpty())
            writeAll(ctl, fileBefore);
        FixedClock clock(moment);
        KxnERI generator;
        generator.SetShareMode(0);
        generator.SetCtlFileName(ctl);
        // NewERI uses the installed default generator; it is reset right after, since the
        // generator is destroyed when this function returns.
        SetDefaultERI(&generator);
        const QString made = NewERI(9999, -1, -1, -1);
        SetDefaultERI(nullptr);
        QCOMPARE(made, eri);
        QCOMPARE(readAll(ctl), fileAfter);
    }

    void wrapNeverReachesBankSize()
    {
        const QString ctl = m_dir.filePath("wrap.seq");
        writeAll(ctl, "23327   ");
        FixedClock clock(kMorning);
        KxnERI eri;
        eri.SetShareMode(0);
        eri.SetCtlFileName(ctl);
        const QString a = eri.GetNewERI();
        const QString b = eri.GetNewERI();
        // The first call uses 23327 from the file and the second wraps to 0.
        QCOMPARE(a.right(3), IntToBase(23327, QLatin1String(KxBase36), 3));
        QCOMPARE(b.right(3), QString("000"));
        eri.SetSerialBankNr(1);
        writeAll(ctl, "23327   ");
        clock.advance(1000); // the number left from this second is not used in the next
        // With serial bank 1 the serial part is bank * 23328 + number: 23328 + 23327 = 46655
        // (ZZZ), then 23328 + 0.
        QCOMPARE(eri.GetNewERI().right(3), QString("ZZZ"));
        QCOMPARE(eri.GetNewERI().right(3), IntToBase(23328, QLatin1String(KxBase36), 3));
    }

    // More identifiers within one second than the serial bank holds: the generator waits
    // for the next second rather than give a serial number of this second again.
    void fullBankWithinOneSecondNeverRepeats_data()
    {
        QTest::addColumn<int>("generators");
        QTest::newRow("one generator") << 1;
        QTest::newRow("generators taking turns") << 2;
    }
    void fullBankWithinOneSecondNeverRepeats()
    {
        QFETCH(int, generators);
        const QString ctl = m_dir.filePath("bulk.seq");
        QFile::remove(ctl);
        std::vector<std::unique_ptr<KxnERI>> eris;
        for (int g = 0; g < generators; ++g) {
            eris.push_back(std::make_unique<KxnERI>());
            eris.back()->SetShareMode(0);
            eris.back()->SetCtlFileName(ctl);
            // 46656 / 64 gives 729 numbers per bank, fewer than the 1000 identifiers made below on
            // the real clock.
            eris.back()->SetSerialBankCnt(64); // 729 serial numbers a second
        }
        QSet<QString> made;
        const int count = 1000;
        // Generators are used in turn on one shared control file.
        for (int i = 0; i < count; ++i)
            made.insert(eris[size_t(i % generators)]->GetNewERI());
        QCOMPARE(made.size(), count);
    }

    void negativeCompanyGivesSiteZero()
    {
        KxnSystemInfoOptions opt;
        // A path without any settings files; the system info is installed globally for NewERI and
        // removed at the end.
        opt.exePath = m_dir.filePath("none/Bin");
        opt.runAsDaemon = true;
        KxnSystemInfo sys(opt);
        SetSysInfo(&sys);
        FixedClock clock(kMorning);
        KxnERI generator;
        generator.setIsUseCtlFile(false);
        SetDefaultERI(&generator);
        sys.CompanyNr = "-1";
        // Characters 3 to 5 are the site part; a company number of -1 yields site 000.
        QCOMPARE(NewERI(9999, 0, -1, -1).mid(3, 3), QString("000"));
        sys.CompanyNr = "35";
        QCOMPARE(NewERI(9999, 0, -1, -1).mid(3, 3), QString("00Z"));
        // With 1 as second argument the table part becomes 11664 + 9999 (11664 is 46656 / 4, the
        // default table bank count) and the site part is 000.
        QCOMPARE(NewERI(9999, 1, -1, -1).mid(0, 6), IntToBase(11664 + 9999, QLatin1String(KxBase36), 3) + "000");
        SetDefaultERI(nullptr);
        SetSysInfo(nullptr);
    }

    void unopenableControlFileIsAnError()
    {
        KxnERI eri;
        eri.SetShareMode(0);
        eri.SetCtlFileName(m_dir.filePath("no/such/folder/TOVIN.seq"));
        // A control file in a missing directory cannot be opened; this must throw
        // std::runtime_error rather than count from 0.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, eri.Generate());
        // NewERI without a default generator must fail the same way.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, NewERI(1));
    }

    void lockWaitGivesUp()
    {
        const QString ctl = m_dir.filePath("held.seq");
        writeAll(ctl, "5       ");
        KxnFile holder;
        holder.SetFileName(ctl);
        QVERIFY(holder.OpenExisting());
        // The holder locks the same byte the generator locks.
        QVERIFY(holder.Lock(0, 1));
        KxnERI eri;
        eri.SetShareMode(0);
        eri.SetCtlFileName(ctl);
        // With a 50 ms wait the generator gives up and throws while the lock is held.
        eri.SetLockTimeoutMs(50);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, eri.Generate());
        holder.Unlock(0, 1);
        // Once unlocked, the same generator succeeds and takes 5 from the file.
        eri.Generate();
        QCOMPARE(eri.ERI().right(3), QString("005"));
    }

    // The generator keeps its control file open between identifiers; a file
    // removed or replaced in between is still the one that counts. (Each identifier is
    // made in a second of its own, so each takes one number from the file.)
    void replacedControlFileIsFollowed()
    {
        const QString ctl = m_dir.filePath("replaced.seq");
        writeAll(ctl, "3       ");
        FixedClock clock(kMorning);
        KxnERI eri;
        eri.SetShareMode(0);
        eri.SetCtlFileName(ctl);
        const auto next = [&] {
            clock.advance(1000);
            return eri.GetNewERI().right(3);
        };
        QCOMPARE(next(), QString("003"));
        QCOMPARE(readAll(ctl), QByteArray("4       "));
        // Replaced by another file under the same name.
        const QString other = m_dir.filePath("other.seq");
        writeAll(other, "20      ");
        QVERIFY(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(ctl).constData()) == 0);
        // The replacing file's 20 (K) is used, not the 4 the generator last wrote.
        QCOMPARE(next(), QString("00K"));
        QCOMPARE(readAll(ctl), QByteArray("21      "));
        // Removed and written again.
        QVERIFY(QFile::remove(ctl));
        writeAll(ctl, "30      ");
        QCOMPARE(next(), QString("00U"));
        QCOMPARE(readAll(ctl), QByteArray("31      "));
        // Removed: a new file is made, the count goes on from the generator's own.
        QVERIFY(QFile::remove(ctl));
        // With no file at all, the count goes on at 31 from the generator's last written value and
        // a new file is made holding 32.
        QCOMPARE(next(), QString("00V"));
        QCOMPARE(readAll(ctl), QByteArray("32      "));
        // Another name.
        const QString second = m_dir.filePath("second.seq");
        writeAll(second, "40      ");
        eri.SetCtlFileName(second);
        // 40 = 1 * 36 + 4.
        QCOMPARE(next(), QString("014"));
        QCOMPARE(readAll(second), QByteArray("41      "));
    }

    // The control file's directory renamed away and another put in its place: the
    // generator counts on the file the path names now.
    void replacedDirectoryIsFollowed()
    {
        const QString dir = m_dir.filePath("sys");
        QVERIFY(QDir().mkpath(dir));
        const QString ctl = dir + "/TOVIN.seq";
        writeAll(ctl, "3       ");
        FixedClock clock(kMorning);
        KxnERI eri;
        eri.SetShareMode(0);
        eri.SetCtlFileName(ctl);
        const auto next = [&] {
            clock.advance(1000);
            return eri.GetNewERI().right(3);
        };
        QCOMPARE(next(), QString("003"));
        QCOMPARE(next(), QString("004"));
        QVERIFY(std::rename(QFile::encodeName(dir).constData(), QFile::encodeName(dir + ".old").constData()) == 0);
        QVERIFY(QDir().mkpath(dir));
        writeAll(ctl, "20      ");
        QCOMPARE(next(), QString("00K"));
        QCOMPARE(readAll(ctl), QByteArray("21      "));
        // The renamed directory keeps the file at 5, untouched after the switch.
        QCOMPARE(readAll(dir + ".old/TOVIN.seq"), QByteArray("5       "));
    }

    // Without a name of its own the generator counts on the environment's control file,
    // and follows it when it is replaced, removed or renamed by the settings.
    void environmentControlFileIsFollowed()
    {
        const QString root = m_dir.filePath("env");
        QVERIFY(QDir().mkpath(root + "/Bin"));
        KxnSystemInfoOptions opt;
        opt.exePath = root + "/Bin";
        opt.runAsDaemon = true;
        KxnSystemInfo sys(opt);
        SetSysInfo(&sys);
        // The guard removes the global system info even when a QCOMPARE returns early.
        auto reset = qScopeGuard([] { SetSysInfo(nullptr); });
        // The control file is expected at the system path, named after the system with ".seq".
        sys.SetSystemPath(root + "/");
        sys.ShareMode = 0;
        FixedClock clock(kMorning);
        KxnERI eri;
        // No control file name is set, so the environment's file is used.
        eri.SetShareMode(0);
        const auto next = [&] {
            clock.advance(1000);
            return eri.GetNewERI().right(3);
        };
        const QString ctl = root + "/TOVIN.seq";
        writeAll(ctl, "3       ");
        QCOMPARE(next(), QString("003"));
        QCOMPARE(next(), QString("004"));
        QCOMPARE(readAll(ctl), QByteArray("5       "));
        // Replaced under the same name.
        const QString other = root + "/other.seq";
        writeAll(other, "20      ");
        QVERIFY(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(ctl).constData()) == 0);
        QCOMPARE(next(), QString("00K"));
        QCOMPARE(readAll(ctl), QByteArray("21      "));
        // Removed, while a file spelled in other letter case is there: that one is found.
        QVERIFY(QFile::remove(ctl));
        const QString upper = root + "/TOVIN.SEQ";
        writeAll(upper, "30      ");
        QCOMPARE(next(), QString("00U"));
        QCOMPARE(readAll(upper), QByteArray("31      "));
        // The file found under the other letter case is updated in place; no lower-case file is
        // made again.
        QVERIFY(!QFile::exists(ctl));
        QVERIFY(QFile::remove(upper));
        // Another system name.
        sys.System = "OTHER";
        writeAll(root + "/OTHER.seq", "40      ");
        QCOMPARE(next(), QString("014"));
        QCOMPARE(readAll(root + "/OTHER.seq"), QByteArray("41      "));
        // Another system path.
        const QString second = m_dir.filePath("env2");
        QVERIFY(QDir().mkpath(second));
        sys.SetSystemPath(second + "/");
        writeAll(second + "/OTHER.seq", "50      ");
        // 50 = 1 * 36 + 14, read from the file under the new system path.
        QCOMPARE(next(), QString("01E"));
        QCOMPARE(readAll(second + "/OTHER.seq"), QByteArray("51      "));
    }

    void twoProcessesNeverDuplicate()
    {
        const QString ctl = m_dir.filePath("shared.seq");
        QFile::remove(ctl);
        const int each = 3000;
        QProcess a, b;
        // Both children start on the same control file at once, with the clock pinned to one
        // second.
        a.start(QCoreApplication::applicationFilePath(), {"--eri-child", ctl, QString::number(each)});
        b.start(QCoreApplication::applicationFilePath(), {"--eri-child", ctl, QString::number(each)});
        QVERIFY(a.waitForFinished(120000));
        QVERIFY(b.waitForFinished(120000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        // Each output ends in a newline, so the split gives an empty last item, skipped below.
        const QList<QByteArray> all = a.readAllStandardOutput().split('\n') + b.readAllStandardOutput().split('\n');
        QSet<QByteArray> unique;
        int count = 0;
        for (const QByteArray &e : all) {
            if (e.isEmpty())
                continue;
            ++count;
            unique.insert(e);
        }
        QCOMPARE(count, 2 * each);
        // 6000 identifiers, all different.
        QCOMPARE(unique.size(), 2 * each);
        // The file holds the next number nobody reserved: past every number used, and
        // past them by no more than what the last block of each child left over.
        const QByteArray text = readAll(ctl);
        QCOMPARE(text.size(), 8);
        bool ok = false;
        const int next = text.trimmed().toInt(&ok);
        QVERIFY2(ok && next >= 2 * each && next <= 2 * each + 2 * (KxnERI::MaxSerialBlock - 1), text.constData());
    }

    void seqCountTwoConnections()
    {
        TempCatalogue cat;
        // Two connections to the same catalogue; the table made through seqA is seen through seqB.
        cat.open("TOVIN", "seqA");
        cat.open("TOVIN", "seqB");
        cat.exec("seqA", "CREATE TABLE SeqCount (SeqCount INT)");
        cat.exec("seqA", "INSERT INTO SeqCount (SeqCount) VALUES (23325)");
        FixedClock clock(kMorning);
        KxnERI a, b;
        // Share mode 1 counts in the SeqCount table instead of a file.
        a.SetShareMode(1);
        b.SetShareMode(1);
        a.SetSeqConnectionName("seqA");
        b.SetSeqConnectionName("seqB");
        QSet<QString> seen;
        QStringList serials;
        for (int i = 0; i < 200; ++i) {
            // The two generators take turns, each on its own connection.
            KxnERI &g = (i % 2) ? b : a;
            const QString e = g.GetNewERI();
            QVERIFY2(!seen.contains(e), qPrintable(e));
            seen.insert(e);
            if (i < 6)
                serials << e.right(3);
        }
        // 23325 -> 23326 and 23327 (one number each); the bank size wraps to 0 and each
        // takes a block of two: a 0 and 1, b 2 and 3, each using its own from memory.
        QCOMPARE(serials, (QStringList{IntToBase(23326, QLatin1String(KxBase36), 3),
                                       IntToBase(23327, QLatin1String(KxBase36), 3), "000", "002", "001", "003"}));
        KxnERI none;
        none.SetShareMode(1);
        none.SetSeqConnectionName("no-such-connection");
        // An unknown connection name must throw rather than count from 0.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, none.Generate());
    }

    // The reservation rule on the control file (share mode 0) and on the table SeqCount
    // (share mode 1): "g" makes an identifier, "+" moves the clock to the next second.
    // The file holds the next number nobody holds; the table the last number handed out.
    void serialsReservedInBlocks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<int>>("serials");
        QTest::addColumn<QByteArray>("after");
        QList<int> upTo130;
        for (int i = 0; i < 130; ++i)
            upTo130 << i;
        // Taking 0 with a block of one leaves 1, the next free number, in the file.
        QTest::newRow("file: empty, first of a second") << 0 << QByteArray() << "g" << QList<int>{0} << QByteArray("1       ");
        // Blocks of 1, 2 and 4 give 0 to 6; the eighth identifier takes 7 to 14, leaving 15.
        QTest::newRow("file: blocks of 1, 2, 4, 8") << 0 << QByteArray() << "gggggggg" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7}
                                                  << QByteArray("15      ");
        // Blocks of 1 to 32 use 0 to 62; the rest takes two blocks of 64, 63 to 126 and 127 to
        // 190, leaving 191.
        QTest::newRow("file: blocks stop growing at 64") << 0 << QByteArray() << QString(130, u'g') << upTo130
                                                       << QByteArray("191     ");
        // 7 alone, then 8 and 9; in the next second 9 is dropped and a single number 10 is taken,
        // and likewise 11.
        QTest::newRow("file: leftovers not used in the next second")
            << 0 << QByteArray("7       ") << "gg+g+g" << QList<int>{7, 8, 10, 11} << QByteArray("12      ");
        QTest::newRow("file: a block stops at the bank's end")
            << 0 << QByteArray("23326   ") << "gg" << QList<int>{23326, 23327} << QByteArray("0       ");
        // After the short block at the bank's end, the next block of four covers 0 to 3 and the
        // fourth identifier uses 1 from memory.
        QTest::newRow("file: the bank starts again after a short block")
            << 0 << QByteArray("23326   ") << "gggg" << QList<int>{23326, 23327, 0, 1} << QByteArray("4       ");
        // The table stores the last number given: from 0 the first identifier gets 1.
        QTest::newRow("table: first of a second") << 1 << QByteArray("0") << "g" << QList<int>{1} << QByteArray("1");
        QTest::newRow("table: blocks of 1, 2, 4") << 1 << QByteArray("0") << "gggg" << QList<int>{1, 2, 3, 4}
                                                << QByteArray("7");
        // 1, then 2 and 3; the next second drops 3 and takes 4 alone.
        QTest::newRow("table: leftovers not used in the next second")
            << 1 << QByteArray("0") << "gg+g" << QList<int>{1, 2, 4} << QByteArray("4");
        // 23326, then a block of two cut at the bank's end to 23327; the next block starts at 0
        // and the table ends at 3.
        QTest::newRow("table: a block stops at the bank's end")
            << 1 << QByteArray("23325") << "ggg" << QList<int>{23326, 23327, 0} << QByteArray("3");
        QTest::newRow("table: the last number wraps to 0") << 1 << QByteArray("23327") << "g" << QList<int>{0}
                                                          << QByteArray("0");
    }
    void serialsReservedInBlocks()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, before);
        QFETCH(QString, steps);
        QFETCH(QList<int>, serials);
        QFETCH(QByteArray, after);
        // The catalogue is created in both modes but opened only for the table.
        TempCatalogue cat;
        const QString ctl = m_dir.filePath("blocks.seq");
        QFile::remove(ctl);
        KxnERI eri;
        eri.SetShareMode(mode);
        if (mode == 0) {
            if (!before.isEmpty())
                writeAll(ctl, before);
            eri.SetCtlFileName(ctl);
        } else {
            cat.open("TOVIN", "blocks");
            cat.exec("blocks", "CREATE TABLE SeqCount (SeqCount INTEGER NOT NULL DEFAULT 0)");
            cat.exec("blocks", "INSERT INTO SeqCount (SeqCount) VALUES (?)", {before.toInt()});
            eri.SetSeqConnectionName("blocks");
        }
        FixedClock clock(kMorning);
        QList<int> made;
        for (QChar step : steps) {
            if (step == u'+') {
                clock.advance(1000);
                continue;
            }
            KxnERI back;
            // Each identifier is parsed back to read its serial number.
            back.SetERI(eri.GetNewERI());
            made << back.SerialNr();
        }
        QCOMPARE(made, serials);
        if (mode == 0) {
            QCOMPARE(readAll(ctl), after);
        } else {
            QSqlQuery q(QSqlDatabase::database("blocks"));
            QVERIFY(q.exec("SELECT SeqCount FROM SeqCount"));
            QVERIFY(q.next());
            // The count is compared as text so it matches the byte-array column.
            QCOMPARE(q.value(0).toByteArray(), after);
        }
    }

    // A block is used only with the settings it was reserved under: another counter or
    // another bank size takes a number from the counter again.
    void changedSettingsDropTheBlock()
    {
        const QString first = m_dir.filePath("first.seq");
        const QString second = m_dir.filePath("second.seq");
        writeAll(first, "10      ");
        writeAll(second, "50      ");
        FixedClock clock(kMorning);
        KxnERI eri;
        eri.SetShareMode(0);
        eri.SetCtlFileName(first);
        // 10 is A and is taken alone; the next identifier takes 11 and 12.
        QCOMPARE(eri.GetNewERI().right(3), QString("00A"));
        QCOMPARE(eri.GetNewERI().right(3), QString("00B")); // 11 and 12 reserved
        eri.SetCtlFileName(second);
        // The new counter gives 50 even though 12 is still held in memory.
        QCOMPARE(eri.GetNewERI().right(3), QString("01E")); // 50, not 12
        QCOMPARE(eri.GetNewERI().right(3), QString("01F")); // 51 and 52 reserved
        eri.SetSerialBankCnt(4); // 11664 numbers a bank
        // After the bank count changes, 53 is taken from the file and starts a block of four, so
        // the file ends at 57.
        QCOMPARE(eri.GetNewERI().right(3), QString("01H")); // 53, not 52
        QCOMPARE(readAll(first), QByteArray("13      "));
        QCOMPARE(readAll(second), QByteArray("57      "));
    }

    // A forked child never uses the numbers its parent reserved.
    void forkedChildTakesItsOwnNumbers()
    {
        const QString ctl = m_dir.filePath("fork.seq");
        QFile::remove(ctl);
        FixedClock clock(kMorning);
        KxnERI eri;
        eri.SetShareMode(0);
        eri.SetCtlFileName(ctl);
        QCOMPARE(eri.GetNewERI().right(3), QString("000"));
        // 1 and 2 were taken as a block of two, so the file holds 3.
        QCOMPARE(eri.GetNewERI().right(3), QString("001")); // 2 is left in memory
        int pipeFds[2];
        QVERIFY(::pipe(pipeFds) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // Child branch: it makes one identifier and reports its serial through the pipe.
        if (child == 0) {
            ::close(pipeFds[0]);
            QByteArray made;
            try {
                // No exception may escape into the child's copy of the test runner; a failure is
                // reported as ERR.
                made = eri.GetNewERI().right(3).toLatin1();
            } catch (...) {
                made = "ERR";
            }
            const bool written = ::write(pipeFds[1], made.constData(), size_t(made.size())) == made.size();
            ::_exit(written ? 0 : 1);
        }
        ::close(pipeFds[1]);
        char buf[8] = {};
        // One read of up to eight bytes; a failed read yields empty text and fails the comparison.
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        ::close(pipeFds[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QCOMPARE(QByteArray(buf, int(qMax<ssize_t>(n, 0))), QByteArray("003")); // from the file, not 2
        // The parent still uses the 2 it holds in memory.
        QCOMPARE(eri.GetNewERI().right(3), QString("002"));
        QCOMPARE(readAll(ctl), QByteArray("7       ")); // the child reserved 3 to 6
    }

    // Two processes reserving blocks and a third taking one number per lock (as the
    // platform's other programs do) make identifiers into one control file for a few
    // seconds on the real clock: every identifier is made once.
    void processesSharingTheControlFile()
    {
        const QString ctl = m_dir.filePath("mixed.seq");
        QFile::remove(ctl);
        const QString ms = QStringLiteral("3000");
        QProcess a, b, single;
        a.start(QCoreApplication::applicationFilePath(), {"--eri-burst", ctl, ms, "blocks"});
        b.start(QCoreApplication::applicationFilePath(), {"--eri-burst", ctl, ms, "blocks"});
        // The third process takes one number per lock, like the programs outside this generator.
        single.start(QCoreApplication::applicationFilePath(), {"--eri-burst", ctl, ms, "one"});
        QHash<QByteArray, int> seen;
        int count = 0;
        // Each process is waited for in turn; its output is read only after it has finished.
        for (QProcess *p : {&a, &b, &single}) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
            const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
            int made = 0;
            for (const QByteArray &e : lines) {
                if (e.isEmpty())
                    continue;
                // Every line must be a whole identifier.
                QCOMPARE(e.size(), 16);
                ++made;
                ++count;
                QVERIFY2(!seen.contains(e), e.constData());
                seen.insert(e, 1);
            }
            // Each process must have made a fair share, so the test covers real overlap.
            QVERIFY2(made > 100, QByteArray::number(made).constData());
        }
        QCOMPARE(seen.size(), count);
    }
};

int main(int argc, char **argv)
{
    // Child mode: flag, control file and count, as twoProcessesNeverDuplicate passes them.
    if (argc == 4 && std::strcmp(argv[1], "--eri-child") == 0) {
        QCoreApplication app(argc, argv);
        return eriChild(argv[2], std::atoi(argv[3]));
    }
    // Burst mode: flag, control file, milliseconds and "blocks" or "one".
    if (argc == 5 && std::strcmp(argv[1], "--eri-burst") == 0) {
        QCoreApplication app(argc, argv);
        return eriBurstChild(argv[2], std::atoi(argv[3]), std::strcmp(argv[4], "blocks") == 0);
    }
    // Without a child flag the tests run; this replaces QTEST_MAIN so the same executable can
    // serve as its own child.
    QCoreApplication app(argc, argv);
    TestKxnERI t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_kxeri.moc"
