/*
 * Splits a memo's text once into an ordered list of parts, each either literal text or a parsed
 * expression, and later rebuilds the text from them. parse scans for each "[" and its matching
 * "]", counting nested brackets and skipping any bracket inside a quoted run, and hands the source
 * between them to ExprParser. evaluate walks the parts in order, copying literal text and
 * inserting each expression's value through formatValue and the optional escape. uses and
 * hasExpressions look only at the expression parts.
 */
#include "platform/report/expr/MemoTemplate.h"

#include "platform/report/expr/ExprParser.h"
#include "platform/vcl/DelphiFormat.h"

#include <QDateTime>

namespace kx {

MemoTemplate MemoTemplate::parse(const QString &text)
{
    MemoTemplate t;
    QString literal;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        if (text[i] != u'[') {
            literal += text[i++];
            continue;
        }
        // Find the matching bracket.
        int depth = 0, j = i;
        QChar quote;
        for (; j < n; ++j) {
            const QChar c = text[j];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == u'\'' || c == u'"')
                quote = c;
            else if (c == u'[')
                ++depth;
            else if (c == u']' && --depth == 0)
                break;
        }
        // With no matching "]", the text from the "[" to the end stays literal and scanning stops.
        if (j >= n) {
            literal += text.mid(i);
            break;
        }
        // The pending literal is stored before the expression so that the parts keep the order of
        // the text.
        if (!literal.isEmpty()) {
            t.m_parts.append({literal, nullptr});
            literal.clear();
        }
        // The source excludes both brackets: for "x[a]y", i is 1 and j is 3, so mid(2, 1) gives
        // "a".
        const QString source = text.mid(i + 1, j - i - 1);
        t.m_parts.append({source, ExprParser::parse(source)});
        i = j + 1;
    }
    if (!literal.isEmpty())
        t.m_parts.append({literal, nullptr});
    return t;
}

QString MemoTemplate::formatValue(const QVariant &v, const QString &format)
{
    // A null or invalid value prints as empty text, whatever the format.
    if (!v.isValid() || v.isNull())
        return QString();
    if (!format.isEmpty()) {
        const int type = v.metaType().id();
        if (type == QMetaType::QDate)
            return FormatDateTime(format, v.toDate());
        if (type == QMetaType::QDateTime)
            return FormatDateTime(format, v.toDateTime());
        // Booleans fall through to toText, so a format mask never turns them into a number.
        if (ExprNode::isNumber(v) && type != QMetaType::Bool)
            return ExprNode::formatNumber(format, v);
    }
    return ExprNode::toText(v);
}

QString MemoTemplate::evaluate(ExprContext &context, const QString &format, QString (*escape)(const QString &)) const
{
    QString out;
    for (const Part &p : m_parts) {
        if (!p.expr) {
            out += p.text;
            continue;
        }
        const QString value = formatValue(p.expr->evaluate(context), format);
        // Only expression values go through escape; literal text is copied unchanged.
        out += escape ? escape(value) : value;
    }
    return out;
}

bool MemoTemplate::uses(const QString &name) const
{
    for (const Part &p : m_parts)
        if (p.expr && p.expr->uses(name))
            return true;
    return false;
}

bool MemoTemplate::hasExpressions() const
{
    for (const Part &p : m_parts)
        if (p.expr)
            return true;
    return false;
}

} // namespace kx
