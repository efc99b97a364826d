#pragma once
// What the forwarding benchmarks share: a backlog of pending EVENTS rows and the process's
// processor time.

#include "app/dataRDB.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <ctime>

// CPU time of the whole process (all threads), in microseconds.
inline double cpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

inline void fail(const char *what)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), what);
    std::exit(1);
}

inline void resetRows(QSqlDatabase db, int rows)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("DELETE FROM EVENTS")))
        fail("cannot clear EVENTS");
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO EVENTS(ERI,ACTIVE,ACTTIME,PRIORITY,REFCNT,SNDDB,SNDUSR,CONTENT,DESCRIPTION,"
                             "SENDMSG,NEEDSHTMSG,ETYPE,MSGPHONE) VALUES(?,1,?,0,0,'','',?,'系统短信',0,1,0,?)"));
    for (int i = 0; i < rows; ++i) {
        q.addBindValue(QStringLiteral("BENCH%1").arg(i, 11, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("2405%1").arg(i, 8, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("您好，这是第%1条测试短信 test message").arg(i));
        q.addBindValue(QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')));
        if (!q.exec())
            fail("cannot insert a row");
    }
    db.commit();
}

inline int sentRows(QSqlDatabase db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT COUNT(*) FROM EVENTS WHERE SENDMSG=1"));
    return q.next() ? q.value(0).toInt() : -1;
}

// Opens TOVIN with its EVENTS table, as the program does at its start.
inline void openEvents(TRDBFrm &rdb)
{
    try {
        rdb.openCon1();
        rdb.ensureEventsTable();
    } catch (const std::exception &e) {
        fail(e.what());
    }
}
