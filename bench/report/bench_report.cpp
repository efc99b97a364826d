// See CMakeLists.txt for what is measured.
#include "bench/report/bench_report_form.h"
#include "framework/report/export/JsExcelExport.h"
#include "framework/report/export/Kx_frAdvExportPDF.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/PictureView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/render/PdfOutput.h"
#include "platform/report/render/ReportPreview.h"
#include "platform/vcl/DelphiFormat.h"
#include "platform/vcl/Query.h"
#include "framework/core/boxes/KXMsgBox.h"
#include "platform/report/objects/RichTextObject.h"
#include "tests/support/MemoLinesOracle.h"
#include "tests/support/PopplerTools.h"
#include "tests/support/ReportTextOracle.h"
#include "tests/support/SpreadsheetCellsOracle.h"
#include "tests/support/RandomReportLayouts.h"
#include "tests/support/TempCatalogue.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <cstdio>

using namespace kx;

namespace {

struct Column
{
    const char *field;
    int left, width;
    const char *format;
};
constexpr Column kColumns[] = {{"CODE", 0, 120, ""}, {"NAME", 120, 300, ""}, {"QTY", 420, 80, ""},
                               {"AMOUNT", 500, 120, ",0.00"}};
constexpr int kRowHeight = 24;
constexpr int kHeaderHeight = 40;
constexpr int kFooterHeight = 30;

// The rows of ITEMS (the table exists).
void fillItems(QSqlDatabase &db, int rows)
{
    QSqlQuery q(db);
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO ITEMS VALUES(?, ?, ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        q.addBindValue(QStringLiteral("C%1").arg(i, 6, 10, QChar(u'0')));
        q.addBindValue(QStringLiteral("Article number %1 品名").arg(i));
        q.addBindValue(i % 97);
        q.addBindValue(i * 1.25);
        q.exec();
    }
    db.commit();
}

void fillDatabase(TempCatalogue &cat, int rows)
{
    QSqlDatabase db = cat.open(QStringLiteral("BENCH"), QStringLiteral("bench"));
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE ITEMS(CODE VARCHAR(10), NAME VARCHAR(60), QTY INTEGER, AMOUNT FLOAT)"));
    fillItems(db, rows);
}

// An A4 page with 10 mm margins, and a function that adds its bands.
std::function<BandView *(BandType, int, int, const QString &)> a4Page(Report &report, ReportPage *&page)
{
    page = report.addPage();
    page->setPaper(9);
    page->setMargins(100, 100, 100, 100);
    return [page](BandType t, int top, int height, const QString &dataSet) {
        auto *b = new BandView(page);
        b->setBandType(t);
        b->setGeometry(0, top, 700, height);
        b->setDataSet(dataSet);
        return b;
    };
}

void buildTemplate(Report &report)
{
    ReportPage *page = nullptr;
    const auto addBand = a4Page(report, page);
    auto band = [&](BandType t, int top, int height, const QString &dataSet = QString()) {
        return addBand(t, top, height, dataSet);
    };
    auto memo = [&](const QString &name, int left, int top, int width, int height, const QString &text,
                    const QString &format) {
        auto *m = new MemoView(page);
        m->setName(name);
        m->setGeometry(left + 38, top, width, height);
        m->setMemo({text});
        m->setDisplayFormat(format);
        m->setFrameTyp(FrameSide::Bottom);
        return m;
    };
    band(BandType::PageHeader, 0, kHeaderHeight);
    memo(QStringLiteral("Title"), 0, 0, 620, kHeaderHeight, QStringLiteral("Article list"), QString());
    band(BandType::MasterData, 100, kRowHeight, QStringLiteral("QryMain"));
    for (const Column &c : kColumns)
        memo(QString::fromLatin1(c.field), c.left, 100, c.width, kRowHeight,
             QStringLiteral("[QryMain.\"%1\"]").arg(QLatin1String(c.field)), QString::fromLatin1(c.format));
    band(BandType::PageFooter, 200, kFooterHeight);
    memo(QStringLiteral("Foot"), 0, 200, 620, kFooterHeight, QStringLiteral("Page [PAGE#] of [TOTALPAGES]"), QString());
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// The processor time the process has used (all its threads, user and system), in
// milliseconds.
qint64 cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (qint64(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The bare library: the rows read with QSqlQuery and drawn with QPdfWriter at the
// positions the report gives them, with the same fonts and frames.
void barePdf(const QString &file, int pages)
{
    QPdfWriter writer(file);
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&writer);
    const double scale = writer.resolution() / 96.0;
    p.scale(scale, scale);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10 * 96.0 / writer.logicalDpiY());
    p.setFont(font);
    const int top = 38, bottomLimit = 1123 - 38 - kFooterHeight;
    int y = top + kHeaderHeight, page = 1;
    auto decorate = [&] {
        p.drawText(QRectF(40, top + 2, 616, kHeaderHeight - 4), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Article list"));
        p.drawLine(QPointF(38, top + kHeaderHeight), QPointF(658, top + kHeaderHeight));
    };
    auto footer = [&] {
        const int fy = 1123 - 38 - kFooterHeight;
        p.drawText(QRectF(40, fy + 2, 616, kFooterHeight - 4), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("Page %1 of %2").arg(page).arg(pages));
        p.drawLine(QPointF(38, fy + kFooterHeight), QPointF(658, fy + kFooterHeight));
    };
    decorate();
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench")));
    q.exec(QStringLiteral("SELECT CODE, NAME, QTY, AMOUNT FROM ITEMS"));
    while (q.next()) {
        if (y + kRowHeight > bottomLimit) {
            footer();
            writer.newPage();
            ++page;
            y = top + kHeaderHeight;
            decorate();
        }
        for (int c = 0; c < 4; ++c) {
            const QString text = c == 3 ? FormatFloat(QStringLiteral(",0.00"), q.value(c).toDouble()) : q.value(c).toString();
            const QRectF r(kColumns[c].left + 38, y, kColumns[c].width, kRowHeight);
            p.drawText(r.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
            p.drawLine(r.bottomLeft(), r.bottomRight());
        }
        y += kRowHeight;
    }
    footer();
}

// The order document: lines with descriptions of one to four lines' worth of text,
// grouped by product group (group header and footer with the group's total), the
// order's total in the title, "page N of M" in the page footer.
void fillOrderLines(int lines)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench"));
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE ORDERLINES(GRP VARCHAR(10), CODE VARCHAR(10), DESCR VARCHAR(400), QTY INTEGER, PRICE FLOAT)"));
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO ORDERLINES VALUES(?, ?, ?, ?, ?)"));
    const QString words = QStringLiteral("stainless steel fitting 不锈钢 管件 with thread and seal ");
    for (int i = 0; i < lines; ++i) {
        q.addBindValue(QStringLiteral("G%1").arg(i / 50, 3, 10, QChar(u'0')));
        q.addBindValue(QStringLiteral("P%1").arg(i, 6, 10, QChar(u'0')));
        q.addBindValue(words.repeated(1 + i % 7).trimmed());
        q.addBindValue(1 + i % 13);
        q.addBindValue(2.5 + i % 11);
        q.exec();
    }
    db.commit();
}

void buildOrderTemplate(Report &report, bool stretch)
{
    ReportPage *page = nullptr;
    const auto addBand = a4Page(report, page);
    auto band = [&](BandType t, int top, int height, const QString &dataSet = QString()) {
        return addBand(t, top, height, dataSet);
    };
    auto memo = [&](int left, int top, int width, int height, const QString &text, const QString &format = QString()) {
        auto *m = new MemoView(page);
        m->setGeometry(left, top, width, height);
        m->setMemo({text});
        m->setDisplayFormat(format);
        m->setFrameTyp(FrameSide::All);
        m->setStretched(stretch);
        return m;
    };
    band(BandType::ReportTitle, 0, 30);
    memo(0, 0, 700, 30, QStringLiteral("Order total [FORMATFLOAT(',0.00', SUM(QryLines.\"QTY\" * QryLines.\"PRICE\"))]"));
    band(BandType::GroupHeader, 40, 20)->setGroupCondition(QStringLiteral("QryLines.\"GRP\""));
    memo(0, 40, 700, 20, QStringLiteral("[QryLines.\"GRP\"]: [FORMATFLOAT(',0.00', SUM(QryLines.\"QTY\" * QryLines.\"PRICE\"))]"));
    band(BandType::MasterData, 80, 20, QStringLiteral("QryLines"));
    memo(0, 80, 90, 20, QStringLiteral("[QryLines.\"CODE\"]"));
    memo(90, 80, 360, 20, QStringLiteral("[QryLines.\"DESCR\"]"));
    memo(450, 80, 60, 20, QStringLiteral("[QryLines.\"QTY\"]"));
    memo(510, 80, 80, 20, QStringLiteral("[QryLines.\"PRICE\"]"), QStringLiteral(",0.00"));
    memo(590, 80, 110, 20, QStringLiteral("[QryLines.\"QTY\" * QryLines.\"PRICE\"]"), QStringLiteral(",0.00"));
    band(BandType::GroupFooter, 120, 20);
    memo(450, 120, 250, 20, QStringLiteral("[SUM(QryLines.\"QTY\" * QryLines.\"PRICE\")]"), QStringLiteral(",0.00"));
    band(BandType::PageFooter, 200, 20);
    memo(0, 200, 700, 20, QStringLiteral("Page [PAGE#] of [TOTALPAGES]"));
}

// Fill and PDF of the order document, in milliseconds (the median of the rounds).
qint64 timeOrder(QObject &form, bool stretch, const QString &file, int rounds, int &pages)
{
    QList<qint64> times;
    for (int i = 0; i < rounds; ++i) {
        Report report(&form);
        buildOrderTemplate(report, stretch);
        QElapsedTimer t;
        t.start();
        PreparedReport prepared = ReportFiller(report).prepare();
        PdfOutput::write(prepared, file);
        times << t.elapsed();
        pages = prepared.pageCount();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A picture every page shows (a logo in the page header) against the same report
// without it: the picture is decoded and embedded once, so the report takes about
// the time of one more picture, not of one a page.
int benchPictures(int pages, QTextStream &out)
{
    QImage logo(400, 240, QImage::Format_RGB32);
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            logo.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * 255) / logo.width(), (y * 255) / logo.height()));
    QByteArray picture;
    QBuffer buffer(&picture);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    QObject form;
    QTemporaryDir dir;
    auto write = [&](bool withPicture, const QString &file) {
        Report report(&form);
        ReportPage *page = nullptr;
        const auto addBand = a4Page(report, page);
        addBand(BandType::PageHeader, 0, 110, QString());
        if (withPicture) {
            auto *pic = new PictureView(page);
            pic->setGeometry(0, 0, 200, 100);
            pic->setPictureData(picture);
        }
        addBand(BandType::MasterData, 120, 900, QStringLiteral("QryPages")); // a row a page
        auto *m = new MemoView(page);
        m->setGeometry(0, 120, 300, 20);
        m->setMemo({QStringLiteral("Page of row [QryPages.\"N\"]")});
        QElapsedTimer t;
        t.start();
        const PreparedReport prepared = ReportFiller(report).prepare();
        PdfOutput::write(prepared, file);
        return std::make_pair(t.elapsed(), prepared.pageCount());
    };
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench"));
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE PAGES(N INTEGER)"));
    for (int n = 1; n <= pages; ++n)
        q.exec(QStringLiteral("INSERT INTO PAGES VALUES(%1)").arg(n));
    auto *rows = new Query(&form);
    rows->setObjectName(QStringLiteral("QryPages"));
    rows->setDatabaseName(QStringLiteral("bench"));
    rows->setSqlText(QStringLiteral("SELECT N FROM PAGES ORDER BY N"));
    const QString with = dir.filePath(QStringLiteral("with.pdf")), without = dir.filePath(QStringLiteral("without.pdf"));
    QList<qint64> withMs, withoutMs;
    int made = 0;
    for (int round = 0; round < 5; ++round) {
        withoutMs << write(false, without).first;
        const auto [ms, count] = write(true, with);
        withMs << ms;
        made = count;
    }
    const qint64 a = median(withMs), b = median(withoutMs);
    out << made << " pages with a picture on every page, fill + PDF, median of 5 alternating rounds:\n";
    out << "  with the picture: " << a << " ms (" << QFileInfo(with).size() / 1024 << " KiB)\n";
    out << "  without it: " << b << " ms (" << QFileInfo(without).size() / 1024 << " KiB)\n";
    out << "  ratio " << QString::number(double(a) / qMax<qint64>(1, b), 'f', 2) << " (goal: under 2)\n";
    return 0;
}

// A report of one band holding many memos (a form printed with one memo a field, a
// label sheet): fill time against the number of objects, which should grow in step.
int benchObjects(int objects, QTextStream &out)
{
    QObject form;
    for (int n : {objects / 4, objects / 2, objects}) {
        Report report(&form);
        ReportPage *page = nullptr;
        const auto addBand = a4Page(report, page);
        addBand(BandType::ReportTitle, 0, 1000, QString());
        for (int i = 0; i < n; ++i) {
            auto *m = new MemoView(page);
            m->setName(QStringLiteral("Memo%1").arg(i));
            m->setGeometry((i % 20) * 30, (i / 20) % 1000, 30, 10);
            m->setMemo({QStringLiteral("[%1 + 1]").arg(i)});
        }
        QElapsedTimer t;
        t.start();
        const PreparedReport prepared = ReportFiller(report).prepare();
        const qint64 ms = t.elapsed();
        out << n << " memos: fill " << ms << " ms, " << prepared.pageCount() << " page(s), "
            << QString::number(double(ms) * 1000.0 / qMax(1, n), 'f', 1) << " us a memo\n";
    }
    return 0;
}

// A prepared memo at (40, 40) of the given size and text.
PreparedObject memoAt(const QString &name, int width, int height, const QString &text)
{
    PreparedObject memo;
    memo.kind = QStringLiteral("Memo");
    memo.name = name;
    memo.left = memo.top = 40;
    memo.width = width;
    memo.height = height;
    memo.text = text;
    return memo;
}

// A prepared report of one page holding the object.
PreparedReport reportOf(const PreparedObject &object)
{
    PreparedReport report;
    PreparedPage page;
    page.objects << object;
    report.pages << page;
    return report;
}

// A memo holding a web address followed by a run of closing brackets (default
// 200,000), written by the framework's advanced PDF filter with link detection on,
// three times. Goal: each export under 1 s (link detection is linear in the text).
int benchBrackets(int brackets, const QString &keepIn, QTextStream &out)
{
    PreparedObject memo = memoAt(QStringLiteral("Brackets"), 600, 40,
                                 QStringLiteral("see http://erp.example.com/x") + QString(brackets, u')'));
    memo.font.name = QStringLiteral("Arial");
    PreparedReport report = reportOf(memo);
    QElapsedTimer find;
    find.start();
    const QStringList links = KxfrAdvancePDFExport::detectLinks(memo.text);
    out << "link detection alone: " << find.elapsed() << " ms, " << links.size() << " link(s)\n";
    QTemporaryDir dir;
    KxfrAdvancePDFExport filter;
    filter.OnOpenFile = [](const QString &) { return true; };
    QList<qint64> times;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        report.exportTo(filter, dir.filePath(QStringLiteral("brackets.pdf")));
        times << t.elapsed();
    }
    out << "memo of an address and " << brackets << " closing brackets, advanced PDF filter with link detection:\n";
    for (int round = 0; round < times.size(); ++round)
        out << "  run " << round + 1 << ": " << times[round] << " ms\n";
    const qint64 worst = *std::max_element(times.cbegin(), times.cend());
    out << "  goal: each under 1000 ms: " << (worst < 1000 ? "met" : "NOT met") << "\n";
    if (!keepIn.isEmpty()) // a folder to keep the PDF in, for a look (pdftotext, qpdf --check)
        QFile::copy(dir.filePath(QStringLiteral("brackets.pdf")), QDir(keepIn).filePath(QStringLiteral("brackets.pdf")));
    return 0;
}

// A prepared report whose page holds a memo of a long text (default 4,000,000
// characters: words of Latin and Chinese text in one paragraph, the same text in
// lines of about 80 characters, and one run of letters and digits without a break
// opportunity), saved to a file, then opened in the preview and its
// first page painted, three times each. Goal: open and paint under 2 s.
int benchLongMemo(int chars, QTextStream &out)
{
    const QString words = QStringLiteral("stainless steel fitting 不锈钢管件 with thread and seal, order 12345; ");
    QString paragraph;
    paragraph.reserve(chars);
    while (paragraph.size() < chars)
        paragraph += words;
    paragraph.truncate(chars);
    QString broken = paragraph;
    for (qsizetype i = 80; i < broken.size(); i += 81)
        broken[i] = u'\n';
    // A run without a blank or any other break opportunity (an encoded attachment).
    QString run(chars, u'x');
    for (qsizetype i = 0; i < run.size(); ++i)
        run[i] = QChar(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[(i * 7 + i / 13) % 62]);
    QTemporaryDir dir;
    int status = 0;
    for (const auto &[name, text] : {std::pair{QStringLiteral("one paragraph"), paragraph},
                                     std::pair{QStringLiteral("lines of 80 characters"), broken},
                                     std::pair{QStringLiteral("one run without a break opportunity"), run}}) {
        PreparedObject memo = memoAt(QStringLiteral("Long"), 700, 1000, text);
        memo.frameTyp = FrameSide::All;
        PreparedReport report = reportOf(memo);
        const QString file = dir.filePath(QStringLiteral("long.frp"));
        report.saveToFile(file);
        out << "memo of " << text.size() << " characters (" << name << "), prepared file of "
            << QFileInfo(file).size() / 1024 << " KiB, opened in the preview and its first page painted:\n";
        qint64 worst = 0;
        for (int round = 0; round < 3; ++round) {
            ReportPreview preview;
            preview.resize(1000, 800);
            QElapsedTimer t;
            t.start();
            preview.openFile(file);
            const qint64 openMs = t.elapsed();
            const QPixmap shown = preview.grab();
            const qint64 totalMs = t.elapsed();
            if (preview.report().pages.value(0).objects.value(0).text != text) {
                out << "  the preview's report lost text\n";
                status = 1;
            }
            out << "  run " << round + 1 << ": open " << openMs << " ms, paint " << totalMs - openMs << " ms, together "
                << totalMs << " ms\n";
            worst = qMax(worst, totalMs);
            Q_UNUSED(shown);
        }
        out << "  goal: each under 2000 ms: " << (worst < 2000 ? "met" : "NOT met") << "\n";
    }
    return status;
}

// The HTML of a rich text of `paragraphs` paragraphs of words with a link in each.
QString richParagraphs(int paragraphs)
{
    QString html;
    for (int i = 0; i < paragraphs; ++i)
        html += QStringLiteral("<p>Paragraph %1: stainless steel elbow with thread and seal, 不锈钢管件配螺纹与密封圈, "
                               "<b>order %1</b> of the list, see <a href=\"http://erp.example.com/o/%1\">order %1</a> "
                               "for its lines and prices.</p>").arg(i);
    return html;
}

// One stretched rich text of the HTML on A4, filled and written to PDF; wall and
// processor milliseconds of each, and the page count.
struct RichRun
{
    qint64 fillMs = 0, fillCpu = 0, pdfMs = 0, pdfCpu = 0;
    int pages = 0;
};

RichRun richRun(const QString &html, const QString &file)
{
    QObject form;
    Report report(&form);
    ReportPage *page = nullptr;
    const auto addBand = a4Page(report, page);
    addBand(BandType::ReportTitle, 0, 60, QString());
    auto *rich = new RichTextView(page);
    rich->setName(QStringLiteral("Rich"));
    rich->setGeometry(0, 0, 600, 60);
    rich->setMemo({html});
    rich->setStretched(true);
    RichRun r;
    QElapsedTimer t;
    t.start();
    qint64 cpu = cpuMs();
    const PreparedReport prepared = ReportFiller(report).prepare();
    r.fillMs = t.restart();
    r.fillCpu = cpuMs() - cpu;
    cpu = cpuMs();
    PdfOutput::write(prepared, file);
    r.pdfMs = t.elapsed();
    r.pdfCpu = cpuMs() - cpu;
    r.pages = prepared.pageCount();
    return r;
}

// The bare library on the same text: one QTextDocument laid out once at the same
// width, drawn page by page onto a QPdfWriter (translated and clipped to each page's
// room), wall milliseconds.
qint64 bareRich(const QString &html, int pages, const QString &file)
{
    QElapsedTimer t;
    t.start();
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Arial"), 10));
    doc.setHtml(html);
    doc.setTextWidth(600);
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(96);
    QPainter painter(&writer);
    const double room = 1123 - 2 * 38;
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            writer.newPage();
        painter.save();
        painter.translate(38, 38 - p * room);
        doc.drawContents(&painter, QRectF(0, p * room, 600, room));
        painter.restore();
    }
    painter.end();
    return t.elapsed();
}

// A stretched rich text over a quarter, a half and all of `pages` pages (default
// 160), and one paragraph of 8,000 neighbouring links: fill and PDF time per page
// should stay level as the text grows (it is laid out once while filling and once
// while writing, not once per page), beside the bare library's layout and drawing of
// the same text. Medians of three runs; wall and processor time.
int benchRichText(int pages, const QString &keepIn, QTextStream &out)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rich.pdf")), bare = dir.filePath(QStringLiteral("bare.pdf"));
    // About twenty-two paragraphs of this text fill a page.
    QList<std::pair<QString, QString>> cases;
    for (int n : {pages / 4, pages / 2, pages})
        cases.append({QStringLiteral("%1 paragraphs").arg(n * 22), richParagraphs(n * 22)});
    QString links = QStringLiteral("<p>");
    for (int i = 0; i < 8000; ++i)
        links += QStringLiteral("<a href=\"http://h%1.example.com/\">w%1</a>").arg(i);
    cases.append({QStringLiteral("one paragraph of 8,000 neighbouring links"), links + QStringLiteral("</p>")});
    out << "stretched rich text on A4, fill and PDF, median of 3 runs (wall / processor ms):\n";
    for (const auto &[name, html] : cases) {
        QList<qint64> fill, fillCpu, pdf, pdfCpu, bareMs;
        int made = 0;
        for (int round = 0; round < 3; ++round) {
            // A text of its own each round: nothing laid out before is at hand.
            const QString text = QStringLiteral("<p>Run %1</p>").arg(round) + html;
            const RichRun r = richRun(text, file);
            fill << r.fillMs;
            fillCpu << r.fillCpu;
            pdf << r.pdfMs;
            pdfCpu << r.pdfCpu;
            made = r.pages;
            bareMs << bareRich(text, made, bare);
        }
        const qint64 total = median(fill) + median(pdf);
        out << "  " << name << ": " << made << " pages; fill " << median(fill) << " / " << median(fillCpu) << ", PDF "
            << median(pdf) << " / " << median(pdfCpu) << ", " << QString::number(double(total) / qMax(1, made), 'f', 1)
            << " ms a page; bare QTextDocument + QPdfWriter " << median(bareMs) << " ms\n";
    }
    if (!keepIn.isEmpty())
        QFile::copy(file, QDir(keepIn).filePath(QStringLiteral("rich.pdf")));
    return 0;
}

// The checks of the report tests on random texts, for any seed: memo lines against
// one layout of the whole paragraph, the preview's search against the words each page
// shows, and spreadsheet cells against the values filled. Prints every mismatch;
// exits with 1 when there is one.
int benchValues(quint32 seed, const QString &keepIn, QTextStream &out)
{
    int mismatches = 0;
    QElapsedTimer t;
    t.start();
    const QString lines = memoLinesMismatch(seed, 6);
    out << "seed " << seed << ": memo lines " << (lines.isEmpty() ? QStringLiteral("agree") : lines) << "\n";
    mismatches += !lines.isEmpty();
    SetKxnMsgBoxSink([](const KxMsgBoxRequest &) { return 1; });
    TempCatalogue cat;
    cat.open(QStringLiteral("VALUES"), QStringLiteral("values"));
    QRandomGenerator rng(seed);
    QList<QStringList> columns{{}, {}};
    cat.exec(QStringLiteral("values"), QStringLiteral("CREATE TABLE TEXTS(N INTEGER, V VARCHAR(4000), C VARCHAR(40))"));
    for (int i = 0, n = 100 + rng.bounded(300); i < n; ++i) {
        columns[0] << randomFieldText(rng);
        columns[1] << randomFieldText(rng);
        cat.exec(QStringLiteral("values"), QStringLiteral("INSERT INTO TEXTS VALUES(?, ?, ?)"), {i, columns[0].last(), columns[1].last()});
    }
    QObject form;
    addQuery(&form, QStringLiteral("QryTexts"), QStringLiteral("values"), QStringLiteral("SELECT N, V, C FROM TEXTS ORDER BY N"));
    Report report(&form);
    buildRandomTextTemplate(report, rng, QStringLiteral("QryTexts"));
    PreparedReport prepared = ReportFiller(report).prepare();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("texts.pdf"));
    PdfOutput::write(prepared, pdf);
    const QStringList pages = pdfRawText(pdf).split(u'\f');
    const QStringList search = searchMismatches(prepared, pages, QStringLiteral("Val"), columns[0])
                               + searchMismatches(prepared, pages, QStringLiteral("Code"), columns[1], false);
    out << "  " << columns[0].size() << " records, " << prepared.pageCount() << " pages: search " << search.size()
        << " mismatch(es)\n";
    for (const QString &m : search)
        out << "    " << m << "\n";
    mismatches += int(search.size());
    for (bool convert : {false, true}) {
        TJsFrExcelExport filter;
        filter.setShowDialog(false);
        filter.setOpenAfterDone(false);
        filter.setTryToConvert(convert);
        const QString xlsx = dir.filePath(QStringLiteral("texts.xlsx"));
        prepared.exportTo(filter, xlsx);
        const QStringList cells = spreadsheetMismatches(xlsx, columns[0], columns[1], convert);
        out << "  spreadsheet" << (convert ? " with number conversion: " : ": ") << cells.size() << " mismatch(es)\n";
        for (const QString &m : cells)
            out << "    " << m << "\n";
        mismatches += int(cells.size());
    }
    out << "  " << t.elapsed() << " ms\n";
    if (!keepIn.isEmpty()) { // a folder to keep the PDF and spreadsheet in, for a look
        QFile::copy(pdf, QDir(keepIn).filePath(QStringLiteral("texts.pdf")));
        QFile::copy(dir.filePath(QStringLiteral("texts.xlsx")), QDir(keepIn).filePath(QStringLiteral("texts.xlsx")));
    }
    return mismatches ? 1 : 0;
}

// Random report templates filled from a table and written to PDF, each checked
// against what must hold of its pages and its file (the generated test's oracle, of
// any seed): the seeds that fail are listed with the template and the faults.
int benchLayouts(int reports, quint32 seed, QTextStream &out)
{
    TempCatalogue cat;
    cat.open(QStringLiteral("LAYOUTS"), QStringLiteral("layouts"));
    QObject form;
    random_layouts::createTable(cat, QStringLiteral("layouts"), &form);
    QTemporaryDir dir;
    int refused = 0, failed = 0, pages = 0;
    QMap<QString, int> refusals; // by what the refusal says after the object's name
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < reports; ++i) {
        const quint32 s = seed + quint32(i);
        const random_layouts::Outcome o = random_layouts::run(s, &form, dir.filePath(QStringLiteral("layout.pdf")));
        refused += !o.refusal.isEmpty();
        if (!o.refusal.isEmpty())
            ++refusals[o.refusal.section(u':', 1).section(u' ', 1, 3)];
        pages += o.pages;
        if (!o.faults.isEmpty()) {
            ++failed;
            out << "seed " << s << ": " << o.description << "\n  " << o.faults.mid(0, 10).join(QStringLiteral("\n  ")) << "\n";
        }
    }
    out << reports << " random reports from seed " << seed << ": " << reports - refused << " filled (" << pages << " pages), "
        << refused << " refused naming an object, " << failed << " with faults, " << t.elapsed() << " ms\n";
    for (auto it = refusals.cbegin(); it != refusals.cend(); ++it)
        out << "  refused " << it.value() << " times: " << it.key() << " ...\n";
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    const bool xlsx = argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("xlsx");
    const bool order = argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("order");
    const bool pdfFilter = argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("pdffilter");
    QTextStream out(stdout);
    if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("form"))
        return benchReportForm(rows, 3, buildTemplate, fillItems, out);
    if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("objects"))
        return benchObjects(rows, out);
    if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("brackets"))
        return benchBrackets(argc > 1 ? rows : 200000, argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString(), out);
    if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("longmemo"))
        return benchLongMemo(argc > 1 ? rows : 4000000, out);
    if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("richtext"))
        return benchRichText(argc > 1 ? rows : 160, argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString(), out);
    if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("values"))
        return benchValues(quint32(argc > 1 ? rows : 1), argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString(), out);
    if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("layout"))
        return benchLayouts(rows, argc > 3 ? QString::fromLatin1(argv[3]).toUInt() : quint32(QDateTime::currentMSecsSinceEpoch()), out);
    if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("pictures")) {
        TempCatalogue pictures;
        pictures.open(QStringLiteral("BENCH"), QStringLiteral("bench"));
        return benchPictures(argc > 1 ? rows : 98, out);
    }
    TempCatalogue cat;
    fillDatabase(cat, order ? 0 : rows);
    QTemporaryDir dir;

    if (order) {
        fillOrderLines(rows);
        QObject form;
        auto *lines = new Query(&form);
        lines->setObjectName(QStringLiteral("QryLines"));
        lines->setDatabaseName(QStringLiteral("bench"));
        lines->setSqlText(QStringLiteral("SELECT GRP, CODE, DESCR, QTY, PRICE FROM ORDERLINES ORDER BY GRP, CODE"));
        lines->open();
        int stretchedPages = 0, fixedPages = 0;
        const QString file = dir.filePath(QStringLiteral("order.pdf"));
        const qint64 fixedMs = timeOrder(form, false, file, 3, fixedPages);
        const qint64 stretchedMs = timeOrder(form, true, file, 3, stretchedPages);
        out << "order of " << rows << " lines, group totals in headers and footers, page N of M (fill in two passes + PDF, median of 3):\n";
        out << "  stretching memos: " << stretchedMs << " ms, " << stretchedPages << " pages\n";
        out << "  same without stretching: " << fixedMs << " ms, " << fixedPages << " pages\n";
        out << "  ratio " << QString::number(double(stretchedMs) / qMax<qint64>(1, fixedMs), 'f', 2) << "\n";
        if (argc > 3) // a folder to keep the stretched order's PDF in, for a look
            QFile::copy(file, QDir(QString::fromLocal8Bit(argv[3])).filePath(QStringLiteral("order.pdf")));
        return 0;
    }

    QObject form;
    auto *query = new Query(&form);
    query->setObjectName(QStringLiteral("QryMain"));
    query->setDatabaseName(QStringLiteral("bench"));
    query->setSqlText(QStringLiteral("SELECT CODE, NAME, QTY, AMOUNT FROM ITEMS"));
    auto *report = new Report(&form);
    buildTemplate(*report);

    const long memBefore = peakKb();
    QElapsedTimer t;
    t.start();
    query->close();
    query->open();
    ReportFiller filler(*report);
    PreparedReport prepared = filler.prepare();
    const qint64 fillMs = t.elapsed();
    out << "rows " << rows << ", pages " << prepared.pageCount() << ", fill (two passes) " << fillMs << " ms\n";

    if (xlsx) {
        TJsFrExcelExport filter;
        filter.setShowDialog(false);
        filter.setOpenAfterDone(false);
        const QString file = dir.filePath(QStringLiteral("bench.xlsx"));
        QElapsedTimer e;
        e.start();
        prepared.exportTo(filter, file);
        const qint64 ms = e.elapsed();
        out << "xlsx export " << ms << " ms, file " << QFileInfo(file).size() / 1024 << " KiB, peak memory "
            << peakKb() / 1024 << " MiB (before filling " << memBefore / 1024 << " MiB)\n";
        return 0;
    }

    if (pdfFilter) {
        // The framework's PDF filter (standard font, link detection, page choice)
        // against the engine's own PDF output of the same pages; rounds alternate.
        KxfrAdvancePDFExport filter;
        filter.setOpenAfterExport(false);
        const QString viaFilter = dir.filePath(QStringLiteral("filter.pdf"));
        const QString viaEngine = dir.filePath(QStringLiteral("engine.pdf"));
        QList<qint64> filterMs, engineMs;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer r;
            r.start();
            PdfOutput::write(prepared, viaEngine);
            engineMs << r.elapsed();
            r.restart();
            prepared.exportTo(filter, viaFilter);
            filterMs << r.elapsed();
        }
        std::sort(filterMs.begin(), filterMs.end());
        std::sort(engineMs.begin(), engineMs.end());
        const qint64 f = filterMs[filterMs.size() / 2], g = engineMs[engineMs.size() / 2];
        out << "PDF of " << prepared.pageCount() << " pages, median of 5 alternating rounds:\n";
        out << "  advanced PDF filter: " << f << " ms (" << QFileInfo(viaFilter).size() / 1024 << " KiB)\n";
        out << "  engine's own PDF output: " << g << " ms (" << QFileInfo(viaEngine).size() / 1024 << " KiB)\n";
        out << "  ratio " << QString::number(double(f) / qMax<qint64>(1, g), 'f', 2) << " (goal: at most 1.2)\n";
        return 0;
    }

    // The engine (filling in two passes, then PDF) against the bare library drawing
    // the same rows, in alternating rounds; the medians are compared.
    const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
    const QString bare = dir.filePath(QStringLiteral("bare.pdf"));
    QList<qint64> engineMs, bareMs, engineCpu, bareCpu;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer e;
        e.start();
        qint64 cpu = cpuMs();
        query->close();
        query->open();
        const PreparedReport filled = ReportFiller(*report).prepare();
        PdfOutput::write(filled, ours);
        engineMs << e.elapsed();
        engineCpu << cpuMs() - cpu;
        e.restart();
        cpu = cpuMs();
        barePdf(bare, filled.pageCount());
        bareMs << e.elapsed();
        bareCpu << cpuMs() - cpu;
    }
    const qint64 engine = median(engineMs), bareMedian = median(bareMs);
    const qint64 engineProcessor = median(engineCpu), bareProcessor = median(bareCpu);
    out << "median of 5 alternating rounds (wall time; processor time):\n";
    out << "  engine (fill in two passes + PDF): " << engine << " ms; " << engineProcessor << " ms ("
        << QFileInfo(ours).size() / 1024 << " KiB)\n";
    out << "  bare QPdfWriter: " << bareMedian << " ms; " << bareProcessor << " ms (" << QFileInfo(bare).size() / 1024 << " KiB)\n";
    out << "  ratio " << QString::number(double(engine) / qMax<qint64>(1, bareMedian), 'f', 2) << "; "
        << QString::number(double(engineProcessor) / qMax<qint64>(1, bareProcessor), 'f', 2) << " (goal: at most 1.3 each)\n";
    if (argc > 3) { // a folder to keep both PDF files in, for a look
        QFile::copy(ours, QDir(QString::fromLocal8Bit(argv[3])).filePath(QStringLiteral("engine.pdf")));
        QFile::copy(bare, QDir(QString::fromLocal8Bit(argv[3])).filePath(QStringLiteral("bare.pdf")));
    }
    return 0;
}
