#pragma once
// kx::PreparedReport: a filled report, its pages of positioned objects with their
// final texts. It can be searched, saved and loaded (this engine's own binary format,
// versioned) and exported through an export filter.

#include "platform/report/fill/PreparedObject.h"

#include <QList>
#include <QString>

#include <functional>

namespace kx {

class ExportFilter;

class PreparedReport
{
public:
    QList<PreparedPage> pages;
    QString title;

    int pageCount() const { return int(pages.size()); }
    void clear() { pages.clear(); title.clear(); }

    // The first object at or after (page, object) whose text contains the text, the
    // text read as filled (across the line breaks the fill put in) and any run of
    // blanks and line breaks matching any other; the found position goes to page and
    // object. False when none.
    bool findText(const QString &text, int &page, int &object,
                  Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;

    // Save and load; errors throw ReportError naming the file.
    void saveToFile(const QString &fileName) const;
    void loadFromFile(const QString &fileName);
    QByteArray toBytes() const;
    void fromBytes(const QByteArray &data);

    // Exports every page (or the pages listed, 0-based) through the filter: the file is
    // created, the filter's slots run in order (OnBeginDoc, per page OnBeginPage,
    // OnData per object, OnEndPage, then OnEndDoc), the file is closed, and then
    // OnAfterExport fires with the file name. The filter writes to a temporary file
    // that replaces the file only after OnEndDoc: an export that fails leaves an
    // existing file untouched. Throws ReportError when the file cannot be created or
    // replaced; errors of the filter pass through.
    void exportTo(ExportFilter &filter, const QString &fileName, const QList<int> &pageList = {});
    // The after-export event; a filter may replace it for the time of one export.
    std::function<void(const QString &fileName)> OnAfterExport;

    bool operator==(const PreparedReport &o) const { return pages == o.pages && title == o.title; }
};

} // namespace kx
