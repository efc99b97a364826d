#pragma once
// kx::PdfOutput: writes prepared pages to a PDF file through QPdfWriter, each page
// with its own paper size and orientation.

#include <QList>
#include <QString>

namespace kx {

class PreparedReport;

class PdfOutput
{
public:
    // pages: 0-based indices, empty for all. The file is replaced only once the
    // document is complete. Throws ReportError when the file cannot be written.
    static void write(const PreparedReport &report, const QString &fileName, const QList<int> &pages = {},
                      const QString &title = QString());
};

} // namespace kx
