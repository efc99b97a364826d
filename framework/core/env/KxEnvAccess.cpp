/*
 * Gives framework controls and boxes one read path to environment values. current() copies the
 * environment object's fields into a Values snapshot, and fallback() answers while no environment
 * object exists. Frequently asked values (colour depth, scheme colours, the framework font) read
 * the single field directly instead of building a snapshot. The colour helpers convert QColor to
 * TColor for shading and back. The font helpers ensure font substitutions before building a QFont.
 */
#include "framework/core/env/KxEnvAccess.h"

#include "framework/core/env/KxColorShade.h"
#include "framework/core/env/KxFonts.h"
#include "platform/vcl/TColor.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QPalette>
#include <QCoreApplication>
#include <QDir>

namespace KxEnv {

namespace {

// Fallback colour values indexed by slot; every Values() copies them into scheme.
const int kDefaultScheme[ColorSlotCount] = {
    clBtnFace, clBtnFace, clBtnFace, 0xEEEEEE, 0xC8D0D4, 0x402800, 0x000000, 0xBEEFF5,
    0xC8D0D4, 0xE3D3D5, 0x000000, 0xC0C0C0, 0x808080, 0x000000, 0xEEEEEE,
    0xEEEEEE, 0xEEEEEE, 0x80FFFF, 0xFFFFFF, 0xE7C7AD, 0x000000, 0xD2AD95, 0xFFFFFF,
    0xF8EBE0, 0x402800, 0xC0C0C0, 0x808080, 0xA5A2A5, 0x402800, 0x800000,
};

// An empty path stays empty rather than becoming "/".
QString withSeparator(QString path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
} // namespace

Values::Values()
{
    for (int i = 0; i < ColorSlotCount; ++i)
        scheme[i] = kDefaultScheme[i];
    computer = QHostInfo::localHostName();
    // Without an application object, the program name and paths stay empty.
    if (QCoreApplication::instance()) {
        exeName = QCoreApplication::applicationFilePath();
        exePath = withSeparator(QCoreApplication::applicationDirPath());
        systemPath = exePath;
    }
}

Values &fallback()
{
    static Values v;
    return v;
}

void resetFallback()
{
    // Assigning a freshly built Values also re-reads the host name and program paths.
    fallback() = Values();
}

Values current()
{
    KxnSystemInfo *info = SysInfo();
    if (!info)
        return fallback();
    // The defaults of what the environment object does not hold, worked out once (the
    // host and program names ask the system).
    static const Values defaults;
    // Fields not overwritten below, such as exeName, keep the static defaults.
    Values v = defaults;
    v.system = info->System;
    v.computer = info->Computer;
    v.companyNr = info->CompanyNr;
    v.companyName = info->CompanyName;
    v.loginUserId = info->LoginUserId;
    v.loginUserName = info->LoginUserName;
    v.loginUserEName = info->LoginUserEName;
    v.loginUserSecurityLevel = info->LoginUserSecurityLevel;
    v.currentDate = info->CurrentDate.date();
    // A close date that is not valid stays an invalid QDate.
    v.closeDate = info->CloseDate.isValid() ? info->CloseDate.date() : QDate();
    v.closeMode = info->CloseMode;
    v.runAsDaemon = info->RunAsDaemon;
    v.isUnattended = info->IsUnattended;
    v.isSlideMsgBox = info->IsSlideMsgBox;
    v.colorDepth = info->ColorDepth;
    v.fontCharset = info->FontCharset;
    v.fontName = info->FontName;
    v.captionFontName = info->CaptionFontName;
    v.fontSize = info->FontSize;
    // The client language always comes from the fallback values, never from the environment
    // object.
    v.clientLanguage = fallback().clientLanguage;
    v.shareMode = info->ShareMode;
    v.systemPath = info->GetSystemPath();
    v.exePath = info->GetExePath();
    v.repositoryPath = info->GetRepositoryPath();
    v.profilePath = info->GetProfilePath();
    v.htmlPath = info->GetHtmlPath();
    for (int i = 0; i < ColorSlotCount; ++i)
        v.scheme[i] = int(info->GetColorValue(i));
    return v;
}

QString systemName() { return current().system; }
bool runAsDaemon() { return current().runAsDaemon; }
bool isUnattended() { return current().isUnattended; }
// Only the exact value 1 counts as true.
bool isSlideMsgBox() { return current().isSlideMsgBox == 1; }
// Read straight from the environment object: these are asked per control drawn, and
// current() gathers every value (the host name and the program's path among them).
int colorDepth()
{
    const KxnSystemInfo *info = SysInfo();
    return info ? info->ColorDepth : fallback().colorDepth;
}
// A depth of 256 is low colour; 65536 is not.
bool isLowColor() { return colorDepth() <= 256; }

QColor tcolor(int value)
{
    return TColorToQColor(TColor(value));
}

QColor schemeColor(int slot)
{
    // An out-of-range slot falls back to kxcNone, so the scheme array is never indexed out of
    // bounds.
    if (slot < 0 || slot >= ColorSlotCount)
        slot = kxcNone;
    // Asked whenever a control is drawn or changes state: the one slot, not every value.
    const KxnSystemInfo *info = SysInfo();
    return tcolor(info ? int(info->GetColorValue(slot)) : fallback().scheme[slot]);
}

QColor lighten(const QColor &c, int amount)
{
    return TColorToQColor(LightenColor(QColorToTColor(c), amount));
}

QColor darken(const QColor &c, int amount)
{
    return TColorToQColor(DarkenColor(QColorToTColor(c), amount));
}

QFont frameworkFont()
{
    KxEnsureFontSubstitutions();
    const KxnSystemInfo *info = SysInfo();
    const QString name = info ? info->FontName : fallback().fontName;
    const int size = info ? info->FontSize : fallback().fontSize;
    QFont f(name);
    // A size of zero or less becomes 9 points.
    f.setPointSize(size > 0 ? size : 9);
    return f;
}

QFont captionFont(int pointSize)
{
    KxEnsureFontSubstitutions();
    // Builds a whole snapshot through current(), unlike frameworkFont.
    QFont f(current().captionFontName);
    f.setPointSize(pointSize);
    return f;
}

} // namespace KxEnv
