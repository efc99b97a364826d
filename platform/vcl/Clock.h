#pragma once

#include <QDateTime>

// The program's one source of "now". Production code asks Clock::now();
// tests pin the time with Clock::setFixed (see tests/support/FixedClock.h).
class Clock
{
public:
    static QDateTime now();
    static QDate today() { return now().date(); }

    // The local wall-clock fields of now(), read without building a QDateTime (a local
    // QDateTime looks the time zone up again on every construction). Follows a pinned
    // clock like now().
    struct Parts {
        int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
    };
    static Parts nowParts();
    // now() as "yymmddhhnnss" (the record-stamp format), from nowParts().
    static QString stamp();

    // Pins now() to the given moment; an invalid QDateTime releases it.
    static void setFixed(const QDateTime &moment);
    static bool isFixed();

    // Moves a pinned clock forward (no effect on the real clock).
    static void advance(qint64 msecs);
};
