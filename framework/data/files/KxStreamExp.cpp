/*
 * Exports a data set's records through a stream file. Execute opens or creates the file, takes its
 * columns from the data set when it has none, and drops columns without a bound field. It then
 * writes the header, walks the records through the filter and record events, and flushes. Two
 * scope guards act on every exit: FileCloser closes the file and ControlsDisabler enables the data
 * set's controls again. Handlers and the progress pump may free the exporter, the data set or the
 * file, so each call into them is followed by a check of the weak pointers.
 */
#include "framework/data/files/KxStreamExp.h"

#include "framework/core/boxes/KxProgressScope.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QCoreApplication>

#include <cstring>

namespace {

// Closes the file at the end of the export, whatever happens.
class FileCloser
{
public:
    explicit FileCloser(KxnStreamFile *file) : m_file(file) {}
    ~FileCloser()
    {
        kx::RunCleanupQuietly("closing an export file", [this] {
            if (m_file)
                m_file->Close();
        });
    }
    FileCloser(const FileCloser &) = delete;
    FileCloser &operator=(const FileCloser &) = delete;

private:
    // A QPointer turns null when the file is freed, so the destructor then skips Close.
    QPointer<KxnStreamFile> m_file;
};

// Keeps the data set's controls quiet during the walk.
class ControlsDisabler
{
public:
    explicit ControlsDisabler(kx::DataSet *dataSet) : m_dataSet(dataSet) { m_dataSet->disableControls(); }
    ~ControlsDisabler() { kx::RunCleanupQuietly("controls after an export", [this] { release(); }); }
    // Clearing the pointer means the destructor does not enable the controls a second time after
    // an explicit release.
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

[[noreturn]] void throwWriteError(const KxnStreamFile &file)
{
    const int err = file.LastErrno();
    // An errno of zero is reported as a file that was not open, because WriteBytes also fails that
    // way without a system error.
    const QString cause = err ? QString::fromLocal8Bit(std::strerror(err)) : QStringLiteral("file not open");
    throw EKxnStreamError(QStringLiteral("File %1 write error! (%2)").arg(file.FileName(), cause));
}

} // namespace

KxnStreamExporter::KxnStreamExporter(QObject *owner) : QObject(owner) {}

void KxnStreamExporter::Execute()
{
    m_exportedCount = 0;
    // Weak copies let the loop notice that a handler has freed the exporter, the data set or the
    // file.
    QPointer<KxnStreamExporter> self(this);
    QPointer<kx::DataSet> dataSet = m_dataSet;
    QPointer<KxnStreamFile> file = m_streamFile;
    if (!dataSet || !file)
        return;
    if (!file->IsOpen() && !file->OpenCreateAlways())
        throw EKxnStreamError(QStringLiteral("File %1 create error!").arg(file->FileName()));
    FileCloser closer(file);
    KxProgressScope progress(m_progressText);
    if (!dataSet->active())
        dataSet->open();
    if (file->FieldCount() == 0)
        file->SetFieldsFromDataSet(dataSet);
    file->SetDateFormat(m_dateFormat);
    file->SetTimeFormat(m_timeFormat);

    // The walk goes backwards, so deleting a column does not shift the columns still to be
    // checked.
    for (int i = file->FieldCount() - 1; i >= 0; --i) {
        if (!file->Fields(i) || !file->Fields(i)->Field)
            file->DeleteField(i);
    }
    // With no bound column left there is nothing to write; the export ends with isStop set, before
    // any event or header.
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
    // The controls are disabled only after first() and the header are done, so they are off just
    // for the record walk.
    ControlsDisabler controls(dataSet);
    while (!m_isStop && !dataSet->eof()) {
        // Window messages get their turn before the first record and then every
        // few milliseconds: as responsive as once per record, without paying a
        // poll of the event loop for every record of a large export.
        progress.pump();
        if (gone()) {
            // The stop flag is set only when the exporter itself still exists.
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
            // A handler that moved the cursor itself sets isCursorMoved, so next() is not called a
            // second time and no record is skipped.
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
    // The controls are enabled before AfterExport, so its handler sees them active.
    controls.release();
    if (AfterExport)
        AfterExport(*this);
}
