#pragma once

// KxnRptQtPrinter: the report form's printers on Qt's printer support (the system's
// print queues through QPrinterInfo, printing through the engine's ReportPrinter).
// A printer is on line when the system lists it and does not report it in error;
// papers are the page sizes the printer lists, by Windows paper number.

#include "framework/report/print/KxRptPrinterBackend.h"

#include <QHash>

class KxnRptQtPrinter : public KxnRptPrinterBackend
{
public:
    QStringList PrinterNames() const override;
    QString DefaultPrinterName() const override;
    bool IsPrinterOnline(const QString &printerName) override;
    int GetPaperList(QStringList &names, QStringList &numbers, const QString &printerName) override;
    void GetPaperSize(const QString &printerName, int paperNr, int &width, int &height) override;
    bool SetPaper(const QString &printerName, bool isRestore, int paperNr) override;
    void Print(const kx::PreparedReport &report, const QString &printerName, const QList<int> &pages, int copies,
               bool collate) override;

    // The paper chosen for a printer with SetPaper (0 when none).
    int PaperOf(const QString &printerName) const { return m_paper.value(printerName); }

private:
    QHash<QString, int> m_paper;
    QHash<QString, int> m_savedPaper;
};
