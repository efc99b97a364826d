#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct KxErrorReportFiles
{
    QString pictureFile;
    QString textFile;
};

// Lines of the open processes for the report's [HISTORY] section, each
// "n=name (caption) :form (state)"; installed by the process launcher when it exists.
using KxProcessHistoryProvider = std::function<QStringList()>;
void SetKxnProcessHistoryProvider(KxProcessHistoryProvider provider);

// A user or computer name made fit for a file name (the path policy's safe
// component: no separator, no leading dot), so it can never leave its folder.
QString KxnSafeFileNamePart(const QString &name);

// The picture's name: <SystemPath>Log/ErrorShot/<yymmdd-hhnnss>-<Computer>-U<LoginUserId>.jpg
QString KxnErrorShotFileName();

// The text of the report ([SYSTEM], [ACCOUNT], [PATH] and, with a launcher, [HISTORY]).
QString KxnErrorReportText();

// Writes the picture (quality 50) and the text file beside it (extension ".txt").
KxErrorReportFiles KxnWriteErrorReport();
