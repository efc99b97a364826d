/*
 * Provides the engine's built-in functions. The constructor registers each one with add(name,
 * category, help), and the order of those calls gives the index that doFunction receives.
 * doFunction checks the argument count against the arity table, which is indexed the same way, and
 * then computes the result with the ExprNode conversions. Failures throw ReportError. The enum,
 * the add calls and the arity table must keep the same order.
 */
#include "platform/report/expr/BuiltinFunctions.h"

#include "platform/report/expr/ExprNode.h"
#include "platform/report/model/ReportError.h"
#include "platform/vcl/DelphiFormat.h"

#include <QDateTime>

#include <cmath>

namespace kx {

namespace {
// Each value is the position of its function's add call in the constructor.
enum { fnCopy, fnPos, fnLength, fnUpper, fnLower, fnTrim, fnStr, fnInt, fnFrac, fnRound, fnMax, fnMin,
       fnFormatFloat, fnFormatDateTime, fnStrToDate, fnIf };

// The date and time a value holds; false for NULL, an empty text and a value that
// is no valid date (a date before the year 1 or after 9999 included: no date field
// holds one, and its year would print with a minus sign or five digits).
bool toDateTime(const QVariant &v, QDateTime &dt)
{
    // A QDate counts from the start of its day. A number is taken as a Delphi day number, with
    // infinities and NaN giving no date. Any other value is parsed as text.
    if (v.isNull())
        return false;
    if (v.metaType().id() == QMetaType::QDate)
        dt = v.toDate().startOfDay();
    else if (v.metaType().id() == QMetaType::QDateTime)
        dt = v.toDateTime();
    else if (ExprNode::isNumber(v))
        dt = std::isfinite(v.toDouble()) ? DelphiToDateTime(v.toDouble()) : QDateTime();
    else if (!TryStrToDateTime(v.toString(), dt))
        return false;
    return dt.isValid() && dt.date().year() >= 1 && dt.date().year() <= 9999;
}

// Throws for every value toDateTime rejects; the message names STRTODATE, the only caller.
QDateTime asDateTime(const QVariant &v)
{
    QDateTime dt;
    if (!toDateTime(v, dt))
        throw ReportError(QStringLiteral("STRTODATE: '%1' is not a date").arg(ExprNode::toText(v)));
    return dt;
}
} // namespace

BuiltinFunctions::BuiltinFunctions()
{
    const QString text = QStringLiteral("Text"), num = QStringLiteral("Numbers"), fmt = QStringLiteral("Formatting"),
                  other = QStringLiteral("Other");
    add(QStringLiteral("COPY"), text, QStringLiteral("COPY(<Text>, <Start>, <Count>): part of a text"));
    add(QStringLiteral("POS"), text, QStringLiteral("POS(<Sub>, <Text>): position of Sub in Text, 0 when absent"));
    add(QStringLiteral("LENGTH"), text, QStringLiteral("LENGTH(<Text>): length of a text"));
    add(QStringLiteral("UPPERCASE"), text, QStringLiteral("UPPERCASE(<Text>)"));
    add(QStringLiteral("LOWERCASE"), text, QStringLiteral("LOWERCASE(<Text>)"));
    add(QStringLiteral("TRIM"), text, QStringLiteral("TRIM(<Text>): without blanks at both ends"));
    add(QStringLiteral("STR"), text, QStringLiteral("STR(<Value>): a value as text"));
    add(QStringLiteral("INT"), num, QStringLiteral("INT(<Number>): integer part"));
    add(QStringLiteral("FRAC"), num, QStringLiteral("FRAC(<Number>): fractional part"));
    add(QStringLiteral("ROUND"), num, QStringLiteral("ROUND(<Number>): nearest integer, halves away from zero"));
    add(QStringLiteral("MAXNUM"), num, QStringLiteral("MAXNUM(<A>, <B>)"));
    add(QStringLiteral("MINNUM"), num, QStringLiteral("MINNUM(<A>, <B>)"));
    add(QStringLiteral("FORMATFLOAT"), fmt, QStringLiteral("FORMATFLOAT(<Mask>, <Number>)"));
    add(QStringLiteral("FORMATDATETIME"), fmt, QStringLiteral("FORMATDATETIME(<Mask>, <Date>): empty for a NULL or invalid date"));
    add(QStringLiteral("STRTODATE"), fmt, QStringLiteral("STRTODATE(<Text>): a date from its text; NULL for NULL or an empty text"));
    add(QStringLiteral("IF"), other, QStringLiteral("IF(<Condition>, <Then>, <Else>)"));
}

void BuiltinFunctions::doFunction(int index, const QVariantList &a, QVariant &result)
{
    // Arguments per function, in enum order: COPY takes 3, POS 2, IF 3.
    static const int arity[] = {3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 1, 3};
    if (a.size() != arity[index])
        throw ReportError(QStringLiteral("%1 takes %2 argument(s)").arg(names().at(index)).arg(arity[index]));
    switch (index) {
    case fnCopy: {
        const QString s = ExprNode::toText(a[0]);
        const int start = ExprNode::toClampedInt(a[1], QStringLiteral("COPY"));
        const int count = ExprNode::toClampedInt(a[2], QStringLiteral("COPY"));
        // Start is 1-based: COPY("abcdef", 2, 3) is "bcd". A start below 1 or a negative count
        // gives an empty text, and a count past the end gives the rest of the text.
        result = start < 1 || count < 0 ? QString() : s.mid(start - 1, count);
        return;
    }
    case fnPos: {
        // An empty Sub is found nowhere (0), as in the templates' Pascal.
        const QString sub = ExprNode::toText(a[0]);
        // A Sub that is absent gives indexOf -1, plus 1 gives 0; POS("c", "abc") is 3.
        result = sub.isEmpty() ? qint64(0) : qint64(ExprNode::toText(a[1]).indexOf(sub) + 1);
        return;
    }
    case fnLength:
        result = qint64(ExprNode::toText(a[0]).size());
        return;
    case fnUpper:
        result = ExprNode::toText(a[0]).toUpper();
        return;
    case fnLower:
        result = ExprNode::toText(a[0]).toLower();
        return;
    case fnTrim:
        result = Trim(ExprNode::toText(a[0]));
        return;
    case fnStr:
        result = ExprNode::toText(a[0]);
        return;
    case fnInt:
    case fnRound: {
        // A whole number past 64 bits stays a float.
        const double d = ExprNode::toNumber(a[0]);
        if (std::isnan(d))
            throw ReportError(QStringLiteral("%1: the value is not a number").arg(names().at(index)));
        // INT truncates toward zero (-2.7 gives -2), and ROUND sends halves away from zero (2.5
        // gives 3, -2.5 gives -3).
        const double whole = index == fnInt ? std::trunc(d) : std::round(d);
        // The bounds are -2^63 inclusive and 2^63 exclusive, so 1e19 stays a float.
        if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)
            result = qint64(whole);
        else
            result = whole;
        return;
    }
    case fnFrac: {
        const double d = ExprNode::toNumber(a[0]);
        // The sign is kept: FRAC(-2.75) is -0.75.
        result = d - std::trunc(d);
        return;
    }
    case fnMax:
    case fnMin: {
        const double x = ExprNode::toNumber(a[0]), y = ExprNode::toNumber(a[1]);
        // The argument is returned unconverted. MAXNUM(3, 5) gives 5 because 3 >= 5 is false. On a
        // tie MAXNUM returns the first argument and MINNUM the second.
        result = (index == fnMax) == (x >= y) ? a[0] : a[1];
        return;
    }
    case fnFormatFloat:
        result = ExprNode::formatNumber(ExprNode::toText(a[0]), a[1]);
        return;
    case fnFormatDateTime: {
        // A NULL or invalid date (an empty field) prints as nothing.
        QDateTime dt;
        result = toDateTime(a[1], dt) ? FormatDateTime(ExprNode::toText(a[0]), dt) : QString();
        return;
    }
    case fnStrToDate:
        // An empty field (NULL or no text) is no date: a NULL date, which prints as
        // nothing. Any other text must be a date.
        if (a[0].isNull() || (a[0].metaType().id() == QMetaType::QString && a[0].toString().trimmed().isEmpty()))
            result = QVariant(QMetaType::fromType<QDateTime>());
        else
            result = asDateTime(a[0]);
        return;
    case fnIf:
        // Both branches are evaluated before the call, as for every function; only the choice of
        // result depends on the condition.
        result = a[0].toBool() ? a[1] : a[2];
        return;
    }
}

} // namespace kx
