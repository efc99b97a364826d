/*
 * Reads the rows a data set still has to fetch on a zero-interval QBasicTimer. setDataSet links to
 * activeChanged, and opened starts the timer only while rows remain. Each timerEvent runs read for
 * one StepMs slice, and finished() follows once read reports nothing left. finish() does the rest
 * in one call, and only while the timer runs.
 */
#include "platform/vcl/IdleRowReader.h"

#include "platform/vcl/DataSet.h"

#include <QDeadlineTimer>
#include <QTimerEvent>

#include <exception>

namespace kx {

IdleRowReader::IdleRowReader(QObject *parent) : QObject(parent) {}

IdleRowReader::~IdleRowReader() = default;

void IdleRowReader::setDataSet(DataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    // Dropped first, so opens of the previous data set no longer restart the timer.
    disconnect(m_opens);
    m_timer.stop();
    m_dataSet = dataSet;
    if (!dataSet)
        return;
    m_opens = connect(dataSet, &DataSet::activeChanged, this, &IdleRowReader::opened);
    opened(dataSet->active());
}

void IdleRowReader::opened(bool active)
{
    // The first step after the events already waiting (the list's first paint).
    if (active && m_dataSet && m_dataSet->canFetchMore())
        m_timer.start(0, this);
    else
        m_timer.stop();
}

void IdleRowReader::finish()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    read(true);
    Q_EMIT finished();
}

void IdleRowReader::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    if (!read(false))
        return;
    m_timer.stop();
    Q_EMIT finished();
}

bool IdleRowReader::read(bool all)
{
    DataSet *ds = m_dataSet;
    if (!ds || !ds->active())
        return true;
    // With all set there is no deadline, and the loop runs until canFetchMore is false. Otherwise
    // the deadline is checked only after a whole FetchBatch, so one slow batch can overrun StepMs.
    const QDeadlineTimer deadline(all ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(StepMs));
    try {
        while (ds->canFetchMore()) {
            ds->fetchMore(DataSet::FetchBatch);
            if (deadline.hasExpired())
                return !ds->canFetchMore();
        }
    } catch (const std::exception &e) {
        // Kept by the data set: whatever needs the rows hears it.
        qWarning("%s: the rest of the rows could not be read: %s", qPrintable(ds->objectName()), e.what());
    }
    return true;
}

} // namespace kx
