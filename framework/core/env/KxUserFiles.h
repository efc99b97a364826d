#pragma once

// Files a user keeps in the profile folder (window, grid and tree-list layouts):
// <ProfilePath>/<user id>/<file name>. The user id names a folder, so it must be one
// plain path component: not empty, not "." or "..", no "..", no path separator and no
// character that a file name on Windows or Linux cannot hold (control characters,
// < > : " | ? *), no blank or dot at its end. The file name follows the same rule.

#include <QString>

// Whether the text can name one folder or file inside another.
bool KxIsPlainFileComponent(const QString &text);

// The profile file of the user (the login user when userId is empty). Raises
// KxnRuntimeError naming the cause when the user id or the file name is not a plain
// component, or when there is no profile folder.
QString KxUserProfileFile(const QString &fileName, const QString &userId = {});
