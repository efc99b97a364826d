#pragma once

// KxFilterSql: the compiler of query schemes (查询方案). A scheme is a list of condition
// lines (LOOKUPDEF2) over the fields of a master table (A) and of its detail table (B);
// compiled, it is a statement that returns the ERI of the matching master records:
//
//   SELECT DISTINCT A.ERI FROM ORDERS A [LEFT OUTER JOIN ORDERLINE B ON A.ERI=B.MASTERI]
//   [WHERE ( A.CODE LIKE '%O1%' ESCAPE '\' AND (B.QTY BETWEEN '1' AND '5') ) OR A.CUST = 'C1']
//
// Only what the editor offers compiles: an operator of the eleven, a field of the
// scheme's field list ("A." or "B." and a plain name; "B." only with a detail table),
// relations AND/OR after the first line, balanced parentheses and a second value for
// BETWEEN. Table and field names are plain ASCII names that are no SQL word and, when a
// data dictionary is loaded, names it knows. A line left blank (no field, no value) is
// skipped. Values are quoted (LIKE values with their wildcards escaped); a value holding
// a NUL is refused. Anything else is refused with the line it was found on, so a stored
// scheme never carries text of its own into a statement.

#include <QList>
#include <QString>
#include <QStringList>

struct KxFilterLine
{
    int relation = 0;       // 0 none (first line), 1 并且 AND, 2 或者 OR
    bool leftQuote = false; // "(" before the line
    QString fld;            // "A.FIELD" or "B.FIELD"
    QString calc;           // one of KxFilterSql::operators()
    QString data1, data2;
    bool rightQuote = false; // ")" after the line
};

class KxFilterSql
{
public:
    // "=", ">", "<", ">=", "<=", "<>", "LIKE", "LLIKE", "RLIKE", "NOT LIKE", "BETWEEN".
    static const QStringList &operators();
    // The caption the editor shows for an operator (等于, 包含, ...); empty for an unknown one.
    static QString operatorCaption(const QString &calc);

    // Compiles lines over master table A and detail table B (empty: none). allowedFields
    // lists the fields the scheme may name ("A.CODE", ...); empty: any plain name of A
    // (and B with a detail table). False with error for a line that does not compile.
    static bool compile(const QList<KxFilterLine> &lines, const QString &masterTable, const QString &detailTable,
                        const QStringList &allowedFields, QString &sql, QString &error);
    // The master and detail tables named by a compiled statement; false when the text is
    // not a statement this compiler makes.
    static bool tablesOf(const QString &statement, QString &masterTable, QString &detailTable);
    // A table's name as SQL reads it: quotes ("ORDERS", [ORDERS], `ORDERS`) taken off, in
    // capitals; empty when it is no plain identifier.
    static QString tableName(const QString &written);
    // The line's own text (without relation and parentheses); false for an unknown operator.
    static bool lineCondition(const KxFilterLine &line, QString &text);
};
