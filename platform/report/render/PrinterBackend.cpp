/*
 * Holds the process-wide printer backend behind a mutex and implements the Qt backend by asking
 * QPrinterInfo. current creates the Qt backend on first demand, and again after install(nullptr).
 * Callers get a shared_ptr, so a backend replaced by install stays alive for whoever still holds
 * it.
 */
#include "platform/report/render/PrinterBackend.h"

#include <QMutex>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

namespace kx {

namespace {
struct InstalledBackend
{
    QMutex mutex;
    std::shared_ptr<PrinterBackend> backend;
};
InstalledBackend &installedBackend()
{
    static InstalledBackend b;
    return b;
}

} // namespace

// Created lazily under the lock, so concurrent first calls share one instance.
std::shared_ptr<PrinterBackend> PrinterBackend::current()
{
    InstalledBackend &b = installedBackend();
    QMutexLocker lock(&b.mutex);
    if (!b.backend)
        b.backend = std::make_shared<QtPrinterBackend>();
    return b.backend;
}

void PrinterBackend::install(std::shared_ptr<PrinterBackend> backend)
{
    InstalledBackend &b = installedBackend();
    QMutexLocker lock(&b.mutex);
    b.backend = std::move(backend);
}

QStringList QtPrinterBackend::printerNames() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString QtPrinterBackend::defaultPrinterName() const
{
    return QPrinterInfo::defaultPrinterName();
}

// Each supported page size gives its name, Windows id and millimetre size, in the order Qt reports
// them.
QList<PrinterPaper> QtPrinterBackend::papers(const QString &printer) const
{
    QList<PrinterPaper> out;
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    if (info.isNull())
        return out;
    for (const QPageSize &size : info.supportedPageSizes())
        out.append({size.name(), size.windowsId(), size.size(QPageSize::Millimeter)});
    return out;
}

// An unknown printer and one without a valid default paper both give -2.
int QtPrinterBackend::defaultPaper(const QString &printer) const
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    if (info.isNull() || !info.defaultPageSize().isValid())
        return -2;
    return info.defaultPageSize().windowsId();
}

// Only the Error and Aborted states count as off-line; idle and active printers are on-line.
bool QtPrinterBackend::isOnline(const QString &printer) const
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    if (info.isNull())
        return false;
    return info.state() != QPrinter::Error && info.state() != QPrinter::Aborted;
}

// The name is read back after setting it, since the QPrinter may not take it; a mismatch returns
// false.
bool QtPrinterBackend::selectPrinter(QPrinter &printer, const QString &name) const
{
    if (QPrinterInfo::printerInfo(name).isNull())
        return false;
    printer.setPrinterName(name);
    return printer.printerName() == name;
}

} // namespace kx
