#pragma once

#include "framework/core/env/KXSysInfo.h"

#include <functional>

// Start-up and shut-down of the framework's singletons. Call initFramework()
// at the top of main, after the application object exists; shutdownFramework()
// before it goes. Nothing of the framework is created by a static initialiser.
//
// Order: the environment object (SysInfo), the core units' registrations
// (RegisterCoreUnits: the global rule-variable bag), the local-info object, the version
// service, the default record-identifier generator, then whatever upper layers added with
// addFrameworkInitializer (database utilities, ...), each
// registered by name under "System" in SysInfo()->Registry(). shutdownFramework
// frees them in reverse order.
//
// How the environment object shows its messages stays the host's choice: a program that
// wants framework message boxes for them calls KxnInstallMessageBoxHandler (KXMsgBox.h)
// after initFramework; without it they go to a framework warning box, or to the log when
// the program runs as a daemon or unattended.
//
// initFramework throws std::runtime_error when the environment cannot be built
// (for instance a non-numeric ShareMode), with the cause in the text.
void initFramework(const KxnSystemInfoOptions &options = {});
void shutdownFramework();
bool frameworkInitialized();

// The application's main form: the window a program names with SetMainForm, else its
// only visible QMainWindow. When the environment object reports the share server lost
// (mainFormCloseRequested), initFramework has it closed; the close is queued, so a
// request made inside a wait on the server finishes first. Without a main form
// (daemons, the SMS server) nothing happens.
class QWidget;
void SetMainForm(QWidget *form);
QWidget *MainForm();
void CloseMainForm();

// A singleton of a layer above (or beside) this one: create returns the object
// (owned by the framework from then on) and it is registered under `name`.
// Initializers run in the order they were added, after the core singletons.
void addFrameworkInitializer(const QString &name, std::function<QObject *()> create);
