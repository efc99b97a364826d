#pragma once

// The function-button toolbar of the report windows' dialogs: "OK=确定" and
// "CANCEL=取消" in a toolbar dock along the window's bottom. The window answers the
// toolbar's OnBtnClick: "OK" (compared after upper-casing) closes with OK, any other
// button with Cancel.

class KxnNavigator;
class QBoxLayout;
class QWidget;

// Adds the dock with its toolbar (named "KxnNavigatorDock1" and "KxnNavigator1") to
// the layout of the window.
KxnNavigator *KxAddOkCancelBar(QWidget *window, QBoxLayout *layout);
