#pragma once

// The layout menu of a KxnDBGrid: its items with their command ids (each item's
// tag, kept as the action's data), and which of them show in which state of the
// data.

#include <QList>

class QAction;
class QMenu;

namespace KxGridLayoutMenu {

// What the menu's visibility depends on.
struct State
{
    bool hasDataSet = false;
    bool active = false;
    int dataState = 1;      // the data set's DataState (1 browse, 2 edit, 3 insert)
    bool multiSelect = false;
    bool groupPanel = false;
    bool editable = true;   // the grid's Editable: the input-edge command
    bool showLayoutCmd = true;
    bool foreignItems = false; // the submenu of referenced records has entries to show
};

// Fills the menu with the items in order; answers the submenu "开启基本资料".
QMenu *build(QMenu *menu);
// Shows and hides the items for a state.
void apply(QMenu *menu, const State &state);
// Whether the command of an id shows in a state (the submenu is not one of them).
bool isVisible(int command, const State &state);
// The first item with the id, as the framework looks items up (id 0 finds the reload item).
QAction *find(QMenu *menu, int command);
// The command id of an item (-1 for separators and the submenu).
int commandOf(const QAction *action);

} // namespace KxGridLayoutMenu
