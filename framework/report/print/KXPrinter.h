#pragma once

// KxnPrint: the report form's questions about printers: the system default printer
// and its paper, the papers a printer offers (with their Windows numbers),
// whether a printer can be reached, how large a paper is (tenths of a millimetre),
// and setting (and later restoring) the paper of a QPrinter.
//
// Printers come from a kx::PrinterBackend (Qt's print support over CUPS unless a
// test installs a fake). The printer list is the backend's printers followed by the
// engine's virtual printer "虚拟打印机", which has no papers and is never on line.
// Answers are kept for the life of the object (the report form owns one), since
// asking CUPS can take long; Refresh() forgets them.
//
// Printer names in settings were written by Windows programs: they are matched by
// KxnPrinterName's rule (exact first, then loosely: case, blanks and underscores,
// "\\SERVER\printer").
//
// It is the report form's printer backend: the paper SetPaper sets and printing
// both go to its own printer (OwnPrinter()).

#include "framework/report/print/KxRptPrinterBackend.h"
#include "platform/report/render/PrinterBackend.h"

#include <QHash>
#include <QPageSize>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class QPrinter;

class KxnPrint : public QObject, public KxnRptPrinterBackend
{
    Q_OBJECT
public:
    // backend: nullptr for the installed one (kx::PrinterBackend::current()).
    explicit KxnPrint(QObject *owner = nullptr, std::shared_ptr<kx::PrinterBackend> backend = nullptr);
    ~KxnPrint() override;

    // Index of the system default printer in PrinterList(); -2 when there is none.
    int DefPrinterIndex = -2;
    // The default printer's paper number; -2 when not known.
    int DefPaper = -2;
    // The paper SetPaper replaced, for its restore; -1 when none.
    int SavedPaper = -1;
    QPrinter *OwnPrinter() const { return m_ownPrinter.get(); }

    // The backend's printers followed by "虚拟打印机".
    QStringList PrinterList();
    // The backend's name of a printer as the settings write it; empty when unknown.
    QString ResolvePrinterName(const QString &name) override;

    // The backend's printers (without the virtual printer); the system default.
    QStringList PrinterNames() const override;
    QString DefaultPrinterName() const override { return m_defaultName; }
    // The printer last put on OwnPrinter(), else the default printer.
    QString CurrentPrinterName() const override;

    // Fills Names and Numbers (the Windows paper numbers as text, "0" for a paper
    // without one) with the printer's papers in its order; returns their count, 0
    // for an unknown printer or one without papers.
    int GetPaperList(QStringList &Names, QStringList &Numbers, const QString &PrinterName) override;
    // False for an empty or unknown name, else the printer's state.
    bool IsPrinterOnline(const QString &PrinterName) override;
    // The size of the paper numbered PaperNr on the printer, in tenths of a
    // millimetre (portrait); 0 x 0 for an unknown printer or paper.
    void GetPaperSize(const QString &PrinterName, int PaperNr, int &Width, int &Height) override;
    // Puts the printer and the paper on Printer. With isRestore the paper that the
    // last SetPaper replaced comes back (and is forgotten), a custom paper with its
    // size; without one nothing happens. Nothing happens either without a printer or
    // with PaperNr <= 0. A SetPaper that fails keeps the paper saved for the restore.
    // True when the paper is in place.
    bool SetPaper(QPrinter *Printer, const QString &PrinterName, bool isRestore, int PaperNr);
    // The same on OwnPrinter().
    bool SetPaper(const QString &PrinterName, bool isRestore, int PaperNr) override;
    // Prints the pages (0-based, empty for all) on the printer. Raises
    // KxnRuntimeError ("印表机 ... 无法连线！") for the virtual printer or one that is
    // not there, and with the cause when the printer cannot print.
    void Print(const kx::PreparedReport &report, const QString &printerName, const QList<int> &pages, int copies,
               bool collate) override;

    // Forgets every answer kept so far.
    void Refresh();

private:
    const QList<kx::PrinterPaper> &papersOf(const QString &resolvedName);
    QStringList systemPrinters() const;

    std::shared_ptr<kx::PrinterBackend> m_backend;
    std::unique_ptr<QPrinter> m_ownPrinter;
    mutable std::optional<QStringList> m_printers;
    QString m_defaultName;
    QString m_current;
    QHash<QString, QList<kx::PrinterPaper>> m_papers;
    QHash<QString, bool> m_online;
    QPageSize m_savedPageSize; // the paper SavedPaper names, whole
};
