// A memo's text broken into lines (MemoLayout::lines): a long paragraph, laid out a
// window at a time, breaks into the very lines one layout of the whole paragraph
// gives, whatever the text (words, Chinese without blanks, a run without any break
// opportunity, an address and brackets, words longer than a line, Thai, Arabic, runs
// of emoji sequences; random paragraphs of them), font and width;
// the first lines alone are the first lines of the whole; a page of such a memo
// painted on the screen and written to a PDF file shows its text from the start,
// and the file holds the lines its page shows.

#include "platform/report/fill/MemoLayout.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/render/PageRenderer.h"
#include "platform/report/render/PdfOutput.h"
#include "tests/support/MemoLinesOracle.h"
#include "tests/support/PopplerTools.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

using namespace kx;

namespace {

// The lines of one layout of each whole paragraph.
const auto wholeLayout = wholeParagraphLines;

QString repeatedTo(const QString &piece, int length)
{
    QString out;
    while (out.size() < length)
        out += piece;
    out.truncate(length);
    return out;
}

} // namespace

class tst_MemoLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void longParagraphBreaksAsOneLayout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("width");
        const int n = 3 * MemoLayout::kLongParagraph + 123;
        const QString words = repeatedTo(QStringLiteral("stainless steel fitting with thread and seal, order 12345; "), n);
        const QString chinese = repeatedTo(QStringLiteral("不锈钢管件配螺纹与密封圈，订单一二三四五。"), n);
        const QString brackets = QStringLiteral("see http://erp.example.com/x") + QString(n, u')');
        QString run(n, u'x');
        for (int i = 0; i < n; ++i)
            run[i] = QChar(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[(i * 7 + i / 13) % 62]);
        const QString longWords = repeatedTo(QStringLiteral("a ") + QString(700, u'w') + QStringLiteral(" b c "), n);
        const QString mixed = repeatedTo(QStringLiteral("Ärger über 价格 1.234,56 € — (siehe Anlage) "), n);
        const QString emoji = repeatedTo(QStringLiteral("😀😁"), n);
        for (int width : {60, 300, 700}) {
            for (const char *font : {"Arial", "宋体"}) {
                const QByteArray tag = QByteArray(font) + " " + QByteArray::number(width);
                QTest::newRow("words " + tag) << words << QString::fromUtf8(font) << width;
                QTest::newRow("chinese " + tag) << chinese << QString::fromUtf8(font) << width;
                QTest::newRow("brackets " + tag) << brackets << QString::fromUtf8(font) << width;
                QTest::newRow("run " + tag) << run << QString::fromUtf8(font) << width;
                QTest::newRow("long words " + tag) << longWords << QString::fromUtf8(font) << width;
                QTest::newRow("mixed " + tag) << mixed << QString::fromUtf8(font) << width;
                QTest::newRow("emoji " + tag) << emoji << QString::fromUtf8(font) << width;
            }
        }
        QTest::newRow("paragraphs") << (words + u'\n' + run + QStringLiteral("\n\nshort\n") + chinese) << QStringLiteral("Arial") << 300;
        // Scripts whose breaks come from a dictionary (Thai, no blanks between words) or
        // whose letters change shape with their neighbours (Arabic), and emoji made of
        // several code points (families, flags, skin tones, keycaps) without blanks.
        const QString thai = repeatedTo(QStringLiteral("ภาษาไทยเป็นภาษาที่ไม่มีการเว้นวรรคระหว่างคำใบแจ้งหนี้สินค้าราคากรุงเทพมหานคร"), n);
        const QString arabic = repeatedTo(QStringLiteral("فاتورة رقم المبلغ الإجمالي لشركة التجارة العامة والمقاولات "), n);
        const QString arabicRun = repeatedTo(QStringLiteral("فاتورةرقمالمبلغالإجماليلشركةالتجارة"), n);
        const QString emojiRun = repeatedTo(QString::fromUtf8("👨‍👩‍👧‍👦🇨🇳👍🏽1️⃣❤️🏳️‍🌈😀🇺🇸"), n);
        for (int width : {60, 173, 300, 700}) {
            for (const char *font : {"Arial", "宋体"}) {
                const QByteArray tag = QByteArray(font) + " " + QByteArray::number(width);
                QTest::newRow("thai " + tag) << thai << QString::fromUtf8(font) << width;
                QTest::newRow("arabic " + tag) << arabic << QString::fromUtf8(font) << width;
                QTest::newRow("arabic run " + tag) << arabicRun << QString::fromUtf8(font) << width;
                QTest::newRow("emoji sequences " + tag) << emojiRun << QString::fromUtf8(font) << width;
            }
        }
    }
    void longParagraphBreaksAsOneLayout()
    {
        QFETCH(QString, text);
        QFETCH(QString, font);
        QFETCH(int, width);
        ReportFont f;
        f.name = font;
        const QStringList lines = MemoLayout::lines(text, f, width);
        const QStringList expected = wholeLayout(text, f, width);
        QCOMPARE(lines.size(), expected.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i] != expected[i])
                QFAIL(qPrintable(QStringLiteral("line %1 of %2 differs: \"%3\" instead of \"%4\"")
                                     .arg(i + 1).arg(lines.size()).arg(lines[i].left(80), expected[i].left(80))));
        // The first lines alone are the first lines of the whole.
        for (qsizetype first : {qsizetype(0), qsizetype(1), qsizetype(7), lines.size() / 2, lines.size() + 5})
            QCOMPARE(MemoLayout::lines(text, f, width, first), lines.mid(0, first));
    }

    // Random long paragraphs of Thai, Arabic, emoji sequences, Chinese and Latin words,
    // with and without blanks, at random widths: lines() breaks them into the lines of
    // one layout of the whole paragraph, and lineStarts() finds each line where it is
    // in the text. (The memo-lines benchmark runs any seed.)
    void randomParagraphsBreakAsOneLayout_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {7u, 9u, 10u, 12u, 14u, 16u, 17u, 18u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void randomParagraphsBreakAsOneLayout()
    {
        QFETCH(quint32, seed);
        const QString failure = memoLinesMismatch(seed);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // A memo of a paragraph far longer than its box shows: on the screen the box
    // shows the text's first lines; a PDF file holds the text the box shows, its last
    // line ending in an ellipsis, so that a reader sees the text goes on.
    void longMemoShowsItsStart_data()
    {
        QTest::addColumn<QString>("text");
        const int n = 200000;
        QTest::newRow("brackets") << QStringLiteral("see http://erp.example.com/x") + QString(n, u')');
        // (No "fi": the PDF's text would read it as one ligature.)
        QTest::newRow("words") << repeatedTo(QStringLiteral("stainless steel elbow 不锈钢管件 with thread and seal "), n);
    }
    void longMemoShowsItsStart()
    {
        QFETCH(QString, text);
        PreparedObject memo;
        memo.kind = QStringLiteral("Memo");
        memo.left = memo.top = 40;
        memo.width = 600;
        memo.height = 200;
        memo.text = text;
        const QStringList lines = MemoLayout::lines(text, memo.font, memo.width);
        QVERIFY(lines.size() > 100);

        // On the screen: the box's top shows ink (its first line), and what the page
        // shows is the same as the memo cut to the lines the box holds.
        const int shown = int(memo.height / MemoLayout::lineHeight(memo.font)) + 1;
        PreparedObject cut = memo;
        cut.text = lines.mid(0, shown).join(u'\n');
        QImage whole(794, 400, QImage::Format_RGB32), part(794, 400, QImage::Format_RGB32);
        for (auto [image, object] : {std::pair{&whole, &memo}, std::pair{&part, &cut}}) {
            image->fill(Qt::white);
            QPainter p(image);
            PageRenderer::drawObject(p, *object);
        }
        QCOMPARE(whole, part);
        QVERIFY(whole.copy(40, 40, 600, 20) != QImage(600, 20, QImage::Format_RGB32));

        // In a PDF file: the page holds the lines the box shows, the last ending in
        // an ellipsis; nothing of the text below the box.
        if (!popplerInstalled())
            QSKIP("poppler-utils are not installed");
        QTemporaryDir dir;
        PreparedReport report;
        report.pages.append(PreparedPage());
        report.pages[0].objects.append(memo);
        const QString file = dir.filePath(QStringLiteral("long.pdf"));
        PdfOutput::write(report, file);
        const QString read = pdfText(file).remove(QRegularExpression(QStringLiteral("\\s")));
        const int inBox = MemoLayout::linesShown(memo.font, memo.height - 2 * MemoLayout::kPadY);
        QVERIFY(inBox > 1 && inBox < shown);
        bool clipped = false;
        const QStringList boxLines = MemoLayout::shownLines(text, memo.font, memo.width, inBox, &clipped);
        QVERIFY(clipped);
        QCOMPARE(boxLines.size(), inBox);
        QCOMPARE(boxLines.mid(0, inBox - 1), lines.mid(0, inBox - 1));
        QVERIFY(boxLines.last().endsWith(QChar(0x2026)));
        const QString expected = boxLines.join(QString()).remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(read == expected, qPrintable(QStringLiteral("%1 characters read, %2 expected").arg(read.size()).arg(expected.size())));
    }
};

QTEST_MAIN(tst_MemoLines)
#include "tst_memolines.moc"
