#pragma once

#include <QColor>
#include <QDate>
#include <QFont>
#include <QString>

#include "framework/core/env/KXSysInfo.h"
#include "platform/vcl/TColor.h"

// The one place where the message boxes and the framework controls read the
// environment object. Every value comes from the environment object (SysInfo())
// when it exists; without one (tools, tests without initFramework) the fallback
// values below answer, which hold the environment's defaults and can be changed.
namespace KxEnv {

// Colour roles of the framework colour scheme (the environment object's slots).
using ColorSlot = ::KxColorType;
using enum ::KxColorType;
inline constexpr int ColorSlotCount = ::kxcCount;

struct Values
{
    QString system = QStringLiteral("TOVIN");
    QString computer;
    QString companyNr = QStringLiteral("-1");
    QString companyName, loginUserId, loginUserName, loginUserEName;
    int loginUserSecurityLevel = 1;
    QDate currentDate;                 // invalid: today
    QDate closeDate;                   // invalid: the zero date (1899/12/30)
    int closeMode = 0;
    bool runAsDaemon = false;
    bool isUnattended = false;
    int isSlideMsgBox = 0;
    int colorDepth = 16777216;
    int fontCharset = 1;
    QString fontName = QStringLiteral("宋体");
    QString captionFontName = QStringLiteral("全真粗黑体");
    int fontSize = 9;
    int clientLanguage = 1;            // 0: the message font is Arial
    int shareMode = 0;
    QString systemPath, exePath, repositoryPath, profilePath, htmlPath;   // with trailing separator
    QString exeName;
    int scheme[ColorSlotCount];        // TColor values (0x00BBGGRR; negative: system colour)
    Values();
};

// Values the framework controls and boxes use when no environment object exists.
Values &fallback();
// Restores the fallback values to the environment's defaults.
void resetFallback();
// The current values (the environment object's when it exists).
Values current();

QString systemName();
bool runAsDaemon();
bool isUnattended();
bool isSlideMsgBox();
int colorDepth();
bool isLowColor();                     // ColorDepth of 256 or less: flat colours

// Scheme colour of a role; button face for the roles that have no colour of their own.
QColor schemeColor(int slot);
// TColor (0x00BBGGRR; negative: a system colour) to QColor.
QColor tcolor(int value);

QColor lighten(const QColor &c, int amount);
QColor darken(const QColor &c, int amount);

// The framework font (FontName, FontSize) and the caption font.
QFont frameworkFont();
QFont captionFont(int pointSize = 16);

} // namespace KxEnv
