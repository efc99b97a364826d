#pragma once

// kx::IdleRowReader: reads the rows a data set left to be read later (see DataSet, rows
// read part by part) while the program waits for input, so that a list opened on its
// first rows soon holds every row without the open waiting for them.
//
//   kx::IdleRowReader reader(owner);
//   reader.setDataSet(query);        // each open that leaves rows starts the reading
//   connect(&reader, &kx::IdleRowReader::finished, ...);   // every row is in
//
// Each step reads rows for a few milliseconds and gives the event loop back, so input is
// handled between steps. The rows are the data set's own rows as it would read them at
// any time (the same result, in its order); reading them tells no data source, as the
// data set's own reading does not: finished() is the moment to show them. finish() reads
// the rest at once (for what needs every row now). A failure to read stops the reading;
// the data set keeps it for whatever needs the rows, and the reader logs it with its cause.

#include <QBasicTimer>
#include <QObject>
#include <QPointer>

namespace kx {

class DataSet;

class IdleRowReader : public QObject
{
    Q_OBJECT

public:
    explicit IdleRowReader(QObject *parent = nullptr);
    ~IdleRowReader() override;

    // The data set read (null: none). Its opens from now on start the reading, and so does
    // setting it while it stands open with rows still to be read.
    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const { return m_dataSet; }
    // True while rows remain that the reader is to read.
    bool reading() const { return m_timer.isActive(); }
    // Reads every row that remains now; finished() follows when rows were read.
    void finish();

    // How long one step may hold the event loop up.
    static constexpr int StepMs = 4;

Q_SIGNALS:
    // The reading of the current open ended: every row is in (or reading failed).
    void finished();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void opened(bool active);
    // Reads for one step (all: to the end); true when no row remains (or reading failed).
    bool read(bool all);

    QPointer<DataSet> m_dataSet;
    QMetaObject::Connection m_opens;
    QBasicTimer m_timer;
};

} // namespace kx
