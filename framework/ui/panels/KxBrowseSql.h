#pragma once

// KxBrowseSql: what the browse panel reads and builds, apart from its widgets.
//
//   - the browse layout: the name given, else the one linked to the process (or the
//     table's default process) under P_GRDLAY, and its P_LAY row;
//   - the count, over the browse statement itself, so it equals the rows shown;
//   - the statement of the masters listed, which the detail pages' full display uses;
//   - the detail pages' field sets of the process named by TransInProcess.

#include <QString>
#include <QStringList>

class KxnQuery;

struct KxBrowseLayout
{
    bool found = false;
    QString name;
    QString fields, groupFields;   // comma lists
    QString select, from, where2, orderBy0;
};

// The detail columns of a process's document transfer (P_TRFLDSET, linked to the process
// by "P_TrDispFld"): the fields of the linked display and of the full display, comma
// lists, "*" for every field.
struct KxDetailFieldSets
{
    QString linked = QStringLiteral("*");
    QString full = QStringLiteral("*");
};

class KxBrowseSql
{
public:
    // The layout's name: layoutName when given, else through the repository's links of the
    // process ERI (empty: the table's default process). Empty without a repository.
    static QString resolveLayoutName(const QString &layoutName, const QString &processERI, const QString &tableName);
    // The P_LAY row of that name (found false without one).
    static KxBrowseLayout loadLayout(const QString &name);


    // "SELECT COUNT(*) ..." over the query's own select, from and where parts (macros
    // expanded), without its order; empty without select or from.
    static QString countStatement(KxnQuery *query);
    // "SELECT <qualifier>.ERI FROM <from> WHERE <every where part>" of the browse query.
    static QString masterKeysStatement(KxnQuery *query);
    // Every where part of the query joined ("(a) AND (b)"), macros expanded.
    static QString whereOf(KxnQuery *query);
    // The field sets of the process named (empty name, no repository or no link: "*").
    static KxDetailFieldSets detailFieldSets(const QString &processName);
    // The names of a field list entry: "A.CODE" and "X AS CODE" give CODE (upper-cased).
    static QString fieldNameOfEntry(const QString &entry);
};
