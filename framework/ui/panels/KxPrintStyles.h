#pragma once

// The print settings of the component printer's grid links, kept per printout in
// the option folder (OptionFolderPath()): "<print title>_Styles.ini", one section per
// assigned style ("Header" ... "ContentEven", in the order of StyleNames()) with its
// colours and font, then "OptionsOnEveryPage", "OptionsView" and "OptionsFormatting".
// Colours are TColor integers (BGR), Booleans "1"/"0". The file starts with the
// section "KxPrintStyles" holding its format version; files are written and read
// back (a file of a later version is refused). A character set is one byte: it is
// kept within 0..255 both when written and when read, so a file reads back as written.
//
// The component printer (KxnComponentPrinter) reads a printout's styles when it
// previews it and saves them when its link's designer was confirmed
// (DesignReportAndSaveStyles).
//
// The print title becomes a file name: it is trimmed and made one plain file-name
// component (a "/" or ".." cannot lead elsewhere).

#include "platform/vcl/TColor.h"

#include <QFont>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

struct KxnPrintStyle
{
    TColor Color = clWhite;
    TColor TextColor = clBlack;
    int FONTCharset = 1;
    TColor FontColor = clBlack;
    int FontSize = 9;
    QString FontName = QStringLiteral("宋体");
    bool FontBold = false;
    bool FontItalic = false;
    bool FontUnderline = false;
    bool FontStrikeOut = false;
    bool operator==(const KxnPrintStyle &o) const = default;

    // The style's font, and a style taking a font (name, size, bold, italic,
    // underline, strike-out).
    QFont Font() const;
    void SetFont(const QFont &font);
    // The character set as a file keeps it: one byte.
    static int BoundedCharset(int charset) { return qBound(0, charset, 255); }
};

// The styles and options of a grid link; only assigned styles are in Styles.
struct KxnGridLinkStyles
{
    QMap<QString, KxnPrintStyle> Styles; // style name -> style
    struct EveryPage
    {
        bool Caption = true, BandHeaders = true, FilterBar = true, Footers = true, Headers = true;
        bool operator==(const EveryPage &o) const = default;
    } OptionsOnEveryPage;
    struct View
    {
        bool Caption = true, BandHeaders = true, FilterBar = true, Footers = true, Headers = true,
             ExpandButtons = false, GroupFooters = true;
        bool operator==(const View &o) const = default;
    } OptionsView;
    bool UseNativeStyles = false;
    TColor GridLineColor = clBlack;

    // The thirteen style names in file order.
    static const QStringList &StyleNames();
    // Every Boolean option by its file section and key, in file order.
    void ForEachOption(const std::function<void(const QString &section, const QString &key, bool &value)> &f);
    bool operator==(const KxnGridLinkStyles &o) const = default;
};

// A report link of the component printer as the styles code sees it: a grid link
// carries styles; designing it may change them.
class KxnReportLink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The component printer the link belongs to (with its "PrintTitle"), or nullptr.
    virtual QObject *componentPrinter() const = 0;
    // The styles of a grid link; nullptr for other links (tree lists ...).
    virtual KxnGridLinkStyles *gridStyles() = 0;
    // Runs the link's designer; true when the user confirmed it.
    virtual bool designReport() = 0;
};

// The file the styles of a printout go to.
QString GridLinkStylesFile(const QString &printTitle);
// Writes the styles of a grid link; nothing for an empty (trimmed) title, without a
// link or without assigned styles. Errors raise (KxnRuntimeError for the folder,
// std::runtime_error for the file).
void SaveGridLinkStyles(const QString &printTitle, const KxnGridLinkStyles *link);
// Reads the styles written for a printout into link; false when there is no file.
// A file of a later format version raises KxnRuntimeError.
bool LoadGridLinkStyles(const QString &printTitle, KxnGridLinkStyles &link);
// The preview's design command: runs the link's designer, then refreshes the
// preview; when the designer was confirmed and the link still exists, belongs to a
// component printer and is a grid link, its styles are saved under the printer's
// print title. True when they were saved.
bool DesignReportAndSaveStyles(KxnReportLink *link, const std::function<void()> &refreshPreview = {});
