#pragma once
// kx::TextExportFilter: writes the texts of each page as lines of plain text (UTF-8):
// objects whose tops are within half a row of each other form one line, in left to
// right order, each placed at the column its left edge gives (8 units a column).
// Pages are separated by a form feed.

#include "platform/report/export/ExportFilter.h"

namespace kx {

class TextExportFilter : public ExportFilter
{
    Q_OBJECT
public:
    explicit TextExportFilter(QObject *parent = nullptr, bool registerSelf = true);
    void OnBeginPage() override { m_objects.clear(); }
    void OnData(const PreparedObject &object) override;
    void OnEndPage() override;

protected:
    // Lines of texts of one page (each line: texts in left-to-right order).
    QList<QList<const PreparedObject *>> rows() const;
    QList<PreparedObject> m_objects;
    bool m_firstPage = true;

public:
    void OnBeginDoc() override { m_firstPage = true; }
};

} // namespace kx
