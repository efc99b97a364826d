#pragma once

// KxPanelContext: what the browse, search and lookup panels ask of their setting: the
// logged-in user, the process a component works for, and the engine of a data set.

#include "platform/sql/SqlStatement.h"

#include <QList>
#include <QString>

class KxnDBGrid;
class KxnProcess;
class QObject;

namespace kx {
class DataSet;
}

class KxPanelContext
{
public:
    // The login user id; empty without an environment object.
    static QString userCode();
    // True for the administrator's id (AdminUserId, "admin" by default), matched exactly as
    // the warehouse right matches its user ("Admin" is another user).
    static bool isAdministrator(const QString &user);
    // The process of the form that holds the component (its parents are walked), else the
    // launcher's current process; null when there is none.
    static KxnProcess *processOf(const QObject *component);
    // That process's number and name; 0 and empty without one.
    static int processNrOf(const QObject *component);
    static QString processNameOf(const QObject *component);
    // The engine of the data set's database (SQLite without one).
    static SqlEngine engineOf(kx::DataSet *dataSet);
    // The records selected in a grid: in the order they were picked when the grid keeps
    // that order, else in the grid's row order.
    static QList<quint64> selectedBookmarks(const KxnDBGrid *grid);
    // The name that qualifies the rows of a FROM text: its alias when it gives one, else
    // the table ("CUSTOMER C" gives C, "ORDERS" gives ORDERS).
    static QString qualifierOf(const QString &fromText);
};
