/*
 * Writes .xlsx files through libxlsxwriter. The constructor creates the workbook in a temporary
 * directory. Fonts, number format strings and decorations are kept in lists whose index 0 means
 * the default, and the indices they hand out are what callers pass back. addDecoration builds a
 * library format from the font and format lists, so a font or format must be added before any
 * decoration that names it. Cells go to sheets by index. save closes the workbook once and copies
 * the temporary file to its destination.
 */
#include "platform/report/export/XlsxWorkbook.h"

#include "platform/report/model/ReportError.h"
#include "platform/vcl/WholeCharacters.h"

#include <QDataStream>
#include <QFile>

#include <xlsxwriter.h>

namespace kx {

namespace {
QByteArray limited(const QString &text, int maxBytes)
{
    // Characters are removed from the end until the UTF-8 encoding fits in maxBytes.
    QByteArray b = text.toUtf8();
    if (b.size() <= maxBytes)
        return b;
    // Cut at a character boundary.
    QString t = text;
    while (t.toUtf8().size() > maxBytes)
        t.chop(1);
    return t.toUtf8();
}

// A failed call of the library is an error naming what was written and the cause.
void checked(lxw_error err, const QString &what)
{
    if (err != LXW_NO_ERROR)
        throw ReportError(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(lxw_strerror(err))));
}

QString cellName(int row, int column)
{
    // Shown 1-based: row 0, column 0 is "cell (row 1, column 1)".
    return QStringLiteral("cell (row %1, column %2)").arg(row + 1).arg(column + 1);
}

QByteArray decorationKey(const CellDecoration &d)
{
    // Every field of the decoration is serialized, so equal decorations give equal keys and share
    // one library format. A field added to CellDecoration must be added here, or decorations that
    // differ only in that field would share a format.
    QByteArray k;
    QDataStream s(&k, QIODevice::WriteOnly);
    s << d.font << d.format << d.hAlign << d.vAlign << d.top.style << d.top.color << d.left.style
      << d.left.color << d.right.style << d.right.color << d.bottom.style << d.bottom.color << d.fill
      << d.fillColor << d.rotation << d.merged;
    return k;
}
} // namespace

XlsxWorkbook::XlsxWorkbook()
{
    m_tempName = m_dir.filePath(QStringLiteral("book.xlsx"));
    lxw_workbook_options options = {};
    const QByteArray tmp = m_dir.path().toLocal8Bit();
    options.tmpdir = const_cast<char *>(tmp.constData());
    m_book = workbook_new_opt(QFile::encodeName(m_tempName).constData(), &options);
    if (!m_book)
        throw ReportError(QStringLiteral("cannot create a workbook"));
    // Each list gets an entry at index 0, so the indices handed out start at 1 and 0 means the
    // default; the null format at index 0 lets the library use its default cell format.
    m_fonts.append(Font{});
    m_formats.append(QString());
    m_decorations.append(CellDecoration{});
    m_lxwFormats.append(nullptr);
}

XlsxWorkbook::~XlsxWorkbook()
{
    // m_book is null after save(), so a closed workbook is not freed a second time.
    if (m_book)
        lxw_workbook_free(m_book);
}

void XlsxWorkbook::reserveSheets(int count)
{
    // A negative count reserves nothing.
    m_sheets.reserve(qMax(0, count));
}

int XlsxWorkbook::addSheet(const QString &name)
{
    // The name is cut to the library's limit; an empty name passes null so that the library
    // chooses the sheet's name.
    QString n = name.left(LXW_SHEETNAME_MAX);
    lxw_worksheet *ws = workbook_add_worksheet(m_book, n.isEmpty() ? nullptr : n.toUtf8().constData());
    if (!ws)
        throw ReportError(QStringLiteral("sheet %1 cannot be added").arg(name));
    m_sheets.append(ws);
    return int(m_sheets.size()) - 1;
}

int XlsxWorkbook::addFont(const QString &name, int size, int rgb, bool italic, bool strikeOut, int weight,
                          bool underline)
{
    // Linear search from index 1, so an identical font returns its existing index and index 0 is
    // never matched.
    for (int i = 1; i < m_fonts.size(); ++i) {
        const Font &f = m_fonts[i];
        if (f.name == name && f.size == size && f.rgb == rgb && f.italic == italic && f.strikeOut == strikeOut
            && f.weight == weight && f.underline == underline)
            return i;
    }
    // The values follow Font's field order (weight before the flags), not the parameter order.
    m_fonts.append(Font{name, size, rgb, weight, italic, strikeOut, underline});
    return int(m_fonts.size()) - 1;
}

int XlsxWorkbook::addFormat(const QString &format)
{
    if (format.isEmpty())
        return 0;
    const int i = int(m_formats.indexOf(format));
    // Index 0 holds the empty string, which was returned as 0 above, so only a match at 1 or more
    // counts as found.
    if (i > 0)
        return i;
    m_formats.append(format);
    return int(m_formats.size()) - 1;
}

int XlsxWorkbook::addDecoration(const CellDecoration &d)
{
    const QByteArray key = decorationKey(d);
    if (auto it = m_decorationIndex.constFind(key); it != m_decorationIndex.constEnd())
        return it.value();
    lxw_format *f = workbook_add_format(m_book);
    if (!f)
        throw ReportError(QStringLiteral("a cell format cannot be added"));
    // An out-of-range font or format index is ignored and leaves the library defaults. A size of 0
    // or less becomes 10, and a weight of 700 or more is bold.
    if (d.font > 0 && d.font < m_fonts.size()) {
        const Font &font = m_fonts[d.font];
        format_set_font_name(f, limited(font.name, LXW_FORMAT_FIELD_LEN - 1).constData());
        format_set_font_size(f, font.size > 0 ? font.size : 10);
        format_set_font_color(f, lxw_color_t(font.rgb));
        if (font.weight >= 700)
            format_set_bold(f);
        if (font.italic)
            format_set_italic(f);
        if (font.underline)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        if (font.strikeOut)
            format_set_font_strikeout(f);
    }
    if (d.format > 0 && d.format < m_formats.size())
        format_set_num_format(f, limited(m_formats[d.format], LXW_FORMAT_FIELD_LEN - 1).constData());
    // hAlign 3 is right, 2 is centre and any other value is left; vAlign 2 is bottom, 1 is centre
    // and any other value is top.
    format_set_align(f, d.hAlign == 3 ? LXW_ALIGN_RIGHT : d.hAlign == 2 ? LXW_ALIGN_CENTER : LXW_ALIGN_LEFT);
    format_set_align(f, d.vAlign == 2   ? LXW_ALIGN_VERTICAL_BOTTOM
                        : d.vAlign == 1 ? LXW_ALIGN_VERTICAL_CENTER
                                        : LXW_ALIGN_VERTICAL_TOP);
    auto side = [&](const CellBorder &b, void (*setStyle)(lxw_format *, uint8_t),
                    void (*setColor)(lxw_format *, lxw_color_t)) {
        // A style outside 1..13 leaves that side without a border, and its colour is ignored.
        if (b.style > 0 && b.style <= 13) {
            setStyle(f, uint8_t(b.style));
            setColor(f, lxw_color_t(b.color));
        }
    };
    side(d.top, format_set_top, format_set_top_color);
    side(d.left, format_set_left, format_set_left_color);
    side(d.right, format_set_right, format_set_right_color);
    side(d.bottom, format_set_bottom, format_set_bottom_color);
    if (d.fill) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, lxw_color_t(d.fillColor));
    }
    if (d.rotation)
        format_set_rotation(f, int16_t(d.rotation));
    // Every decoration wraps its text.
    format_set_text_wrap(f);
    // m_decorations and m_lxwFormats grow together, so a decoration index is also its index in
    // m_lxwFormats.
    m_decorations.append(d);
    m_lxwFormats.append(f);
    const int index = int(m_decorations.size()) - 1;
    m_decorationIndex.insert(key, index);
    return index;
}

lxw_worksheet *XlsxWorkbook::sheet(int index) const
{
    if (index < 0 || index >= m_sheets.size())
        throw ReportError(QStringLiteral("no sheet %1").arg(index));
    return m_sheets[index];
}

lxw_format *XlsxWorkbook::format(int decoration) const
{
    // Decoration 0 or an unknown index gives no format, which is the library's default.
    return decoration > 0 && decoration < m_lxwFormats.size() ? m_lxwFormats[decoration] : nullptr;
}

void XlsxWorkbook::setLandscape(int s, bool landscape)
{
    if (landscape)
        worksheet_set_landscape(sheet(s));
    else
        worksheet_set_portrait(sheet(s));
}

void XlsxWorkbook::setMargins(int s, double left, double right, double top, double bottom)
{
    worksheet_set_margins(sheet(s), left, right, top, bottom);
}

void XlsxWorkbook::setColumn(int s, int column, int width)
{
    // The width is in 1/256 of a character: 2560 sets a width of 10 characters.
    checked(worksheet_set_column(sheet(s), lxw_col_t(column), lxw_col_t(column), width / 256.0, nullptr),
            QStringLiteral("column %1").arg(column + 1));
}

void XlsxWorkbook::setRow(int s, int row, int height)
{
    // Twips divided by 20 give points: 300 gives a 15-point row.
    checked(worksheet_set_row(sheet(s), lxw_row_t(row), height / 20.0, nullptr), QStringLiteral("row %1").arg(row + 1));
}

void XlsxWorkbook::mergeCells(int s, int firstColumn, int firstRow, int lastColumn, int lastRow)
{
    // A range of a single cell is not merged.
    if (firstColumn == lastColumn && firstRow == lastRow)
        return;
    // The content and format of the first cell are written by the caller afterwards.
    checked(worksheet_merge_range(sheet(s), lxw_row_t(firstRow), lxw_col_t(firstColumn), lxw_row_t(lastRow),
                                  lxw_col_t(lastColumn), "", nullptr),
            QStringLiteral("merged range from %1").arg(cellName(firstRow, firstColumn)));
}

void XlsxWorkbook::addEmpty(int s, int row, int column, int decoration)
{
    // The library ignores a blank cell without a format wherever it is.
    if (row < 0 || row >= LXW_ROW_MAX || column < 0 || column >= LXW_COL_MAX)
        checked(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, cellName(row, column));
    checked(worksheet_write_blank(sheet(s), lxw_row_t(row), lxw_col_t(column), format(decoration)),
            cellName(row, column));
}

void XlsxWorkbook::addString(int s, int row, int column, int decoration, const QString &text)
{
    QString t = text;
    // The length is counted in UTF-16 units, and each cut text raises the count cutTexts()
    // reports.
    if (t.size() > kMaxCellText) {
        t = leftWholeCharacters(text, kMaxCellText);
        ++m_cutTexts;
    }
    checked(worksheet_write_string(sheet(s), lxw_row_t(row), lxw_col_t(column), t.toUtf8().constData(),
                                   format(decoration)),
            cellName(row, column));
}

void XlsxWorkbook::addDouble(int s, int row, int column, int decoration, double value)
{
    checked(worksheet_write_number(sheet(s), lxw_row_t(row), lxw_col_t(column), value, format(decoration)),
            cellName(row, column));
}

void XlsxWorkbook::save(const QString &fileName)
{
    if (!m_book)
        throw ReportError(QStringLiteral("%1: the workbook was already saved").arg(fileName));
    if (m_sheets.isEmpty())
        addSheet(QStringLiteral("1"));
    const lxw_error err = workbook_close(m_book);
    // Cleared even when closing fails, so the destructor does not free the workbook and a second
    // save throws.
    m_book = nullptr;
    if (err != LXW_NO_ERROR)
        throw ReportError(QStringLiteral("%1: %2").arg(fileName, QString::fromUtf8(lxw_strerror(err))));
    // QFile::copy does not overwrite, so any existing file at the destination is removed first;
    // the temporary file is removed only after a successful copy.
    QFile::remove(fileName);
    if (!QFile::copy(m_tempName, fileName))
        throw ReportError(QStringLiteral("%1: the workbook cannot be written there").arg(fileName));
    QFile::remove(m_tempName);
}

} // namespace kx
