/*
 * Answers the panels' questions about their environment through static helpers over the global
 * SysInfo, the launcher and the data layer. Each one falls back to an empty or default answer when
 * the object it needs is absent, so callers need no null checks of their own.
 */
#include "framework/ui/panels/KxPanelContext.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridGroupModel.h"
#include "platform/vcl/DataSet.h"

#include <QItemSelectionModel>

#include <algorithm>
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/vcl/Database.h"

QString KxPanelContext::userCode()
{
    return SysInfo() ? SysInfo()->LoginUserId : QString();
}

bool KxPanelContext::isAdministrator(const QString &user)
{
    const QString admin = SysInfo() && !SysInfo()->AdminUserId.isEmpty() ? SysInfo()->AdminUserId
                                                                         : QStringLiteral("admin");
    // The same rule as the warehouse right's: the id exactly ("Admin" is another user).
    return !user.isEmpty() && user == admin;
}

KxnProcess *KxPanelContext::processOf(const QObject *component)
{
    // The form's own process wins over the launcher's current one, so a component is credited to
    // its form's process even when another process is current.
    if (KxnProcess *p = KxnFormProcessOf(component))
        return p;
    KxnLauncher *l = Launcher();
    return l ? l->CurrentProcess() : nullptr;
}

int KxPanelContext::processNrOf(const QObject *component)
{
    KxnProcess *p = processOf(component);
    return p ? p->Nr() : 0;
}

QString KxPanelContext::processNameOf(const QObject *component)
{
    KxnProcess *p = processOf(component);
    return p ? p->Name() : QString();
}

SqlEngine KxPanelContext::engineOf(kx::DataSet *dataSet)
{
    // A null data set means the default database; with no database at all, SQLite is assumed.
    kx::Database *db = dataSet ? GetDataSetDatabase(dataSet) : GetDefaultDatabase();
    return db ? KxSql::engineOf(db->connection()) : SqlEngine::SQLite;
}

QString KxPanelContext::qualifierOf(const QString &fromText)
{
    const QStringList words = FromClauseTableName(fromText).split(u' ', Qt::SkipEmptyParts);
    // An empty or blank table text yields an empty qualifier.
    if (words.isEmpty())
        return {};
    // "CUSTOMER C" and "CUSTOMER AS C" give C.
    return words.last();
}

QList<quint64> KxPanelContext::selectedBookmarks(const KxnDBGrid *grid)
{
    if (!grid)
        return {};
    // The grid's own list, when it keeps one, preserves the picking order; otherwise the view's
    // selection is read.
    if (!grid->SelectedBookmarks().isEmpty())
        return grid->SelectedBookmarks();
    kx::DataSet *ds = grid->dataSet();
    QItemSelectionModel *sel = grid->view() ? grid->view()->selectionModel() : nullptr;
    if (!ds || !sel)
        return {};
    QList<int> rows;
    for (const QModelIndex &i : sel->selectedRows()) {
        // With grouping, view rows are mapped back to data-set rows, and rows with no source row
        // are dropped.
        const QModelIndex source = grid->groupModel() ? grid->groupModel()->mapToSource(i) : i;
        if (source.isValid())
            rows << source.row();
    }
    // Sorting puts the result in data-set row order, and bookmarks of zero are left out.
    std::sort(rows.begin(), rows.end());
    QList<quint64> out;
    for (int r : rows)
        if (quint64 b = ds->bookmarkAt(r))
            out << b;
    return out;
}
