/*
 * Rewrites template paths folder by folder. Each path goes through PathPolicy::fromWindows and is
 * split on '/', the parts are compared case-insensitively, and they are joined again.
 * System-folder tests use PathPolicy::folder and isUnder. localFilePath combines the others: a
 * path under the system folder is mapped to the client folder and then loses its Bin folders.
 */
#include "framework/report/design/KxRptClientPaths.h"

#include "platform/win/PathPolicy.h"

#include <QStringList>

namespace {

// The components of a path ("" first for an absolute one).
QStringList designPathParts(const QString &path)
{
    return PathPolicy::fromWindows(path).split(QLatin1Char('/'));
}

QString designPathJoin(const QStringList &parts)
{
    return parts.join(QLatin1Char('/'));
}

} // namespace

QString KxnRptClientPaths::updateCopyPath(const QString &fileName)
{
    QStringList out;
    const QStringList parts = designPathParts(fileName);
    // Example: "C:/App/Reports/a.rpt" becomes "C:/App/Update/Reports/a.rpt".
    for (int i = 0; i < parts.size(); ++i) {
        // The last part is the file itself, never a folder.
        if (i + 1 < parts.size() && parts[i].compare(QLatin1String("Reports"), Qt::CaseInsensitive) == 0)
            out << QStringLiteral("Update");
        out << parts[i];
    }
    return designPathJoin(out);
}

bool KxnRptClientPaths::isInSystemFolder(const QString &fileName, const QString &systemPath)
{
    const QString system = PathPolicy::folder(PathPolicy::fromWindows(systemPath));
    // An empty system folder matches nothing, so every path then counts as outside.
    return !system.isEmpty() && PathPolicy::isUnder(PathPolicy::fromWindows(fileName), system);
}

QString KxnRptClientPaths::localFilePath(const QString &fileName, const QString &systemPath, const QString &clientPath)
{
    if (!isInSystemFolder(fileName, systemPath))
        return PathPolicy::fromWindows(fileName);
    return withoutBinFolders(clientFilePath(fileName, systemPath, clientPath));
}

QString KxnRptClientPaths::clientFilePath(const QString &fileName, const QString &systemPath, const QString &clientPath)
{
    const QString path = PathPolicy::fromWindows(fileName);
    const QString system = PathPolicy::folder(PathPolicy::fromWindows(systemPath));
    // A missing folder, or a path outside the system folder, is returned only converted.
    if (system.isEmpty() || clientPath.isEmpty() || !PathPolicy::isUnder(path, system))
        return path;
    // What follows the system folder in the path is put after the client's folder.
    return PathPolicy::folder(PathPolicy::fromWindows(clientPath)) + path.mid(system.size());
}

QString KxnRptClientPaths::withoutBinFolders(const QString &fileName)
{
    // Walking backward from the second-to-last part means removeAt never shifts a part still to be
    // checked; "C:/App/Bin/bin/a.rpt" becomes "C:/App/a.rpt".
    QStringList parts = designPathParts(fileName);
    // The last part is the file itself, never a folder.
    for (int i = int(parts.size()) - 2; i >= 0; --i)
        if (parts[i].compare(QLatin1String("Bin"), Qt::CaseInsensitive) == 0)
            parts.removeAt(i);
    return designPathJoin(parts);
}

