#pragma once

// The type-ahead popup's sizes per domain, kept in "lookupGrid.ini" of the user's option
// folder (see OptionFolderPath()): one section per domain (upper-cased) with the
// keys "总宽度(像素)" and "总高度(像素)" (the popup's size in pixels) and
// "第一列宽(百分比)" .. "第四列宽(百分比)" (its columns' widths in percent of the
// popup grid's width).

#include <QSize>
#include <QString>

#include <array>

class KxLookupGridSettings
{
public:
    static constexpr int kDefaultWidth = 400;
    static constexpr int kDefaultHeight = 250;
    static constexpr std::array<int, 4> kDefaultPercents{30, 40, 30, 0};

    // The option folder of the profile + "lookupGrid.ini" (the folder is not created here);
    // exe folder + "option/lookupGrid.ini" when there is no profile folder.
    static QString fileName();

    // The saved size of a domain's popup; invalid when none is saved
    // or it is too small to use (a width of 50 or less, a height of 20 or less).
    static QSize size(const QString &domain);
    // The column percentages; the defaults when none are saved or they add up to more than 100.
    static std::array<int, 4> percents(const QString &domain);
    // Saves a popup's size (the "option" folder is created when missing). Throws
    // std::runtime_error with the cause.
    static void saveSize(const QString &domain, const QSize &size);
};
