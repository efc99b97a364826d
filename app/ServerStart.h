#pragma once

#include <QString>
#include <QStringList>

class QApplication;
struct KxnSystemInfoOptions;

// The program start of QuorMsgServ.
namespace ServerStart {

// The folder of QuorMsg.ini: "--config-dir <dir>" (or "--config-dir=<dir>") on the command
// line, else the environment variable QUORMSG_CONFIG_DIR, else the executable's folder.
// A folder given from outside must exist; otherwise *error says why and an empty string
// is returned.
QString configFolder(const QStringList &arguments, const QString &executableDir, QString *error);

// The framework's singletons for the server: created unattended (no start-up box blocks
// the program), then handed to the person at the windows, whose boxes stay until
// answered. Throws what the framework's start throws.
void startFramework(KxnSystemInfoOptions options);

// Guard, window, data module, con1, message loop. Returns the exit status: 0 after a
// normal end or when another copy runs, 1 when the database cannot be reached.
int run(QApplication &app);

} // namespace ServerStart
