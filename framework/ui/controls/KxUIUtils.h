#pragma once

#include "framework/core/boxes/KxScreenCapture.h"

#include <QString>

class QAction;
class QMenu;
class QObject;
class QWidget;

// Adds to a menu a submenu (isSubmenu), a separator (caption "-") or a plain item,
// with its caption and tag (kept in QAction::data); answers the item's action.
QAction *NewTBMenuItem(QMenu *parentItem, const QString &caption, int tag, bool isSubmenu);

// Depth-first over root's owned objects and theirs: the first whose name equals
// name ignoring case; null when none.
QObject *FindComponentByName(QObject *root, const QString &name);

// The first directly owned object whose class name equals className ignoring case.
QObject *FindComponentByClassName(QObject *root, const QString &className);

// Makes every hidden parent of the control visible, going outwards (a page of a
// framework page control becomes its active page), then focuses the control.
void RevealAndFocus(QWidget *control);
