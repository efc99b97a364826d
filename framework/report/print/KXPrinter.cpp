/*
 * Answers printer questions for the report form over a kx::PrinterBackend and keeps each answer
 * until Refresh. systemPrinters fills the printer list lazily, while papersOf and m_online keep
 * per-printer papers and states keyed by the resolved name. Every public method therefore first
 * resolves a settings name through ResolvePrinterName. The constructor already reads the list to
 * place the default printer. SetPaper records the replaced paper in SavedPaper and
 * m_savedPageSize, so a later call with isRestore can put it back once.
 */
#include "framework/report/print/KXPrinter.h"

#include "framework/core/runtime/KxnRuntimeError.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/render/ReportPrinter.h"

#include <QPageSize>
#include <QPrinter>

#include <cmath>

namespace {

int paperTenthsOfMm(double mm)
{
    // Millimetres to tenths, rounded: 215.9 mm gives 2159 and 297 mm gives 2970.
    return int(std::lround(mm * 10));
}

} // namespace

KxnPrint::KxnPrint(QObject *owner, std::shared_ptr<kx::PrinterBackend> backend)
    : QObject(owner)
    , m_backend(backend ? std::move(backend) : kx::PrinterBackend::current())
    , m_ownPrinter(std::make_unique<QPrinter>())
{
    const QString def = m_backend->defaultPrinterName();
    if (!def.isEmpty()) {
        // Searched in PrinterList, which also fills the printer cache. A default missing from the
        // list gives -2 and leaves DefPaper and the default name unset.
        const int index = int(PrinterList().indexOf(def));
        DefPrinterIndex = index >= 0 ? index : -2;
        if (index >= 0) {
            DefPaper = m_backend->defaultPaper(def);
            m_defaultName = def;
        }
    }
}

KxnPrint::~KxnPrint() = default;

QStringList KxnPrint::systemPrinters() const
{
    // The backend is asked once; the cache is mutable so the const accessors can fill it.
    if (!m_printers)
        m_printers = m_backend->printerNames();
    return *m_printers;
}

QStringList KxnPrint::PrinterNames() const
{
    return systemPrinters();
}

QString KxnPrint::CurrentPrinterName() const
{
    return m_current.isEmpty() ? m_defaultName : m_current;
}

QStringList KxnPrint::PrinterList()
{
    QStringList list = systemPrinters();
    list.append(kx::ReportPrinter::virtualPrinterName());
    return list;
}

QString KxnPrint::ResolvePrinterName(const QString &name)
{
    return KxnPrinterName::Match(name, systemPrinters());
}

const QList<kx::PrinterPaper> &KxnPrint::papersOf(const QString &resolvedName)
{
    auto it = m_papers.find(resolvedName);
    // Papers are asked of the backend once per printer until Refresh.
    if (it == m_papers.end())
        it = m_papers.insert(resolvedName, m_backend->papers(resolvedName));
    return *it;
}

int KxnPrint::GetPaperList(QStringList &Names, QStringList &Numbers, const QString &PrinterName)
{
    Names.clear();
    Numbers.clear();
    const QString printer = ResolvePrinterName(PrinterName);
    if (printer.isEmpty())
        return 0;
    for (const kx::PrinterPaper &p : papersOf(printer)) {
        Names.append(p.name);
        Numbers.append(QString::number(p.number));
    }
    return int(Names.size());
}

bool KxnPrint::IsPrinterOnline(const QString &PrinterName)
{
    const QString printer = ResolvePrinterName(PrinterName);
    if (printer.isEmpty())
        return false;
    auto it = m_online.find(printer);
    // A printer's state is read once and then reused, so a printer that goes off line still reads
    // as on line until Refresh.
    if (it == m_online.end())
        it = m_online.insert(printer, m_backend->isOnline(printer));
    return *it;
}

void KxnPrint::GetPaperSize(const QString &PrinterName, int PaperNr, int &Width, int &Height)
{
    Width = 0;
    Height = 0;
    const QString printer = ResolvePrinterName(PrinterName);
    // Paper numbers of 0 or less are never looked up.
    if (printer.isEmpty() || PaperNr <= 0)
        return;
    for (const kx::PrinterPaper &p : papersOf(printer))
        if (p.number == PaperNr) {
            Width = paperTenthsOfMm(p.sizeMm.width());
            Height = paperTenthsOfMm(p.sizeMm.height());
            return;
        }
    // A standard paper the printer does not list: the printer is given its size.
    const QPageSize::PageSizeId id = QPageSize::id(PaperNr);
    // A number Qt does not know as a Windows code maps to Custom, and the size stays 0 x 0. Paper
    // 9, for example, gives 2100 x 2970 even when the printer does not list it.
    if (id == QPageSize::Custom)
        return;
    const QSizeF mm = QPageSize::size(id, QPageSize::Millimeter);
    Width = paperTenthsOfMm(mm.width());
    Height = paperTenthsOfMm(mm.height());
}

bool KxnPrint::SetPaper(QPrinter *Printer, const QString &PrinterName, bool isRestore, int PaperNr)
{
    // A restore needs a saved paper, and PaperNr must still be above 0 even though the number is
    // not used then.
    if (!Printer || PaperNr <= 0 || (isRestore && SavedPaper == -1))
        return false;
    const QString printer = ResolvePrinterName(PrinterName);
    if (printer.isEmpty() || !m_backend->selectPrinter(*Printer, printer))
        return false;
    // Only the own printer records the current printer, and it does so as soon as the printer is
    // selected, even if setting the paper then fails.
    if (Printer == m_ownPrinter.get())
        m_current = printer;
    // The paper before the change, kept whole: a custom paper has no number to go back to.
    const QPageSize before = Printer->pageLayout().pageSize();
    QPageSize size;
    if (isRestore) {
        size = m_savedPageSize;
    } else {
        for (const kx::PrinterPaper &p : papersOf(printer))
            if (p.number == PaperNr) {
                size = QPageSize(p.sizeMm, QPageSize::Millimeter, p.name);
                break;
            }
        // A paper the printer does not list, but that is a standard Windows number, is built from
        // Qt's standard sizes.
        if (!size.isValid() && QPageSize::id(PaperNr) != QPageSize::Custom)
            size = QPageSize(QPageSize::id(PaperNr));
    }
    if (!size.isValid() || !Printer->setPageSize(size))
        return false; // the paper saved for a restore stays what it was
    if (isRestore) {
        SavedPaper = -1; // a restore happens once
        m_savedPageSize = QPageSize();
    } else {
        // A custom paper gives windowsId 0, not -1, so its restore still runs and uses the whole
        // saved size.
        SavedPaper = before.windowsId();
        m_savedPageSize = before;
    }
    return true;
}

bool KxnPrint::SetPaper(const QString &PrinterName, bool isRestore, int PaperNr)
{
    return SetPaper(m_ownPrinter.get(), PrinterName, isRestore, PaperNr);
}

void KxnPrint::Print(const kx::PreparedReport &report, const QString &printerName, const QList<int> &pages,
                     int copies, bool collate)
{
    const QString printer = ResolvePrinterName(printerName);
    // The error names the printer as it was given, not the resolved name.
    if (printer.isEmpty() || !m_backend->selectPrinter(*m_ownPrinter, printer))
        throw KxnRuntimeError(QStringLiteral("印表机 %1 无法连线！").arg(printerName));
    m_current = printer;
    // Engine errors become a KxnRuntimeError carrying the engine's message.
    try {
        kx::ReportPrinter::print(report, *m_ownPrinter, pages, copies, collate);
    } catch (const kx::ReportError &e) {
        throw KxnRuntimeError(e.message());
    }
}

void KxnPrint::Refresh()
{
    // The default printer name and DefPrinterIndex are not recomputed.
    m_printers.reset();
    m_papers.clear();
    m_online.clear();
}
