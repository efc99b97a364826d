#include "framework/core/env/KxFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#include <mutex>

namespace {

// Installed fonts with Chinese glyphs, in order of preference.
const char *const kCjkFamilies[] = {
    "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Noto Sans CJK TC", "AR PL UMing CN", "Droid Sans Fallback",
};

// Font names that appear in the framework's settings and resources.
const char *const kFrameworkNames[] = {
    "宋体", "新宋体", "楷体_GB2312", "楷体", "黑体", "全真粗黑体", "细明体", "新细明体", "标楷体",
    "微软雅黑", "SimSun", "NSimSun", "SimHei", "KaiTi_GB2312", "MingLiU", "PMingLiU",
    "Microsoft YaHei", "Arial", "Tahoma", "MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2",
    "Courier New", "Times New Roman",
};

} // namespace

void KxEnsureFontSubstitutions()
{
    static std::once_flag once;
    if (!qGuiApp)
        return;
    std::call_once(once, [] {
        const QStringList installed = QFontDatabase::families();
        QStringList cjk;
        for (const char *f : kCjkFamilies)
            if (installed.contains(QString::fromUtf8(f), Qt::CaseInsensitive))
                cjk << QString::fromUtf8(f);
        if (cjk.isEmpty())
            return;
        for (const char *name : kFrameworkNames) {
            const QString n = QString::fromUtf8(name);
            // Latin names keep an installed Latin look first, with the CJK font behind it.
            if (n.at(0).unicode() < 0x80 && installed.contains(QStringLiteral("DejaVu Sans"))) {
                QStringList list{QStringLiteral("DejaVu Sans")};
                list << cjk;
                QFont::insertSubstitutions(n, list);
            } else {
                QFont::insertSubstitutions(n, cjk);
            }
        }
    });
}
