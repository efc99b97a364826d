#include "platform/sql/SqlReadConnections.h"

#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlStatement.h"

#include <QHash>
#include <QMutex>
#include <QSqlQuery>

#include <vector>

namespace {

struct ReadConnection
{
    QString name;
    bool claimed = false;
    std::function<void()> finish;
};

struct ReadConnectionSet
{
    std::vector<ReadConnection> readers;
    int opened = 0;        // readers opened so far (names are numbered)
    bool unusable = false; // a reader did not open, or not in WAL mode
};

QMutex s_readMutex;
QHash<QString, ReadConnectionSet> s_readSets; // by main connection name
QHash<QString, QString> s_readerMains;        // reader name -> main connection name

// Reader names cannot meet a name the program gives: they hold a control character.
QString readerConnectionName(const QString &mainName, int number)
{
    return mainName + QStringLiteral("\x1f" "reader%1").arg(number);
}

bool readsInWalMode(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next()
        && q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
}

// Forgets a reader that is gone or did not open; with `unusable` no reader is opened
// beside its main connection again.
void dropReader(const QString &mainName, const QString &name, bool unusable)
{
    QMutexLocker lock(&s_readMutex);
    s_readerMains.remove(name);
    auto it = s_readSets.find(mainName);
    if (it == s_readSets.end())
        return;
    std::erase_if(it->readers, [&](const ReadConnection &r) { return r.name == name; });
    it->unusable |= unusable;
}

} // namespace

QSqlDatabase SqlReadConnections::claim(const QSqlDatabase &main, const QString &preferred, std::function<void()> finish)
{
    if (!main.isValid() || !main.isOpen() || main.driverName() != QLatin1String("QSQLITE"))
        return {};
    const QString mainName = main.connectionName();
    if (!SqlConnection::isCatalogueFile(mainName) || KxSql::inTransaction(main))
        return {};
    QString name;
    for (;;) {
        {
            QMutexLocker lock(&s_readMutex);
            ReadConnectionSet &set = s_readSets[mainName];
            if (set.unusable)
                return {};
            ReadConnection *pick = nullptr;
            for (ReadConnection &r : set.readers)
                if (!r.claimed && (!pick || r.name == preferred))
                    pick = &r;
            if (!pick && int(set.readers.size()) >= MaxReaders)
                return {};
            if (!pick) {
                name = readerConnectionName(mainName, ++set.opened);
                set.readers.push_back({name, true, std::move(finish)});
                s_readerMains.insert(name, mainName);
                break;
            }
            name = pick->name;
            pick->claimed = true;
            pick->finish = finish;
        }
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid() && db.isOpen())
            return db;
        dropReader(mainName, name, false); // closed behind the pool's back: another one
    }
    // A new reader, opened outside the lock.
    try {
        QSqlDatabase db = SqlConnection::openBeside(name, mainName);
        if (readsInWalMode(db))
            return db;
        qWarning("SqlReadConnections: %s is not in WAL mode; its results are read whole", qPrintable(mainName));
    } catch (const std::exception &e) {
        qWarning("SqlReadConnections: no reader beside %s (%s); its results are read whole", qPrintable(mainName), e.what());
    }
    dropReader(mainName, name, true);
    SqlConnection::close(name);
    return {};
}

void SqlReadConnections::release(const QString &readerName)
{
    QMutexLocker lock(&s_readMutex);
    const auto main = s_readerMains.constFind(readerName);
    if (main == s_readerMains.constEnd())
        return;
    auto set = s_readSets.find(*main);
    if (set == s_readSets.end())
        return;
    for (ReadConnection &r : set->readers)
        if (r.name == readerName) {
            r.claimed = false;
            r.finish = nullptr;
        }
}

bool SqlReadConnections::isReader(const QString &connectionName)
{
    QMutexLocker lock(&s_readMutex);
    return s_readerMains.contains(connectionName);
}

int SqlReadConnections::readerCount(const QString &mainName)
{
    QMutexLocker lock(&s_readMutex);
    const auto it = s_readSets.constFind(mainName);
    return it == s_readSets.constEnd() ? 0 : int(it->readers.size());
}

void SqlReadConnections::closeFor(const QString &mainName)
{
    std::vector<ReadConnection> readers;
    {
        QMutexLocker lock(&s_readMutex);
        const auto it = s_readSets.find(mainName);
        if (it == s_readSets.end())
            return;
        readers = std::move(it->readers);
        s_readSets.erase(it);
        for (const ReadConnection &r : readers)
            s_readerMains.remove(r.name);
    }
    // What is still part-read is read on the reader while it is open; its holder's
    // release of a reader the pool forgot does nothing.
    for (ReadConnection &r : readers)
        if (r.claimed && r.finish)
            r.finish();
    for (const ReadConnection &r : readers)
        SqlConnection::close(r.name);
}
