#pragma once

// KxnRptTemplate: which template file a report form loads. A template is code (its
// scripts and SQL functions run), so it loads only from the report folder, or from a
// folder the report settings chose for a user who may change report layouts.
//
// The TEMPFILE setting names the template: a plain name lies in the report folder, a
// full path is taken as it is, ".frf" is added when the name has no such extension,
// and the extension is matched in any case ("SALES02.FRF" on disk).
// Paths written by Windows programs (drive letters, backslashes, UNC names) are put
// onto the report folder: the part after the report folder's own name
// ("C:\TOVIN\Reports\sales\a.frf" -> <report folder>sales/a.frf), else the file name.
// A TEMPFILE naming a missing file, or a file outside the allowed folders (which is
// refused with a message), gives way to the report's own name: <report folder>
// <ReportName>.frf. When that is missing too, loading fails with
// "报表格式: <file> 不存在 !".

#include <QString>
#include <QStringList>

class KxnRptTemplate
{
public:
    // The file to load; refused gets the message for a TEMPFILE outside the folders
    // (empty otherwise). Throws KxnRuntimeError when no template file exists.
    static QString Resolve(const QString &tempFile, const QString &reportName, const QString &reportFolder,
                           const QStringList &allowedFolders, QString *refused = nullptr);
    // A TEMPFILE value as a local path (relative names onto the report folder).
    static QString MapPath(const QString &tempFile, const QString &reportFolder);
    // Whether the file lies inside one of the folders (symbolic links and ".." resolved).
    static bool IsInside(const QString &fileName, const QStringList &folders);
    // The message of a refused template.
    static QString RefusedText(const QString &fileName, const QString &reportFolder);
    static QString MissingText(const QString &fileName);
};
