#pragma once

#include "framework/core/boxes/KxScreenCapture.h"

#include <QString>

class QAction;
class QMenu;
class QObject;
class QWidget;
class KxnProcess;
class KxnQuery;
class TKxnForm;

namespace kx {
class DataSource;
class Field;
} // namespace kx

// Adds to a menu a submenu (isSubmenu), a separator (caption "-") or a plain item,
// with its caption and tag (kept in QAction::data); answers the item's action.
QAction *NewTBMenuItem(QMenu *parentItem, const QString &caption, int tag, bool isSubmenu);

// A caption taken from data (a report's, a favourite's) as a menu item's text: shown as
// written, its '&' no mnemonic.
QString MenuItemText(const QString &caption);

// Depth-first over root's owned objects and theirs: the first whose name equals
// name ignoring case; null when none.
QObject *FindComponentByName(QObject *root, const QString &name);

// The first directly owned object whose class name equals className ignoring case.
QObject *FindComponentByClassName(QObject *root, const QString &className);

// --- the form of a control -------------------------------------------------------------------
// Inside a host's MDI area window() answers the host's main window, never the form: a
// control's form is found here.

// The framework form a component belongs to: the nearest TKxnForm among the component
// itself and its owners (QObject parents); null when it is on no framework form.
TKxnForm *KxnFormOf(const QObject *component);
// The form a control sits on: the nearest framework form, window or MDI sub-window's
// content among the component and its owners; null without a widget among them.
QWidget *KxnFormWidgetOf(const QObject *component);
// The window that maximises and restores a form: the MDI sub-window holding it, else the
// form when it is a window of its own; null for a form placed inside another widget.
QWidget *KxnFormFrameOf(QWidget *form);
// The process of the component's framework form (the launcher's process of that form
// while the form has not been handed its process yet); null when there is none.
KxnProcess *KxnFormProcessOf(const QObject *component);

// Makes every hidden parent of the control visible, going outwards (a page of a page
// control becomes its current page), then focuses the control. The control
// itself is never shown: a control that is hidden (a data-aware edit behind its "-" panel
// for a user who may not see its field) is not focused either. True when the control has
// the focus afterwards.
bool RevealAndFocus(QWidget *control);
// Whether the user can work in the control once its parents are revealed: it is not
// hidden itself, is enabled and takes the focus by the Tab key.
bool IsUsableControl(const QWidget *control);
// Reveals and focuses the control when the user can work in it, else the first control
// after it in the focus chain of its form that the user can work in. True when one got
// the focus.
bool RevealAndFocusUsable(QWidget *control);

// --- field sizes and the controls bound to them -----------------------------------------------
// A control is bound to a field when its published DataSource is a data source of the
// field's data set and its published DataField names the field (any case).

// Widens the control to Size x 6 + 6 pixels when it is narrower.
void WidenControl(QWidget *control, int size);
// Widens every control of the form bound to the field to the field's size.
void WidenBoundControls(QWidget *form, kx::Field *field);
// Sets the field's size; with isWidenControls the controls bound to it on its form (the
// first framework form among the field's owners, else the window of the first widget)
// are widened.
void SetFieldSizeWiden(kx::Field *field, int size, bool isWidenControls);
// Text fields of the query take the length "LN" of the fields typed "C" in the table's
// schema (the data dictionary's). Nothing when the table has no schema.
void SyncFieldSizesFromSchema(KxnQuery *query, const QString &tableName, bool isWidenControls);
// Calculated text fields that look a value up (lookup data set and result field) take
// the declared length of the looked-up column when it is longer than theirs; without
// lookup data they get 200. The length is read from the database's catalogue (SQL
// Server or SQLite), once per table and column for the run.
void FixMSSQLLookupFieldSizes(KxnQuery *query, bool isWidenControls);

// Switches the form's data-bound controls between browsing and editing: for the
// controls bound to source (every data source when null), a framework grid is switched
// by its own invokable SetEditMode(bool isEdit, bool isAppendOnly); any other control
// but a panel takes the Tab key only while editing when it shows a data field, and a
// framework edit showing a calculated field is drawn in its parent's colour darkened by
// 16 (the parent's colour on 256-colour displays) and never takes the Tab key.
void SetEditMode(QWidget *form, kx::DataSource *source, bool isEdit, bool isAppendOnly);
