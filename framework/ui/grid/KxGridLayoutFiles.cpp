#include "framework/ui/grid/KxGridLayoutFiles.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxUserFiles.h"
#include "framework/core/files/KXFile.h"
#include "platform/vcl/IniFile.h"
#include "platform/win/PathPolicy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcGridLayoutFiles, "kx.ui.grid.layout")

namespace {

// A save that failed: the user reads which file and why in Chinese (the file's name, not
// its whole path); the log keeps the full path and the system's own cause.
[[noreturn]] void KxGridLayoutSaveFailed(const QString &path, const QString &why, const QString &detail = {})
{
    qCWarning(lcGridLayoutFiles).noquote() << "layout not saved:" << path << why << detail;
    throw std::runtime_error(QStringLiteral("栏位排列设定储存失败：%1 %2。").arg(QFileInfo(path).fileName(), why).toStdString());
}

bool KxGridInShareMode()
{
    return SysInfo() && (SysInfo()->ShareMode == 1 || SysInfo()->ShareMode == 2);
}

// Removes a temporary file unless it was handed on.
class KxTempFileGuard
{
public:
    explicit KxTempFileGuard(QString name) : m_name(std::move(name)) {}
    ~KxTempFileGuard()
    {
        if (!m_name.isEmpty())
            QFile::remove(m_name);
    }
    KxTempFileGuard(const KxTempFileGuard &) = delete;
    KxTempFileGuard &operator=(const KxTempFileGuard &) = delete;
    void release() { m_name.clear(); }

private:
    QString m_name;
};

} // namespace

KxGridLayoutFiles::Kind KxGridLayoutFiles::grid()
{
    return {QStringLiteral("DBGrid.ini"), QStringLiteral("DBGridProp.ini"), true, true};
}

KxGridLayoutFiles::Kind KxGridLayoutFiles::treeList()
{
    return {QStringLiteral("TreeList.ini"), QStringLiteral("TreeListProp.ini"), false, false};
}

QString KxGridLayoutFiles::userFolder(QString *error)
{
    try {
        // The user's profile file rules name the folder (the layout file names only serve the check).
        return PathPolicy::folder(QFileInfo(KxUserProfileFile(grid().layoutFile)).absolutePath());
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return {};
    }
}

QString KxGridLayoutFiles::defaultFolder()
{
    KxnSystemInfo *info = SysInfo();
    return info && !info->GetProfilePath().isEmpty()
               ? PathPolicy::folder(PathPolicy::join(info->GetProfilePath(), QStringLiteral("Default")))
               : QString();
}

QString KxGridLayoutFiles::folderToLoad(const Kind &kind)
{
    QString why;
    const QString user = userFolder(&why);
    if (user.isEmpty()) {
        qCWarning(lcGridLayoutFiles).noquote() << "no layout is read:" << why;
        return {};
    }
    if (QFileInfo::exists(user + kind.layoutFile))
        return user;
    KxnSystemInfo *info = SysInfo();
    if (kind.shared && KxGridInShareMode() && !info->IsGridLayoutLoaded) {
        // Once per run for every grid: the user's own layout kept by the share server.
        info->IsGridLayoutLoaded = true;
        if (QDir().mkpath(user)) {
            KxnFile file;
            if (file.DownloadFromServer(user + kind.layoutFile) && QFileInfo::exists(user + kind.layoutFile))
                return user;
        }
        qCInfo(lcGridLayoutFiles).noquote() << "no layout of the user on the share server";
    }
    const QString shipped = defaultFolder();
    if (kind.defaultFallback && !shipped.isEmpty() && QFileInfo::exists(shipped + kind.layoutFile))
        return shipped;
    return kind.defaultFallback ? QString() : user;
}

QString KxGridLayoutFiles::folderToSave(const Kind &kind)
{
    QString why;
    const QString user = userFolder(&why);
    if (user.isEmpty())
        throw std::runtime_error(why.toStdString());
    if (!QDir().mkpath(user))
        KxGridLayoutSaveFailed(user.chopped(1), QStringLiteral("资料夹无法建立"));
    const QString target = user + kind.layoutFile;
    const QString shipped = defaultFolder() + kind.layoutFile;
    if (kind.defaultFallback && !QFileInfo::exists(target) && QFileInfo::exists(shipped) && !QFile::copy(shipped, target))
        KxGridLayoutSaveFailed(target, QStringLiteral("无法从预设档复制"), shipped);
    return user;
}

bool KxGridLayoutFiles::upload(const Kind &kind, const QString &folder)
{
    if (!kind.shared || !KxGridInShareMode())
        return true;
    KxnFile file;
    const bool ok = file.UploadToServer(folder + kind.layoutFile);
    if (!ok)
        qCWarning(lcGridLayoutFiles).noquote() << "the layout did not reach the share server:" << folder + kind.layoutFile;
    return ok;
}

void KxGridLayoutFiles::writeSection(const QString &fileName, const QString &section,
                                     const QList<QPair<QString, QString>> &entries)
{
    static std::atomic<int> serial{0};
    const QString temp = QStringLiteral("%1.%2-%3.tmp")
                             .arg(fileName)
                             .arg(QCoreApplication::applicationPid())
                             .arg(serial.fetch_add(1));
    KxTempFileGuard guard(temp);
    QFile::remove(temp);
    if (QFileInfo::exists(fileName) && !QFile::copy(fileName, temp))
        KxGridLayoutSaveFailed(fileName, QStringLiteral("原档无法读取"));
    try {
        IniFile ini(temp);
        ini.setMarkedUtf8(true); // one encoding: a save never changes how other sections read
        ini.eraseSection(section);
        for (const auto &[key, value] : entries)
            ini.writeString(section, key, value);
        // The reader's rules before the file is replaced: every value must read back as
        // it was given (a value of blanks, or with blanks around it, would not).
        const IniFile check(temp);
        for (const auto &[key, value] : entries)
            if (check.readString(section, key) != value)
                throw std::invalid_argument(
                    QStringLiteral("[%1] %2: the value would not read back as it is").arg(section, key).toStdString());
    } catch (const std::invalid_argument &e) {
        // A value the file cannot hold (a character its encoding lacks, a line break):
        // nothing is saved, the file stays as it was.
        KxGridLayoutSaveFailed(fileName, QStringLiteral("设定值含有档案无法储存的字符"), QString::fromUtf8(e.what()));
    } catch (const std::runtime_error &e) {
        KxGridLayoutSaveFailed(fileName, QStringLiteral("档案无法写入"), QString::fromUtf8(e.what()));
    }
    // rename() replaces the file in one step: a reader sees the old file or the new one.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(fileName).constData()) != 0)
        KxGridLayoutSaveFailed(fileName, QStringLiteral("档案无法写入"), QString::fromLocal8Bit(std::strerror(errno)));
    guard.release();
}
