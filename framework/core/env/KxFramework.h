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
// How the environment reports to a person stays the host's choice (KxEnvMessage.h): a
// program that wants framework message boxes for its messages, the updater's question and
// the share server's progress calls KxnInstallMessageBoxHandler (KXMsgBox.h) before
// initFramework; without it messages go to the log. When the environment object reports
// the share server lost for good (mainFormCloseRequested), initFramework passes the
// request to close the main form on to that handler (KxMainForm.h).
//
// initFramework throws std::runtime_error when the environment cannot be built
// (for instance a non-numeric ShareMode), with the cause in the text.
void initFramework(const KxnSystemInfoOptions &options = {});
void shutdownFramework();
bool frameworkInitialized();

// A singleton of a layer above (or beside) this one: create returns the object
// (owned by the framework from then on) and it is registered under `name`.
// Initializers run in the order they were added, after the core singletons.
void addFrameworkInitializer(const QString &name, std::function<QObject *()> create);
