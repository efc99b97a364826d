#pragma once
// kx::ExportFilter: the base of export filters. PreparedReport::exportTo drives a
// filter through its slots in this order:
//   OnBeginDoc, then per page OnBeginPage, OnData for each object, OnEndPage, then
//   OnEndDoc; the engine closes the file and fires the report's after-export event
//   with the file name.
// ShowModal runs before an export started from the preview (the options window of
// the filter); its result is a QDialog code.
//
// Filters register a (caption, mask) entry in a global registry, which the preview's
// save dialog lists; a filter's entries go when it is destroyed.

#include "platform/report/fill/PreparedObject.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QIODevice;

namespace kx {

class PreparedReport;

class ExportFilter : public QObject
{
    Q_OBJECT
public:
    explicit ExportFilter(QObject *parent = nullptr);
    ~ExportFilter() override;

    virtual int ShowModal();
    virtual void OnBeginDoc() {}
    virtual void OnEndDoc() {}
    virtual void OnBeginPage() {}
    virtual void OnEndPage() {}
    virtual void OnData(const PreparedObject &object) { Q_UNUSED(object); }

    // During an export: the report, the open file, its name, the 0-based index of the
    // page being exported and the number of pages exported.
    PreparedReport *report() const { return m_report; }
    QIODevice *stream() const { return m_stream; }
    QString fileName() const { return m_fileName; }
    int currentPage() const { return m_page; }
    int exportPageCount() const { return m_pageCount; }
    const PreparedPage *currentPageRecord() const;
    // The page a preview shows (0-based) while the export is started from it, its
    // options window included; -1 when the export does not come from a preview.
    int shownPage() const { return m_shownPage; }
    void setShownPage(int page) { m_shownPage = page; }

    struct Entry
    {
        QPointer<ExportFilter> filter;
        QString caption;
        QString mask;
    };
    static void registerFilter(ExportFilter *filter, const QString &caption, const QString &mask);
    // Removes every entry whose filter is of the class (by class name).
    static void unregisterClass(const QString &className);
    static QList<Entry> registered();
    // The filter registered for a mask ("*.xlsx"), or nullptr.
    static ExportFilter *findByMask(const QString &mask);

    // Binds a filter to one export for the lifetime of the object.
    class Job
    {
    public:
        Job(ExportFilter &filter, PreparedReport &report, QIODevice &stream, const QString &fileName,
            int pageCount);
        ~Job();
        Job(const Job &) = delete;
        Job &operator=(const Job &) = delete;
        void setPage(int page) { m_filter.m_page = page; }

    private:
        ExportFilter &m_filter;
    };

private:
    PreparedReport *m_report = nullptr;
    QIODevice *m_stream = nullptr;
    QString m_fileName;
    int m_page = -1;
    int m_pageCount = 0;
    int m_shownPage = -1;
};

} // namespace kx
