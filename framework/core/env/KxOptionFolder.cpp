/*
 * Finds the option folder under the profile path, taken from the environment object or, before one
 * exists, from the fallback environment, and creates the folder when it is missing.
 */
#include "framework/core/env/KxOptionFolder.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "platform/win/PathPolicy.h"

#include <QDir>
#include <QFileInfo>

QString OptionFolderPath()
{
    KxnSystemInfo *info = SysInfo();
    const QString profile = info ? info->GetProfilePath() : KxEnv::fallback().profilePath;
    const QString folder = profile.isEmpty() ? QStringLiteral("option/")
                                             : PathPolicy::childFolder(profile, QStringLiteral("option"));
    // An empty profile fails as well, even though a relative "option/" was computed for it.
    if (profile.isEmpty() || (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)))
        throw KxnRuntimeError(QStringLiteral("创建ini配置文件保存目录失败：") + folder);
    return folder;
}
