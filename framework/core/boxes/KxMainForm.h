#pragma once

// The application's main form: the window a program names with SetMainForm, else its
// only visible QMainWindow. CloseMainForm closes it when the environment asks (the share
// server lost for good, KxFramework.h); the close is queued, so a request made inside a
// wait on the server finishes first. Without a main form (daemons, the SMS server)
// nothing happens.

class QWidget;

void SetMainForm(QWidget *form);
QWidget *MainForm();
void CloseMainForm();
