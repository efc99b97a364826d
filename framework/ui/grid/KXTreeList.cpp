/*
 * Provides a tree-list widget built on QTreeWidget with the framework's grid colours and fonts, a
 * right-click menu of layout commands, and saved column layouts and font sizes. The constructor
 * installs the header, the row delegate and the menu, then calls applyAppearance, which runs again
 * whenever the parent changes. A message object waits for the form-activated message and loads the
 * layout once. A right-click updates the menu through UpdateLayoutMenu, then sends the chosen
 * command to DoLayoutCommand, which lets OnLayoutMenuClick cancel it before runCommand carries it
 * out. LoadLayout and SaveLayout use the same section names, built from the form's object name and
 * the widget's object name.
 */
#include "framework/ui/grid/KXTreeList.h"
#include "framework/core/boxes/KxnApplication.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/grid/KxGridHeader.h"
#include "framework/ui/grid/KxGridLayoutFiles.h"
#include "framework/ui/launcher/KxRedrawGuard.h"
#include "platform/vcl/IniFile.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QStyledItemDelegate>

Q_LOGGING_CATEGORY(lcTreeList, "kx.ui.treelist")

namespace {

// Minimum row height in pixels, enforced by the row delegate below.
constexpr int kTreeListRowHeight = 20;
// SaveLayout writes this as Version. LoadLayout applies the saved columns only when this matches
// and the saved column count equals the header's, but it loads the font sizes in either case.
constexpr int kTreeListLayoutVersion = 1;

// Rows at least as high as the framework's grids.
class KxTreeListRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the style's width and raises the height to at least kTreeListRowHeight. For example, a
    // 16-pixel hint becomes 20 and a 24-pixel hint stays 24.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize s = QStyledItemDelegate::sizeHint(option, index);
        return QSize(s.width(), qMax(s.height(), kTreeListRowHeight));
    }
};

} // namespace

KxnTreeList::KxnTreeList(QWidget *parent) : QTreeWidget(parent)
{
    // The callback sets result to 0 for every message but only acts on the form-activated one,
    // compared after upper-casing. Without SysInfo, loading is on by default.
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &result) {
        result = 0;
        if (!KxIsMsg(KxMsgUpper(msg), KxMsg::FORMACTIVED))
            return;
        const bool load = SysInfo() ? SysInfo()->IsLoadGridLayout : true;
        if (!load || m_layoutLoaded)
            return;
        m_layoutLoaded = true; // also when the load fails
        // Exceptions from LoadLayout are caught and logged here, so they never propagate out of
        // the message callback.
        try {
            LoadLayout();
        } catch (const std::exception &e) {
            qCWarning(lcTreeList).noquote() << objectName() << "layout not loaded:" << e.what();
        }
    });
    // The header must be a KxGridHeader, because applyAppearance casts header() to that type with
    // static_cast.
    setHeader(new KxGridHeader(this));
    header()->setStretchLastSection(true);
    setItemDelegate(new KxTreeListRowDelegate(this));
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setFrameShape(QFrame::NoFrame);
    setContextMenuPolicy(Qt::DefaultContextMenu);

    m_menu = new QMenu(this);
    NewTBMenuItem(m_menu, QStringLiteral("重新读取资料"), cmdRefresh, false);
    NewTBMenuItem(m_menu, QStringLiteral("显示详细资料..."), cmdDetail, false);
    NewTBMenuItem(m_menu, QStringLiteral("开启基本资料"), 0, true); // never filled
    NewTBMenuItem(m_menu, QStringLiteral("全选"), cmdSelectAll, false);
    NewTBMenuItem(m_menu, QStringLiteral("-"), 0, false);
    NewTBMenuItem(m_menu, QStringLiteral("挑选显示栏位..."), cmdPickColumns, false);
    NewTBMenuItem(m_menu, QStringLiteral("设定终止输入栏位..."), cmdInputEdge, false);
    NewTBMenuItem(m_menu, QStringLiteral("-"), 0, false);
    NewTBMenuItem(m_menu, QStringLiteral("自动页宽"), cmdAutoWidth, false)->setCheckable(true);
    NewTBMenuItem(m_menu, QStringLiteral("放大字体"), cmdFontLarger, false);
    NewTBMenuItem(m_menu, QStringLiteral("缩小字体"), cmdFontSmaller, false);
    NewTBMenuItem(m_menu, QStringLiteral("-"), 0, false);
    NewTBMenuItem(m_menu, QStringLiteral("储存栏位排列设定"), cmdSaveLayout, false);
    NewTBMenuItem(m_menu, QStringLiteral("载入栏位排列设定"), cmdLoadLayout, false);
    // Runs after the header is replaced, so its fonts and colours reach the KxGridHeader.
    applyAppearance();
}

KxnTreeList::~KxnTreeList() = default;

QObject *KxnTreeList::KxMsgObj() const
{
    return m_msgObj;
}

QObject *KxnTreeList::layoutMenuObject() const
{
    return m_menu;
}

// Only ExtendedSelection counts as multi-select; every other mode reads as false.
bool KxnTreeList::MultiSelect() const
{
    return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void KxnTreeList::SetMultiSelect(bool on)
{
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

// Stretch sizes the sections to fill the width, and Interactive lets the user drag them again.
// m_autoWidth is kept because the menu's check mark is set from it.
void KxnTreeList::SetAutoWidth(bool on)
{
    m_autoWidth = on;
    header()->setSectionResizeMode(on ? QHeaderView::Stretch : QHeaderView::Interactive);
}

int KxnTreeList::FontSize() const
{
    return font().pointSize();
}

// The requested size first goes through KxGridLayoutFiles::boundedFontSize. The band and header
// setters do the same.
void KxnTreeList::SetFontSize(int size)
{
    QFont f = font();
    f.setPointSize(KxGridLayoutFiles::boundedFontSize(size));
    setFont(f);
}

// Here the band size is only stored, stepped and saved or loaded with the layout.
void KxnTreeList::SetBandFontSize(int size)
{
    m_bandFontSize = KxGridLayoutFiles::boundedFontSize(size);
}

int KxnTreeList::HeaderFontSize() const
{
    return header()->font().pointSize();
}

void KxnTreeList::SetHeaderFontSize(int size)
{
    QFont f = header()->font();
    f.setPointSize(KxGridLayoutFiles::boundedFontSize(size));
    header()->setFont(f);
}

// Colours come from slots of the environment scheme, and highlighted text uses the same colour as
// normal text. This also resets the body, header and band font sizes to the framework font, so any
// sizes changed from the menu or loaded from a layout are lost.
void KxnTreeList::applyAppearance()
{
    const KxEnv::Values env = KxEnv::current();
    const auto color = [&env](int slot) { return KxEnv::tcolor(env.scheme[slot]); };
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color(kxcGrd));
    pal.setColor(QPalette::Text, color(kxcGrdFont));
    pal.setColor(QPalette::Highlight, color(kxcGrdHigh));
    pal.setColor(QPalette::HighlightedText, color(kxcGrdFont));
    setPalette(pal);
    const QFont font = KxEnv::frameworkFont();
    setFont(font);
    header()->setFont(font);
    m_bandFontSize = font.pointSize();
    static_cast<KxGridHeader *>(header())->setColors(color(kxcGrdHdr), Qt::white, color(kxcGrdLine));
}

bool KxnTreeList::event(QEvent *event)
{
    // The base class handles the event first. On a parent change the appearance is then applied
    // again, with the font reset described above.
    const bool done = QTreeWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        applyAppearance();
    return done;
}

void KxnTreeList::UpdateLayoutMenu()
{
    // Visibility is recomputed each time before the menu opens. The cmdAutoWidth case only sets
    // the check mark, so that item keeps its current visibility.
    for (QAction *a : m_menu->actions()) {
        if (a->isSeparator())
            continue;
        if (a->menu()) {
            a->setVisible(false); // the tree list has no referenced records to open
            continue;
        }
        switch (a->data().toInt()) {
        case cmdRefresh: a->setVisible(bool(OnRefresh)); break;
        case cmdSelectAll: a->setVisible(MultiSelect()); break;
        case cmdDetail:
        case cmdPickColumns:
        case cmdInputEdge: a->setVisible(false); break;
        case cmdAutoWidth: a->setChecked(m_autoWidth); break;
        default: a->setVisible(true); break;
        }
    }
}

void KxnTreeList::contextMenuEvent(QContextMenuEvent *event)
{
    UpdateLayoutMenu();
    // exec runs a nested event loop in which this widget may be deleted. If that happens, the
    // method returns without touching any member.
    QPointer<KxnTreeList> self(this);
    QAction *chosen = nullptr;
    {
        KxnNestedLoop nested;
        chosen = m_menu->exec(event->globalPos());
    }
    if (!self)
        return;
    // Only actions owned directly by m_menu are dispatched, using the command number stored in
    // their data.
    if (chosen && !chosen->isSeparator() && !chosen->menu() && chosen->parent() == m_menu)
        DoLayoutCommand(chosen->data().toInt());
    event->accept();
}

void KxnTreeList::DoLayoutCommand(int command)
{
    // Takes the first plain action whose data matches. If none matches, item stays null and
    // OnLayoutMenuClick receives null.
    QAction *item = nullptr;
    for (QAction *a : m_menu->actions())
        if (!a->isSeparator() && !a->menu() && a->data().toInt() == command && !item)
            item = a;
    bool isDoDefault = true;
    // The handler can set isDoDefault to false to skip the built-in behaviour.
    if (OnLayoutMenuClick)
        OnLayoutMenuClick(this, item, isDoDefault);
    if (!isDoDefault)
        return;
    // Exceptions thrown by a command are shown in an error box rather than propagated.
    try {
        runCommand(command);
    } catch (const std::exception &e) {
        ShowKxnError(KxnExceptionText(e));
    }
}

void KxnTreeList::runCommand(int command)
{
    // Any command not listed here does nothing.
    switch (command) {
    case cmdRefresh: {
        if (!OnRefresh)
            return;
        // The progress box lets the window system's events in to draw itself: the tree
        // list may have gone with its form meanwhile.
        QPointer<KxnTreeList> self(this);
        ShowKxnProgress(refreshText(), QStringLiteral("请稍后"));
        // The cleanup is declared before the check, so the progress box closes on every exit:
        // early return, normal end, or an exception from OnRefresh.
        auto close = kx::Cleanup("progress box of a tree list", [] { CloseKxnProgress(); });
        if (!self)
            return;
        KxRedrawGuard frozen(window()); // the form is drawn once, when the nodes are in
        OnRefresh(this);
        break;
    }
    case cmdSelectAll:
        if (MultiSelect())
            selectAll();
        break;
    case cmdAutoWidth: SetAutoWidth(!m_autoWidth); break;
    case cmdFontLarger:
    case cmdFontSmaller: {
        // Shrinking stops once the body font is below 5 points: at 4 nothing happens, while 5
        // becomes 4. All three sizes move one step, and each is bounded separately.
        const int delta = command == cmdFontLarger ? 1 : -1;
        if (delta < 0 && FontSize() < 5)
            return;
        SetFontSize(FontSize() + delta);
        SetBandFontSize(BandFontSize() + delta);
        SetHeaderFontSize(HeaderFontSize() + delta);
        break;
    }
    case cmdSaveLayout: SaveLayout(); break;
    case cmdLoadLayout: LoadLayout(); break;
    default: break;
    }
}

// Joins the form and widget names with a dot here and with an underscore in propSection. For
// example, form "Main" and list "tree" give "Main.tree" and "Main_tree".
QString KxnTreeList::layoutSection() const
{
    return QStringLiteral("%1.%2").arg(KxnFormWidgetOf(this)->objectName(), objectName());
}

QString KxnTreeList::propSection() const
{
    return QStringLiteral("%1_%2").arg(KxnFormWidgetOf(this)->objectName(), objectName());
}

void KxnTreeList::LoadLayout()
{
    const KxGridLayoutFiles::Kind kind = KxGridLayoutFiles::treeList();
    const QString folder = KxGridLayoutFiles::folderToLoad(kind);
    // Without a folder, or if the folder is missing, nothing is loaded, font sizes included.
    if (folder.isEmpty() || !QDir(folder).exists())
        return;
    const IniFile layout(folder + kind.layoutFile);
    const QString section = layoutSection();
    const int version = layout.readInteger(section, QStringLiteral("Version"), 0);
    const int count = layout.readInteger(section, QStringLiteral("Columns"), 0);
    // Each ColumnN value is "logical,width,visible". Filling visual positions in order leaves the
    // positions already set undisturbed. For example, "Column1=2,120,1" moves logical column 2 to
    // the front at 120 pixels and shows it.
    if (version == kTreeListLayoutVersion && count == header()->count()) {
        // Visual order, then width and visibility, by the column's number.
        for (int visual = 0; visual < count; ++visual) {
            const QStringList parts = layout.readString(section, QStringLiteral("Column%1").arg(visual + 1)).split(u',');
            bool ok = false;
            const int logical = parts.value(0).toInt(&ok);
            // A bad or out-of-range logical index skips that entry. A width of zero or one that
            // doesn't parse keeps the current width. Only a third field of "0" hides the column.
            if (!ok || logical < 0 || logical >= count)
                continue;
            header()->moveSection(header()->visualIndex(logical), visual);
            if (const int width = parts.value(1).toInt(); width > 0)
                header()->resizeSection(logical, width);
            header()->setSectionHidden(logical, parts.value(2).trimmed() == QLatin1String("0"));
        }
    }
    const IniFile props(folder + kind.propFile);
    const QString ps = propSection();
    // Each font size falls back to its current value, so a missing key leaves that size unchanged.
    SetFontSize(props.readInteger(ps, QStringLiteral("FontSize"), FontSize()));
    SetBandFontSize(props.readInteger(ps, QStringLiteral("BandFontSize"), BandFontSize()));
    SetHeaderFontSize(props.readInteger(ps, QStringLiteral("HeaderFontSize"), HeaderFontSize()));
}

void KxnTreeList::SaveLayout()
{
    const KxGridLayoutFiles::Kind kind = KxGridLayoutFiles::treeList();
    const QString folder = KxGridLayoutFiles::folderToSave(kind);
    QList<QPair<QString, QString>> entries{{QStringLiteral("Version"), QString::number(kTreeListLayoutVersion)},
                                           {QStringLiteral("Columns"), QString::number(header()->count())}};
    // One entry per visual position, numbered from 1 to match LoadLayout, with hidden columns
    // stored as 0.
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int logical = header()->logicalIndex(visual);
        entries.append({QStringLiteral("Column%1").arg(visual + 1),
                        QStringLiteral("%1,%2,%3")
                            .arg(logical)
                            .arg(header()->sectionSize(logical))
                            .arg(header()->isSectionHidden(logical) ? 0 : 1)});
    }
    // Each file gets its own section, named by the same functions LoadLayout reads from.
    KxGridLayoutFiles::writeSection(folder + kind.layoutFile, layoutSection(), entries);
    KxGridLayoutFiles::writeSection(folder + kind.propFile, propSection(),
                                    {{QStringLiteral("FontSize"), QString::number(FontSize())},
                                     {QStringLiteral("BandFontSize"), QString::number(BandFontSize())},
                                     {QStringLiteral("HeaderFontSize"), QString::number(HeaderFontSize())}});
}
