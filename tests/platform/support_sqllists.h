#pragma once

// The generated test of splitting SQL lists into their items: random items (columns,
// functions with several arguments and nested calls, literals and quoted names holding
// commas, parentheses and doubled quotes, comments) joined with commas; what must come
// back is exactly the items joined.

#include "platform/sql/SqlDialect.h"

#include <QRandomGenerator>
#include <QStringList>

namespace sqllists {

struct Outcome
{
    int lists = 0;
    QStringList mismatches;
};

inline QString randomItem(QRandomGenerator &rng, int depth)
{
    static const QStringList columns{QStringLiteral("CODE"), QStringLiteral("T.AMOUNT"), QStringLiteral(" ERI "),
                                     QStringLiteral("A.B")};
    static const QStringList literals{QStringLiteral("','"), QStringLiteral("'(,'"), QStringLiteral("'a'',b)'"),
                                      QStringLiteral("[X,Y]"), QStringLiteral("\"C,(D\""), QStringLiteral("[A]],B]"),
                                      QStringLiteral("N'中,文'"), QStringLiteral("1.5")};
    switch (depth > 2 ? rng.bounded(2) : rng.bounded(5)) {
    case 0: return columns.at(rng.bounded(int(columns.size())));
    case 1: return literals.at(rng.bounded(int(literals.size())));
    case 2: {
        QStringList args;
        const int n = 1 + rng.bounded(3);
        for (int i = 0; i < n; ++i)
            args << randomItem(rng, depth + 1);
        static const QStringList functions{QStringLiteral("SUBSTR"), QStringLiteral("COALESCE"), QStringLiteral("ROUND"),
                                           QStringLiteral("ISNULL")};
        return functions.at(rng.bounded(int(functions.size()))) + u'(' + args.join(u',') + u')';
    }
    case 3: return randomItem(rng, depth + 1) + QStringLiteral(" DESC");
    default:
        return QStringLiteral("CASE WHEN ") + randomItem(rng, depth + 1) + QStringLiteral("=") + randomItem(rng, depth + 1)
               + QStringLiteral(" THEN 1 ELSE (2) END /* a, b) */");
    }
}

// `lists` random lists from `seed`.
inline Outcome run(quint32 seed, int lists)
{
    Outcome out;
    QRandomGenerator rng(seed);
    for (int i = 0; i < lists; ++i) {
        QStringList items;
        const int n = 1 + rng.bounded(6);
        for (int k = 0; k < n; ++k)
            items << randomItem(rng, 0);
        const QStringList got = SqlDialect::splitList(items.join(u','));
        if (got != items)
            out.mismatches << QStringLiteral("seed %1, list %2: %3 split as [%4]")
                                  .arg(seed)
                                  .arg(i)
                                  .arg(items.join(u','), got.join(QStringLiteral("] [")));
        ++out.lists;
    }
    return out;
}

} // namespace sqllists
