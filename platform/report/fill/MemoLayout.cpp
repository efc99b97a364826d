#include "platform/report/fill/MemoLayout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace kx {

const QImage &MemoLayout::unitDevice()
{
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        return img;
    }();
    return device;
}

namespace {
// The font and metrics of a report font on the 96-dpi device, kept per thread for
// the fonts used last (a page draws many memos in few fonts).
struct MeasuredFont
{
    QFont font;
    QFontMetricsF metrics;
};

const MeasuredFont &measured(const ReportFont &f)
{
    thread_local QHash<QString, MeasuredFont> cache;
    const QString key = f.name + QChar(0x1F) + QString::number(f.size) + QChar(0x1F) + QString::number(f.style);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() > 64)
        cache.clear();
    const QFont font = MemoLayout::font(f, kUnitsPerInch);
    return *cache.insert(key, MeasuredFont{font, QFontMetricsF(font, &MemoLayout::unitDevice())});
}

// A little less than the drawn width, so that a line measured here never needs
// another break on a device whose glyphs come out slightly wider.
constexpr double kWrapSlack = 1.0;
} // namespace

QFont MemoLayout::font(const ReportFont &f, double dpi)
{
    QFont font(f.name);
    font.setPointSizeF(qMax(1, f.size) * kUnitsPerInch / (dpi > 0 ? dpi : kUnitsPerInch));
    font.setBold(f.style & FontStyle::Bold);
    font.setItalic(f.style & FontStyle::Italic);
    font.setUnderline(f.style & FontStyle::Underline);
    font.setStrikeOut(f.style & FontStyle::StrikeOut);
    return font;
}

double MemoLayout::lineHeight(const ReportFont &f)
{
    return measured(f).metrics.lineSpacing();
}

namespace {
constexpr int kLongParagraph = MemoLayout::kLongParagraph;

// The lines of one paragraph at a width, appended to out; stops once out holds
// maxLines lines (maxLines < 0: no limit).
//
// Qt's layout looks for each line's break from the line's start up to the next
// break opportunity, so a run without one (a long address, a row of brackets, a
// long number) costs a scan of the rest of the run for every line: a run of 200,000
// characters takes seconds. A long paragraph is therefore laid out a window of a
// few lines' worth of text at a time: every line of a window but its last is a line
// of the paragraph (a line that ends before the window's end breaks where it would
// in the whole text), and the next window starts where that last line starts. A
// window that gives a single line (one line holding more than the window) is
// doubled. Each window ends after a blank where the window's last quarter has one.
void breakLines(const QString &paragraph, const QFont &font, const QFontMetricsF &metrics, double width,
                qsizetype maxLines, QStringList &out)
{
    const auto full = [&] { return maxLines >= 0 && out.size() >= maxLines; };
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QImage &device = MemoLayout::unitDevice();
    const auto layOut = [&](QStringView text, QList<std::pair<int, int>> &spans) {
        QTextLayout layout(text.toString(), font, &device);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            spans.append({line.textStart(), line.textLength()});
        }
        layout.endLayout();
    };
    const qsizetype n = paragraph.size();
    QList<std::pair<int, int>> spans;
    if (n <= kLongParagraph) {
        layOut(paragraph, spans);
        for (const auto &[start, length] : std::as_const(spans)) {
            if (full())
                return;
            out.append(paragraph.mid(start, length));
        }
        return;
    }
    // A window of about sixteen lines of average characters, at least 512.
    const double perLine = width / qMax(1.0, metrics.averageCharWidth());
    qsizetype window = std::clamp<qsizetype>(qsizetype(16 * perLine), 512, kLongParagraph);
    qsizetype pos = 0;
    while (pos < n && !full()) {
        qsizetype end = qMin(n, pos + window);
        if (end < n) {
            // After a blank in the window's last quarter when there is one, and
            // never between the halves of a surrogate pair.
            for (qsizetype k = end - 1; k > end - window / 4; --k)
                if (paragraph.at(k).isSpace()) {
                    end = k + 1;
                    break;
                }
            if (paragraph.at(end - 1).isHighSurrogate())
                --end;
        }
        spans.clear();
        layOut(QStringView(paragraph).mid(pos, end - pos), spans);
        if (end == n) {
            for (const auto &[start, length] : std::as_const(spans)) {
                if (full())
                    return;
                out.append(paragraph.mid(pos + start, length));
            }
            return;
        }
        if (spans.size() < 2 || spans.last().first <= 0) {
            window *= 2;
            continue;
        }
        for (qsizetype i = 0; i + 1 < spans.size() && !full(); ++i)
            out.append(paragraph.mid(pos + spans[i].first, spans[i].second));
        pos += spans.last().first;
    }
}
} // namespace

QStringList MemoLayout::lines(const QString &text, const ReportFont &f, double objectWidth, qsizetype maxLines)
{
    QStringList out;
    const double width = qMax(1.0, objectWidth - 2 * kPadX - kWrapSlack);
    const MeasuredFont &m = measured(f);
    // A paragraph that fits is one line as it is (a stretched memo's text comes
    // back broken into such lines). A long one is not measured whole: it cannot
    // fit, and measuring it costs as much as laying it out.
    QStringList paragraphs = text.split(u'\n');
    if (maxLines >= 0 && paragraphs.size() > maxLines)
        paragraphs.resize(maxLines);
    const auto fits = [&](const QString &p) {
        return p.size() <= kLongParagraph && m.metrics.horizontalAdvance(p) <= width;
    };
    if (std::all_of(paragraphs.cbegin(), paragraphs.cend(), fits))
        return paragraphs;
    for (const QString &paragraph : paragraphs) {
        if (maxLines >= 0 && out.size() >= maxLines)
            break;
        if (paragraph.isEmpty() || fits(paragraph)) {
            out.append(paragraph);
            continue;
        }
        breakLines(paragraph, m.font, m.metrics, width, maxLines, out);
    }
    // A break between words leaves the blank at the end of the line.
    for (QString &l : out)
        while (l.endsWith(u' '))
            l.chop(1);
    return out;
}

bool MemoLayout::fitsWithin(const QString &line, const ReportFont &f, double width, double height)
{
    if (line.size() > kLongParagraph)
        return false;
    const MeasuredFont &m = measured(f);
    // With room to spare for a device whose glyphs come out a little wider.
    if (m.metrics.height() > height || m.metrics.horizontalAdvance(line) * 1.03 + 2 > width)
        return false;
    // Glyphs taken from another font (emoji, a script the font lacks) may reach
    // beyond this font's ascent and descent.
    return std::all_of(line.cbegin(), line.cend(), [&](QChar c) { return !c.isSurrogate() && m.metrics.inFont(c); });
}

int MemoLayout::topRoom(const QString &text, const ReportFont &f, int frameTyp, double frameWidth)
{
    if (!(frameTyp & FrameSide::Top))
        return 0;
    const MeasuredFont &m = measured(f);
    // The first paragraph, or of a long one as much as its first line can hold.
    const qsizetype end = text.indexOf(u'\n');
    const QString first = text.left(qMin<qsizetype>(end < 0 ? text.size() : end, kLongParagraph));
    if (first.trimmed().isEmpty())
        return 0;
    // The air the first line's glyphs leave under the top of the line (less than
    // none when accents over capitals reach above the font's ascent).
    const double air = m.metrics.ascent() + m.metrics.tightBoundingRect(first).top();
    return qMax(0, int(std::ceil(qMax(0.0, frameWidth) / 2.0 + 1.0 - air - 0.01)));
}

int MemoLayout::heightFor(int lineCount, const ReportFont &f)
{
    return int(std::ceil(lineCount * lineHeight(f) - 0.01)) + 2 * kPadY;
}

int MemoLayout::linesShown(const ReportFont &f, double height)
{
    const QFontMetricsF &m = measured(f).metrics;
    const double line = m.lineSpacing();
    if (line <= 0)
        return 0;
    // Line i (from 0) lies from i line heights down, its glyphs centred in it.
    const double slack = (line - m.ascent() - m.descent()) + m.descent() / 2.0;
    return qMax(0, int(std::floor((height + slack) / line + 1e-6)));
}

bool MemoLayout::holdsOneLine(const ReportFont &f, double height)
{
    return height + 0.5 >= measured(f).metrics.ascent();
}

double MemoLayout::advance(const QString &line, const ReportFont &f)
{
    return measured(f).metrics.horizontalAdvance(line);
}

QStringList MemoLayout::shownLines(const QString &text, const ReportFont &f, double objectWidth, int maxLines, bool *cut)
{
    *cut = false;
    if (maxLines <= 0)
        return {};
    QStringList all = lines(text, f, objectWidth, maxLines + 1);
    if (all.size() <= maxLines)
        return all;
    // Blank lines beyond the box lose nothing.
    const auto blank = [](const QString &l) { return l.trimmed().isEmpty(); };
    if (blank(all.last())) {
        all = lines(text, f, objectWidth);
        if (std::all_of(all.cbegin() + maxLines, all.cend(), blank)) {
            all.resize(maxLines);
            return all;
        }
    }
    all.resize(maxLines);
    *cut = true;
    const QFontMetricsF &m = measured(f).metrics;
    const double width = qMax(1.0, objectWidth - 2 * kPadX - kWrapSlack);
    static const QString ellipsis(QChar(0x2026));
    QString last = all.last();
    const auto chopBlanks = [](QString &l) {
        while (!l.isEmpty() && l.back().isSpace())
            l.chop(1);
    };
    chopBlanks(last);
    while (!last.isEmpty() && m.horizontalAdvance(last + ellipsis) > width) {
        last.chop(last.size() >= 2 && last.back().isLowSurrogate() ? 2 : 1);
        chopBlanks(last);
    }
    all.last() = last + ellipsis;
    return all;
}

} // namespace kx
