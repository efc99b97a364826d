#include "platform/vcl/Clock.h"

#include <ctime>

namespace {
QDateTime &fixedMoment()
{
    static QDateTime moment;
    return moment;
}

Clock::Parts partsOf(const QDateTime &moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}
}

QDateTime Clock::now()
{
    const QDateTime &fixed = fixedMoment();
    return fixed.isValid() ? fixed : QDateTime::currentDateTime();
}

Clock::Parts Clock::nowParts()
{
    const QDateTime &fixed = fixedMoment();
    if (fixed.isValid())
        return partsOf(fixed);
    // localtime_r converts with the zone rules already loaded (Qt reloads them whenever it
    // converts a local time itself), without reading the zone file again.
    struct timespec ts = {};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0)
        return partsOf(QDateTime::currentDateTime());
    // The local fields of a second are worked out once: callers asking many times a
    // second (record identifiers in bulk) take them again with the new milliseconds.
    thread_local time_t lastSecond = -1;
    thread_local Parts lastParts;
    if (ts.tv_sec == lastSecond) {
        Parts p = lastParts;
        p.msec = int(ts.tv_nsec / 1000000);
        return p;
    }
    struct tm local = {};
    if (!::localtime_r(&ts.tv_sec, &local))
        return partsOf(QDateTime::currentDateTime());
    Parts p;
    p.year = local.tm_year + 1900;
    p.month = local.tm_mon + 1;
    p.day = local.tm_mday;
    p.hour = local.tm_hour;
    p.minute = local.tm_min;
    p.second = qMin(local.tm_sec, 59); // a leap second reads as :59, as QTime has no :60
    p.msec = int(ts.tv_nsec / 1000000);
    lastSecond = ts.tv_sec;
    lastParts = p;
    return p;
}

QString Clock::stamp()
{
    const Parts p = nowParts();
    const int fields[6] = {((p.year % 100) + 100) % 100, p.month, p.day, p.hour, p.minute, p.second};
    QString out(12, Qt::Uninitialized);
    QChar *c = out.data();
    for (int v : fields) {
        *c++ = QChar(u'0' + v / 10);
        *c++ = QChar(u'0' + v % 10);
    }
    return out;
}

void Clock::setFixed(const QDateTime &moment)
{
    fixedMoment() = moment;
}

bool Clock::isFixed()
{
    return fixedMoment().isValid();
}

void Clock::advance(qint64 msecs)
{
    QDateTime &fixed = fixedMoment();
    if (fixed.isValid())
        fixed = fixed.addMSecs(msecs);
}
