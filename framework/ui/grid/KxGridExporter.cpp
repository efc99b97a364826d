/*
 * Writes the grid's export columns to an xlsx, XML, HTML or CSV file. write builds the column
 * heads, picks a sink and calls begin, row for each record, then finish. The sinks write to a
 * .part file or a QSaveFile, so the target is replaced only when finish succeeds. Rows come either
 * in the data set's read order (the rows already fetched, then the remaining ones as they are
 * read) or, for a sorted or grouped grid, in the group model's record order after everything is
 * fetched. CSV instead goes through KxnCSVFile and KxnStreamExporter, walking the data set in the
 * shown order and restoring its position afterwards.
 */
#include "framework/ui/grid/KxGridExporter.h"

#include "framework/core/boxes/KxProgressScope.h"
#include "framework/data/files/KxCSV.h"
#include "framework/data/files/KxStreamExp.h"
#include "framework/ui/grid/KxGridGroupModel.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/WholeCharacters.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>

#include <cmath>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// Row limit of an xlsx worksheet; the head row counts against it.
constexpr int kXlsxMaxRows = 1048576;
// Character limit of one xlsx cell.
constexpr int kXlsxMaxText = 32767;

// One exported cell: text is always filled, and number is meaningful only while isNumber is true.
struct KxGridExportCell
{
    QString text;
    bool isNumber = false;
    double number = 0;
};

// The column heads of an export.
struct KxGridExportHead
{
    QString field;
    QString caption;
    int widthPixels = 64;
};

// One format's writer: a head, rows, then finish() (before which the target file is untouched).
class KxGridExportSink
{
public:
    virtual ~KxGridExportSink() = default;
    virtual void begin(const QList<KxGridExportHead> &heads) = 0;
    virtual void row(const QList<KxGridExportCell> &cells) = 0;
    virtual void finish() = 0;
    // How many texts were cut to fit a cell.
    int cutCells() const { return m_cutCells; }

protected:
    int m_cutCells = 0;
};

[[noreturn]] void KxGridThrowExportError(const QString &text)
{
    // Every export failure is thrown as std::runtime_error carrying UTF-8 text.
    throw std::runtime_error(text.toUtf8().toStdString());
}

// Text fit for XML 1.0: characters XML cannot carry are dropped.
QString KxGridXmlSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A complete surrogate pair is kept whole; a lone surrogate is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
        } else if ((c.unicode() >= 0x20 && !c.isSurrogate() && c.unicode() < 0xFFFE) || c == u'\t' || c == u'\n'
                   || c == u'\r') {
            out.append(c);
        }
    }
    return out;
}

// A text as an .xlsx cell must hold it: the file format reads "_xHHHH_" as the character
// HHHH, so a literal one keeps its leading "_" as "_x005F_" (the library escapes only
// the control characters it writes that way itself).
QString KxGridXlsxEscaped(const QString &text)
{
    // For example, "a_x0041_b" becomes "a_x005F_x0041_b"; the captured "x0041_" is put back after
    // the escape.
    static const QRegularExpression escape(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    // Text without "_x" cannot match, so the regular expression is skipped for it.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out = text;
    out.replace(escape, QStringLiteral("_x005F_\\1"));
    return out;
}

class KxGridXlsxSink : public KxGridExportSink
{
public:
    explicit KxGridXlsxSink(const QString &fileName)
        : m_fileName(fileName), m_temp(fileName + QStringLiteral(".part"))
    {
        lxw_workbook_options options{};
        // In constant-memory mode the library writes rows out as it goes, so they must arrive in
        // increasing order: the head at row 0, then one row per call.
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(QFile::encodeName(m_temp).constData(), &options);
        if (!m_book)
            KxGridThrowExportError(QStringLiteral("File %1 create error!").arg(fileName));
        m_sheet = workbook_add_worksheet(m_book, nullptr);
        m_head = workbook_add_format(m_book);
        format_set_bold(m_head);
    }
    // A sink destroyed without a successful finish still holds m_book; it closes the workbook and
    // deletes the .part file, leaving the target as it was.
    ~KxGridXlsxSink() override
    {
        if (m_book) {
            workbook_close(m_book);
            QFile::remove(m_temp);
        }
    }
    void begin(const QList<KxGridExportHead> &heads) override
    {
        for (qsizetype c = 0; c < heads.size(); ++c) {
            // Columns are at least 20 px wide in the sheet.
            worksheet_set_column_pixels(m_sheet, lxw_col_t(c), lxw_col_t(c), qMax(heads.at(c).widthPixels, 20), nullptr);
            writeText(0, int(c), heads.at(c).caption, m_head);
        }
        m_row = 1;
    }
    void row(const QList<KxGridExportCell> &cells) override
    {
        // Checked before writing; since the head takes row 0, at most 1048575 data rows fit.
        if (m_row >= kXlsxMaxRows)
            KxGridThrowExportError(QStringLiteral("more rows than a worksheet holds (%1)").arg(kXlsxMaxRows));
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const KxGridExportCell &cell = cells.at(c);
            // Number cells are written as numbers; cells with empty text are left blank.
            if (cell.isNumber)
                worksheet_write_number(m_sheet, lxw_row_t(m_row), lxw_col_t(c), cell.number, nullptr);
            else if (!cell.text.isEmpty())
                writeText(m_row, int(c), cell.text, nullptr);
        }
        ++m_row;
    }
    void finish() override
    {
        // m_book is cleared first, so the destructor does not close the workbook a second time.
        lxw_workbook *book = std::exchange(m_book, nullptr);
        const lxw_error err = workbook_close(book);
        if (err != LXW_NO_ERROR) {
            QFile::remove(m_temp);
            KxGridThrowExportError(QStringLiteral("File %1 write error! (%2)").arg(m_fileName, QString::fromUtf8(lxw_strerror(err))));
        }
        if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_fileName).constData()) != 0) {
            QFile::remove(m_temp);
            KxGridThrowExportError(QStringLiteral("File %1 write error!").arg(m_fileName));
        }
    }

private:
    void writeText(int row, int column, const QString &text, lxw_format *format)
    {
        // A cell holds at most kXlsxMaxText characters, counted as written (escapes
        // included): a longer text is cut at a whole character and counted.
        QString kept = text;
        QString written = KxGridXlsxEscaped(kept);
        // Each pass shortens the kept text by the excess; a 32770-character text without "_x" is
        // cut to 32767, and the loop repeats while escapes keep it too long.
        while (written.size() > kXlsxMaxText) {
            kept = kx::leftWholeCharacters(kept, kept.size() - (written.size() - kXlsxMaxText));
            written = KxGridXlsxEscaped(kept);
        }
        // A cell counts once however many passes its cut took.
        if (kept.size() < text.size())
            ++m_cutCells;
        const QByteArray utf8 = written.toUtf8();
        const lxw_error err = worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), format);
        if (err != LXW_NO_ERROR)
            KxGridThrowExportError(QStringLiteral("File %1 write error! (%2)").arg(m_fileName, QString::fromUtf8(lxw_strerror(err))));
    }

    QString m_fileName;
    QString m_temp;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_head = nullptr;
    int m_row = 0;
};

// XML and HTML go through a QSaveFile: the target is replaced on commit only.
class KxGridTextSink : public KxGridExportSink
{
public:
    explicit KxGridTextSink(const QString &fileName) : m_file(fileName)
    {
        if (!m_file.open(QIODevice::WriteOnly))
            KxGridThrowExportError(QStringLiteral("File %1 create error! (%2)").arg(fileName, m_file.errorString()));
    }
    void finish() override
    {
        // The closing text is written before the commit, so it is part of the replaced file.
        end();
        if (!m_file.commit())
            KxGridThrowExportError(QStringLiteral("File %1 write error! (%2)").arg(m_file.fileName(), m_file.errorString()));
    }

protected:
    virtual void end() = 0;
    QSaveFile m_file;
};

class KxGridXmlSink : public KxGridTextSink
{
public:
    explicit KxGridXmlSink(const QString &fileName) : KxGridTextSink(fileName), m_xml(&m_file)
    {
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(1);
    }
    void begin(const QList<KxGridExportHead> &heads) override
    {
        m_xml.writeStartDocument();
        m_xml.writeStartElement(QStringLiteral("Grid"));
        m_xml.writeStartElement(QStringLiteral("Columns"));
        for (const KxGridExportHead &h : heads) {
            m_xml.writeEmptyElement(QStringLiteral("Column"));
            m_xml.writeAttribute(QStringLiteral("Field"), KxGridXmlSafe(h.field));
            m_xml.writeAttribute(QStringLiteral("Caption"), KxGridXmlSafe(h.caption));
            // The cleaned field names are kept by column index for each cell's Field attribute; a
            // cell beyond the heads gets an empty name.
            m_fields.append(KxGridXmlSafe(h.field));
        }
        m_xml.writeEndElement();
        m_xml.writeStartElement(QStringLiteral("Rows"));
    }
    void row(const QList<KxGridExportCell> &cells) override
    {
        m_xml.writeStartElement(QStringLiteral("Row"));
        for (qsizetype c = 0; c < cells.size(); ++c) {
            m_xml.writeStartElement(QStringLiteral("Cell"));
            m_xml.writeAttribute(QStringLiteral("Field"), m_fields.value(c));
            writeKeepingCR(KxGridXmlSafe(cells.at(c).text));
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
        // Checked after each row, so a failed write ends the export at the row where it happened.
        if (m_xml.hasError())
            KxGridThrowExportError(QStringLiteral("File %1 write error!").arg(m_file.fileName()));
    }

protected:
    void end() override
    {
        m_xml.writeEndElement();
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
    }

private:
    // A reader turns a bare CR into LF: each goes out as the reference "&#13;".
    void writeKeepingCR(const QString &text)
    {
        // "a\rb" is written as "a", the reference "&#13;", then "b".
        const QStringList parts = text.split(u'\r');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                m_xml.writeEntityReference(QStringLiteral("#13"));
            if (!parts.at(i).isEmpty())
                m_xml.writeCharacters(parts.at(i));
        }
    }

    QXmlStreamWriter m_xml;
    QStringList m_fields;
};

class KxGridHtmlSink : public KxGridTextSink
{
public:
    using KxGridTextSink::KxGridTextSink;

    static QString escaped(const QString &text)
    {
        // toHtmlEscaped leaves the apostrophe as it is, so it is escaped here; CRLF is replaced
        // before the lone characters so it gives one <br>, not two.
        QString out = text.toHtmlEscaped();
        out.replace(u'\'', QLatin1String("&#39;"));
        out.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        out.replace(u'\n', QLatin1String("<br>"));
        out.replace(u'\r', QLatin1String("<br>"));
        return out;
    }
    void begin(const QList<KxGridExportHead> &heads) override
    {
        QString head = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n</head>\n<body>\n"
                                      "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr>");
        for (const KxGridExportHead &h : heads)
            head += QStringLiteral("<th>") + escaped(h.caption) + QStringLiteral("</th>");
        put(head + QStringLiteral("</tr>\n"));
    }
    void row(const QList<KxGridExportCell> &cells) override
    {
        QString line = QStringLiteral("<tr>");
        for (const KxGridExportCell &c : cells)
            line += (c.isNumber ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>")) + escaped(c.text)
                    + QStringLiteral("</td>");
        put(line + QStringLiteral("</tr>\n"));
    }

protected:
    void end() override { put(QStringLiteral("</table>\n</body>\n</html>\n")); }

private:
    void put(const QString &text)
    {
        const QByteArray bytes = text.toUtf8();
        // A short write throws, and the QSaveFile is then discarded without a commit.
        if (m_file.write(bytes) != bytes.size())
            KxGridThrowExportError(QStringLiteral("File %1 write error! (%2)").arg(m_file.fileName(), m_file.errorString()));
    }
};

} // namespace

int KxGridExporter::write(const QString &fileName, KxnDBGrid::ExportFormat format)
{
    // The CSV path returns 0 because it cuts no text.
    if (format == KxnDBGrid::ExportCsv) {
        writeCsv(fileName);
        return 0;
    }
    kx::DataSet *ds = m_grid->dataSet();
    if (!ds)
        KxGridThrowExportError(QStringLiteral("no data to export"));
    std::unique_ptr<KxGridExportSink> sink;
    switch (format) {
    case KxnDBGrid::ExportExcel: sink = std::make_unique<KxGridXlsxSink>(fileName); break;
    case KxnDBGrid::ExportXml: sink = std::make_unique<KxGridXmlSink>(fileName); break;
    default: sink = std::make_unique<KxGridHtmlSink>(fileName); break;
    }
    const QList<KxnDBGridColumn *> columns = m_grid->exportColumns();
    kx::DataSetModel *model = m_grid->dataSetModel();
    QList<KxGridExportHead> heads;
    QList<int> sections;
    QList<bool> numeric;
    for (KxnDBGridColumn *c : columns) {
        heads.append({c->fieldName(), c->shownCaption(), c->width()});
        sections.append(m_grid->sectionOf(c));
        const kx::Field *f = c->field();
        // Image columns export descriptions, so they are never number cells even on a numeric
        // field.
        numeric.append(f && f->isNumeric() && c->columnClass() != KxnDBGridColumn::Image);
    }
    KxGridGroupModel *rows = m_grid->groupModel();
    QList<kx::Field *> fields; // what each column shows, as the grid's model reads it
    for (const int section : std::as_const(sections))
        fields.append(model->fieldAt(section));
    // In the data set's order, every row, not only those the view read so far.
    const bool inReadOrder = rows->isIdentity();
    if (!inReadOrder && !model->fetchAll())
        KxGridThrowExportError(model->lastError());
    KxProgressScope progress(progressText());
    sink->begin(heads);
    // One list of cells is reused for every row, so isNumber is reset for each cell before it is
    // filled.
    QList<KxGridExportCell> cells(columns.size());
    // The cells of one row from its texts (shown, or as edited).
    const auto writeRow = [&](const std::function<QString(qsizetype column, bool shown)> &text) {
        progress.pump();
        // The data set is checked at every row because progress.pump handles events, during which
        // it may be closed.
        if (!m_grid->dataSet())
            KxGridThrowExportError(QStringLiteral("the data was closed during the export"));
        for (qsizetype c = 0; c < columns.size(); ++c) {
            KxGridExportCell &cell = cells[c];
            cell.isNumber = false;
            if (columns.at(c)->columnClass() == KxnDBGridColumn::Image) {
                cell.text = columns.at(c)->imageText(text(c, false));
                continue;
            }
            cell.text = text(c, true);
            if (numeric.at(c) && !cell.text.isEmpty()) {
                QString plain = text(c, false);
                // Thousands separators are removed from the edit text, so "1,234.50" is parsed as
                // 1234.5; an empty display text never becomes a number cell.
                plain.remove(u',');
                cell.number = plain.toDouble(&cell.isNumber);
                // Only a finite number is a number cell: a spreadsheet has no infinity
                // (a workbook holding one does not open); "INF" goes out as its text.
                cell.isNumber = cell.isNumber && std::isfinite(cell.number);
            }
        }
        sink->row(cells);
    };
    if (inReadOrder) {
        // The rows read so far, then the rest as it is read: it goes into the file row by
        // row and stays to be read when the grid needs it (a grid just opened holds no
        // more than its first rows).
        for (int row = 0; row < ds->fetchedRowCount(); ++row)
            writeRow([&](qsizetype c, bool shown) { return ds->textAt(row, fields.at(c), shown); });
        ds->visitRemainingRows([&] {
            // Rows not yet fetched are read from the fields' current values while the data set
            // visits each one.
            writeRow([&](qsizetype c, bool shown) {
                const kx::Field *f = fields.at(c);
                return !f ? QString() : shown ? f->displayText() : f->text();
            });
        });
    } else {
        // The rows as the grid orders them.
        for (const int row : rows->recordOrder())
            writeRow([&](qsizetype c, bool shown) {
                return model->index(row, sections.at(c)).data(shown ? Qt::DisplayRole : Qt::EditRole).toString();
            });
    }
    // An exception before this point leaves the target untouched: the xlsx sink removes its .part
    // file and an uncommitted QSaveFile is discarded.
    sink->finish();
    return sink->cutCells();
}

void KxGridExporter::writeCsv(const QString &fileName)
{
    kx::DataSet *ds = m_grid->dataSet();
    if (!ds)
        KxGridThrowExportError(QStringLiteral("no data to export"));
    // Written beside the target and put in its place once complete.
    const QString temp = fileName + QStringLiteral(".part");
    // The .part file is removed on every exit unless the guard is dismissed after the rename.
    auto dropTemp = qScopeGuard([&] { QFile::remove(temp); });
    KxnCSVFile file;
    file.SetFileName(temp);
    file.SetEscapeChars(QString()); // values are quoted, quotes doubled
    file.SetIsQuoted(true);
    file.SetIsGuardFormulas(true);  // the file is meant for a spreadsheet
    for (const KxnDBGridColumn *c : m_grid->exportColumns())
        file.AddField(c->field()->fieldName().toUpper());
    file.BindDataSet(ds);
    KxnStreamExporter exporter;
    exporter.SetDataSet(ds);
    exporter.SetStreamFile(&file);
    exporter.SetProgressText(progressText());
    // A sorted or grouped grid: the walk goes from record to record in the order shown.
    std::vector<int> order;
    if (!m_grid->groupModel()->isIdentity()) {
        if (!m_grid->dataSetModel()->fetchAll())
            KxGridThrowExportError(m_grid->dataSetModel()->lastError());
        order = m_grid->groupModel()->recordOrder();
    }
    std::size_t next = 0;
    // setRecNo counts from 1, so row 0 is record 1.
    const auto moveTo = [&](KxnStreamExporter &e, int row) {
        ds->setRecNo(row + 1);
        e.SetIsCursorMoved(true);
    };
    if (!order.empty()) {
        // When the record reached is not the next one in the shown order, it is not accepted; the
        // cursor is moved to the one that is, and the exporter is told that it moved.
        exporter.OnFilterRecord = [&](KxnStreamExporter &e, bool &accept) {
            if (ds->currentRow() != order[next]) {
                moveTo(e, order[next]);
                accept = false;
            }
        };
        // After each written record the walk moves to the next row of the order, and the exporter
        // is stopped once the last one has been written.
        exporter.AfterRecord = [&](KxnStreamExporter &e) {
            if (++next < order.size())
                moveTo(e, order[next]);
            else
                e.SetIsStop(true);
        };
    }
    // The export walks the data set: its record is the same one afterwards.
    const kx::DataSet::Bookmark here = ds->bookmark();
    // The cleanup returns to the saved record on any exit, a thrown error included, as long as the
    // bookmark is still valid.
    auto back = kx::Cleanup("position after an export", [&] {
        if (here && ds->bookmarkValid(here))
            ds->gotoBookmark(here);
    });
    exporter.Execute();
    file.Close();
    // The temp file is put in place only after Close, so the target gets the complete file.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(fileName).constData()) != 0)
        KxGridThrowExportError(QStringLiteral("File %1 write error!").arg(fileName));
    dropTemp.dismiss();
}
