#include "platform/report/export/CsvExportFilter.h"

#include <QIODevice>

namespace kx {

CsvExportFilter::CsvExportFilter(QObject *parent)
    : TextExportFilter(parent, false)
{
    registerFilter(this, QStringLiteral("CSV file (*.csv)"), QStringLiteral("*.csv"));
}

QString CsvExportFilter::quoted(const QString &value, QChar separator)
{
    if (!value.contains(separator) && !value.contains(u'"') && !value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    return u'"' + QString(value).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

void CsvExportFilter::OnEndPage()
{
    QString text;
    for (const auto &row : rows()) {
        QStringList values;
        for (const PreparedObject *o : row)
            values.append(quoted(o->text));
        text += values.join(u',') + QStringLiteral("\r\n");
    }
    stream()->write(text.toUtf8());
    m_objects.clear();
}

} // namespace kx
