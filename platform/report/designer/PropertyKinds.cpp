/*
 * Supplies the property list with words and parsing for the properties the template stores as
 * codes. kindOf sorts a property name into a Kind, and the caption tables give both the list's
 * text and the editors' choices, so the two always use the same words. describe turns a stored
 * value into that text, and the parse functions read typed colours and numbers back. The tables
 * are function-local statics, built on first use and returned by reference.
 */
#include "platform/report/designer/PropertyKinds.h"

#include "platform/report/model/ReportTypes.h"
#include "platform/vcl/DelphiFormat.h"

#include <QColor>
#include <QStringList>

#include <cmath>

namespace kx {

// The lookup is a linear, case-insensitive comparison, so "fontcolor" still gives Colour; any name
// not in the table, the empty name included, is Plain.
PropertyKinds::Kind PropertyKinds::kindOf(const QString &property)
{
    static const QList<QPair<QString, Kind>> kinds{
        {QStringLiteral("FrameTyp"), FrameSides},         {QStringLiteral("FontStyle"), FontStyles},
        {QStringLiteral("HighlightFontStyle"), FontStyles}, {QStringLiteral("Alignment"), Alignment},
        {QStringLiteral("FrameStyle"), FrameLine},        {QStringLiteral("FrameColor"), Colour},
        {QStringLiteral("FillColor"), Colour},            {QStringLiteral("FontColor"), Colour},
        {QStringLiteral("HighlightFontColor"), Colour},   {QStringLiteral("HighlightFillColor"), Colour},
        {QStringLiteral("FontName"), FontName}};
    for (const auto &k : kinds)
        if (k.first.compare(property, Qt::CaseInsensitive) == 0)
            return k.second;
    return Plain;
}

const QList<QPair<int, QString>> &PropertyKinds::bits(Kind kind)
{
    static const QList<QPair<int, QString>> sides{{FrameSide::Left, QStringLiteral("左")},
                                                  {FrameSide::Right, QStringLiteral("右")},
                                                  {FrameSide::Top, QStringLiteral("上")},
                                                  {FrameSide::Bottom, QStringLiteral("下")}};
    static const QList<QPair<int, QString>> styles{{FontStyle::Bold, QStringLiteral("粗体")},
                                                   {FontStyle::Italic, QStringLiteral("斜体")},
                                                   {FontStyle::Underline, QStringLiteral("底线")},
                                                   {FontStyle::StrikeOut, QStringLiteral("删除线")}};
    static const QList<QPair<int, QString>> none;
    // Every kind other than FrameSides and FontStyles gets the shared empty list, so describe's
    // bit loop adds nothing for it.
    return kind == FrameSides ? sides : kind == FontStyles ? styles : none;
}

const QList<QPair<int, QString>> &PropertyKinds::horizontalAlignments()
{
    static const QList<QPair<int, QString>> h{{MemoAlign::Left, QStringLiteral("靠左")},
                                              {MemoAlign::Center, QStringLiteral("置中")},
                                              {MemoAlign::Right, QStringLiteral("靠右")}};
    return h;
}

const QList<QPair<int, QString>> &PropertyKinds::verticalAlignments()
{
    // Top has no bit of its own: it is the value 0, so an alignment with neither Middle nor Bottom
    // set gives verticalOf 0 and matches this first entry.
    static const QList<QPair<int, QString>> v{{0, QStringLiteral("靠上")},
                                              {MemoAlign::Middle, QStringLiteral("垂直置中")},
                                              {MemoAlign::Bottom, QStringLiteral("靠下")}};
    return v;
}

int PropertyKinds::horizontalOf(int alignment)
{
    // Only the Right and Center bits are kept, so the vertical and vertical-text bits of the same
    // value do not affect which horizontal entry describe matches.
    return alignment & (MemoAlign::Right | MemoAlign::Center);
}

int PropertyKinds::verticalOf(int alignment)
{
    return alignment & (MemoAlign::Middle | MemoAlign::Bottom);
}

const QStringList &PropertyKinds::frameLines()
{
    static const QStringList lines{QStringLiteral("实线"), QStringLiteral("虚线"), QStringLiteral("点线"),
                                   QStringLiteral("点划线"), QStringLiteral("双点划线"), QStringLiteral("双线")};
    return lines;
}

const QList<QPair<QString, int>> &PropertyKinds::namedColours()
{
    static const QList<QPair<QString, int>> colours{
        {QStringLiteral("无"), clNone},      {QStringLiteral("黑"), clBlack}, {QStringLiteral("白"), clWhite},
        {QStringLiteral("红"), clRed},       {QStringLiteral("绿"), clGreen}, {QStringLiteral("蓝"), clBlue},
        {QStringLiteral("黄"), clYellow},    {QStringLiteral("灰"), clGray},  {QStringLiteral("银"), clSilver},
        {QStringLiteral("深蓝"), clNavy},    {QStringLiteral("紫"), clPurple}};
    return colours;
}

bool PropertyKinds::parseColour(const QString &text, int &colour)
{
    const QString t = text.trimmed();
    // Names are tried first, as exact matches after trimming, so "无" gives clNone before the "#"
    // or number readings are tried.
    for (const auto &c : namedColours())
        if (c.first == t) {
            colour = c.second;
            return true;
        }
    if (t.startsWith(u'#')) {
        // A "#" text that QColor cannot read returns false here; it is not retried as an integer.
        const QColor c = QColor::fromString(t);
        if (!c.isValid())
            return false;
        colour = QColorToTColor(c);
        return true;
    }
    // Anything else must be a TColor number in the Delphi integer form, hex "$…" included.
    return parseInteger(t, colour);
}

bool PropertyKinds::parseInteger(const QString &text, int &value)
{
    return TryStrToInt(text.trimmed(), value);
}

bool PropertyKinds::parseReal(const QString &text, double &value)
{
    // QString::toDouble reads a text with a NUL in it as no number, and "inf", "nan" as
    // numbers no property takes.
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || text.contains(QChar(0)))
        return false;
    value = d;
    return true;
}

QString PropertyKinds::describe(Kind kind, const QVariant &value)
{
    // A value that is not a number reads as 0, which shows as "(无)" for bit kinds.
    const int v = value.toInt();
    switch (kind) {
    case FrameSides:
    case FontStyles: {
        QStringList parts;
        for (const auto &b : bits(kind))
            if (v & b.first)
                parts << b.second;
        // Bits are listed in table order, not in the order they were set: Left|Top gives "左, 上",
        // and 0 gives "(无)".
        return parts.isEmpty() ? QStringLiteral("(无)") : parts.join(QStringLiteral(", "));
    }
    case Alignment: {
        QStringList parts;
        for (const auto &h : horizontalAlignments())
            if (horizontalOf(v) == h.first)
                parts << h.second;
        for (const auto &a : verticalAlignments())
            if (verticalOf(v) == a.first)
                parts << a.second;
        // The vertical-text bit is appended after the horizontal and vertical words.
        if (v & MemoAlign::Vertical)
            parts << QStringLiteral("直书");
        return parts.join(QStringLiteral(", "));
    }
    case FrameLine:
        // A style index past the table, such as 9, shows as its number "9" rather than as an empty
        // text.
        return frameLines().value(v, QString::number(v));
    case Colour:
        // A colour that is neither a system colour nor a filling one shows as "无"; any other
        // colour shows as QColor's "#rrggbb".
        if (!IsSystemColor(TColor(v)) && !hasFill(TColor(v)))
            return QStringLiteral("无");
        return TColorToQColor(TColor(v)).name();
    case FontName:
    case Plain:
        break;
    }
    // FontName and Plain values, and any kind that breaks out of the switch, are shown as their
    // plain string.
    return value.toString();
}

} // namespace kx
