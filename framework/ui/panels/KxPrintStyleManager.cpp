/*
 * Persists a list of named page setups to an INI file in the option folder. save writes every
 * style from scratch. load replaces the whole list, then makes the saved Tag the current style.
 * setCurrentIndex keeps the current index either within styles or at -1.
 */
#include "framework/ui/panels/KxPrintStyleManager.h"

#include "framework/core/env/KxOptionFolder.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "platform/vcl/IniFile.h"
#include "platform/win/PathPolicy.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString kManagerSection = QStringLiteral("KxPrintStyles");
constexpr int kManagerVersion = 1;

QString managerStyleSection(int index)
{
    return QStringLiteral("Style%1").arg(index);
}

// Margins are kept in marginHundredths of a millimetre.
int marginHundredths(double mm)
{
    // Margins are stored as rounded integers: 12.345 mm becomes 1235 and reads back as 12.35 mm.
    return qRound(mm * 100);
}
} // namespace

KxnPrintStyleManager::KxnPrintStyleManager(QObject *owner)
    : QObject(owner)
{
}

void KxnPrintStyleManager::setCurrentIndex(int index)
{
    // An index outside 0..size-1 becomes -1, meaning no current style; with an empty list, every
    // index does.
    m_current = (index >= 0 && index < styles.size()) ? index : -1;
}

QString KxnPrintStyleManager::storageFile() const
{
    // A blank storage name disables storage: save then writes nothing and load returns false.
    if (m_storageName.trimmed().isEmpty())
        return QString();
    return OptionFolderPath() + PathPolicy::safeFileComponent(m_storageName.trimmed()) + QStringLiteral(".style");
}

void KxnPrintStyleManager::save() const
{
    const QString file = storageFile();
    if (file.isEmpty())
        return;
    // The file is written anew: styles that went must not come back.
    if (QFileInfo::exists(file) && !QFile::remove(file))
        throw KxnRuntimeError(QStringLiteral("%1: 无法覆写").arg(file));
    IniFile ini(file);
    ini.writeInteger(kManagerSection, QStringLiteral("Version"), kManagerVersion);
    ini.writeInteger(kManagerSection, QStringLiteral("Tag"), m_tag);
    ini.writeInteger(kManagerSection, QStringLiteral("Count"), int(styles.size()));
    // Sections are numbered from Style0 in list order, the order load rebuilds them in.
    for (int i = 0; i < styles.size(); ++i) {
        const KxnPrintStyleEntry &s = styles[i];
        const QString section = managerStyleSection(i);
        ini.writeString(section, QStringLiteral("Name"), s.Name);
        ini.writeInteger(section, QStringLiteral("PaperNumber"), s.PaperNumber);
        ini.writeBool(section, QStringLiteral("Landscape"), s.Landscape);
        ini.writeInteger(section, QStringLiteral("MarginLeft"), marginHundredths(s.MarginsMm.left()));
        ini.writeInteger(section, QStringLiteral("MarginTop"), marginHundredths(s.MarginsMm.top()));
        ini.writeInteger(section, QStringLiteral("MarginRight"), marginHundredths(s.MarginsMm.right()));
        ini.writeInteger(section, QStringLiteral("MarginBottom"), marginHundredths(s.MarginsMm.bottom()));
    }
}

bool KxnPrintStyleManager::load()
{
    const QString file = storageFile();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;
    IniFile ini(file);
    const int version = ini.readInteger(kManagerSection, QStringLiteral("Version"), 0);
    // Only versions 1 to kManagerVersion are read; a file without a Version key reads as 0 and is
    // refused as well.
    if (version < 1 || version > kManagerVersion)
        throw KxnRuntimeError(QStringLiteral("%1: 列印样式档案的版本 %2 无法读取").arg(file).arg(version));
    QList<KxnPrintStyleEntry> read;
    // The count is bounded by what the file holds: a style is a section of its own,
    // and the styles end at the first one missing.
    const int count = ini.readInteger(kManagerSection, QStringLiteral("Count"), 0);
    for (int i = 0; i < count; ++i) {
        const QString section = managerStyleSection(i);
        // Example: Count 5 with only Style0 to Style2 present yields three styles.
        if (!ini.sectionExists(section))
            break;
        KxnPrintStyleEntry s;
        s.Name = ini.readString(section, QStringLiteral("Name"));
        s.PaperNumber = ini.readInteger(section, QStringLiteral("PaperNumber"), s.PaperNumber);
        s.Landscape = ini.readBool(section, QStringLiteral("Landscape"), s.Landscape);
        // A missing margin key defaults to 1000 hundredths, the 10 mm of a new entry.
        s.MarginsMm = QMarginsF(ini.readInteger(section, QStringLiteral("MarginLeft"), 1000) / 100.0,
                                ini.readInteger(section, QStringLiteral("MarginTop"), 1000) / 100.0,
                                ini.readInteger(section, QStringLiteral("MarginRight"), 1000) / 100.0,
                                ini.readInteger(section, QStringLiteral("MarginBottom"), 1000) / 100.0);
        read.append(s);
    }
    // The list is replaced only after every section was read, and replaced as a whole, so styles
    // not in the file are dropped.
    styles = read;
    m_tag = ini.readInteger(kManagerSection, QStringLiteral("Tag"), 0);
    // A Tag outside the loaded list leaves no current style.
    setCurrentIndex(m_tag); // the style saved as the default
    return true;
}
