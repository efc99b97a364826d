/*
 * Implements the printer interface directly on QPrinterInfo, asking Qt on every call with no cache
 * and matching printer names exactly. Papers and sizes come from Qt's standard page sizes keyed by
 * Windows paper numbers. SetPaper only records the chosen and the previous paper number per
 * printer name in two maps. Print opens a fresh high-resolution QPrinter on each call.
 */
#include "framework/report/print/KxRptQtPrinter.h"

#include "framework/core/runtime/KxnRuntimeError.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/render/ReportPrinter.h"

#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

QStringList KxnRptQtPrinter::PrinterNames() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString KxnRptQtPrinter::DefaultPrinterName() const
{
    return QPrinterInfo::defaultPrinterName();
}

bool KxnRptQtPrinter::IsPrinterOnline(const QString &printerName)
{
    if (printerName.isEmpty() || !PrinterNames().contains(printerName))
        return false;
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    // Every state other than Error, idle and active included, counts as reachable.
    return !info.isNull() && info.state() != QPrinter::Error;
}

int KxnRptQtPrinter::GetPaperList(QStringList &names, QStringList &numbers, const QString &printerName)
{
    names.clear();
    numbers.clear();
    if (!PrinterNames().contains(printerName))
        return 0;
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    for (const QPageSize &size : info.supportedPageSizes()) {
        // Papers without a Windows number are left out.
        if (size.windowsId() <= 0)
            continue;
        names << size.name();
        numbers << QString::number(size.windowsId());
    }
    return names.isEmpty() ? 0 : int(names.size()) - 1;
}

void KxnRptQtPrinter::GetPaperSize(const QString &printerName, int paperNr, int &width, int &height)
{
    width = height = 0;
    if (!PrinterNames().contains(printerName))
        return;
    const QPageSize size = QPageSize(QPageSize::id(paperNr));
    // Only numbers that Qt maps back to themselves count; any other number leaves 0 x 0. The
    // printer's own paper list is not consulted.
    if (!size.isValid() || size.windowsId() != paperNr)
        return;
    const QSizeF mm = size.size(QPageSize::Millimeter);
    width = int(std::lround(mm.width() * 10));
    height = int(std::lround(mm.height() * 10));
}

bool KxnRptQtPrinter::SetPaper(const QString &printerName, bool isRestore, int paperNr)
{
    if (paperNr <= 0 || printerName.isEmpty())
        return false;
    if (isRestore) {
        // take removes the saved paper, so a second restore in a row returns false.
        if (!m_savedPaper.contains(printerName))
            return false;
        m_paper.insert(printerName, m_savedPaper.take(printerName));
        return true;
    }
    // The first change for a printer saves 0, the value of a missing entry.
    m_savedPaper.insert(printerName, m_paper.value(printerName));
    m_paper.insert(printerName, paperNr);
    return true;
}

void KxnRptQtPrinter::Print(const kx::PreparedReport &report, const QString &printerName, const QList<int> &pages,
                            int copies, bool collate)
{
    // The virtual printer is refused by name before the list check.
    if (printerName.isEmpty() || printerName == kx::ReportPrinter::virtualPrinterName()
        || !PrinterNames().contains(printerName))
        throw KxnRuntimeError(QStringLiteral("印表机 %1 无法连线！").arg(printerName));
    QPrinter printer(QPrinterInfo::printerInfo(printerName), QPrinter::HighResolution);
    try {
        kx::ReportPrinter::print(report, printer, pages, copies, collate);
    } catch (const kx::ReportError &e) {
        throw KxnRuntimeError(e.message());
    }
}
