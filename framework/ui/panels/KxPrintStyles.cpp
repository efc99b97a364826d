/*
 * Reads and writes a grid link's print styles and options as one INI file per print title, and
 * connects the designer to saving. The style keys come from one list, forEachStyleField, applied
 * with a writer or a reader functor. The Boolean options come likewise from ForEachOption, so
 * writing and reading walk the same keys in the same order. DesignReportAndSaveStyles runs a
 * link's designer and, on confirmation, hands the link's styles to SaveGridLinkStyles.
 */
#include "framework/ui/panels/KxPrintStyles.h"

#include "framework/core/env/KxOptionFolder.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "platform/vcl/IniFile.h"
#include "platform/win/PathPolicy.h"

#include <QFileInfo>

namespace {

const QString kFileSection = QStringLiteral("KxPrintStyles");
constexpr int kStylesVersion = 1;

QString styleFileTitle(const QString &printTitle)
{
    // The title is trimmed before it is made a file-name component, so " Sales " and "Sales" share
    // one file.
    return PathPolicy::safeFileComponent(printTitle.trimmed());
}

// The keys of a style section and the style's members, in file order.
template <typename Style, typename F>
void forEachStyleField(Style &style, F &&f)
{
    f(QStringLiteral("Color"), style.Color);
    f(QStringLiteral("TextColor"), style.TextColor);
    f(QStringLiteral("FONTCharset"), style.FONTCharset);
    f(QStringLiteral("FontColor"), style.FontColor);
    f(QStringLiteral("FontSize"), style.FontSize);
    f(QStringLiteral("FontName"), style.FontName);
    f(QStringLiteral("FontBold"), style.FontBold);
    f(QStringLiteral("FontItalic"), style.FontItalic);
    f(QStringLiteral("FontUnderline"), style.FontUnderline);
    f(QStringLiteral("FontStrikeOut"), style.FontStrikeOut);
}

struct StyleFieldWriter
{
    IniFile &ini;
    const QString &section;
    void operator()(const QString &key, const int &v) const
    {
        // A character set is one byte.
        ini.writeInteger(section, key, key == QLatin1String("FONTCharset") ? KxnPrintStyle::BoundedCharset(v) : v);
    }
    void operator()(const QString &key, const QString &v) const { ini.writeString(section, key, v); }
    void operator()(const QString &key, const bool &v) const { ini.writeBool(section, key, v); }
};

struct StyleFieldReader
{
    const IniFile &ini;
    const QString &section;
    void operator()(const QString &key, int &v) const
    {
        // The current value serves as the default, so a key missing from the file keeps the
        // KxnPrintStyle default.
        v = ini.readInteger(section, key, v);
        if (key == QLatin1String("FONTCharset"))
            v = KxnPrintStyle::BoundedCharset(v); // read as it would be written
    }
    void operator()(const QString &key, QString &v) const { v = ini.readString(section, key, v); }
    void operator()(const QString &key, bool &v) const { v = ini.readBool(section, key, v); }
};

void writeLinkStyle(IniFile &ini, const QString &section, const KxnPrintStyle &s)
{
    forEachStyleField(s, StyleFieldWriter{ini, section});
}

KxnPrintStyle readLinkStyle(const IniFile &ini, const QString &section)
{
    KxnPrintStyle s;
    forEachStyleField(s, StyleFieldReader{ini, section});
    return s;
}

} // namespace

QFont KxnPrintStyle::Font() const
{
    QFont f(FontName);
    // A size of zero or less leaves the QFont's own default size.
    if (FontSize > 0)
        f.setPointSize(FontSize);
    f.setBold(FontBold);
    f.setItalic(FontItalic);
    f.setUnderline(FontUnderline);
    f.setStrikeOut(FontStrikeOut);
    return f;
}

void KxnPrintStyle::SetFont(const QFont &font)
{
    FontName = font.family();
    // A font without a point size (one sized in pixels reports -1) keeps the style's current
    // FontSize.
    if (font.pointSize() > 0)
        FontSize = font.pointSize();
    FontBold = font.bold();
    FontItalic = font.italic();
    FontUnderline = font.underline();
    FontStrikeOut = font.strikeOut();
}

void KxnGridLinkStyles::ForEachOption(const std::function<void(const QString &, const QString &, bool &)> &f)
{
    auto &e = OptionsOnEveryPage;
    const QString every = QStringLiteral("OptionsOnEveryPage");
    f(every, QStringLiteral("Caption"), e.Caption);
    f(every, QStringLiteral("BandHeaders"), e.BandHeaders);
    f(every, QStringLiteral("FilterBar"), e.FilterBar);
    f(every, QStringLiteral("Footers"), e.Footers);
    f(every, QStringLiteral("Headers"), e.Headers);
    auto &v = OptionsView;
    const QString view = QStringLiteral("OptionsView");
    f(view, QStringLiteral("Caption"), v.Caption);
    f(view, QStringLiteral("BandHeaders"), v.BandHeaders);
    f(view, QStringLiteral("FilterBar"), v.FilterBar);
    f(view, QStringLiteral("Footers"), v.Footers);
    f(view, QStringLiteral("Headers"), v.Headers);
    f(view, QStringLiteral("ExpandButtons"), v.ExpandButtons);
    f(view, QStringLiteral("GroupFooters"), v.GroupFooters);
    f(QStringLiteral("OptionsFormatting"), QStringLiteral("UseNativeStyles"), UseNativeStyles);
}

const QStringList &KxnGridLinkStyles::StyleNames()
{
    static const QStringList names = {
        QStringLiteral("Header"),       QStringLiteral("Footer"),         QStringLiteral("Content"),
        QStringLiteral("BandHeader"),   QStringLiteral("Caption"),        QStringLiteral("Group"),
        QStringLiteral("Preview"),      QStringLiteral("Selection"),      QStringLiteral("FilterBar"),
        QStringLiteral("CardCaptionRow"), QStringLiteral("CardRowCaption"), QStringLiteral("ContentOdd"),
        QStringLiteral("ContentEven")};
    return names;
}

QString GridLinkStylesFile(const QString &printTitle)
{
    return OptionFolderPath() + styleFileTitle(printTitle) + QStringLiteral("_Styles.ini");
}

void SaveGridLinkStyles(const QString &printTitle, const KxnGridLinkStyles *link)
{
    if (printTitle.trimmed().isEmpty() || !link || link->Styles.isEmpty())
        return;
    // The file is not removed first, so keys are overwritten in place and sections of styles no
    // longer assigned must be erased explicitly.
    IniFile ini(GridLinkStylesFile(printTitle));
    ini.writeInteger(kFileSection, QStringLiteral("Version"), kStylesVersion);
    for (const QString &name : KxnGridLinkStyles::StyleNames()) {
        const auto it = link->Styles.constFind(name);
        if (it != link->Styles.constEnd())
            writeLinkStyle(ini, name, *it);
        else if (ini.sectionExists(name))
            ini.eraseSection(name); // not assigned any more: it must not read back as assigned
    }
    // ForEachOption hands out mutable references, so it runs on a copy of the const link.
    KxnGridLinkStyles options = *link;
    options.ForEachOption([&](const QString &section, const QString &key, bool &value) {
        ini.writeBool(section, key, value);
    });
    ini.writeInteger(QStringLiteral("OptionsFormatting"), QStringLiteral("GridLineColor"), link->GridLineColor);
}

bool LoadGridLinkStyles(const QString &printTitle, KxnGridLinkStyles &link)
{
    if (printTitle.trimmed().isEmpty())
        return false;
    const QString file = GridLinkStylesFile(printTitle);
    if (!QFileInfo::exists(file))
        return false;
    IniFile ini(file);
    // A file without a Version key is taken as version 1.
    const int version = ini.readInteger(kFileSection, QStringLiteral("Version"), 1);
    if (version > kStylesVersion)
        throw KxnRuntimeError(QStringLiteral("%1: 列印样式档案的版本 %2 无法读取").arg(file).arg(version));
    // Everything is read into a fresh object and assigned at the end, so sections absent from the
    // file stay unassigned and absent options keep their defaults. link changes only once the
    // whole file was read.
    KxnGridLinkStyles read;
    for (const QString &name : KxnGridLinkStyles::StyleNames())
        if (ini.sectionExists(name))
            read.Styles.insert(name, readLinkStyle(ini, name));
    read.ForEachOption([&](const QString &section, const QString &key, bool &value) {
        value = ini.readBool(section, key, value);
    });
    read.GridLineColor = ini.readInteger(QStringLiteral("OptionsFormatting"), QStringLiteral("GridLineColor"),
                                         read.GridLineColor);
    link = read;
    return true;
}

bool DesignReportAndSaveStyles(KxnReportLink *link, const std::function<void()> &refreshPreview)
{
    if (!link)
        return false;
    // designReport runs a dialog, during which the link may be deleted; the QPointer turns null
    // then, so nothing is reached through a dead pointer.
    const QPointer<KxnReportLink> guard(link);
    const bool confirmed = link->designReport();
    // The preview is refreshed whether or not the designer was confirmed.
    if (refreshPreview)
        refreshPreview();
    if (!confirmed || !guard || !guard->componentPrinter() || !guard->gridStyles())
        return false;
    const QString title = guard->componentPrinter()->property("PrintTitle").toString();
    // A printer without a non-blank PrintTitle, or a link with no assigned styles, saves nothing
    // and reports false.
    if (title.trimmed().isEmpty() || guard->gridStyles()->Styles.isEmpty())
        return false;
    SaveGridLinkStyles(title, guard->gridStyles());
    return true;
}
