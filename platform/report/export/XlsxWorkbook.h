#pragma once
// kx::XlsxWorkbook: a WorkbookWriter that writes an .xlsx file with libxlsxwriter.
// The library keeps the cells until save(). Equal decorations share one cell format.
// Limits of the file format are applied here: cell texts are cut to 32,767
// UTF-16 units at a whole character (and counted, cutTexts()), sheet names to 31, font names and number formats to 127 bytes. A
// write the library refuses (a row or column past the sheet's limits) throws a
// ReportError naming the cell and the cause.

#include "platform/report/export/WorkbookWriter.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace kx {

class XlsxWorkbook : public WorkbookWriter
{
public:
    XlsxWorkbook();
    ~XlsxWorkbook() override;
    XlsxWorkbook(const XlsxWorkbook &) = delete;
    XlsxWorkbook &operator=(const XlsxWorkbook &) = delete;

    static constexpr int kMaxCellText = 32767;

    void reserveSheets(int count) override;
    int sheetCount() const override { return int(m_sheets.size()); }
    int addSheet(const QString &name) override;
    int addFont(const QString &name, int size, int rgb, bool italic, bool strikeOut, int weight,
                bool underline) override;
    int addFormat(const QString &format) override;
    int addDecoration(const CellDecoration &decoration) override;
    void setLandscape(int sheet, bool landscape) override;
    void setMargins(int sheet, double left, double right, double top, double bottom) override;
    void setColumn(int sheet, int column, int width) override;
    void setRow(int sheet, int row, int height) override;
    void mergeCells(int sheet, int firstColumn, int firstRow, int lastColumn, int lastRow) override;
    void addEmpty(int sheet, int row, int column, int decoration) override;
    void addString(int sheet, int row, int column, int decoration, const QString &text) override;
    void addDouble(int sheet, int row, int column, int decoration, double value) override;
    void save(const QString &fileName) override;
    int cutTexts() const override { return m_cutTexts; }

private:
    struct Font
    {
        QString name;
        int size, rgb, weight;
        bool italic, strikeOut, underline;
    };
    lxw_worksheet *sheet(int index) const;
    lxw_format *format(int decoration) const;

    QTemporaryDir m_dir;
    QString m_tempName;
    lxw_workbook *m_book = nullptr;
    QList<lxw_worksheet *> m_sheets;
    QList<Font> m_fonts;       // index 0: default font
    QStringList m_formats;     // index 0: general
    QList<CellDecoration> m_decorations; // index 0: no decoration
    QList<lxw_format *> m_lxwFormats;
    QHash<QByteArray, int> m_decorationIndex;
    int m_cutTexts = 0;
};

} // namespace kx
