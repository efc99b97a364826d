#pragma once

// KxQuickSearchSql: what the quick-search strip writes into its data set, as pure
// functions of what the user typed, so every case is testable without a window.
//
// A search over up to four searchSlots becomes one list of conditions joined with " AND ":
//   text    exact: UPPER(x) = 'VALUE'          part: UPPER(x) LIKE '%VALUE%' ESCAPE '\'
//   date    exact: x = <date>                  part: x >= <date>   (the engine's literal)
//   number  exact: x = n                       part: x >= n        (refused when not a number)
// An empty slot adds nothing. "*" in the first edit, or all edits empty, searches for
// every row. The owner's extra condition and the active query scheme's condition
// (SQLWherePub) are joined to every search, "*" and empty ones included. A search is
// refused with its reason for text that is no number in a number slot, for a date slot
// whose text is no date, and for text holding a NUL character.

#include "platform/sql/SqlStatement.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

struct KxQuickSearchSlot
{
    enum Kind { Text, Date, Number };
    QString fieldName;    // empty: the slot has no field
    QString expression;   // the SQL expression searched
    Kind kind = Text;
    QString text;         // the text edit's text (a date slot: the date edit's text)
    QDate date;           // the date edit's date (null: empty, or a text that is no date)

    // Nothing typed: a date slot without a date and without text that could be one.
    bool isEmpty() const;
};

struct KxQuickSearchResult
{
    bool ok = true;
    QString error;        // why the search was refused
    QString where;        // the new SQLWhere
    bool allRows = false; // "*" or nothing typed: only the extra and scheme conditions
    bool hasFields = false; // some slot has a field (else the order by the first slot is dropped)
};

class KxQuickSearchSql
{
public:
    static KxQuickSearchResult build(const QList<KxQuickSearchSlot> &searchSlots, bool exact, const QString &extraWhere,
                                     const QString &schemeWhere, SqlEngine engine);
    // One slot's condition (empty when it adds none); false with error for a bad value.
    static bool slotCondition(const KxQuickSearchSlot &slot, bool exact, SqlEngine engine, QString &condition,
                              QString &error);

    // The expression of a field in a select list: "X AS N" gives X for N, "T.N" and "X N"
    // give the entry for N (cut at its first blank unless it holds "("), N itself. The
    // list is split at commas outside parentheses; empty when the list does not name it.
    static QString resolveExpression(const QString &selectList, const QString &fieldName);
    // The entries of a select list split at commas outside parentheses, trimmed.
    static QStringList splitSelectList(const QString &selectList);
    // The kind a field type is searched as.
    static KxQuickSearchSlot::Kind kindOfType(int fieldType);
};
