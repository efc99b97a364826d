#pragma once
// kx::PrinterBackend: what the report engine and the framework ask of the system's
// printers: the printer list and the default printer, each printer's papers (with
// their Windows paper numbers and sizes), its on-line state, and selecting it on a
// QPrinter. QtPrinterBackend answers from Qt's print support
// (CUPS); tests install a fake, as machines without printers have nothing to list.
//
// The engine's virtual printer ("虚拟打印机") is not a printer of the backend: the
// printer lists add it at their end.

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

class QPrinter;

namespace kx {

struct PrinterPaper
{
    QString name;
    int number = 0;  // the Windows paper number (A4 = 9); 0 for a paper that has none
    QSizeF sizeMm;   // portrait width and height in millimetres
    bool operator==(const PrinterPaper &o) const = default;
};

class PrinterBackend
{
public:
    virtual ~PrinterBackend() = default;

    virtual QStringList printerNames() const = 0;
    // Empty when the system has no default printer.
    virtual QString defaultPrinterName() const = 0;
    // The papers of a printer in its order; empty for an unknown printer.
    virtual QList<PrinterPaper> papers(const QString &printer) const = 0;
    // The number of the printer's default paper; -2 when it is not known.
    virtual int defaultPaper(const QString &printer) const = 0;
    // Whether the printer exists and is not stopped in an error.
    virtual bool isOnline(const QString &printer) const = 0;
    // Makes the printer the QPrinter's printer; false when it does not exist.
    virtual bool selectPrinter(QPrinter &printer, const QString &name) const = 0;

    // The backend in use (QtPrinterBackend unless one was installed); installing
    // nullptr goes back to it.
    static std::shared_ptr<PrinterBackend> current();
    static void install(std::shared_ptr<PrinterBackend> backend);
};

class QtPrinterBackend : public PrinterBackend
{
public:
    QStringList printerNames() const override;
    QString defaultPrinterName() const override;
    QList<PrinterPaper> papers(const QString &printer) const override;
    int defaultPaper(const QString &printer) const override;
    bool isOnline(const QString &printer) const override;
    bool selectPrinter(QPrinter &printer, const QString &name) const override;
};

} // namespace kx
