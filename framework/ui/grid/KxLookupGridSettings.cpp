/*
 * Reads and writes the type-ahead popup's saved size and column percentages for each domain in an
 * ini file whose path fileName works out from the profile folder, else the executable's folder.
 * size and percents each open the file afresh and read the domain's upper-cased section, falling
 * back to an invalid size or to the defaults. saveSize creates the folder first and writes only
 * the two size keys, so nothing here ever writes the percentages; they are only read.
 */
#include "framework/ui/grid/KxLookupGridSettings.h"

#include "framework/core/env/KXSysInfo.h"
#include "platform/vcl/IniFile.h"
#include "platform/win/PathPolicy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <numeric>
#include <stdexcept>

namespace {

QString KxLookupWidthKey()
{
    return QStringLiteral("总宽度(像素)");
}

QString KxLookupHeightKey()
{
    return QStringLiteral("总高度(像素)");
}

// The index into this array is the column index, the same one used for kDefaultPercents and for
// the array percents returns.
const std::array<QString, 4> &KxLookupPercentKeys()
{
    static const std::array<QString, 4> keys{QStringLiteral("第一列宽(百分比)"), QStringLiteral("第二列宽(百分比)"),
                                             QStringLiteral("第三列宽(百分比)"), QStringLiteral("第四列宽(百分比)")};
    return keys;
}

} // namespace

QString KxLookupGridSettings::fileName()
{
    // The user's option folder, where the print styles are kept too; the folder beside the
    // executable only when there is no profile folder (it is read-only once installed).
    const QString profile = SysInfo() ? SysInfo()->GetProfilePath() : QString();
    if (!profile.isEmpty())
        return PathPolicy::childFolder(profile, QStringLiteral("option")) + QStringLiteral("lookupGrid.ini");
    QString exe = SysInfo() ? SysInfo()->GetExePath() : QString();
    if (exe.isEmpty())
        exe = QCoreApplication::applicationDirPath();
    return PathPolicy::join(PathPolicy::folder(exe), QStringLiteral("option/lookupGrid.ini"));
}

QSize KxLookupGridSettings::size(const QString &domain)
{
    const IniFile ini(fileName());
    const QString section = domain.toUpper();
    const int width = ini.readInteger(section, KxLookupWidthKey(), 0);
    const int height = ini.readInteger(section, KxLookupHeightKey(), 0);
    // A missing key reads as 0, so one missing key discards both sizes; the invalid QSize returned
    // is how callers tell that nothing usable is saved.
    if (width < 51 || height <= 20)
        return {};
    return QSize(width, height);
}

std::array<int, 4> KxLookupGridSettings::percents(const QString &domain)
{
    const IniFile ini(fileName());
    const QString section = domain.toUpper();
    std::array<int, 4> out{};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = qBound(0, ini.readInteger(section, KxLookupPercentKeys()[i], kDefaultPercents[i]), 100);
    if (std::accumulate(out.begin(), out.end(), 0) > 100)
        return kDefaultPercents;
    return out;
}

void KxLookupGridSettings::saveSize(const QString &domain, const QSize &size)
{
    const QString file = fileName();
    // mkpath also returns true when the folder already exists, so only a real failure to create it
    // throws.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw std::runtime_error(QStringLiteral("cannot create the folder of %1").arg(file).toStdString());
    // The other keys of the domain stay: only the two sizes are written.
    IniFile ini(file);
    ini.setMarkedUtf8(true);
    ini.writeInteger(domain.toUpper(), KxLookupWidthKey(), size.width());
    ini.writeInteger(domain.toUpper(), KxLookupHeightKey(), size.height());
}
