#include "framework/data/files/KxStreamExp.h"

#include "framework/core/boxes/KXMsgBox.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstring>

namespace {

constexpr qint64 kPumpIntervalMs = 10;

// Closes the file at the end of the export, whatever happens.
class FileCloser
{
public:
    explicit FileCloser(KxnStreamFile *file) : m_file(file) {}
    ~FileCloser()
    {
        if (m_file)
            m_file->Close();
    }
    FileCloser(const FileCloser &) = delete;
    FileCloser &operator=(const FileCloser &) = delete;

private:
    QPointer<KxnStreamFile> m_file;
};

// Keeps the data set's controls quiet during the walk.
class ControlsDisabler
{
public:
    explicit ControlsDisabler(kx::DataSet *dataSet) : m_dataSet(dataSet) { m_dataSet->disableControls(); }
    ~ControlsDisabler() { release(); }
    void release()
    {
        if (m_dataSet)
            m_dataSet->enableControls();
        m_dataSet = nullptr;
    }
    ControlsDisabler(const ControlsDisabler &) = delete;
    ControlsDisabler &operator=(const ControlsDisabler &) = delete;

private:
    QPointer<kx::DataSet> m_dataSet;
};

// The progress box and the hourglass while an export runs.
class ProgressScope
{
public:
    explicit ProgressScope(const QString &text)
    {
        if (text.isEmpty())
            return;
        m_box = ShowKxnProgress(text) != nullptr;
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_cursor = true;
        }
    }
    ~ProgressScope()
    {
        if (m_cursor)
            QGuiApplication::restoreOverrideCursor();
        if (m_box)
            CloseKxnProgress();
    }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

private:
    bool m_box = false;
    bool m_cursor = false;
};

[[noreturn]] void throwWriteError(const KxnStreamFile &file)
{
    const int err = file.LastErrno();
    const QString cause = err ? QString::fromLocal8Bit(std::strerror(err)) : QStringLiteral("file not open");
    throw EKxnStreamError(QStringLiteral("File %1 write error! (%2)").arg(file.FileName(), cause));
}

} // namespace

KxnStreamExporter::KxnStreamExporter(QObject *owner) : QObject(owner) {}

void KxnStreamExporter::Execute()
{
    m_exportedCount = 0;
    QPointer<KxnStreamExporter> self(this);
    QPointer<kx::DataSet> dataSet = m_dataSet;
    QPointer<KxnStreamFile> file = m_streamFile;
    if (!dataSet || !file)
        return;
    if (!file->IsOpen() && !file->OpenCreateAlways())
        throw EKxnStreamError(QStringLiteral("File %1 create error!").arg(file->FileName()));
    FileCloser closer(file);
    ProgressScope progress(m_progressText);
    if (!dataSet->active())
        dataSet->open();
    if (file->FieldCount() == 0)
        file->SetFieldsFromDataSet(dataSet);
    file->SetDateFormat(m_dateFormat);
    file->SetTimeFormat(m_timeFormat);

    for (int i = file->FieldCount() - 1; i >= 0; --i) {
        if (!file->Fields(i) || !file->Fields(i)->Field)
            file->DeleteField(i);
    }
    m_isStop = file->FieldCount() == 0;
    if (m_isStop)
        return;
    const auto gone = [&] { return !self || !dataSet || !file; };
    m_recordCount = dataSet->recordCount();
    if (BeforeExport)
        BeforeExport(*this);
    if (gone())
        return;
    if (!file->WriteHeader())
        throwWriteError(*file);

    dataSet->first();
    ControlsDisabler controls(dataSet);
    QElapsedTimer sincePump;
    while (!m_isStop && !dataSet->eof()) {
        // Window messages get their turn before the first record and then at
        // least every kPumpIntervalMs: as responsive as once per record, without
        // paying a poll of the event loop for every record of a large export.
        if (QCoreApplication::instance() && (!sincePump.isValid() || sincePump.elapsed() >= kPumpIntervalMs)) {
            QCoreApplication::processEvents();
            sincePump.start();
        }
        if (gone()) {
            if (self)
                m_isStop = true;
            return;
        }
        file->LoadRecordFrom(dataSet);
        m_isCursorMoved = false;
        bool accept = true;
        if (OnFilterRecord)
            OnFilterRecord(*this, accept);
        if (gone())
            return;
        if (accept) {
            if (BeforeRecord)
                BeforeRecord(*this);
            if (gone())
                return;
            if (!file->WriteRecord())
                throwWriteError(*file);
            if (AfterRecord)
                AfterRecord(*this);
            if (gone())
                return;
            if (!m_isCursorMoved)
                dataSet->next();
            ++m_exportedCount;
        } else if (!m_isCursorMoved) {
            dataSet->next();
        }
    }
    // The last block of lines is written before the export counts as done.
    if (!file->Flush())
        throwWriteError(*file);
    controls.release();
    if (AfterExport)
        AfterExport(*this);
}
