#pragma once

// Writes a data set through any stream file (CSV, GFS): columns from the data
// set when the file has none, a per-record filter, and events around each record
// and the whole export. The application's window messages are processed before the
// first record and then every 10 ms between records, so the user interface stays
// responsive during long exports (and handlers reached from it may set isStop).
//
// The data set and the file are held weakly: when either is freed while window
// messages are processed, the walk stops (no AfterExport) and whatever remains
// is cleaned up. The file is closed after every Execute, also after a failure.

#include "framework/data/files/KxStreamFile.h"

#include <QObject>
#include <QPointer>

#include <functional>

class KxnStreamExporter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString DateFormat READ DateFormat WRITE SetDateFormat)
    Q_PROPERTY(QString TimeFormat READ TimeFormat WRITE SetTimeFormat)
    Q_PROPERTY(int RecordCount READ RecordCount)
    Q_PROPERTY(int ExportedCount READ ExportedCount)
    Q_PROPERTY(bool isStop READ isStop WRITE SetIsStop)
    Q_PROPERTY(bool isCursorMoved READ isCursorMoved WRITE SetIsCursorMoved)
    Q_PROPERTY(QString ProgressText READ ProgressText WRITE SetProgressText)

public:
    using NotifyEvent = std::function<void(KxnStreamExporter &)>;
    using FilterEvent = std::function<void(KxnStreamExporter &, bool &accept)>;

    explicit KxnStreamExporter(QObject *owner = nullptr);

    NotifyEvent BeforeExport, AfterExport;
    FilterEvent OnFilterRecord; // accept starts true; false skips the record
    NotifyEvent BeforeRecord, AfterRecord;

    kx::DataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(kx::DataSet *dataSet) { m_dataSet = dataSet; }
    KxnStreamFile *StreamFile() const { return m_streamFile; }
    void SetStreamFile(KxnStreamFile *file) { m_streamFile = file; }
    QString DateFormat() const { return m_dateFormat; }
    void SetDateFormat(const QString &format) { m_dateFormat = format; }
    QString TimeFormat() const { return m_timeFormat; }
    void SetTimeFormat(const QString &format) { m_timeFormat = format; }
    int RecordCount() const { return m_recordCount; }
    int ExportedCount() const { return m_exportedCount; }
    bool isStop() const { return m_isStop; }
    void SetIsStop(bool on) { m_isStop = on; }
    bool isCursorMoved() const { return m_isCursorMoved; }
    void SetIsCursorMoved(bool on) { m_isCursorMoved = on; }
    // When set, the shared progress box shows this text and the cursor is the
    // hourglass while Execute runs (both end also after a failure).
    QString ProgressText() const { return m_progressText; }
    void SetProgressText(const QString &text) { m_progressText = text; }

    // Exports the data set into the file. Raises "File %s create error!" when
    // the file cannot be created and "File %s write error! (cause)" when a write
    // fails; a failing event handler ends the export the same way.
    void Execute();

private:
    QPointer<kx::DataSet> m_dataSet;
    QPointer<KxnStreamFile> m_streamFile;
    QString m_dateFormat = QStringLiteral("yyyy/mm/dd");
    QString m_timeFormat = QStringLiteral("hh:nn:ss");
    QString m_progressText;
    int m_recordCount = 0;
    int m_exportedCount = 0;
    bool m_isStop = false;
    bool m_isCursorMoved = false;
};
