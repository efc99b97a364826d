#pragma once
// kx::CsvExportFilter: writes each line of texts (as TextExportFilter finds them) as
// one record of comma-separated values, as the grid's CSV export does: in the
// system's code page (GB18030), a value a spreadsheet would run as a formula guarded
// with a leading "'" (SpreadsheetText), and a value holding the separator, a quote or
// a line break quoted with doubled quotes.

#include "platform/report/export/TextExportFilter.h"

namespace kx {

class CsvExportFilter : public TextExportFilter
{
    Q_OBJECT
public:
    explicit CsvExportFilter(QObject *parent = nullptr);
    void OnEndPage() override;
    static QString quoted(const QString &value, QChar separator = u',');
};

} // namespace kx
