/*
 * Text work of the search page. insertDescription puts the process description into the page's
 * HTML lines, linkKeyIndex reads the inquiry key from a clicked link, and rangeText turns the
 * lower and upper edits of the inquiry keys into one condition, with every value passed through
 * KxSqlText.
 */
#include "framework/ui/panels/KxSearchPage.h"

#include "framework/data/util/KXDButil.h"
#include "framework/ui/forms/KxCaptionMap.h"
#include "framework/ui/panels/KxSqlText.h"
#include "platform/vcl/DataSetTypes.h"

QStringList KxSearchPage::insertDescription(const QStringList &lines, const QString &fullDescription)
{
    QStringList out = lines;
    // The relabelling directive ("#客户=订货客户#") is for the form, not for the reader.
    const QString description = KxCaptionMapReadableText(fullDescription);
    if (description.isEmpty())
        return out;
    int marker = -1;
    // Only the first marker line is used.
    for (int i = 0; i < out.size() && marker < 0; ++i)
        if (out.at(i).contains(QLatin1String("\"PrcDesc\"")))
            marker = i;
    if (marker < 0)
        return out;
    // The line right after the marker is always removed, then further lines until one holds
    // "</tr>", which stays.
    if (marker + 1 < out.size())
        out.removeAt(marker + 1);
    while (marker + 1 < out.size() && !out.at(marker + 1).contains(QLatin1String("</tr>"), Qt::CaseInsensitive))
        out.removeAt(marker + 1);
    // Escaping comes before the breaks turn into "<br>", so the inserted tags are not escaped.
    QString html = description.toHtmlEscaped();
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(u'\n', QStringLiteral("<br>"));
    out.insert(marker + 1, html);
    return out;
}

int KxSearchPage::linkKeyIndex(const QString &link)
{
    if (!link.startsWith(QLatin1String("IQR:"), Qt::CaseInsensitive))
        return -1;
    bool ok = false;
    // Reads up to 99 characters after "IQR:", blanks trimmed. "IQR: 3" gives 3, while "IQR:x" and
    // "IQR:-1" give -1.
    const int n = link.mid(4, 99).trimmed().toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

QString KxSearchPage::rangeText(const QList<KxRangeValue> &lower, const QList<KxRangeValue> &upper, SqlEngine engine)
{
    QStringList conditions;
    const auto add = [&conditions, engine](const KxRangeValue &v, const char *op) {
        if (v.fieldName.isEmpty() || v.isEmpty())
            return;
        // The field name goes into the statement unquoted, so it is checked as an identifier
        // first.
        CheckSqlIdentifier(v.fieldName);
        if (const QString bad = v.isDate ? QString() : KxSqlText::unsearchableCharacter(v.text); !bad.isEmpty())
            throw kx::EDatabaseError(QStringLiteral("查询资料中含有无法查询的字元（%1），请重新输入！").arg(bad));
        // A date range holds its last day whole: the upper bound is "before the next day",
        // whatever time of day a date-time column holds.
        if (v.isDate && qstrcmp(op, "<=") == 0) {
            conditions << v.fieldName + QLatin1Char('<') + KxSqlText::dateLiteral(v.date.addDays(1), engine);
            return;
        }
        // Text bounds compare as quoted strings, and a lower date as >= its midnight literal.
        const QString value = v.isDate ? KxSqlText::dateLiteral(v.date, engine) : KxSqlText::quote(v.text.trimmed());
        conditions << v.fieldName + QLatin1String(op) + value;
    };
    // Lower and upper bounds pair up by index. When one list is longer, its extra entries still
    // add their bounds.
    for (int i = 0; i < qMax(lower.size(), upper.size()); ++i) {
        if (i < lower.size())
            add(lower.at(i), ">=");
        if (i < upper.size())
            add(upper.at(i), "<=");
    }
    return KxSqlText::join(conditions);
}
