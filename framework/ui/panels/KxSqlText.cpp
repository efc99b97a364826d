/*
 * Turns typed values into the SQL text of where parts: quoted strings, escaped LIKE patterns,
 * canonical numbers and the engine's date literals. join uses bareCondition to strip an old-style
 * leading AND and then hands the non-empty parts to KxJoinWhereParts. schemeExists wraps a
 * scheme's statement in an EXISTS correlated on ERI.
 */
#include "framework/ui/panels/KxSqlText.h"

#include "framework/data/query/KXQuery.h"
#include "platform/sql/SqlDialect.h"

#include <QLocale>
#include <QRegularExpression>

QString KxSqlText::quote(const QString &value)
{
    QString v = value;
    // O'Brien becomes 'O''Brien'.
    v.replace(u'\'', QStringLiteral("''"));
    return u'\'' + v + u'\'';
}

QString KxSqlText::unsearchableCharacter(const QString &value)
{
    if (value.contains(QChar(u'\0')))
        return QStringLiteral("NUL");
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A well-formed surrogate pair is skipped as one character; any lone high or low surrogate
        // is reported.
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return QStringLiteral("不完整的字元");
    }
    return {};
}

QString KxSqlText::likePattern(const QString &value, bool anyBefore, bool anyAfter)
{
    QString v;
    v.reserve(value.size() + 8);
    for (const QChar c : value) {
        // The backslash is escaped too, so "50%" with both wildcards becomes '%50\%%' ESCAPE '\'.
        if (c == u'\\' || c == u'%' || c == u'_' || c == u'[')
            v += u'\\';
        v += c;
    }
    if (anyBefore)
        v.prepend(u'%');
    if (anyAfter)
        v += u'%';
    return quote(v) + QStringLiteral(" ESCAPE '\\'");
}

bool KxSqlText::parseNumber(const QString &text, QString &out)
{
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString t = text.trimmed();
    if (!plain.match(t).hasMatch())
        return false;
    bool ok = false;
    QLocale::c().toDouble(t, &ok);
    if (!ok)
        return false;
    // The digits as typed (no binary rounding), without a plus sign or a bare point.
    QString canonical = t;
    if (canonical.startsWith(u'+'))
        canonical.remove(0, 1);
    if (canonical.startsWith(u'.'))
        canonical.prepend(u'0');
    else if (canonical.startsWith(QLatin1String("-.")))
        canonical.insert(1, u'0');
    if (canonical.endsWith(u'.'))
        canonical.chop(1);
    out = canonical;
    return true;
}

QString KxSqlText::dateLiteral(const QDate &date, SqlEngine engine)
{
    return SqlDialect::dateTimeLiteral(QDateTime(date, QTime(0, 0)), engine);
}

QString KxSqlText::dateTimeLiteral(const QDateTime &value, SqlEngine engine)
{
    return SqlDialect::dateTimeLiteral(value, engine);
}

QString KxSqlText::bareCondition(const QString &condition)
{
    // The \b stops a leading word such as "ANDX" from being cut.
    static const QRegularExpression leadingAnd(QStringLiteral("^\\s*AND\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString c = condition;
    c.remove(leadingAnd);
    return c.trimmed();
}

QString KxSqlText::join(const QStringList &conditions)
{
    QStringList parts;
    for (const QString &c : conditions) {
        const QString b = bareCondition(c);
        if (!b.isEmpty())
            parts << b;
    }
    return KxJoinWhereParts(parts);
}

QString KxSqlText::schemeExists(const QString &statement, const QString &qualifier)
{
    // The sub-query's own name must differ from the qualifier of the outer rows.
    const QString inner = qualifier.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0 ? QStringLiteral("C1")
                                                                                         : QStringLiteral("C");
    return QStringLiteral("EXISTS (SELECT 1 FROM (%1) AS %2 WHERE %2.ERI=%3.ERI)").arg(statement, inner, qualifier);
}
