/*
 * Builds the grid's context menu from fixed captions and command ids, and decides which items show
 * for a State. build adds the items in order and returns the submenu of the "开启基本资料" item. apply
 * then walks the top-level actions: the submenu item follows its own rule, and each other
 * non-separator follows isVisible for its command id. find and commandOf read command ids back
 * from the actions' data.
 */
#include "framework/ui/grid/KxGridLayoutMenu.h"

#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/grid/KXDBGrid.h"

#include <QAction>
#include <QMenu>

namespace KxGridLayoutMenu {

QMenu *build(QMenu *menu)
{
    using G = KxnDBGrid;
    NewTBMenuItem(menu, QStringLiteral("重新读取资料"), G::cmdReload, false);
    // The detail item starts hidden, and isVisible never shows it.
    NewTBMenuItem(menu, QStringLiteral("显示详细资料..."), G::cmdDetail, false)->setVisible(false);
    // This item's submenu is what build returns; it starts hidden until apply sees data and
    // submenu entries.
    QAction *sub = NewTBMenuItem(menu, QStringLiteral("开启基本资料"), 0, true);
    sub->setVisible(false);
    NewTBMenuItem(menu, QStringLiteral("插入新记录"), G::cmdInsert, false);
    NewTBMenuItem(menu, QStringLiteral("删除当前记录"), G::cmdDelete, false);
    NewTBMenuItem(menu, QStringLiteral("-"), 0, false);
    NewTBMenuItem(menu, QStringLiteral("向下复制当前列"), G::cmdCopyDown, false);
    NewTBMenuItem(menu, QStringLiteral("全选"), G::cmdSelectAll, false);
    NewTBMenuItem(menu, QStringLiteral("资料存出..."), G::cmdExport, false);
    NewTBMenuItem(menu, QStringLiteral("挑选显示栏位..."), G::cmdPickColumns, false);
    NewTBMenuItem(menu, QStringLiteral("设定终止输入栏位..."), G::cmdInputEdge, false);
    NewTBMenuItem(menu, QStringLiteral("-"), 0, false);
    // Fit-to-screen is the only checkable item.
    NewTBMenuItem(menu, QStringLiteral("自动缩放到一屏"), G::cmdFitToScreen, false)->setCheckable(true);
    NewTBMenuItem(menu, QStringLiteral("自动列宽"), G::cmdAutoWidth, false);
    NewTBMenuItem(menu, QStringLiteral("群组展开"), G::cmdExpandGroups, false);
    NewTBMenuItem(menu, QStringLiteral("群组闭合"), G::cmdCollapseGroups, false);
    NewTBMenuItem(menu, QStringLiteral("放大字体"), G::cmdFontLarger, false);
    NewTBMenuItem(menu, QStringLiteral("缩小字体"), G::cmdFontSmaller, false);
    NewTBMenuItem(menu, QStringLiteral("-"), 0, false);
    NewTBMenuItem(menu, QStringLiteral("储存栏位排列设定"), G::cmdSaveLayout, false);
    NewTBMenuItem(menu, QStringLiteral("载入栏位排列设定"), G::cmdLoadLayout, false);
    return sub->menu();
}

int commandOf(const QAction *action)
{
    // Separators and the submenu item give -1; any other item gives its data, which is 0 when the
    // data is not an integer.
    if (!action || action->isSeparator() || action->menu())
        return -1;
    return action->data().toInt();
}

bool isVisible(int command, const State &s)
{
    using G = KxnDBGrid;
    const bool groups = command == G::cmdExpandGroups || command == G::cmdCollapseGroups;
    // Without a data set, only the group expand and collapse items can show, and only with the
    // group panel; every other item, including saving and loading the layout, is hidden.
    if (!s.hasDataSet)
        return groups && s.groupPanel;
    switch (command) {
    // Reload shows only when the data set is active and in state 1.
    case G::cmdReload: return s.active && s.dataState == 1;
    case G::cmdDetail: return false;
    case G::cmdInsert:
    case G::cmdDelete:
    // These items show only in data states other than 1.
    case G::cmdCopyDown: return s.dataState != 1;
    case G::cmdSelectAll: return s.multiSelect;
    case G::cmdInputEdge: return s.editable;
    case G::cmdExpandGroups:
    case G::cmdCollapseGroups: return s.groupPanel;
    case G::cmdSaveLayout:
    case G::cmdLoadLayout: return s.showLayoutCmd;
    // All other commands show whenever there is a data set.
    default: return true;
    }
}

void apply(QMenu *menu, const State &state)
{
    for (QAction *a : menu->actions()) {
        if (a->menu())
            a->setVisible(state.hasDataSet && state.foreignItems);
        else if (!a->isSeparator())
            a->setVisible(isVisible(commandOf(a), state));
    }
}

QAction *find(QMenu *menu, int command)
{
    // The submenu item is not skipped; id 0 finds reload only because reload comes before it.
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && a->data().toInt() == command)
            return a;
    return nullptr;
}

} // namespace KxGridLayoutMenu
