/*
 * Turns what the user typed into the quick-search strip into one where condition, using pure
 * functions that need no window. build first checks for the "*" case and the all-empty case.
 * Otherwise it asks slotCondition for each slot's condition, stops at the first refusal, and joins
 * the results with the extra and scheme conditions through KxSqlText::join. resolveExpression
 * finds the SQL expression of a field in a select list, splitting the list with splitSelectList.
 * kindOfType chooses how a field type is compared. Values reach SQL only through KxSqlText's
 * quoting, LIKE escaping, number parsing or the engine's date literal.
 */
#include "framework/ui/panels/KxQuickSearchSql.h"

#include "framework/ui/panels/KxSqlText.h"
#include "platform/vcl/DataSetTypes.h"

// A non-date slot is empty when its text is only blanks. A date slot with a valid date is never
// empty. Without a valid date, the slot is empty only when its text holds no letter or digit, so "
// /  /" counts as empty. Any typed digit makes it non-empty, so a bad date is reported rather than
// ignored.
bool KxQuickSearchSlot::isEmpty() const
{
    if (kind != Date)
        return text.trimmed().isEmpty();
    if (date.isValid())
        return false;
    // A date edit left empty may show its separators alone.
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return false;
    return true;
}

namespace {

// A typed value as a message repeats it: trimmed, and a long one cut with "…" so that the
// box stays readable whatever was typed or pasted.
QString shownValue(const QString &text)
{
    // A 50-character value shows as its first 40 characters followed by "…"; one of 40 or fewer is
    // shown whole.
    constexpr qsizetype shown = 40;
    const QString t = text.trimmed();
    return t.size() <= shown ? t : t.left(shown) + QStringLiteral("…");
}

} // namespace

KxQuickSearchResult KxQuickSearchSql::build(const QList<KxQuickSearchSlot> &searchSlots, bool exact,
                                            const QString &extraWhere, const QString &schemeWhere, SqlEngine engine)
{
    // hasFields is set before any early return, so it is also filled for a "*" search or an empty
    // search.
    KxQuickSearchResult r;
    for (const KxQuickSearchSlot &s : searchSlots)
        r.hasFields = r.hasFields || !s.fieldName.isEmpty();
    // "*" counts only in the first slot, only for a non-date slot, and with blanks around it
    // allowed.
    const bool star = !searchSlots.isEmpty() && searchSlots.first().kind != KxQuickSearchSlot::Date
                      && searchSlots.first().text.trimmed() == QLatin1String("*");
    bool allEmpty = true;
    for (const KxQuickSearchSlot &s : searchSlots)
        allEmpty = allEmpty && s.isEmpty();
    // Every row: only the extra and scheme conditions are kept. join drops empty ones, so if both
    // are empty the where is empty too.
    if (star || allEmpty) {
        r.allRows = true;
        r.where = KxSqlText::join({extraWhere, schemeWhere});
        return r;
    }
    QStringList conditions;
    for (const KxQuickSearchSlot &s : searchSlots) {
        QString c;
        // The first bad slot ends the search, with r.error filled by slotCondition and r.where
        // left empty.
        if (!slotCondition(s, exact, engine, c, r.error)) {
            r.ok = false;
            return r;
        }
        conditions << c;
    }
    // Slots that add nothing leave empty strings in the list, and join drops them along with an
    // empty extra or scheme part.
    conditions << extraWhere << schemeWhere;
    r.where = KxSqlText::join(conditions);
    return r;
}

bool KxQuickSearchSql::slotCondition(const KxQuickSearchSlot &slot, bool exact, SqlEngine engine,
                                     QString &condition, QString &error)
{
    // condition is cleared first, so a slot that adds nothing returns true with an empty
    // condition.
    condition.clear();
    // A slot with no field, no expression or no value adds no condition, and this is not an error.
    if (slot.fieldName.isEmpty() || slot.expression.isEmpty() || slot.isEmpty())
        return true;
    // A NUL, or half of a surrogate pair, the engine cannot compare.
    if (slot.kind != KxQuickSearchSlot::Date) {
        // Date slots skip this check because their value comes from the QDate, not from the text.
        if (const QString bad = KxSqlText::unsearchableCharacter(slot.text); !bad.isEmpty()) {
            error = QStringLiteral("查询资料中含有无法查询的字元（%1），请重新输入！").arg(bad);
            return false;
        }
    }
    const QString x = slot.expression;
    // op serves the date and number kinds only; text builds its own comparison.
    const QString op = exact ? QStringLiteral(" = ") : QStringLiteral(" >= ");
    switch (slot.kind) {
    case KxQuickSearchSlot::Text: {
        // Both sides are uppercased, so matching ignores case. Typed "ab" gives UPPER(x) = 'AB'
        // when exact and UPPER(x) LIKE '%AB%' ESCAPE '\' otherwise.
        const QString u = slot.text.trimmed().toUpper();
        condition = QStringLiteral("UPPER(") + x + QLatin1Char(')')
                    + (exact ? QStringLiteral(" = ") + KxSqlText::quote(u)
                             : QStringLiteral(" LIKE ") + KxSqlText::likePattern(u, true, true));
        return true;
    }
    case KxQuickSearchSlot::Date:
        // The slot is not empty here, so text without a valid date is text that is no date.
        if (!slot.date.isValid()) {
            error = QStringLiteral("\"%1\" 不是有效的日期，请重新输入！").arg(shownValue(slot.text));
            return false;
        }
        // An exact date is the whole day: a date-time column holds times within it.
        condition = exact ? QStringLiteral("(%1 >= %2 AND %1 < %3)")
                                .arg(x, KxSqlText::dateLiteral(slot.date, engine),
                                     KxSqlText::dateLiteral(slot.date.addDays(1), engine))
                          : x + op + KxSqlText::dateLiteral(slot.date, engine);
        return true;
    case KxQuickSearchSlot::Number: {
        QString n;
        // parseNumber yields canonical digits, so " +.5 " becomes "0.5" and the condition becomes
        // x >= 0.5 or x = 0.5.
        if (!KxSqlText::parseNumber(slot.text, n)) {
            error = QStringLiteral("\"%1\" 不是有效的数字，请重新输入！").arg(shownValue(slot.text));
            return false;
        }
        condition = x + op + n;
        return true;
    }
    }
    // Reached only for a kind outside the enum, which adds nothing.
    return true;
}

// Walks the characters while tracking parenthesis depth and whether it is inside single quotes,
// and splits only at a comma at depth 0 outside quotes. "A.X, SUM(B,C) T, 'a,b' Q" gives three
// entries. A doubled quote toggles twice, so the walk stays inside the quoted text.
QStringList KxQuickSearchSql::splitSelectList(const QString &selectList)
{
    QStringList out;
    int depth = 0;
    bool quoted = false;
    QString cur;
    for (const QChar c : selectList) {
        // A stray ")" never drives the depth below 0.
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && c == u'(')
            ++depth;
        else if (!quoted && c == u')')
            depth = qMax(0, depth - 1);
        if (c == u',' && depth == 0 && !quoted) {
            out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    // A trailing entry that is only blanks is dropped, while an empty entry between two commas is
    // kept as an empty string.
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

QString KxQuickSearchSql::resolveExpression(const QString &selectList, const QString &fieldName)
{
    // Matching ignores case and collapses runs of blanks; the expression it returns is the
    // uppercased entry.
    const QString field = fieldName.trimmed().toUpper();
    if (field.isEmpty())
        return {};
    QString found;
    for (const QString &raw : splitSelectList(selectList)) {
        const QString entry = raw.toUpper().simplified();
        const int as = entry.indexOf(QLatin1String(" AS "));
        // An entry with " AS " matches only by its alias. Otherwise the loop moves on, so such an
        // entry never matches by its column name.
        if (as >= 0) {
            if (entry.mid(as + 4).trimmed() == field) {
                found = entry.left(as).trimmed();
                break;
            }
            continue;
        }
        const int dot = entry.indexOf(u'.');
        const int blank = entry.indexOf(u' ');
        // Matches when the text after the first dot, the text after the first blank, or the whole
        // entry equals the field: "T.NAME" for NAME gives "T.NAME".
        if ((dot >= 0 && entry.mid(dot + 1) == field) || (blank >= 0 && entry.mid(blank + 1) == field)
            || entry == field) {
            found = entry;
            break;
        }
    }
    // "T.CODE C" found for C is cut to "T.CODE". An entry holding "(" is returned whole, alias
    // included.
    if (found.contains(u' ') && !found.contains(u'('))
        found = found.left(found.indexOf(u' '));
    return found;
}

KxQuickSearchSlot::Kind KxQuickSearchSql::kindOfType(int fieldType)
{
    // Time and unknown types are searched as text. Every type not listed is searched as a number,
    // so parseNumber decides what it accepts.
    switch (kx::FieldType(fieldType)) {
    case kx::FieldType::String:
    case kx::FieldType::FixedChar:
    case kx::FieldType::Memo:
    case kx::FieldType::Time:
    case kx::FieldType::Unknown:
        return KxQuickSearchSlot::Text;
    case kx::FieldType::Date:
    case kx::FieldType::DateTime:
        return KxQuickSearchSlot::Date;
    default:
        return KxQuickSearchSlot::Number;
    }
}
