#pragma once
// TJsFrExcelExport: the report engine's spreadsheet export filter. Every object of
// the exported pages is placed on a grid of cells (LayoutOptimizer) with its font,
// number format, borders, fill and alignment; every text stays visible in a cell of
// its own, a frame behind texts becomes borders, and only a range nothing else
// touches is merged (CellPlan). A write the workbook refuses (rows past the sheet's
// limit) fails the export with its cause. Pages are stacked into
// one worksheet per block of PagesInBlock pages ("1", "2", ...). The workbook is an
// .xlsx file written through a WorkbookWriter (XlsxWorkbook unless a test installs
// another).
//
// A cell holds the value as filled: a stretched memo's text without the line breaks
// the fill put in to draw it at its width. Texts are always written as texts (never
// as formulas, whatever they start with); with TryToConvert, numbers ("." decimal
// separator) that print back as the same text and dates (the report's date format,
// yyyy/M/d, from 1900 on) become number cells. A text longer than a cell holds is cut,
// and the user is told how many cells were cut.

#include "platform/report/export/ExportFilter.h"
#include "platform/report/export/LayoutOptimizer.h"
#include "platform/report/export/WorkbookWriter.h"

#include <QList>

#include <functional>
#include <memory>

class TKxnFrExcelExpDialog;

class TJsFrExcelExport : public kx::ExportFilter
{
    Q_OBJECT
    Q_PROPERTY(bool CreateSeparated READ createSeparated WRITE setCreateSeparated)
    Q_PROPERTY(bool OpenAfterDone MEMBER m_openAfterDone)
    Q_PROPERTY(bool IgnoreFontProps MEMBER m_ignoreFontProps)
    Q_PROPERTY(bool IgnoreFrames MEMBER m_ignoreFrames)
    Q_PROPERTY(bool TryToConvert MEMBER m_tryToConvert)
    Q_PROPERTY(int PagesInBlock READ pagesInBlock WRITE SetPagesInBlock)
    Q_PROPERTY(int OptimizationMode READ optimizationModeNumber WRITE setOptimizationModeNumber)
    Q_PROPERTY(bool BlockIsEmpty READ blockIsEmpty)
    Q_PROPERTY(bool ShowDialog MEMBER m_showDialog)

public:
    using JOptType = kx::LayoutOptimizer::Mode;
    static constexpr const char *kCaption = "TOVIN Excel export (*.xlsx)";
    static constexpr const char *kMask = "*.xlsx";

    explicit TJsFrExcelExport(QObject *owner = nullptr);
    ~TJsFrExcelExport() override;

    bool createSeparated() const { return m_createSeparated; }
    void setCreateSeparated(bool on);
    bool openAfterDone() const { return m_openAfterDone; }
    void setOpenAfterDone(bool on) { m_openAfterDone = on; }
    bool ignoreFontProps() const { return m_ignoreFontProps; }
    void setIgnoreFontProps(bool on) { m_ignoreFontProps = on; }
    bool ignoreFrames() const { return m_ignoreFrames; }
    void setIgnoreFrames(bool on) { m_ignoreFrames = on; }
    bool tryToConvert() const { return m_tryToConvert; }
    void setTryToConvert(bool on) { m_tryToConvert = on; }
    int pagesInBlock() const { return m_pagesInBlock; }
    // With CreateSeparated the value becomes 1; 0 means all pages of the report being
    // exported (0 without one); a value at least the page count becomes the page count.
    void SetPagesInBlock(int value);
    JOptType optimizationMode() const { return m_optimizationMode; }
    void setOptimizationMode(JOptType m) { m_optimizationMode = m; }
    int optimizationModeNumber() const { return int(m_optimizationMode); }
    void setOptimizationModeNumber(int m) { m_optimizationMode = JOptType(qBound(0, m, 2)); }
    bool blockIsEmpty() const { return m_optimizer.objectCount() == 0; }
    bool showDialog() const { return m_showDialog; }
    void setShowDialog(bool on) { m_showDialog = on; }

    // The report whose page count SetPagesInBlock uses outside an export.
    void setCurrentReportPageCount(int pages) { m_reportPageCount = pages; }

    int ShowModal() override;
    // Takes the options of an accepted options window.
    void applyDialog(const TKxnFrExcelExpDialog &dialog);
    void OnBeginDoc() override;
    void OnEndDoc() override;
    void OnBeginPage() override;
    void OnEndPage() override;
    void OnData(const kx::PreparedObject &object) override;
    void FlushBlock();

    // Cell text as written: #1 and CR removed, one trailing LF removed, #160
    // removed (unless noBreakSpaces is false), then trimmed.
    static QString CleanCellText(const QString &text, bool noBreakSpaces = true);
    // TryToConvert's rule, applied to the text before its no-break spaces are removed
    // (so "12<#160>34" is no number): a text starting with a sign, a digit or "." that
    // reads as a number (C locale) and is that number as printed back (shortest form,
    // "." as decimal separator: no leading zero, sign "+", trailing zero or exponent)
    // gives that number; else one that reads as a date-time in the report's date format
    // gives the spreadsheet's day number of it (one less than the day count before
    // 1900-03-01, for the spreadsheet's 29 February 1900); a date before 1900, which a
    // spreadsheet cannot show, stays text. False otherwise.
    static bool ConvertCellText(const QString &text, double &value, bool &isDate);
    // Border style code of a frame style and width.
    static int BorderStyle(int frameStyle, double width);

    // Makes the workbook writer of each export (tests install a recording writer).
    using WriterFactory = std::function<std::unique_ptr<kx::WorkbookWriter>()>;
    void setWriterFactory(WriterFactory factory) { m_writerFactory = std::move(factory); }
    // Opens the saved file with the desktop's default program (OpenAfterDone).
    std::function<bool(const QString &fileName)> OnOpenFile;

private:
    void ResetBlock();
    void SaveWorkbook(const QString &fileName);
    int addFont(const kx::ReportFont &font);
    void WriteCells(int sheet);

    bool m_createSeparated = false;
    bool m_openAfterDone = true;
    bool m_ignoreFontProps = false;
    bool m_ignoreFrames = false;
    bool m_tryToConvert = false;
    int m_pagesInBlock = 0;
    JOptType m_optimizationMode = kx::LayoutOptimizer::optNone;
    bool m_showDialog = true;
    int m_reportPageCount = 0;

    kx::LayoutOptimizer m_optimizer;
    std::unique_ptr<kx::WorkbookWriter> m_book;
    WriterFactory m_writerFactory;
    std::function<void(const QString &)> m_savedAfterExport;
    kx::PreparedReport *m_exportReport = nullptr; // the report whose after-export event is borrowed
    int m_sheetCounter = 0;
    int m_pageCounter = 0;
    int m_total = 0;
    int m_max = 0;
    QList<kx::PreparedObject> m_objects;
};
