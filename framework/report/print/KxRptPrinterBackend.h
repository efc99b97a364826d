#pragma once

// KxnRptPrinterBackend: what the report form asks of the printers: the system's
// printer list and default printer, whether a printer can be reached, the papers a
// printer offers and their sizes, the paper of the report's printer, and printing.
// Paper numbers are the Windows paper codes (9 A4, 1 Letter ...); sizes are in tenths
// of a millimetre. The printer component (KxnPrint) implements it on Qt's printer
// support; tests install a fake (of this interface, or of KxnPrint's kx::PrinterBackend).

#include "framework/report/print/KxPrinterName.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kx {
class PreparedReport;
}

class KxnRptPrinterBackend
{
public:
    virtual ~KxnRptPrinterBackend() = default;

    // The system's printers (without the engine's virtual printer).
    virtual QStringList PrinterNames() const = 0;
    // The system's printer that a name from the settings names (KxnPrinterName's
    // rule); empty when none does.
    virtual QString ResolvePrinterName(const QString &name) { return KxnPrinterName::Match(name, PrinterNames()); }
    // The system's default printer; empty when there is none.
    virtual QString DefaultPrinterName() const = 0;
    // The printer currently selected for printing (the default printer until another
    // is chosen); empty when there is none.
    virtual QString CurrentPrinterName() const { return DefaultPrinterName(); }
    // False for an empty name or a printer missing from the list (names matched by
    // ResolvePrinterName's rule, as in every operation here).
    virtual bool IsPrinterOnline(const QString &printerName) = 0;
    // The papers of a printer in its order: names and numbers (as text); their count,
    // 0 when none.
    virtual int GetPaperList(QStringList &names, QStringList &numbers, const QString &printerName) = 0;
    // The size of a paper on a printer; 0 x 0 when unknown.
    virtual void GetPaperSize(const QString &printerName, int paperNr, int &width, int &height) = 0;
    // Sets the paper the report prints on with that printer (isRestore: back to the
    // paper before the last change). True when the paper is in place.
    virtual bool SetPaper(const QString &printerName, bool isRestore, int paperNr) = 0;
    // Prints the pages (0-based; empty for all) on the printer. Throws KxnRuntimeError
    // naming the printer and the cause when it cannot print.
    virtual void Print(const kx::PreparedReport &report, const QString &printerName, const QList<int> &pages,
                       int copies, bool collate) = 0;
};
