#pragma once

// The statement a type-ahead lookup runs for a typed text: the master records of a
// code domain (customers, suppliers, products, staff, workers, production steps)
// whose name, mnemonic, code (and for products their size/model SPEC and barcode) contain
// the text; records of the user's groups only (products not yet discontinued).
// An exact code comes first, then codes by where the text stands in them, the
// shorter first, then by code; at most kRowLimit rows.
//
// The typed text and the user id are bound values; LIKE patterns have "%", "_"
// and the escape character escaped (and "[" on SQL Server). The extra condition
// (a grid's SearchSqlWhere) is the form designer's text and goes in as written,
// ending with its connective ("... AND ").
//
// The records whose code begins with the text rank before all others (only an exact
// code could come before them, and it begins with the text too). For a text of ASCII
// characters the statement therefore comes with a second one that reads only those
// (on SQLite through the index of the code, one range per case variant of the text;
// on SQL Server by one comparison instead of five): when it gives a full list
// (kRowLimit rows), that list is the answer, the same rows in the same order, and the
// statement that reads every record need not run.

#include "platform/sql/SqlStatement.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

struct KxTypeAheadStatement
{
    QString sql;
    QVariantList values; // bound to the statement's parameters in order
    // The records whose code begins with the text, in the same order (empty: none).
    QString prefixSql;
    QVariantList prefixValues;
};

class KxTypeAheadQuery
{
public:
    static constexpr int kRowLimit = 100;

    // "CUSTCODE", "SUPPCODE", "PRODCODE", "STAFFCODE", "WKERCODE", "PRSNO".
    static const QStringList &domains();
    static bool isDomain(const QString &domain);
    // "%" + text + "%" with the LIKE wildcards of the text escaped by "\".
    static QString containsPattern(const QString &text, SqlEngine engine);
    // The most case variants of a text the code-prefix statement reads on SQLite (its
    // index compares codes as they are written): texts with more ASCII letters go
    // without it.
    static constexpr int kMaxPrefixVariants = 16;
    // The statement for a domain (empty sql for any other domain).
    static KxTypeAheadStatement build(const QString &domain, const QString &text, const QString &userId,
                                      const QString &extraWhere, SqlEngine engine);
    // The statement reading the record of a domain whose code is exactly the one given,
    // under the same conditions as the lookup (empty sql for any other domain). With
    // anyCase, codes that differ from it in letter case only are read too, letters beyond
    // ASCII included (compared in upper case, not through the code's index).
    static KxTypeAheadStatement exact(const QString &domain, const QString &code, const QString &userId,
                                      const QString &extraWhere, bool anyCase = false);
};
