/*
 * Shows the relation view of a document: a panel with a vertical navigator docked on the left and
 * a scroll box holding a canvas, on which KxnVchrRelNode nodes and their lines are drawn from a
 * document's ERI. The navigator's buttons are the form's lines merged with four standard ones, and
 * each click reaches BtnClick. BtnClick sends a message either to the record navigator given by
 * SetRecordNavigator (detail page, redraw) or to the canvas's root node (close parents or
 * children, expand all). Loaded moves the panel's tab last and loads the background picture, and
 * Draw replaces the drawing and brings its root node into view.
 */
#include "framework/ui/relations/KxRelPanel.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KXNavigatorDock.h"
#include "framework/ui/diagram/KxConnection.h"
#include "framework/ui/relations/KxnRelCanvas.h"
#include "framework/ui/relations/KxnVchrRelNode.h"
#include "platform/win/PathPolicy.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

namespace {

// The trimmed, upper-case text before the first '=': "Catch = Reload" gives "CATCH", and a line
// without '=' gives its whole text.
QString relPanelLineName(const QString &line)
{
    return line.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
}

// The tab widget whose page `sheet` is, with the page's index; null when it is none.
QTabWidget *relPanelTabsOf(QWidget *sheet, int *index)
{
    // A QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent.
    auto *stack = sheet ? qobject_cast<QStackedWidget *>(sheet->parentWidget()) : nullptr;
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    *index = tabs ? tabs->indexOf(sheet) : -1;
    // index is written on every path, so callers must pass a valid pointer; it is -1 whenever null
    // is returned.
    return *index >= 0 ? tabs : nullptr;
}

} // namespace

KxnRelPanel::KxnRelPanel(QWidget *parent)
    : KxnPanel(parent)
{
    setBevelInner(bvNone);
    setBevelOuter(bvNone);
    setBorderWidth(8);
    setTransparent(false);
    setColor(Qt::white);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);
    m_dock = new KxnNavigatorDock(this);
    m_dock->setObjectName(QStringLiteral("OrgDock"));
    m_dock->setPosition(KxnNavigatorDock::dpLeft);
    m_navigator = new KxnNavigator(m_dock);
    m_navigator->setObjectName(QStringLiteral("Navigator"));
    m_navigator->setVertical(true);
    m_dock->layout()->addWidget(m_navigator);
    layout->addWidget(m_dock);

    m_inner = new KxnPanel(this);
    m_inner->setTransparent(false);
    m_inner->setColor(Qt::white);
    m_inner->setBevelInner(bvNone);
    m_inner->setBevelOuter(bvNone);
    m_inner->setBorderWidth(8);
    auto *innerLayout = new QHBoxLayout(m_inner);
    innerLayout->setContentsMargins(8, 8, 8, 8);
    m_scrollBox = new QScrollArea(m_inner);
    m_scrollBox->setObjectName(QStringLiteral("FScrollBox"));
    m_scrollBox->setFrameShape(QFrame::NoFrame);
    m_scrollBox->setWidgetResizable(false);
    m_canvas = new KxnRelCanvas;
    m_scrollBox->setWidget(m_canvas);
    innerLayout->addWidget(m_scrollBox);
    layout->addWidget(m_inner, 1);

    // The canvas is at least as large as the scroll box shows.
    m_scrollBox->viewport()->installEventFilter(m_canvas);

    connect(m_navigator, &KxnNavigator::OnBtnClick, this, [this](QObject *, const QString &name) { BtnClick(name); });
    // An empty list makes MergeStandardButtons return the four standard buttons, so the navigator
    // starts with exactly those.
    SetUseBtns({});
}

QWidget *KxnRelPanel::Canvas() const
{
    return m_canvas;
}

QString KxnRelPanel::PicPath()
{
    // The path is cached; an empty result, from no system info or no HTML path, is looked up again
    // on the next call.
    if (m_picPath.isEmpty()) {
        const QString html = SysInfo() ? SysInfo()->GetHtmlPath() : QString();
        if (!html.isEmpty())
            m_picPath = PathPolicy::childFile(PathPolicy::childFolder(html, QStringLiteral("Prc")), QStringLiteral("Grid.bmp"));
    }
    return m_picPath;
}

void KxnRelPanel::SetUseBtns(const QStringList &lines)
{
    m_useBtns = lines;
    m_navigator->setUseButtons(MergeStandardButtons(lines));
}

void KxnRelPanel::SetRecordNavigator(QObject *navigator)
{
    // A null navigator leaves the one set before in place.
    if (navigator)
        m_recordNavigator = navigator;
}

void KxnRelPanel::Loaded()
{
    int index = -1;
    // When the panel sits on a tab page, that tab is moved to the last position.
    if (QTabWidget *tabs = relPanelTabsOf(parentWidget(), &index))
        tabs->tabBar()->moveTab(index, tabs->count() - 1);
    // The cache is cleared so each load reads the picture path afresh.
    m_picPath.clear();
    const QString picture = PicPath();
    QPixmap pixmap;
    if (!picture.isEmpty() && QFileInfo(picture).isFile())
        pixmap.load(picture);
    // When the file is missing or unreadable, the null pixmap is passed on as is.
    m_canvas->setPicture(pixmap);
}

QStringList KxnRelPanel::MergeStandardButtons(const QStringList &lines)
{
    // Lines naming these buttons are left out of the form's list, as is every later line repeating
    // a name already taken.
    static const QStringList dropped{QStringLiteral("EXPANDALL"), QStringLiteral("CLOSEALLPARENT"),
                                     QStringLiteral("CLOSEALLCHILD"), QStringLiteral("REDRAWVCHRREL"),
                                     QStringLiteral("CLOSE")};
    static const QStringList standard{QStringLiteral("LEFTEST=关闭父阶"), QStringLiteral("RIGHTEST=关闭子阶"),
                                      QStringLiteral("CATCH=重新读取"), QStringLiteral("CANCEL=关闭")};
    QStringList out;
    QStringList names;
    for (const QString &line : lines) {
        const QString name = relPanelLineName(line);
        if (name.isEmpty() || dropped.contains(name) || names.contains(name))
            continue;
        out << line;
        names << name;
    }
    // With no usable line, the result is just the four standard buttons.
    if (out.isEmpty())
        return standard;
    // Each standard button follows the first line, in its order; a line of the form that
    // names one keeps its caption.
    for (int i = 0; i < standard.size(); ++i) {
        const QString name = relPanelLineName(standard.at(i));
        // names stays parallel to out, index for index, so a position found in names is the same
        // position in out.
        const qsizetype at = names.indexOf(name);
        QString line = at >= 0 ? out.takeAt(at) : standard.at(i);
        if (at >= 0)
            names.removeAt(at);
        // Standard button i lands at index i+1, or at the end when the list is shorter. Example:
        // {"RELATION=关系", "CATCH=刷新"} gives RELATION, LEFTEST, RIGHTEST, CATCH=刷新, CANCEL, with
        // CATCH taken out of its place and reinserted at index 3.
        const qsizetype to = std::min<qsizetype>(i + 1, out.size());
        out.insert(to, line);
        names.insert(to, name);
    }
    return out;
}

KxnVchrRelNode *KxnRelPanel::RootNode() const
{
    // Only direct children of the canvas are searched; the first at level 0 is the root, null when
    // there is none.
    for (KxnVchrRelNode *n : m_canvas->findChildren<KxnVchrRelNode *>(Qt::FindDirectChildrenOnly))
        if (n->Level() == 0)
            return n;
    return nullptr;
}

KxnVchrRelNode *KxnRelPanel::Draw(const QString &eri)
{
    // Drawn out of sight and shown once complete (a shown area would place and show
    // every node and line on screen one by one); the area takes its size before the
    // lines are laid out, so that each is laid out once.
    const bool shown = !m_canvas->isHidden();
    m_canvas->hide();
    KxnVchrRelNode *root = nullptr;
    try {
        const KxnConnector::Batch lines;
        root = KxnVchrRelNode::Draw(m_canvas, eri);
        m_canvas->fit();
    } catch (...) {
        // On an exception the canvas gets its earlier visibility back before the exception goes on
        // to the caller.
        m_canvas->setVisible(shown);
        throw;
    }
    m_canvas->setVisible(shown);
    // The current document is brought into sight, in the middle as far as the drawing
    // allows (sources running far to the left would leave it outside the shown part).
    if (root) {
        const QRect at = root->geometry();
        const QSize seen = m_scrollBox->viewport()->size();
        // Margins of at least half the viewport centre the root's middle. Example: a 200×100 root
        // in an 800×600 viewport gives margins 400 and 300, which the scroll range can only partly
        // honour near the drawing's edges.
        m_scrollBox->ensureVisible(at.center().x(), at.center().y(), std::max(at.width() / 2, seen.width() / 2),
                                   std::max(at.height() / 2, seen.height() / 2));
    }
    return root;
}

void KxnRelPanel::setTabVisible(bool visible)
{
    QWidget *sheet = parentWidget();
    if (!sheet)
        return;
    // A sheet that publishes TabVisible hides its own tab through that property, as 1 or 0; only
    // otherwise is the QTabWidget's tab hidden directly.
    if (HasPublishedProp(sheet, QStringLiteral("TabVisible"))) {
        SetOrdPropValue(sheet, QStringLiteral("TabVisible"), visible ? 1 : 0);
        return;
    }
    int index = -1;
    if (QTabWidget *tabs = relPanelTabsOf(sheet, &index))
        tabs->setTabVisible(index, visible);
}

void KxnRelPanel::BtnClick(const QString &name)
{
    // Names are compared trimmed and in upper case, so " catch" acts as CATCH; names matching no
    // branch do nothing.
    const QString button = name.trimmed().toUpper();
    if (button == QLatin1String("CANCEL")) {
        // The record navigator is told to show its detail page first; the tab is hidden even when
        // no navigator is set.
        if (m_recordNavigator)
            SendKxnMsg(this, m_recordNavigator, QString::fromLatin1(KxMsg::DETAILPAGE));
        setTabVisible(false);
    } else if (button == QLatin1String("LEFTEST")) {
        // With no root node on the canvas, nothing is sent.
        if (KxnVchrRelNode *root = RootNode())
            SendKxnMsg(this, root, QString::fromLatin1(KxMsg::CLOSEALLPARENT));
    } else if (button == QLatin1String("RIGHTEST")) {
        if (KxnVchrRelNode *root = RootNode())
            SendKxnMsg(this, root, QString::fromLatin1(KxMsg::CLOSEALLCHILD));
    } else if (button == QLatin1String("CATCH")) {
        if (m_recordNavigator)
            SendKxnMsg(this, m_recordNavigator, QString::fromLatin1(KxMsg::REDRAWVCHRREL));
    } else if (button == QLatin1String("RELATION")) {
        // The whole relation view: drawn again, then expanded as far as it goes.
        bool listed = false;
        // RELATION acts only when the form's own lines, as given to SetUseBtns before merging,
        // name it and a record navigator is set.
        for (const QString &line : m_useBtns)
            listed = listed || relPanelLineName(line) == button;
        if (!listed || !m_recordNavigator)
            return;
        SendKxnMsg(this, m_recordNavigator, QString::fromLatin1(KxMsg::REDRAWVCHRREL));
        if (KxnVchrRelNode *root = RootNode())
            SendKxnMsg(this, root, QString::fromLatin1(KxMsg::EXPANDALL));
    }
}
