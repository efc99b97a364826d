// The lock of a catalogue (one forwarder per catalogue) on real SQLite files: SQLite's own
// locks stay as they are, another user's things at the lock file's name are left alone, and
// random histories of servers, operators and another user keep one forwarder per catalogue.
#include "app/CatalogueLock.h"
#include "app/dataRDB.h"
#include "support_server.h"
#include "tests/support/CatalogueLockHistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

class TestCatalogueLock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sqliteKeepsItsLocks();
    void removedCatalogueIsNotKeptOpen();
    void thingsAtTheLockNameAreLeftAlone_data();
    void thingsAtTheLockNameAreLeftAlone();
    void randomHistoriesKeepOneForwarder();

private:
    static int ownRecordLocks(const QString &file);
    // Whether a descriptor of this process is still open on the removed file.
    static bool holdsRemoved(const QString &file);
    static bool sqlite(const QSqlDatabase &db, const QString &sql);
    static bool flockListed(const QString &file);
};

bool TestCatalogueLock::flockListed(const QString &file)
{
    quint64 device = 0, inode = 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!CatalogueLockHistory::identity(file, &device, &inode) || !locks.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : locks.readAll().split('\n'))
        if (line.contains("FLOCK") && line.simplified().split(' ').value(5).endsWith(":" + QByteArray::number(inode)))
            return true;
    return false;
}

int TestCatalogueLock::ownRecordLocks(const QString &file)
{
    quint64 device = 0, inode = 0;
    if (!CatalogueLockHistory::identity(file, &device, &inode))
        return -1;
    return CatalogueLockHistory::recordLocks(QCoreApplication::applicationPid(), device, inode);
}

bool TestCatalogueLock::holdsRemoved(const QString &file)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(name)) == file + QStringLiteral(" (deleted)"))
            return true;
    return false;
}

bool TestCatalogueLock::sqlite(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    return KxSql::exec(db, q, sql) && (!q.isSelect() || q.next());
}

// Closing any descriptor of a file drops the record locks the process holds on it. SQLite in
// WAL mode holds one on the catalogue for as long as its connection is open: no lock taken,
// refused, given up or ended may take it away.
void TestCatalogueLock::sqliteKeepsItsLocks()
{
    ServerFixture fx(QStringLiteral("keeps_"));
    QVERIFY(sqlite(fx.rdb->con1(), QStringLiteral("SELECT COUNT(*) FROM EVENTS")));
    const QString file = fx.rdb->con1CatalogueFile();
    const int held = ownRecordLocks(file);
    QVERIFY2(held > 0, "SQLite holds no lock of its own: nothing to check");

    const QString other = fx.dir.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    const QString hard = other + QStringLiteral("/TOVIN.sqlite");
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
    {
        CatalogueLock first(file);
        QString refusal;
        QVERIFY(first.tryLock(&refusal));
        QCOMPARE(ownRecordLocks(file), held);
        {
            CatalogueLock second(hard);
            QVERIFY(!second.tryLock(&refusal));
            QVERIFY(refusal.contains(QStringLiteral("另一个短信服务器正在转发此数据库的短信（进程%1，")
                                         .arg(QCoreApplication::applicationPid())));
        }
        QCOMPARE(ownRecordLocks(file), held);
        QVERIFY(first.confirm(&refusal));
        first.unlock();
        QCOMPARE(ownRecordLocks(file), held);
        QVERIFY(first.tryLock(&refusal));
    }
    QCOMPARE(ownRecordLocks(file), held);
    // The lock is still there to take, and SQLite still works with its own.
    CatalogueLock again(hard);
    QString refusal;
    QVERIFY2(again.tryLock(&refusal), qPrintable(refusal));
    QVERIFY(sqlite(fx.rdb->con1(), QStringLiteral("INSERT INTO EVENTS(ERI) VALUES('0000000000000001')")));
    QCOMPARE(ownRecordLocks(file), held);
}

// A catalogue removed and made anew is locked anew; the removed file is not held open (its
// space is freed).
void TestCatalogueLock::removedCatalogueIsNotKeptOpen()
{
    ServerFixture fx(QStringLiteral("removed_"));
    const QString file = fx.rdb->con1CatalogueFile();
    CatalogueLock lock(file);
    QString refusal;
    QVERIFY(lock.tryLock(&refusal));
    const QDir data = QFileInfo(file).absoluteDir();
    for (const QString &name : data.entryList({QStringLiteral("TOVIN.sqlite*")}, QDir::Files))
        QVERIFY(QFile::remove(data.filePath(name)));
    QVERIFY(holdsRemoved(file)); // the connection and the lock, until they move on
    QVERIFY(!fx.rdb->reopenIfCatalogueReplaced().isEmpty());
    QVERIFY(lock.confirm(&refusal));
    QVERIFY(!holdsRemoved(file));
    // The new file is the locked one.
    CatalogueLock second(file);
    QVERIFY(!second.tryLock(&refusal));
}

void TestCatalogueLock::thingsAtTheLockNameAreLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("symbolic link to a file of the server's user") << "link";
    QTest::newRow("symbolic link to a missing file") << "dangling";
    QTest::newRow("second name of a file of the server's user") << "hardlink";
    QTest::newRow("folder") << "folder";
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("another user's file, flocked by that user") << "foreign";
}

// Whatever is at TOVIN.forwarder.lock that the server did not make neither stops it nor is
// opened, written or removed; the lock on the catalogue itself still keeps a second server out.
void TestCatalogueLock::thingsAtTheLockNameAreLeftAlone()
{
    QFETCH(QString, kind);
    ServerFixture fx(QStringLiteral("planted_"));
    const QString file = fx.rdb->con1CatalogueFile();
    const QString name = CatalogueLock::lockFilePathFor(file);
    const QString victim = fx.dir.filePath(QStringLiteral("victim"));
    {
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write(QByteArray(1650, 'v'));
    }
    QProcess holder;
    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(victim, name));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(fx.dir.filePath(QStringLiteral("nothing")), name));
    } else if (kind == QLatin1String("hardlink")) {
        QCOMPARE(::link(QFile::encodeName(victim).constData(), QFile::encodeName(name).constData()), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(name));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0666), 0);
    } else {
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty())
            QSKIP("another user's file needs root (to run as nobody), setpriv and flock");
        // The data folder lets others in, as a shared folder would.
        QCOMPARE(::chmod(QFile::encodeName(fx.dir.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(name).absolutePath()).constData(), 01777), 0);
        // nobody makes the file and holds its lock.
        holder.setChildProcessModifier([] { ::setsid(); }); // all its processes end with it
        holder.start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                      QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("printf '666\\nEVIL\\nEVILHOST\\n' > \"$1\" && exec flock -x \"$1\" sleep 60"),
                      QStringLiteral("sh"), name});
        QTRY_VERIFY_WITH_TIMEOUT(flockListed(name), 10000);
        QVERIFY(CatalogueLockHistory::stateOf(name).contains("EVIL"));
    }
    const QByteArray victimBefore = CatalogueLockHistory::stateOf(victim);
    const QByteArray plantedBefore = CatalogueLockHistory::stateOf(name);

    CatalogueLock lock(file);
    QString refusal;
    QVERIFY2(lock.tryLock(&refusal), qPrintable(refusal));
    QVERIFY(lock.confirm(&refusal));
    // A second server through another path of the same file is still kept out.
    const QString other = fx.dir.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(other + QStringLiteral("/TOVIN.sqlite")).constData()), 0);
    CatalogueLock second(other + QStringLiteral("/TOVIN.sqlite"));
    QVERIFY(!second.tryLock(&refusal));
    QVERIFY2(!refusal.contains(QLatin1String("EVIL")), qPrintable(refusal));
    lock.unlock();
    QCOMPARE(CatalogueLockHistory::stateOf(victim), victimBefore);
    QCOMPARE(CatalogueLockHistory::stateOf(name), plantedBefore);
    if (holder.state() != QProcess::NotRunning) {
        ::kill(-pid_t(holder.processId()), SIGKILL);
        holder.waitForFinished(5000);
    }
}

// Random histories (any seed: bench_cataloguelock).
void TestCatalogueLock::randomHistoriesKeepOneForwarder()
{
    int replaced = 0, planted = 0, rounds = 0;
    for (quint32 seed = 1; seed <= 25; ++seed) {
        const CatalogueLockHistory::Result r = CatalogueLockHistory::run(seed, 120);
        QVERIFY2(r.failure.isEmpty(), qPrintable(r.failure));
        replaced += r.replaced;
        planted += r.planted;
        rounds += r.rounds;
    }
    QVERIFY(replaced > 0 && planted > 0 && rounds > 0);
}

QTEST_GUILESS_MAIN(TestCatalogueLock)
#include "tst_cataloguelock.moc"
