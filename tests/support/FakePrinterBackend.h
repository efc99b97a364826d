#pragma once

// A printer backend with the printers a test gives it, for machines without CUPS
// printers. Selecting a printer on a QPrinter records the name; the QPrinter stays a
// PDF printer (which takes any paper) and prints into outputFile when one is set.

#include "platform/report/render/PrinterBackend.h"

#include <QMap>
#include <QPrinter>

class FakePrinterBackend : public kx::PrinterBackend
{
public:
    struct Printer
    {
        QList<kx::PrinterPaper> papers;
        int defaultPaper = -2;
        bool online = true;
    };

    QStringList order;              // printer names in the system's order
    QMap<QString, Printer> printers;
    QString defaultName;
    mutable QStringList selected;   // every selectPrinter call that found its printer
    mutable int queries = 0;        // questions asked about printers and papers
    QString outputFile;             // where a selected printer prints (a PDF file)

    void add(const QString &name, const QList<kx::PrinterPaper> &papers, bool online = true, int defaultPaper = -2)
    {
        order.append(name);
        printers.insert(name, Printer{papers, defaultPaper, online});
    }

    static kx::PrinterPaper a4() { return {QStringLiteral("A4"), 9, QSizeF(210, 297)}; }
    static kx::PrinterPaper letter() { return {QStringLiteral("Letter"), 1, QSizeF(215.9, 279.4)}; }
    static kx::PrinterPaper a5() { return {QStringLiteral("A5"), 11, QSizeF(148, 210)}; }

    QStringList printerNames() const override
    {
        ++queries;
        return order;
    }
    QString defaultPrinterName() const override
    {
        ++queries;
        return defaultName;
    }
    QList<kx::PrinterPaper> papers(const QString &printer) const override
    {
        ++queries;
        return printers.value(printer).papers;
    }
    int defaultPaper(const QString &printer) const override
    {
        ++queries;
        return printers.contains(printer) ? printers.value(printer).defaultPaper : -2;
    }
    bool isOnline(const QString &printer) const override
    {
        ++queries;
        return printers.contains(printer) && printers.value(printer).online;
    }
    bool selectPrinter(QPrinter &printer, const QString &name) const override
    {
        if (!printers.contains(name))
            return false;
        selected.append(name);
        if (!outputFile.isEmpty())
            printer.setOutputFileName(outputFile);
        return true;
    }
};
