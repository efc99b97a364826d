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

QStringList MemoLayout::lines(const QString &text, const ReportFont &f, double objectWidth)
{
    QStringList out;
    const double width = qMax(1.0, objectWidth - 2 * kPadX - kWrapSlack);
    const QImage &device = unitDevice();
    const MeasuredFont &m = measured(f);
    const QFont &qf = m.font;
    // A paragraph that fits is one line as it is (a stretched memo's text comes
    // back broken into such lines).
    const QStringList paragraphs = text.split(u'\n');
    const auto fits = [&](const QString &p) { return m.metrics.horizontalAdvance(p) <= width; };
    if (std::all_of(paragraphs.cbegin(), paragraphs.cend(), fits))
        return paragraphs;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &paragraph : paragraphs) {
        if (paragraph.isEmpty()) {
            out.append(QString());
            continue;
        }
        QTextLayout layout(paragraph, qf, &device);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            out.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    // A break between words leaves the blank at the end of the line.
    for (QString &l : out)
        while (l.endsWith(u' '))
            l.chop(1);
    return out;
}

bool MemoLayout::fitsWithin(const QString &line, const ReportFont &f, double width, double height)
{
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
    const QString first = text.section(u'\n', 0, 0);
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

} // namespace kx
