#pragma once

// KxFilterSchemes: the stored query schemes (LOOKUPDEF1 with their lines in LOOKUPDEF2)
// on the framework database, and the rules around them:
//
//   - the default scheme of a user and process is the ACTIVE one of the user, else of
//     the shared owner "0000", else of the administrator "admin"; a user chooses among
//     his own schemes and the shared owners', never another user's;
//   - a scheme is applied by compiling its lines again (KxFilterSql), never by running
//     the statement stored with it, and only to the table that statement names;
//   - a scheme takes its place on a data set only once its statement has opened: one
//     that fails in the database leaves the data set as it was and is refused by name;
//   - only the owner changes or deletes a scheme; the shared owners' schemes only the
//     administrator;
//   - a user keeps one default scheme per process.
//
// Every value is bound. A scheme that cannot be read counts as no scheme (logged).

#include "framework/ui/panels/KxFilterSql.h"

#include <QList>
#include <QString>

#include <exception>

namespace kx {
class DataSet;
}

struct KxFilterScheme
{
    QString eri, owner, name, tsql;
    int active = 0;
};

class KxFilterSchemes
{
public:
    // The size of LOOKUPDEF1.TSQL: a longer statement is refused, never cut.
    static constexpr int StatementLength = 600;

    static bool isSharedOwner(const QString &owner);
    // Whether user may edit or delete a scheme of owner.
    static bool mayModify(const QString &owner, const QString &user);

    // The user's default scheme for the process; false when none (or none could be read).
    static bool defaultScheme(int processNr, const QString &user, KxFilterScheme &scheme);
    // The schemes of the process the user may choose (his own and the shared owners'), in
    // ERI order; ok false when they could not be read.
    static QList<KxFilterScheme> schemesOfProcess(int processNr, const QString &user, bool *ok = nullptr);
    static bool schemeByERI(const QString &eri, KxFilterScheme &scheme);
    // The scheme's lines in SERIAL order.
    static QList<KxFilterLine> linesOf(const QString &schemeERI);

    // Compiles the stored scheme again for the master table of the data set it is applied
    // to (its detail table as the stored statement names it). False with error when the
    // stored scheme does not compile or belongs to another table.
    static bool compileStored(const KxFilterScheme &scheme, const QString &masterTable, QString &statement,
                              QString &error);
    // The condition that restricts rows qualified by qualifier to the scheme's records.
    static bool schemeCondition(const KxFilterScheme &scheme, const QString &masterTable, const QString &qualifier,
                                QString &condition, QString &error);

    // Whether the scheme's stored statement names masterTable as its table A (a statement
    // that names none belongs to no table).
    static bool isSchemeOf(const KxFilterScheme &scheme, const QString &masterTable);

    // Applies the scheme to a data set (a framework query): SQLWherePub holds its condition
    // and, with applyToData, SQLWhere too (the search conditions give way) and the data set
    // is reopened. The scheme is kept only once its statement has opened (without
    // applyToData: once it ran on its own); otherwise the data set keeps its parts and is
    // open as before. False with error, naming the scheme, when the scheme does not belong
    // to the data set's table, does not compile or fails in the database.
    static bool applyToDataSet(kx::DataSet *dataSet, const KxFilterScheme &scheme, bool applyToData, QString &error);
    // Applies the user's default scheme of the process to a framework query that has no
    // scheme yet, when the scheme is one of the query's table; tried once per data set.
    // False when none applied (a scheme that failed gives its cause in error, and the
    // query stays as it was).
    static bool applyDefault(kx::DataSet *dataSet, int processNr, const QString &user, QString *error = nullptr);
    // "全部": the scheme condition goes (SQLWherePub and, with applyToData, SQLWhere) and the
    // data set is reopened in the order given.
    static void clearFromDataSet(kx::DataSet *dataSet, const QString &orderBy, bool applyToData);
    // The name of the scheme in force on the data set; empty when none is.
    static QString appliedSchemeName(kx::DataSet *dataSet);
    // The scheme in force on a data set that no longer opens (another program changed a
    // table its statement reads) is refused as at its first open: the data set gets back
    // whereBefore without the scheme's condition and opens again, and the scheme is no
    // longer in force. error names the scheme (the engine's words go to the log). False,
    // and the parts as they were, when the list does not open without the scheme either
    // (the scheme was not the cause) or no scheme is in force.
    static bool refuseFailingScheme(kx::DataSet *dataSet, const QString &whereBefore, const std::exception &cause,
                                    QString &error);

    // Clears ACTIVE of the user's other schemes of the process.
    static void keepOneDefault(const QString &user, int processNr, const QString &eri);
};
