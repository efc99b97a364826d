#include "platform/report/export/CsvExportFilter.h"

#include "platform/vcl/SpreadsheetText.h"

#include <QIODevice>
#include <QStringEncoder>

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
        // The values as filled, without the line breaks put in to draw them.
        for (const PreparedObject *o : row)
            values.append(quoted(spreadsheetSafeText(o->unwrappedText())));
        text += values.join(u',') + QStringLiteral("\r\n");
    }
    // The system's code page, as the grid's CSV export writes (GB18030 holds every
    // character).
    QStringEncoder encoder("GB18030");
    stream()->write(encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toUtf8());
    m_objects.clear();
}

} // namespace kx
