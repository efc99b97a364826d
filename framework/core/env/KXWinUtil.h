#pragma once

// Operating-system services the framework needs directly, with their meaning on Linux.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The local computer name: the host name (gethostname); empty when it cannot be read.
QString GetComputerNameStr();

// The computer name combined with the name of the terminal client the user sits at, as
// "computer@client", so that users of one shared host can be told apart. Linux has no
// terminal-services session; the client is taken, in this order, from:
//   KXN_CLIENT_NAME   set explicitly by the session (for example by a login script),
//   SSH_CONNECTION    / SSH_CLIENT: the address of the SSH client,
//   DISPLAY           the host part of a remote X display ("host:0"; a local ":0" has none).
// Without any of them, or when the client name is empty, the plain computer name.
QString GetClientComputerName();
QString GetClientComputerName(const QProcessEnvironment &env);   // the rule above on a given environment
QString GetTerminalClientName(const QProcessEnvironment &env);   // the client part alone, "" when none

// The system's temporary folder with a trailing "/" ($TMPDIR, else /tmp). A $TMPDIR that
// does not exist is returned as it is, so files placed there fail rather than land elsewhere.
QString GetTempDir();

// Turns the notation "server:path" into a UNC path: srv:data\f gives \\srv\data\f and
// srv:\data gives \\srv\data. A path with a drive (a letter and ":", or \\server\share)
// and a path without ":" come back unchanged. A pure text function (backslashes kept).
QString DriveToUNC(const QString &path);

// Starts program with its arguments (each passed as one argument: no shell, no command-line
// splitting) in workDir (the caller's folder when empty). Standard input is empty; output
// goes to this program's output. "hidden" has no meaning without a window system's start-up
// options and is ignored.
//
// Without wait the program runs on its own. With wait, the call returns when the program
// has ended, processing events meanwhile so that windows stay responsive; when timeoutMs
// (> 0) passes first, the program is stopped (SIGTERM, then SIGKILL) and waiting ends.
// Only one waited command runs at a time: a second waited call made from an event handler
// during the wait is refused (false).
//
// Returns whether the program started. exitCode (optional) receives the exit code after a
// completed wait, else -1.
bool RunCommand(const QString &program, const QStringList &arguments, bool hidden, bool wait,
                const QString &workDir = {}, int timeoutMs = -1, int *exitCode = nullptr);
