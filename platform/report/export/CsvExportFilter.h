#pragma once
// kx::CsvExportFilter: writes each line of texts (as TextExportFilter finds them) as
// one record of comma-separated values (UTF-8); a value holding the separator, a
// quote or a line break is quoted with doubled quotes.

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
