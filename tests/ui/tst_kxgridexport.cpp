// Grid exports: each format read back, the questions of the export command, and
// fields hidden by rights left out.
#include "support_grid.h"

#include "framework/data/files/KxCSV.h"
#include "framework/data/rights/KxFieldRights.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/SpreadsheetText.h"
#include "tests/support/ZipPart.h"

#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtTest>

#include <functional>

using gridfx::GridFixture;
using Table = QList<QStringList>;

namespace {

// A cell text as a spreadsheet program reads it: "_xHHHH_" stands for that character.
QString xlsxText(QString text)
{
    // Each "_xHHHH_" is replaced by the character with that hex code. The next search starts one
    // past the replaced character, so "_x0041_b" reads "Ab".
    static const QRegularExpression escaped(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    for (auto m = escaped.match(text); m.hasMatch(); m = escaped.match(text, m.capturedStart() + 1))
        text.replace(m.capturedStart(), m.capturedLength(), QChar(m.captured(1).toUShort(nullptr, 16)));
    return text;
}

// The rows of the first worksheet: inline strings and numbers as their text.
Table readXlsx(const QString &file)
{
    // Each row element starts a new row, and the text of each t (inline string) or v (value)
    // element goes into the last row. The sheet is read straight out of the zipped workbook.
    Table rows;
    QXmlStreamReader x(ZipPart(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("row"))
            rows.append(QStringList());
        else if (x.isStartElement() && (x.name() == QLatin1String("t") || x.name() == QLatin1String("v")))
            rows.last().append(xlsxText(x.readElementText()));
    }
    // On a parse error the answer is a one-cell table holding the error text, so the later
    // comparison fails and shows it.
    return x.hasError() ? Table{{x.errorString()}} : rows;
}

Table readCsv(const QString &file)
{
    Table rows;
    // The framework's CSV reader does the parsing. Clearing the escape characters leaves only its
    // quoting rules, and a file that cannot be opened gives an empty table.
    KxnCSVFile csv;
    csv.SetFileName(file);
    csv.SetEscapeChars(QString());
    if (!csv.OpenExisting())
        return rows;
    QStringList values;
    while (csv.ReadLine(values))
        rows.append(values);
    return rows;
}

Table readXml(const QString &file)
{
    Table rows;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    // A Columns element starts the header row, filled from each Column's Caption attribute; each
    // Row element starts a data row, filled from the text of its Cell elements.
    QXmlStreamReader x(&f);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("Columns") || x.name() == QLatin1String("Row"))
            rows.append(QStringList());
        else if (x.name() == QLatin1String("Column"))
            rows.last().append(x.attributes().value(QLatin1String("Caption")).toString());
        else if (x.name() == QLatin1String("Cell"))
            rows.last().append(x.readElementText());
    }
    return x.hasError() ? Table{{x.errorString()}} : rows;
}

Table readHtml(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString html = QString::fromUtf8(f.readAll());
    Table rows;
    static const QRegularExpression row(QStringLiteral("<tr>(.*?)</tr>"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell(QStringLiteral("<t[dh][^>]*>(.*?)</t[dh]>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    // Each tr holds a row and each td or th its cell text; the non-greedy patterns stop at the
    // first closing tag.
    for (auto r = row.globalMatch(html); r.hasNext();) {
        QStringList cells;
        for (auto c = cell.globalMatch(r.next().captured(1)); c.hasNext();) {
            QString text = c.next().captured(1);
            text.replace(QLatin1String("<br>"), QLatin1String("\n"));
            // After "<br>" is turned into a line feed, any angle bracket left means markup was
            // written unescaped, and the answer becomes a one-cell error table.
            if (text.contains(u'<') || text.contains(u'>'))
                return {{QStringLiteral("markup in a cell: ") + text}};
            text.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
            text.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&#39;"), QLatin1String("'"));
            // "&amp;" is decoded last, so "&amp;lt;" becomes the text "&lt;" and not "<".
            text.replace(QLatin1String("&amp;"), QLatin1String("&"));
            cells.append(text);
        }
        rows.append(cells);
    }
    return rows;
}

// A CSV file as a spreadsheet program reads it: GB18030, records ending in CR LF, values
// in quotes with quotes doubled, every character of a value kept.
Table readCsvAsSpreadsheet(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder("GB18030");
    const QString text = decoder(f.readAll());
    Table rows{QStringList()};
    QString cell;
    // quoted marks that the current value opened with a quote, and inQuotes that the reader is
    // still inside that quote. A quote opens a value only at the start of an empty value, and only
    // once. Outside quotes, a lone CR or LF stays in the value. Example: "a""b",c then CR LF reads
    // as the two values a"b and c.
    bool quoted = false, inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                cell += c;
            }
        } else if (c == u'"' && cell.isEmpty() && !quoted) {
            inQuotes = quoted = true;
        } else if (c == u',') {
            // A value is added to its row only at a comma or at CR LF.
            rows.last().append(cell);
            cell.clear();
            quoted = false;
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            rows.last().append(cell);
            cell.clear();
            quoted = false;
            rows.append(QStringList());
            ++i;
        } else {
            cell += c;
        }
    }
    // The CR LF that ends the last record starts an empty row, which is dropped here.
    if (rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

// The columns of a table by the first row's names.
Table columnsOf(const Table &table, const QStringList &names)
{
    Table out;
    if (table.isEmpty())
        return out;
    // Column positions come from the first row; a name not found there gives "<missing>" in every
    // row, header included.
    QList<qsizetype> at;
    for (const QString &n : names)
        at.append(table.first().indexOf(n));
    // The header row is kept as row 0, so data row n is at index n.
    for (const QStringList &row : table) {
        QStringList picked;
        for (qsizetype i : at)
            picked.append(i >= 0 ? row.value(i) : QStringLiteral("<missing>"));
        out.append(picked);
    }
    return out;
}

} // namespace

class TestKxGridExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<GridFixture> fx;
    // One directory serves every test function, and files from earlier functions stay in it until
    // the test object is destroyed.
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }
    // Any format other than the first three is read as HTML.
    static Table readExport(int format, const QString &file)
    {
        switch (format) {
        case KxnDBGrid::ExportExcel: return readXlsx(file);
        case KxnDBGrid::ExportCsv: return readCsv(file);
        case KxnDBGrid::ExportXml: return readXml(file);
        default: return readHtml(file);
        }
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<GridFixture>();
        // The fourth line (SERIAL 4, code C3) puts markup, an ampersand and a quote into NAME (the
        // SQL '' stands for one quote) and "=1+2" into REMARK. The query is reopened so the grid
        // holds the new line.
        fx->exec("INSERT INTO ORDERDTL VALUES ('E000000000000004',4,'C3','<b>粗体</b> & ''单''',1,1,1,'W01','=1+2',1)");
        fx->query->close();
        fx->query->open();
    }
    void cleanup() { fx.reset(); }

    void eachFormatReadsBack_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("heads"); // how the first row names the columns
        QTest::addColumn<QString>("lineBreak"); // how a line break inside a value comes back
        QTest::addColumn<QString>("formula");   // how a value starting "=" comes back
        // The headers are the field names, so the same list picks the columns in every format.
        const QStringList captions{"PRODCODE", "NAME", "REMARK", "KIND", "QTY"};
        QTest::newRow("spreadsheet") << int(KxnDBGrid::ExportExcel) << "out.xlsx" << captions << "\r\n" << "=1+2";
        // Only the CSV row expects the formula guarded by an apostrophe, and only the HTML row
        // expects a line break back as a bare line feed.
        QTest::newRow("CSV") << int(KxnDBGrid::ExportCsv) << "out.csv" << captions << "\r\n" << "'=1+2";
        QTest::newRow("XML") << int(KxnDBGrid::ExportXml) << "out.xml" << captions << "\r\n" << "=1+2";
        QTest::newRow("HTML") << int(KxnDBGrid::ExportHtml) << "out.htm" << captions << "\n" << "=1+2";
    }
    void eachFormatReadsBack()
    {
        QFETCH(int, format);
        QFETCH(QString, file);
        QFETCH(QStringList, heads);
        QFETCH(QString, lineBreak);
        QFETCH(QString, formula);
        fx->grid->exportTo(path(file), KxnDBGrid::ExportFormat(format));
        const Table table = readExport(format, path(file));
        // Five rows (the header and four lines) and nine columns.
        QCOMPARE(table.size(), 5);
        QCOMPARE(table.first().size(), 9);
        const Table got = columnsOf(table, heads);
        // QTY is written as 10 in the spreadsheet and CSV files and as 10.0000 in XML and HTML;
        // KIND is written as its stored value 0 in CSV and as its description in the others.
        const QString qty = format == KxnDBGrid::ExportExcel || format == KxnDBGrid::ExportCsv ? "10" : "10.0000";
        QCOMPARE(got.at(1), QStringList({"A1", "螺丝", "普通", format == KxnDBGrid::ExportCsv ? "0" : "普通", qty}));
        // The second line carries a doubled quote in NAME and a comma in REMARK, which would split
        // a badly quoted CSV value.
        QCOMPARE(got.at(2).mid(0, 3), QStringList({"A10", "螺母 \"大\"", "a, b"}));
        QCOMPARE(got.at(3).at(2), "第一行" + lineBreak + "第二行");
        QCOMPARE(got.at(4).mid(1, 2), QStringList({"<b>粗体</b> & '单'", formula}));
        // No file with the ".part" suffix is left next to the target once the export is done.
        QVERIFY(!QFile::exists(path(file) + ".part"));
    }

    void theOrderIsTheGrids()
    {
        // A descending text sort gives C3, B2, A10, A1, with "A10" after "A1" as text.
        fx->grid->setSortField("PRODCODE", Qt::DescendingOrder);
        fx->grid->exportTo(path("sorted.xlsx"), KxnDBGrid::ExportExcel);
        const Table t = columnsOf(readXlsx(path("sorted.xlsx")), {"PRODCODE"});
        QCOMPARE(t, Table({{"PRODCODE"}, {"C3"}, {"B2"}, {"A10"}, {"A1"}}));
    }

    // Every format writes a long result's rows in the order the grid shows them, sorted
    // or grouped (every group open), not in the order they were read.
    void everyFormatFollowsTheShownOrder_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("arrangement");
        const QList<std::pair<const char *, int>> formats{{"spreadsheet", int(KxnDBGrid::ExportExcel)},
                                                         {"CSV", int(KxnDBGrid::ExportCsv)},
                                                         {"XML", int(KxnDBGrid::ExportXml)},
                                                         {"HTML", int(KxnDBGrid::ExportHtml)}};
        for (const auto &[name, format] : formats)
            for (const char *arrangement : {"sorted", "grouped"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(name, arrangement))) << format << QString(arrangement);
    }
    void everyFormatFollowsTheShownOrder()
    {
        QFETCH(int, format);
        QFETCH(QString, arrangement);
        // addLines(5, n) leaves n lines in all together with the four from init, the last coded
        // "L" followed by n, as the long result tests check.
        fx->addLines(5, 300);
        KxnDBGrid *grid = fx->grid;
        if (arrangement == "sorted")
            grid->setSortField("PRODCODE", Qt::DescendingOrder);
        else
            grid->setGroupFields({"GWNCODE"});
        // Every group is opened so each data row can be reached in the model.
        grid->expandAllGroups();
        // What the grid shows, group rows left out.
        QStringList shown;
        const int section = grid->sectionOf(grid->columnByFieldName("PRODCODE"));
        // A row whose first cell has children is a group row and is walked into; any other row
        // adds its PRODCODE text, taken at that column's section.
        const std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            QAbstractItemModel *m = grid->view()->model();
            for (int r = 0; r < m->rowCount(parent); ++r) {
                const QModelIndex first = m->index(r, 0, parent);
                if (m->hasChildren(first))
                    walk(first);
                else
                    shown << m->index(r, section, parent).data().toString();
            }
        };
        walk(QModelIndex());
        QCOMPARE(shown.size(), 300);
        QStringList read; // the order the rows were read in
        for (int row = 0; row < fx->query->fetchedRowCount(); ++row)
            read << fx->query->textAt(row, fx->field("PRODCODE"), true);
        QCOMPARE(read.size(), 300);
        // Unless the shown order differs from the read order, the comparison below would prove
        // nothing.
        QVERIFY(read != shown);
        // The format number is used as the extension, so the reader is picked by format and not by
        // file name.
        const QString file = path("shown." + QString::number(format));
        grid->exportTo(file, KxnDBGrid::ExportFormat(format));
        QStringList written;
        const Table codes = columnsOf(readExport(format, file), {"PRODCODE"});
        // Index 0 is the header row and is skipped.
        for (qsizetype i = 1; i < codes.size(); ++i)
            written << codes.at(i).value(0);
        QCOMPARE(written, shown);
    }

    // The grid shows the rows read so far; the export writes every row.
    void everyRowOfALongResult_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("file");
        QTest::newRow("spreadsheet") << int(KxnDBGrid::ExportExcel) << "long.xlsx";
        QTest::newRow("CSV") << int(KxnDBGrid::ExportCsv) << "long.csv";
        QTest::newRow("XML") << int(KxnDBGrid::ExportXml) << "long.xml";
        QTest::newRow("HTML") << int(KxnDBGrid::ExportHtml) << "long.htm";
    }
    void everyRowOfALongResult()
    {
        QFETCH(int, format);
        QFETCH(QString, file);
        const int lines = 700;
        fx->addLines(5, lines); // after the four of init
        // More rows remain to be fetched than the grid holds, so the export must fetch the rest to
        // write all 700.
        QVERIFY(fx->query->canFetchMore());
        fx->grid->exportTo(path(file), KxnDBGrid::ExportFormat(format));
        const Table table = readExport(format, path(file));
        QCOMPARE(table.size(), lines + 1);
        const Table codes = columnsOf(table, {"PRODCODE"});
        QCOMPARE(codes.last(), QStringList{QString("L%1").arg(lines)});
    }

    // Right after the grid opened on a long result, the rows it has not read go into the
    // file as they are read and stay to be read: the grid holds no more rows than before,
    // and reads the same rest afterwards.
    void theRestGoesOutAsItIsRead_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("file");
        QTest::newRow("spreadsheet") << int(KxnDBGrid::ExportExcel) << "rest.xlsx";
        QTest::newRow("XML") << int(KxnDBGrid::ExportXml) << "rest.xml";
        QTest::newRow("HTML") << int(KxnDBGrid::ExportHtml) << "rest.htm";
    }
    void theRestGoesOutAsItIsRead()
    {
        QFETCH(int, format);
        QFETCH(QString, file);
        const int lines = 2000;
        fx->addLines(5, lines); // after the four of init
        const int held = fx->query->fetchedRowCount();
        QVERIFY(fx->query->canFetchMore());
        QVERIFY(held < lines);
        fx->grid->exportTo(path(file), KxnDBGrid::ExportFormat(format));
        // After the export the query holds no more rows than before and can still fetch more.
        QCOMPARE(fx->query->fetchedRowCount(), held);
        QVERIFY(fx->query->canFetchMore());
        const Table codes = columnsOf(readExport(format, path(file)), {"PRODCODE"});
        // The file: every row in the result's order.
        QCOMPARE(codes.size(), lines + 1);
        // Table row held + 1 is the first data row the grid had not read, so its code is "L"
        // followed by held + 1.
        QCOMPARE(codes.at(held + 1), QStringList{QString("L%1").arg(held + 1)});
        QCOMPARE(codes.last(), QStringList{QString("L%1").arg(lines)});
        // The grid reads the same rest afterwards.
        fx->query->fetchAll();
        QCOMPARE(fx->query->fetchedRowCount(), lines);
        kx::Field *code = fx->field("PRODCODE");
        // After fetchAll, row held (counted from 0) is that same first unread line, so the grid
        // read the same rest the file got.
        QCOMPARE(fx->query->textAt(held, code, true), QString("L%1").arg(held + 1));
        QCOMPARE(fx->query->textAt(lines - 1, code, true), QString("L%1").arg(lines));
    }

    // A text that reads like the format's escape stays as typed; a text longer than a cell
    // holds is cut, and the user is told once how many cells were cut.
    void spreadsheetTextsStayAsTyped()
    {
        fx->exec("UPDATE ORDERDTL SET NAME='_x0041_ _X004a_', REMARK=hex(zeroblob(20000)) WHERE SERIAL IN (1,2)");
        fx->query->close();
        fx->query->open();
        QVERIFY(fx->field("REMARK")->asString().size() == 40000);
        // The chooser picks filter 0 (the spreadsheet) and a fixed path, so the export runs
        // without a dialog.
        KxnDBGrid::SetSaveFileChooser([this](QWidget *, const QString &, const QStringList &, int &index) {
            index = 0;
            return path("cut.xlsx");
        });
        // The scope guard clears the chooser even when a check leaves the function early.
        auto reset = qScopeGuard([] { KxnDBGrid::SetSaveFileChooser({}); });
        // Progress boxes are answered 1 and every other box 7.
        fx->boxes.answerWith = [](const KxMsgBoxRequest &r) { return r.progress ? 1 : 7; };
        fx->grid->DoLayoutCommand(KxnDBGrid::cmdExport);
        QStringList said;
        for (const KxMsgBoxRequest &r : fx->boxes.requests)
            if (!r.progress)
                said << r.text;
        QCOMPARE(said.size(), 2);
        // The first message states the number of cut cells (2) and the limit of 32,767.
        QVERIFY2(said.first().contains("2 个储存格") && said.first().contains("32,767"), qPrintable(said.first()));
        const Table got = columnsOf(readXlsx(path("cut.xlsx")), {"NAME", "REMARK"});
        QCOMPARE(got.at(1).at(0), QString("_x0041_ _X004a_"));
        // The cut REMARK keeps exactly its first 32767 characters.
        QCOMPARE(got.at(1).at(1), QString(32767, u'0'));
        // The third line's REMARK keeps its line break as CR LF.
        QCOMPARE(got.at(3).at(1), QString("第一行\r\n第二行"));
    }

    // The CSV file reads back with every value as it was written: a value a spreadsheet
    // would run is guarded as it is written (after its line breaks are folded), only a
    // finite number passes unguarded, and a value the file cannot carry (half of a
    // surrogate pair) refuses the export with a message, the previous file left as it was.
    void csvValuesReadBackAsWritten_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("read");   // the cell as a spreadsheet reads it; empty: refused
        // An empty read value marks a value that must be refused. The other rows show folding and
        // guarding: "\n=1+1" reads back as "'\t=1+1", the line feed turned into a tab and the
        // apostrophe put in front; CR LF folds to one tab as well.
        QTest::newRow("half of a pair inside") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") << QString();
        QTest::newRow("a lone second half") << QStringLiteral("a") + QChar(0xDC00) << QString();
        QTest::newRow("U+FFFF") << QStringLiteral("x") + QChar(0xFFFF) << QStringLiteral("x") + QChar(0xFFFF);
        QTest::newRow("a blank") << QStringLiteral(" ") << QStringLiteral(" ");
        QTest::newRow("an ideographic space") << QString(QChar(0x3000)) << QString(QChar(0x3000));
        QTest::newRow("5000 characters") << QString(5000, QChar(0x6D41)) << QString(5000, QChar(0x6D41));
        QTest::newRow("a formula after a line feed") << QStringLiteral("\n=1+1") << QStringLiteral("'\t=1+1");
        QTest::newRow("a name after a line break") << QStringLiteral("\r\n@x") << QStringLiteral("'\t@x");
        QTest::newRow("HYPERLINK after a line feed") << QStringLiteral("\n=HYPERLINK(\"http://x\")")
                                                     << QStringLiteral("'\t=HYPERLINK(\"http://x\")");
        QTest::newRow("minus infinity") << QStringLiteral("-inf") << QStringLiteral("'-inf");
        QTest::newRow("plus infinity") << QStringLiteral("+inf") << QStringLiteral("'+inf");
        QTest::newRow("minus NaN") << QStringLiteral("-nan") << QStringLiteral("'-nan");
        QTest::newRow("a negative number") << QStringLiteral("-1.5") << QStringLiteral("-1.5");
        QTest::newRow("a formula") << QStringLiteral("=1+2") << QStringLiteral("'=1+2");
    }
    void csvValuesReadBackAsWritten()
    {
        QFETCH(QString, value);
        QFETCH(QString, read);
        const QString file = path("hostile.csv");
        // A first export without the odd value gives the earlier file that a refused export must
        // leave untouched.
        fx->grid->exportTo(file, KxnDBGrid::ExportCsv);
        QFile previous(file);
        QVERIFY(previous.open(QIODevice::ReadOnly));
        const QByteArray before = previous.readAll();
        previous.close();
        // A text a database keeps goes in through it; half of a surrogate pair (which no
        // database keeps) is typed into the row being edited.
        bool whole = true;
        // "a" + U+D800 + "b" contains a surrogate, so it takes the edit path; U+FFFF is not a
        // surrogate and goes through SQL.
        for (qsizetype i = 0; i < value.size(); ++i)
            whole = whole && !value.at(i).isSurrogate();
        if (whole) {
            fx->exec("UPDATE ORDERDTL SET REMARK=? WHERE SERIAL=1", {value});
            fx->query->close();
            fx->query->open();
        } else {
            fx->query->first();
            // The value is set on the record being edited and checked back, so the field really
            // holds the lone surrogate when it is exported.
            fx->query->edit();
            fx->field("REMARK")->setAsString(value);
            QCOMPARE(fx->field("REMARK")->asString(), value);
        }
        QString refused;
        // A refusal surfaces as a std::exception whose text names the surrogate.
        try {
            fx->grid->exportTo(file, KxnDBGrid::ExportCsv);
        } catch (const std::exception &e) {
            refused = QString::fromUtf8(e.what());
        }
        QVERIFY(!QFile::exists(file + ".part"));
        if (read.isEmpty()) {
            QVERIFY2(!refused.isEmpty(), "the export was not refused");
            QVERIFY2(refused.contains("surrogate"), qPrintable(refused));
            QVERIFY(previous.open(QIODevice::ReadOnly));
            QCOMPARE(previous.readAll(), before);
            return;
        }
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        const Table table = readCsvAsSpreadsheet(file);
        const Table got = columnsOf(table, {"PRODCODE", "REMARK"});
        QCOMPARE(got.size(), 5);
        QCOMPARE(got.at(1), QStringList({"A1", read}));
        // No cell of the file, as a spreadsheet reads it, begins a formula.
        for (const QStringList &row : table.mid(1))
            for (const QString &cell : row)
                QVERIFY2(!kx::looksLikeSpreadsheetFormula(cell), qPrintable(cell.left(40)));
    }

    void aFieldHiddenByRightsIsNotExported_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("spreadsheet") << int(KxnDBGrid::ExportExcel);
        QTest::newRow("CSV") << int(KxnDBGrid::ExportCsv);
        QTest::newRow("XML") << int(KxnDBGrid::ExportXml);
        QTest::newRow("HTML") << int(KxnDBGrid::ExportHtml);
    }
    void aFieldHiddenByRightsIsNotExported()
    {
        QFETCH(int, format);
        KxnFieldRights rights;
        // PRICE of ORDERDTL is denied right "S" under the key built from the module's class name.
        rights.SetDenied(KxnFieldRights::FieldKey(QString::fromLatin1(fx->module->metaObject()->className()),
                                                  "ORDERDTL", "PRICE"),
                         "S");
        // The "FORMACTIVED" message makes the grid take up the rights, and the reload shows the
        // data set again with them applied.
        SendKxnMsg(nullptr, fx->grid, "FORMACTIVED");
        fx->grid->DoLayoutCommand(KxnDBGrid::cmdReload); // the data set shown anew
        const QString file = path(QStringLiteral("denied%1").arg(format));
        fx->grid->exportTo(file, KxnDBGrid::ExportFormat(format));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A spreadsheet file is a zip, so its sheet XML is searched instead of the raw bytes.
        const QByteArray bytes = format == KxnDBGrid::ExportExcel
                                     ? ZipPart(file, "xl/worksheets/sheet1.xml")
                                     : f.readAll();
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!bytes.contains("PRICE"));
        QVERIFY(!bytes.contains("2.25")); // the price of the second line
    }

    void exportCommandAsksAndOpens_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("opened");
        // Filter indexes follow the offered list: 0 spreadsheet, 1 CSV, 2 XML, 3 HTML. A typed
        // name takes the filter's extension ("b.txt" becomes "b.xml", "c" becomes "c.CSV"). Answer
        // 6 overwrites or opens, and 7 keeps the old file or does not open. The CSV rows never ask
        // about opening.
        QTest::newRow("spreadsheet, opened") << 0 << "a" << "a.xlsx" << false << 6
                                             << QStringList{"要开启[%1]吗?|提示"} << true;
        QTest::newRow("XML, not opened") << 2 << "b.txt" << "b.xml" << false << 7 << QStringList{"要开启[%1]吗?|提示"}
                                         << false;
        QTest::newRow("CSV, new file") << 1 << "c" << "c.CSV" << false << 6 << QStringList{} << false;
        QTest::newRow("CSV, kept") << 1 << "d.csv" << "d.csv" << true << 7 << QStringList{"[%1] 已存在&&覆盖吗 ?|请确定"}
                                   << false;
        QTest::newRow("CSV, overwritten") << 1 << "e.csv" << "e.csv" << true << 6
                                          << QStringList{"[%1] 已存在&&覆盖吗 ?|请确定"} << false;
        QTest::newRow("spreadsheet, kept") << 0 << "f.xlsx" << "f.xlsx" << true << 7
                                           << QStringList{"[%1] 已存在&&覆盖吗 ?|请确定"} << false;
        QTest::newRow("XML, overwritten") << 2 << "g.xml" << "g.xml" << true << 6
                                          << QStringList{"[%1] 已存在&&覆盖吗 ?|请确定", "要开启[%1]吗?|提示"} << true;
        QTest::newRow("HTML, kept") << 3 << "h.htm" << "h.htm" << true << 7
                                    << QStringList{"[%1] 已存在&&覆盖吗 ?|请确定"} << false;
    }
    void exportCommandAsksAndOpens()
    {
        QFETCH(int, filter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(bool, exists);
        QFETCH(int, answer);
        QFETCH(QStringList, asked);
        QFETCH(bool, opened);
        const QString target = path(written);
        if (exists) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        QStringList offered;
        KxnDBGrid::SetSaveFileChooser([&](QWidget *, const QString &, const QStringList &filters, int &index) {
            offered = filters;
            index = filter;
            return path(typed);
        });
        QString openedFile;
        KxnDBGrid::SetFileOpener([&](const QString &f) { openedFile = f; });
        auto reset = qScopeGuard([] {
            KxnDBGrid::SetSaveFileChooser({});
            KxnDBGrid::SetFileOpener({});
        });
        // Progress boxes are answered 1 and every question gets the row's answer.
        fx->boxes.answerWith = [answer](const KxMsgBoxRequest &r) { return r.progress ? 1 : answer; };
        // Record 3 is current before the export so that the record can be checked again
        // afterwards.
        fx->query->setRecNo(3);
        fx->grid->DoLayoutCommand(KxnDBGrid::cmdExport);
        QCOMPARE(offered, QStringList({"Excel (*.xlsx)", "CSV (*.csv)", "XML (*.xml)", "HTML (*.htm)"}));
        QStringList questions;
        bool progress = false;
        for (const KxMsgBoxRequest &r : fx->boxes.requests) {
            if (r.progress)
                progress = progress || r.text == "资料存出...";
            else
                questions << r.text + "|" + r.title;
        }
        QStringList expected;
        for (const QString &q : asked)
            expected << q.arg(target).replace("&&", "\r\n\r\n");
        QCOMPARE(questions, expected);
        // The file is written only when the target did not exist or the user answered 6; the
        // progress box shows then, and otherwise the old content stays.
        const bool writes = !exists || answer == 6;
        QCOMPARE(progress, writes);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll() == "old", !writes);
        // The opener is called with the target only in the rows that open the file; otherwise it
        // is never called and the name stays empty.
        QCOMPARE(openedFile, opened ? target : QString());
        QCOMPARE(fx->code(), QString("B2")); // the export left the record where it was
    }
};

// QTEST_MAIN creates the application and runs every private slot, the _data functions feeding
// their tests row by row.
QTEST_MAIN(TestKxGridExport)
#include "tst_kxgridexport.moc"
