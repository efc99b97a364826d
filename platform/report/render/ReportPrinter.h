#pragma once
// kx::ReportPrinter: prints prepared pages through QPrinter (all pages or a page
// list, copies, collated or not), each page on its own paper (Windows paper number
// through QPageSize) and orientation; and the printer list, whose last entry is the
// engine's virtual printer "虚拟打印机" (no device: it only lays pages out).

#include <QList>
#include <QStringList>

class QPrinter;

namespace kx {

class PreparedReport;

class ReportPrinter
{
public:
    static QString virtualPrinterName();
    static QStringList printerNames();

    // pages: 0-based indices, empty for all. Returns the page images printed, in order
    // (page indices), so callers and tests can see what went to the printer.
    static QList<int> print(const PreparedReport &report, QPrinter &printer, const QList<int> &pages = {},
                            int copies = 1, bool collate = true);
    // The order pages go out in for the copies and collation asked for.
    static QList<int> printOrder(const QList<int> &pages, int copies, bool collate);
    // A page list text such as "1,3-5" (1-based) as 0-based indices within the count.
    static QList<int> parsePageList(const QString &text, int pageCount);
};

} // namespace kx
