#pragma once

// KxnRptClientPaths: where report templates of a networked installation live for
// this client. The folders come from the environment (system folder, executable
// folder); paths are compared and changed folder by folder, never as text, so a
// folder such as "Binaries" or "ReportsOld" is left alone.

#include <QString>

class KxnRptClientPaths
{
public:
    // "…/Reports/…" -> "…/Update/Reports/…" (every "Reports" folder of the path): the
    // copy of a template that the updater hands out.
    static QString updateCopyPath(const QString &fileName);
    // A path in the system folder as the client sees it: the system folder becomes
    // the client's folder (other paths stay).
    static QString clientFilePath(const QString &fileName, const QString &systemPath, const QString &clientPath);
    // The path without its "Bin" folders (any case).
    static QString withoutBinFolders(const QString &fileName);
    // Whether a path lies in the system folder (folder by folder, any case).
    static bool isInSystemFolder(const QString &fileName, const QString &systemPath);
    // Both: the client's own file of a path in the system folder; any other path
    // stays as it is (its "Bin" folders too).
    static QString localFilePath(const QString &fileName, const QString &systemPath, const QString &clientPath);
};
