/*
 * Checks that a user id and a file name are each one plain path component and joins them under the
 * profile folder. The login user and the folder come from the environment object or, without one,
 * from the environment's fallback values.
 */
#include "framework/core/env/KxUserFiles.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "platform/win/PathPolicy.h"

bool KxIsPlainFileComponent(const QString &text)
{
    // Any ".." is refused, even inside a name such as "a..b".
    if (text.isEmpty() || text == QLatin1String(".") || text.contains(QLatin1String("..")))
        return false;
    static const QString forbidden = QStringLiteral("/\\<>:\"|?*");
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c))
            return false;
    // A trailing blank or dot is refused, so "report." fails while "report.txt" passes.
    const QChar last = text.back();
    return last != u' ' && last != u'.';
}

QString KxUserProfileFile(const QString &fileName, const QString &userId)
{
    KxnSystemInfo *info = SysInfo();
    const QString user = userId.isEmpty() ? (info ? info->LoginUserId : KxEnv::fallback().loginUserId) : userId;
    if (!KxIsPlainFileComponent(user))
        throw KxnRuntimeError(QStringLiteral("使用者代号 \"%1\" 不能作为资料夹名称.").arg(user.left(40)));
    if (!KxIsPlainFileComponent(fileName))
        throw KxnRuntimeError(QStringLiteral("档案名称 \"%1\" 不合法.").arg(fileName.left(80)));
    const QString profile = info ? info->GetProfilePath() : KxEnv::fallback().profilePath;
    if (profile.isEmpty())
        throw KxnRuntimeError(QStringLiteral("找不到使用者设定资料夹."));
    // A folder or file written on Windows may differ in case: its spelling is kept.
    return PathPolicy::childFile(PathPolicy::childFolder(profile, user), fileName);
}
