/*
 * Runs the writer on a thread of its own. The constructor starts the thread and blocks until the
 * thread has begun its transaction and run the statement. The thread then waits for the delay that
 * commitAfter hands over through a promise, sleeps that long, commits and closes. finish releases
 * the thread with no delay if the test has not already, then joins it.
 */
#include "tests/support/AnotherWriter.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <atomic>
#include <chrono>

namespace {

QString writerConnectionName()
{
    // Qt connection names are process-wide, so each writer takes a distinct one from this counter.
    static std::atomic<int> next{0};
    return QStringLiteral("anotherwriter%1").arg(++next);
}

} // namespace

AnotherWriter::AnotherWriter(const QString &file, const QString &statement)
{
    std::future<int> release = m_release.get_future();
    std::future<void> locked = m_locked.get_future();
    m_thread = std::thread([this, file, statement, release = std::move(release)]() mutable {
        const QString name = writerConnectionName();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
            bool ok = db.open();
            QSqlQuery q(db);
            ok = ok && q.exec(QStringLiteral("BEGIN IMMEDIATE")) && q.exec(statement);
            // This runs even when open or the statement failed, so the constructor never waits
            // forever; m_ok then ends false.
            m_locked.set_value();
            const int delayMs = release.get();
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            m_ok = ok && q.exec(QStringLiteral("COMMIT"));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    locked.wait();
}

AnotherWriter::~AnotherWriter()
{
    finish();
}

void AnotherWriter::commitAfter(int ms)
{
    // A promise can be given a value only once; a second set_value would throw.
    if (m_released)
        return;
    m_released = true;
    m_release.set_value(ms);
}

bool AnotherWriter::finish()
{
    commitAfter(0);
    if (m_thread.joinable())
        m_thread.join();
    return m_ok;
}
