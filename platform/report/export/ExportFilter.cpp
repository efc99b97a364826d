/*
 * Keeps a process-wide list of registered filters behind a mutex, and binds a filter to one export
 * through Job, which sets its report, stream, file name, page and page count and clears them
 * again. Entries hold a QPointer, so the entry of a destroyed filter reads null and is skipped or
 * removed.
 */
#include "platform/report/export/ExportFilter.h"

#include "platform/report/fill/PreparedReport.h"

#include <QDialog>
#include <QMutex>

namespace kx {

namespace {
struct Registry
{
    QMutex mutex;
    QList<ExportFilter::Entry> entries;
};
Registry &registry()
{
    // A function-local static, built on first use; C++ makes that initialisation thread-safe.
    static Registry r;
    return r;
}
} // namespace

ExportFilter::ExportFilter(QObject *parent)
    : QObject(parent)
{
}

ExportFilter::~ExportFilter()
{
    QMutexLocker lock(&registry().mutex);
    // Also removes entries whose filters are already gone.
    registry().entries.removeIf([this](const Entry &e) { return e.filter.isNull() || e.filter == this; });
}

int ExportFilter::ShowModal()
{
    // The base has no options window and simply accepts.
    return QDialog::Accepted;
}

const PreparedPage *ExportFilter::currentPageRecord() const
{
    // Null outside an export (no report) and before the first setPage, while the page is -1.
    if (!m_report || m_page < 0 || m_page >= m_report->pageCount())
        return nullptr;
    return &m_report->pages[m_page];
}

void ExportFilter::registerFilter(ExportFilter *filter, const QString &caption, const QString &mask)
{
    QMutexLocker lock(&registry().mutex);
    registry().entries.append({filter, caption, mask});
}

void ExportFilter::unregisterClass(const QString &className)
{
    QMutexLocker lock(&registry().mutex);
    registry().entries.removeIf([&](const Entry &e) {
        return e.filter.isNull() || QString::fromLatin1(e.filter->metaObject()->className()) == className;
    });
}

QList<ExportFilter::Entry> ExportFilter::registered()
{
    QMutexLocker lock(&registry().mutex);
    QList<Entry> out;
    for (const Entry &e : registry().entries)
        if (e.filter)
            out.append(e);
    return out;
}

ExportFilter *ExportFilter::findByMask(const QString &mask)
{
    // Works on the copy registered() returns, so the lock is not held here; the first match wins
    // and case is ignored, so "*.PNG" finds "*.png".
    for (const Entry &e : registered())
        if (e.mask.compare(mask, Qt::CaseInsensitive) == 0)
            return e.filter;
    return nullptr;
}

ExportFilter::Job::Job(ExportFilter &filter, PreparedReport &report, QIODevice &stream,
                       const QString &fileName, int pageCount)
    : m_filter(filter)
{
    filter.m_report = &report;
    filter.m_stream = &stream;
    filter.m_fileName = fileName;
    filter.m_page = -1;
    filter.m_pageCount = pageCount;
}

ExportFilter::Job::~Job()
{
    // The file name and page count are left as the last export set them.
    m_filter.m_report = nullptr;
    m_filter.m_stream = nullptr;
    m_filter.m_page = -1;
}

} // namespace kx
