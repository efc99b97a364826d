#pragma once

// KxLookupSql: the statement parts of the lookup window, worked out from the table's
// lookup definition (the repository's P_SQL row "LK_" + table, or "QR_" + table in the
// query window), its lookup condition (P_TBL.LOOKUPFIELDCON), the caller's condition and
// the user's warehouse right, and the class filter of the class tree.
//
// The warehouse restriction of a user denied "G" goes into SQLWherePerm, which no search
// control writes: neither a quick search, "*", an empty search nor a class filter lifts it.

#include <QString>
#include <QStringList>

struct KxLookupDefinition
{
    bool found = false;
    QString select, from, where;
};

struct KxLookupPlanInput
{
    QString table;        // upper-cased
    QString selectList;   // the caller's; empty: the definition's
    QString keyField;     // upper-cased; "*" orders by WEIGHT
    QString orderBy;
    int topN = 0;
    KxLookupDefinition definition;
    QString lookupCondition;
    QString callerWhere;
    bool warehouseRestricted = false;   // the process is denied "G" and the user is not exempt from the warehouse right
    QString user;
};

struct KxLookupPlan
{
    QString select, from, where2, where3, whereC, wherePerm, orderBy0;
    bool joinedFrom = false;
};

class KxLookupSql
{
public:
    // The repository's definition prefix + table ("LK_", "QR_"); found false without one.
    static KxLookupDefinition readDefinition(const QString &prefix, const QString &table);
    // P_TBL.LOOKUPFIELDCON of the table; empty without a repository or row.
    static QString readLookupCondition(const QString &table);
    static KxLookupPlan plan(const KxLookupPlanInput &in);

    // The class filter of a tree selection joined with the caller's condition base:
    // "全部" (isAll) only the base; a class with descendants (codes: the class and all its
    // descendants) "CLAS IN (...)"; a leaf "CLAS = 'code'". The class table itself
    // (isClassTable) is filtered by CODE.
    static QString classFilter(const QString &base, bool isAll, const QString &code, const QStringList &codes,
                               bool isClassTable);
};
