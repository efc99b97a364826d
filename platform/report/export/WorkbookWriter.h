#pragma once
// kx::WorkbookWriter: the workbook a spreadsheet export filter writes through. Sheets,
// fonts, number formats and decorations are indices handed out by the writer; rows
// and columns count from 0. XlsxWorkbook writes .xlsx files; tests record the calls.

#include <QString>

namespace kx {

struct CellBorder
{
    int style = 0; // 0 none .. 13; the codes of the spreadsheet's border styles
    int color = 0; // RGB 0xRRGGBB
    bool operator==(const CellBorder &o) const = default;
};

struct CellDecoration
{
    int font = 0;   // font index (0: default font)
    int format = 0; // number format index (0: general)
    int hAlign = 1; // 1 left, 2 centre, 3 right
    int vAlign = 0; // 0 top, 1 centre, 2 bottom
    CellBorder top, left, right, bottom;
    bool fill = false;
    int fillColor = 0; // RGB
    int rotation = 0;  // 90 for vertical text
    bool merged = false;
    bool operator==(const CellDecoration &o) const = default;
};

class WorkbookWriter
{
public:
    virtual ~WorkbookWriter() = default;

    // Room for this many sheets; creates none.
    virtual void reserveSheets(int count) = 0;
    virtual int sheetCount() const = 0;
    virtual int addSheet(const QString &name) = 0; // the new sheet's index
    virtual int addFont(const QString &name, int size, int rgb, bool italic, bool strikeOut, int weight,
                        bool underline) = 0;
    virtual int addFormat(const QString &format) = 0;
    virtual int addDecoration(const CellDecoration &decoration) = 0;

    virtual void setLandscape(int sheet, bool landscape) = 0;
    virtual void setMargins(int sheet, double left, double right, double top, double bottom) = 0; // inches
    virtual void setColumn(int sheet, int column, int width) = 0; // 1/256 of a character
    virtual void setRow(int sheet, int row, int height) = 0;      // twips
    // Inclusive bounds.
    virtual void mergeCells(int sheet, int firstColumn, int firstRow, int lastColumn, int lastRow) = 0;
    virtual void addEmpty(int sheet, int row, int column, int decoration) = 0;
    virtual void addString(int sheet, int row, int column, int decoration, const QString &text) = 0;
    virtual void addDouble(int sheet, int row, int column, int decoration, double value) = 0;

    // Writes the workbook to the file; throws ReportError naming the file and cause.
    virtual void save(const QString &fileName) = 0;
    // How many texts given to addString were cut to what a cell of the format holds.
    virtual int cutTexts() const { return 0; }
};

} // namespace kx
