/*
 * Turns a TEMPFILE value into the template file a report form loads. Resolve maps the value with
 * MapPath, adds ".frf" when needed and finds the file on disk through rptExistingTemplate. It then
 * checks the file against the report folder and the extra folders with IsInside. A missing or
 * refused file falls back to <folder><reportName>.frf, and a missing fallback throws.
 */
#include "framework/report/form/KxRptTemplate.h"

#include "framework/core/runtime/KxnRuntimeError.h"
#include "platform/win/PathPolicy.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A drive letter at the start of a path ("C:").
const QRegularExpression &rptDriveLetter()
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return drive;
}

bool isRptWindowsPath(const QString &path)
{
    return path.contains(u'\\') || rptDriveLetter().match(path).hasMatch();
}

// The template file as it is on disk: the file itself, else a file of the same
// folder whose name differs only in the case of its ".frf" extension ("A.FRF" for
// "A.frf"); empty when there is none.
QString rptExistingTemplate(const QString &file)
{
    const QFileInfo info(file);
    if (info.isFile())
        return file;
    if (info.suffix().compare(QLatin1String("frf"), Qt::CaseInsensitive) != 0)
        return {};
    const QString base = info.completeBaseName();
    const QDir dir = info.dir();
    // QDir name filters match without regard to case unless QDir::CaseSensitive is given, so
    // "A.FRF" is listed for "A.frf". The size check (1 + 4 = 5 for base "A") keeps only names that
    // are the base plus a four-character extension.
    for (const QString &entry : dir.entryList({base + QStringLiteral(".frf")}, QDir::Files | QDir::Hidden | QDir::System))
        if (entry.startsWith(base) && entry.size() == base.size() + 4)
            return dir.filePath(entry);
    return {};
}

} // namespace

QString KxnRptTemplate::MapPath(const QString &tempFile, const QString &reportFolder)
{
    const QString value = tempFile.trimmed();
    const QString folder = PathPolicy::folder(reportFolder);
    // Plain names are joined straight onto the folder, so the folder text is expected to end in a
    // separator: "sub/a.frf" becomes <folder>sub/a.frf.
    if (!isRptWindowsPath(value))
        return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QDir::cleanPath(folder + value);
    QString path = PathPolicy::fromWindows(value);
    const bool absolute = rptDriveLetter().match(path).hasMatch() || path.startsWith(u'/');
    path.remove(rptDriveLetter());
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (value.startsWith(QLatin1String("\\\\")) && !parts.isEmpty())
        parts.removeFirst(); // the server of a UNC name
    const QString folderName = QDir(folder).dirName();
    qsizetype at = -1;
    // Trace: "C:\TOVIN\Reports\sales\a.frf" with the folder name "Reports" splits into TOVIN,
    // Reports, sales, a.frf. The match at index 1 keeps sales/a.frf. The first match wins,
    // compared without case.
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (parts[i].compare(folderName, Qt::CaseInsensitive) == 0) {
            at = i;
            break;
        }
    QStringList rest;
    // Without a match, an absolute path keeps only its file name ("D:\x\b.frf" gives b.frf), and a
    // relative one keeps all its parts.
    if (at >= 0)
        rest = parts.mid(at + 1);
    else if (absolute)
        rest = parts.mid(parts.size() - 1);
    else
        rest = parts;
    return QDir::cleanPath(folder + rest.join(u'/'));
}

bool KxnRptTemplate::IsInside(const QString &fileName, const QStringList &folders)
{
    const QFileInfo file(fileName);
    // A file that exists is compared by its canonical path, with links and ".." resolved; one that
    // does not is compared by its cleaned absolute path.
    const QString path = file.exists() ? file.canonicalFilePath() : QDir::cleanPath(file.absoluteFilePath());
    for (const QString &f : folders) {
        // Blank entries are skipped, since an empty text given to QDir would stand for the working
        // folder.
        if (f.trimmed().isEmpty())
            continue;
        const QDir dir(f);
        const QString root = dir.exists() ? dir.canonicalPath() : QDir::cleanPath(dir.absolutePath());
        if (PathPolicy::isUnder(path, root + u'/'))
            return true;
    }
    return false;
}

QString KxnRptTemplate::RefusedText(const QString &fileName, const QString &reportFolder)
{
    return QStringLiteral("报表格式: %1 不在报表路径 %2 之内，不予载入 !").arg(fileName, reportFolder);
}

QString KxnRptTemplate::MissingText(const QString &fileName)
{
    return QStringLiteral("报表格式: ") + fileName + QStringLiteral(" 不存在 !");
}

QString KxnRptTemplate::Resolve(const QString &tempFile, const QString &reportName, const QString &reportFolder,
                                const QStringList &allowedFolders, QString *refused)
{
    if (refused)
        refused->clear();
    const QString folder = PathPolicy::folder(reportFolder);
    QString file;
    if (!tempFile.trimmed().isEmpty()) {
        file = MapPath(tempFile, folder);
        // The test looks for ".FRF" anywhere in the upper-cased path, so "sales" becomes
        // "sales.frf" while "sales.Frf" is left as it is.
        if (!file.toUpper().contains(QLatin1String(".FRF")))
            file += QStringLiteral(".frf");
        file = rptExistingTemplate(file);
        if (file.isEmpty()) {
            // missing: the report's own template
        } else if (!IsInside(file, QStringList{folder} + allowedFolders)) {
            if (refused)
                *refused = RefusedText(file, folder);
            file.clear();
        }
    }
    if (file.isEmpty())
        file = folder + reportName + QStringLiteral(".frf");
    if (!QFileInfo(file).isFile())
        throw KxnRuntimeError(MissingText(file));
    return file;
}
