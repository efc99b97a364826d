/*
 * Builds the error report: a screen picture under the system path's Log/ErrorShot folder, named by
 * time, computer and user, and a text file of INI-style sections taken from the current
 * environment values. KxnWriteErrorReport names the picture first and derives the text file's path
 * from that name, so both share a base name. The [HISTORY] lines come from a provider function
 * kept in a function-local static, which SetKxnProcessHistoryProvider replaces.
 */
#include "framework/core/boxes/KxErrorReport.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/boxes/KxScreenCapture.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DelphiFormat.h"
#include "platform/win/PathPolicy.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {
KxProcessHistoryProvider &historyProvider()
{
    static KxProcessHistoryProvider provider;
    return provider;
}

QString dateText(const QDate &d)
{
    // An invalid or null date is written as 1899/12/30 instead of being formatted.
    return FormatDateTime(QStringLiteral("yyyy/mm/dd"), d.isValid() ? d : QDate(1899, 12, 30));
}
} // namespace

void SetKxnProcessHistoryProvider(KxProcessHistoryProvider provider)
{
    historyProvider() = std::move(provider);
}

QString KxnSafeFileNamePart(const QString &name)
{
    return PathPolicy::safeFileComponent(name);
}

QString KxnErrorShotFileName()
{
    const KxEnv::Values v = KxEnv::current();
    // Log is made a child of the system path's folder, and ErrorShot a child of Log.
    const QString folder = PathPolicy::childFolder(PathPolicy::childFolder(PathPolicy::folder(v.systemPath),
                                                                           QStringLiteral("Log")),
                                                   QStringLiteral("ErrorShot"));
    // The time stamp comes first, so the pictures sort by when they were taken.
    return folder
           + QStringLiteral("%1-%2-U%3.jpg")
                 .arg(FormatDateTime(QStringLiteral("yymmdd-hhnnss"), Clock::now()),
                      KxnSafeFileNamePart(v.computer), KxnSafeFileNamePart(v.loginUserId));
}

QString KxnErrorReportText()
{
    const KxEnv::Values v = KxEnv::current();
    QStringList lines;
    lines << QStringLiteral("[SYSTEM]")
          << QStringLiteral("ExeName=%1").arg(v.exeName)
          << QStringLiteral("Computer=%1").arg(v.computer)
          << QStringLiteral("CurrentDate=%1").arg(dateText(v.currentDate.isValid() ? v.currentDate : Clock::today()))
          << QStringLiteral("CloseDate=%1").arg(dateText(v.closeDate))
          << QStringLiteral("CloseMode=%1").arg(v.closeMode)
          << QStringLiteral("RunAsDaemon=%1").arg(v.runAsDaemon ? 1 : 0)
          << QString()
          << QStringLiteral("[ACCOUNT]")
          << QStringLiteral("CompanyNr=%1").arg(v.companyNr)
          << QStringLiteral("CompanyName=%1").arg(v.companyName)
          << QStringLiteral("LoginUserId=%1").arg(v.loginUserId)
          << QStringLiteral("LoginUserName=%1").arg(v.loginUserName)
          << QStringLiteral("LoginUserEName=%1").arg(v.loginUserEName)
          << QStringLiteral("LoginUserSecurityLevel=%1").arg(v.loginUserSecurityLevel)
          << QString()
          << QStringLiteral("[PATH]")
          << QStringLiteral("SystemPath=%1").arg(v.systemPath)
          << QStringLiteral("RepositoryPath=%1").arg(v.repositoryPath)
          << QStringLiteral("ProfilePath=%1").arg(v.profilePath)
          << QStringLiteral("HtmlPath=%1").arg(v.htmlPath);
    if (historyProvider()) {
        lines << QString() << QStringLiteral("[HISTORY]");
        // The provider's lines are added as they come, after the section header.
        lines << historyProvider()();
    }
    // Lines end in CR LF, including the last one.
    return lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
}

KxErrorReportFiles KxnWriteErrorReport()
{
    KxErrorReportFiles files;
    const QString picture = KxnErrorShotFileName();
    // Records whatever CaptureScreenToJPEG returns, not the requested name.
    files.pictureFile = CaptureScreenToJPEG(picture, 50, CaptureScreenUpload);
    const int mode = KxEnv::current().shareMode;
    // A share mode outside 0 to 2 gives only the picture, and textFile stays empty.
    if (mode < 0 || mode > 2)
        return files;
    // The text path is the picture's folder and base name with ".txt", passed through
    // KxnSharedReportPath; "X.jpg" becomes "X.txt" before that mapping.
    const QString text = KxnSharedReportPath(QFileInfo(picture).path() + QLatin1Char('/')
                                             + QFileInfo(picture).completeBaseName() + QStringLiteral(".txt"));
    // Creates the target folder if it is missing.
    QDir().mkpath(QFileInfo(text).absolutePath());
    // QSaveFile replaces the file only on commit, so a failed write leaves no partial file and
    // textFile is set only after a successful commit.
    QSaveFile out(text);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(KxnErrorReportText().toUtf8());
        if (out.commit())
            files.textFile = text;
    }
    return files;
}
