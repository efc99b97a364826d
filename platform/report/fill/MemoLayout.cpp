#include "platform/report/fill/MemoLayout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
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

// What a measured font is found by: the report font less its colour. Built from the
// report font's own fields, so that finding a font measured before allocates nothing
// (every memo drawn and every stretched memo filled looks its font up).
struct FontKey
{
    QString name;
    int size = 0;
    int style = 0;
    bool operator==(const FontKey &o) const = default;
};

size_t qHash(const FontKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.name, k.size, k.style);
}

const MeasuredFont &measured(const ReportFont &f)
{
    thread_local QHash<FontKey, MeasuredFont> cache;
    const FontKey key{f.name, f.size, f.style};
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

// Characters on either side of a place that decide whether a line may break there and
// how the letters next to it are shaped.
constexpr qsizetype kAround = 64;

// Where a window of a long paragraph laid out from pos ends, at most at end: at the
// last place before end where the whole paragraph may break a line, when there is one
// in the window's later half, else at the last boundary between two characters as
// the reader sees them (never inside a surrogate pair, a base and its marks, an emoji
// sequence or a flag). The places are looked for in the text around the window's
// later half only (and a little before and after it), so each window costs its own
// length; one found within kAround characters of that stretch's start is not taken.
qsizetype windowEnd(const QString &paragraph, qsizetype pos, qsizetype end)
{
    const qsizetype half = pos + (end - pos) / 2;
    const qsizetype from = qMax(pos, half - kAround);
    const qsizetype to = qMin(paragraph.size(), end + kAround);
    for (const auto type : {QTextBoundaryFinder::Line, QTextBoundaryFinder::Grapheme}) {
        QTextBoundaryFinder finder(type, paragraph.constData() + from, to - from);
        finder.setPosition(end - from);
        const qsizetype p = finder.isAtBoundary() ? end - from : finder.toPreviousBoundary();
        const qsizetype at = from + p;
        if (p >= 0 && (type == QTextBoundaryFinder::Line ? at >= half : at > pos) && (from == pos || p >= kAround))
            return at;
    }
    return paragraph.at(end - 1).isHighSurrogate() ? end - 1 : end;
}

// Where one layout of the whole paragraph starts a run of text that it shapes on its
// own (an item of Qt's text layout): where the script changes (a character common to
// scripts, a mark or a joiner goes with the script around it), around a tab, a line
// separator or an object, and, within a run longer than that, every 4,096 characters,
// the most Qt shapes at once. The letters at such a place are shaped as at the ends
// of two texts: a window laid out on its own is cut into the same runs. Worked out
// for text of one direction (left to right, or right to left without European
// numbers, whose letters all lie at one embedding level); empty for a paragraph whose
// runs also follow the levels of mixed directions.
QList<qsizetype> shapingBreaks(const QString &paragraph)
{
    constexpr qsizetype kMaxRun = 4096;
    const qsizetype n = paragraph.size();
    // The script of each character, as the layout resolves it.
    QList<QChar::Script> scripts(n, QChar::Script_Common);
    qsizetype runStart = 0;
    QChar::Script script = QChar::Script_Common;
    bool leftToRight = false, rightToLeft = false, numbers = false;
    const auto setRun = [&](qsizetype end) {
        for (qsizetype k = runStart; k < end; ++k)
            scripts[k] = script;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype at = i;
        char32_t c = paragraph.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && paragraph.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), paragraph.at(++i).unicode());
        switch (QChar::direction(c)) {
        case QChar::DirL:
            leftToRight = true;
            break;
        case QChar::DirEN: // a European number is a run of its own in right-to-left text
            numbers = true;
            break;
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
            rightToLeft = true;
            break;
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return {};
        default:
            break;
        }
        if (rightToLeft && (leftToRight || numbers))
            return {};
        const QChar::Script next = QChar::script(c);
        if (next == script || next <= QChar::Script_Common)
            continue;
        if (script <= QChar::Script_Common) {
            script = next;
            continue;
        }
        const QChar::Category cat = QChar::category(c);
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing)
            continue;
        setRun(at);
        runStart = at;
        script = next;
    }
    setRun(n);
    const auto kind = [&](qsizetype i) {
        const char16_t c = paragraph.at(i).unicode();
        return c == u'\t' ? 3 : c == QChar::ObjectReplacementCharacter ? 4 : c == QChar::LineSeparator ? 1 : 0;
    };
    QList<qsizetype> out;
    qsizetype start = 0;
    for (qsizetype i = 1; i < n; ++i) {
        if (kind(i) == kind(start) && (scripts[i] == scripts[start] || paragraph.at(i) == u'.') && kind(i) < 3
            && i - start < kMaxRun)
            continue;
        out.append(i);
        start = i;
    }
    return out;
}

// The lines of one paragraph at a width, appended to out; stops once out holds
// maxLines lines (maxLines < 0: no limit).
//
// Qt's layout looks for each line's break from the line's start up to the next
// break opportunity, so a run without one (a long address, a row of brackets, a
// long number) costs a scan of the rest of the run for every line: a run of 200,000
// characters takes seconds. A long paragraph is therefore laid out a window of a
// few lines' worth of text at a time: the lines of a window that end by its end, but
// its last, are lines of the paragraph, and the next window starts where the first
// other line starts. A window gives the lines one layout of the whole paragraph gives
// when it looks as the whole does around its seams: it ends where the whole paragraph
// may break a line (windowEnd; a dictionary-broken script such as Thai then breaks
// inside it as in the whole) with a little of the text after it laid out too, it is
// laid out in the whole paragraph's direction, and it starts with lines before its
// first as a line of their own that is not kept: the letters at both seams are shaped
// as within the whole (an Arabic letter takes another form at a word's end, and a
// word broken inside goes on joined). A window that keeps no line (one line holding
// more than the window) is doubled.
void breakLines(const QString &paragraph, const QFont &font, const QFontMetricsF &metrics, double width,
                qsizetype maxLines, QStringList &out)
{
    const auto full = [&] { return maxLines >= 0 && out.size() >= maxLines; };
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QImage &device = MemoLayout::unitDevice();
    QList<qsizetype> breaks; // where the whole paragraph's shaping runs start
    // The lines of text (from `from` in the paragraph) after its first `context`
    // characters, laid out as a line of their own that is not kept.
    const auto layOut = [&](QStringView text, qsizetype from, qsizetype context, QList<std::pair<int, int>> &spans) {
        QTextLayout layout(text.toString(), font, &device);
        layout.setTextOption(option);
        if (!breaks.isEmpty()) {
            // The text is cut into the shaping runs of the whole paragraph.
            QList<QTextLayout::FormatRange> runs;
            qsizetype runFrom = 0;
            for (auto it = std::upper_bound(breaks.cbegin(), breaks.cend(), from);
                 it != breaks.cend() && *it < from + text.size(); ++it) {
                runs.append({int(runFrom), int(*it - from - runFrom), QTextCharFormat()});
                runFrom = *it - from;
            }
            if (!runs.isEmpty()) {
                runs.append({int(runFrom), int(text.size() - runFrom), QTextCharFormat()});
                layout.setFormats(runs);
            }
        }
        layout.beginLayout();
        if (context > 0) {
            // A line of exactly the context's characters: setNumColumns() counts what
            // is drawn (an emoji sequence or a ligature is one), so the count that
            // gives them is looked for.
            QTextLine first = layout.createLine();
            int lo = 1, hi = int(context);
            bool exact = false;
            while (lo <= hi && !exact) {
                const int mid = lo + (hi - lo) / 2;
                first.setNumColumns(mid);
                const int length = first.textLength();
                exact = length == context;
                if (length < context)
                    lo = mid + 1;
                else
                    hi = mid - 1;
            }
            if (!exact)
                return false;
        }
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            spans.append({line.textStart(), line.textLength()});
        }
        layout.endLayout();
        return true;
    };
    const qsizetype n = paragraph.size();
    QList<std::pair<int, int>> spans;
    if (n <= kLongParagraph) {
        layOut(paragraph, 0, 0, spans);
        for (const auto &[start, length] : std::as_const(spans)) {
            if (full())
                return;
            out.append(paragraph.mid(start, length));
        }
        return;
    }
    // Every window in the direction of the whole paragraph (its first strong letter),
    // and cut into its shaping runs.
    option.setTextDirection(paragraph.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    breaks = shapingBreaks(paragraph);
    // A window of about sixteen lines of average characters, at least 512.
    const double perLine = width / qMax(1.0, metrics.averageCharWidth());
    qsizetype window = std::clamp<qsizetype>(qsizetype(16 * perLine), 512, kLongParagraph);
    // The window's first line, and how many characters before it are laid out with it.
    qsizetype pos = 0, context = 0;
    while (pos < n && !full()) {
        qsizetype end = qMin(n, pos + window);
        if (end < n)
            end = windowEnd(paragraph, pos, end);
        // The window's text goes on a little after its end, so that the letters at
        // its end are shaped and broken as within the whole.
        const qsizetype after = end < n ? qMin(n, end + kAround) : n;
        spans.clear();
        // When no line holds exactly the context (a ligature across its end), the
        // window is laid out without it.
        if (!layOut(QStringView(paragraph).mid(pos - context, after - pos + context), pos - context, context, spans)) {
            context = 0;
            spans.clear();
            layOut(QStringView(paragraph).mid(pos, after - pos), pos, 0, spans);
        }
        const qsizetype from = pos - context;
        if (end == n) {
            for (const auto &[start, length] : std::as_const(spans)) {
                if (full())
                    return;
                out.append(paragraph.mid(from + start, length));
            }
            return;
        }
        // The lines that end by the window's end, but its last.
        qsizetype kept = 0;
        while (kept + 1 < spans.size() && from + spans[kept].first + spans[kept].second <= end)
            ++kept;
        if (kept == 0) {
            window *= 2;
            continue;
        }
        for (qsizetype i = 0; i < kept && !full(); ++i)
            out.append(paragraph.mid(from + spans[i].first, spans[i].second));
        // The next window starts with lines of this one as its context: at least
        // kAround characters of them where there are, as a script broken by a
        // dictionary (Thai) and the directions of the text around need them.
        const qsizetype next = from + spans[kept].first;
        qsizetype contextStart = from;
        for (qsizetype i = 0; i < kept; ++i)
            if (next - (from + spans[i].first) >= kAround)
                contextStart = from + spans[i].first;
        context = next - contextStart;
        pos = next;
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

QList<qsizetype> MemoLayout::lineStarts(const QString &text, const QStringList &lines)
{
    QList<qsizetype> starts;
    starts.reserve(lines.size());
    const qsizetype n = text.size();
    qsizetype pos = 0;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        if (k > 0) {
            // The blanks left out at a break between words, then the end of a
            // paragraph: the next paragraph's line starts after it, its own blanks
            // kept; a line broken within a paragraph starts at its first non-blank.
            qsizetype q = pos;
            while (q < n && text.at(q) == u' ')
                ++q;
            pos = q < n && text.at(q) == u'\n' ? q + 1 : q;
        }
        if (!QStringView(text).sliced(pos).startsWith(lines[k]))
            return {};
        starts.append(pos);
        pos += lines[k].size();
    }
    return starts;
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
