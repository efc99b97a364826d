/*
 * Builds the navigation tool window with four pages: a map of the current diagram with the diagram
 * it was opened from and the diagrams it leads to, a tree of opened diagrams with the path to the
 * selected one, a process list, and a layer list. AddHistory hangs each opened diagram under the
 * selected history node, and ShowMap and AddMapTarget draw the map for it. Clicks in the history
 * and double clicks on the map ask the manager to show a diagram. m_chosenName holds a name chosen
 * from the history, so that an AddHistory for that same name leaves the tree as it is.
 */
#include "framework/ui/diagram/fmDiagramRel.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/diagram/KxConnection.h"
#include "framework/ui/diagram/KxPNS.h"
#include "framework/ui/diagram/KxnEtchedItemDelegate.h"
#include "framework/ui/diagram/KxnPNSMapNode.h"
#include "framework/ui/relations/KxnRelCanvas.h"
#include "platform/vcl/TColor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Horizontal gap in pixels between the current node's right edge and the column of target nodes.
constexpr int kMapTargetGap = 40;

QWidget *newDiagramRelSheet(KxnPageControl *pages, const QString &name, const QString &caption)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(name);
    pages->addTab(sheet, caption);
    return sheet;
}

} // namespace

TFormDiagramRel::TFormDiagramRel(KxnPNS *pns, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_manager(pns)
{
    setObjectName(QStringLiteral("FormDiagramRel"));
    setWindowTitle(QStringLiteral("导览"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(340, 380);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_pages = new KxnPageControl(this);
    m_pages->setObjectName(QStringLiteral("KxnPageControlRel"));
    layout->addWidget(m_pages, 1);

    m_sheetMap = newDiagramRelSheet(m_pages, QStringLiteral("TabSheetMap"), QStringLiteral("相关流程"));
    auto *mapLayout = new QVBoxLayout(m_sheetMap);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    m_mapBox = new QScrollArea(m_sheetMap);
    m_mapBox->setObjectName(QStringLiteral("ScrollBoxMap"));
    // The canvas keeps its own size instead of being stretched to the viewport, so a large map can
    // scroll.
    m_mapBox->setWidgetResizable(false);
    auto *canvas = new KxnRelCanvas;
    m_mapBox->setWidget(canvas);
    m_mapBox->viewport()->installEventFilter(canvas);
    // This window also watches the viewport, so it can replace the map whenever the viewport is
    // resized.
    m_mapBox->viewport()->installEventFilter(this);
    mapLayout->addWidget(m_mapBox);
    // The hint is a child of the canvas, so it scrolls with the map; placeMap shows it only when
    // it fits below the current node.
    m_label = new QLabel(QStringLiteral("点两下可开启相关流程"), canvas);
    m_label->setObjectName(QStringLiteral("LabelDblClick"));
    m_label->adjustSize();
    m_label->hide();

    m_sheetHistory = newDiagramRelSheet(m_pages, QStringLiteral("TabSheetRelHst"), QStringLiteral("开启历程"));
    auto *historyLayout = new QHBoxLayout(m_sheetHistory);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(m_sheetHistory);
    m_tree->setObjectName(QStringLiteral("TreeViewHst"));
    m_tree->setHeaderHidden(true);
    m_tree->setIndentation(20);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setItemsExpandable(true);
    m_path = new QListWidget(m_sheetHistory);
    m_path->setObjectName(QStringLiteral("ListBoxHstPath"));
    m_path->setItemDelegate(new KxnEtchedItemDelegate(m_path));
    historyLayout->addWidget(m_tree, 1);
    historyLayout->addWidget(m_path, 1);
    // Clicking the node whose path is already shown does nothing, so reselecting it does not
    // reopen its diagram.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item != m_pathNode)
            GoToHistoryNode(item);
    });
    connect(m_path, &QListWidget::itemClicked, this, &TFormDiagramRel::pathClicked);

    m_sheetProcesses = newDiagramRelSheet(m_pages, QStringLiteral("TabSheetRelPrc"), QStringLiteral("作业所属流程"));
    auto *processLayout = new QVBoxLayout(m_sheetProcesses);
    processLayout->setContentsMargins(0, 0, 0, 0);
    m_processes = new QListWidget(m_sheetProcesses);
    m_processes->setObjectName(QStringLiteral("ListBoxPrc"));
    processLayout->addWidget(m_processes);

    m_sheetLayers = newDiagramRelSheet(m_pages, QStringLiteral("TabSheetLayer"), QStringLiteral("图  层"));
    auto *layerLayout = new QVBoxLayout(m_sheetLayers);
    layerLayout->setContentsMargins(0, 0, 0, 0);
    m_layers = new QListWidget(m_sheetLayers);
    m_layers->setObjectName(QStringLiteral("CheckListBoxLayer"));
    layerLayout->addWidget(m_layers);
    // The layer page starts out hidden.
    m_pages->setTabVisible(m_pages->indexOf(m_sheetLayers), false);
    // Only the user's check changes reach the manager: setCheckState on a new item also emits
    // itemChanged, which is why m_fillingLayers is set while the list is filled or cleared.
    connect(m_layers, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_fillingLayers && manager())
            manager()->SetPnsLayerVisible(item->text(), item->checkState() == Qt::Checked);
    });

    m_autoShow = new QCheckBox(QStringLiteral("自动出现本视窗"), this);
    m_autoShow->setObjectName(QStringLiteral("KxnChkboxAutoShow"));
    layout->addWidget(m_autoShow);
    m_pages->Loaded();
}

TFormDiagramRel::~TFormDiagramRel() = default;

KxnPNS *TFormDiagramRel::manager() const
{
    // Falls back to the global PNS() when m_manager is null.
    return m_manager ? m_manager.data() : PNS();
}

QWidget *TFormDiagramRel::MapArea() const
{
    return m_mapBox->widget();
}

void TFormDiagramRel::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window, so the history, map and layers are kept.
    event->ignore();
    hide();
}

bool TFormDiagramRel::eventFilter(QObject *watched, QEvent *event)
{
    // The map follows the size of its panel (the lines follow their nodes).
    if (watched == m_mapBox->viewport() && event->type() == QEvent::Resize)
        placeMap();
    return QWidget::eventFilter(watched, event);
}

// --- history -------------------------------------------------------------------------------

void TFormDiagramRel::ClearHistory()
{
    // m_pathNode is cleared because the tree items it may point to are deleted just below, and the
    // click handler compares against it.
    m_chosenName.clear();
    m_pathNode = nullptr;
    m_path->clear();
    m_tree->clear();
    ClearMap();
}

void TFormDiagramRel::AutoShow()
{
    if (m_autoShow->isChecked())
        show();
}

QString TFormDiagramRel::DiagramNameOf(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Qt::UserRole).toString() : QString();
}

void TFormDiagramRel::AddHistory(const QString &name)
{
    ClearMap();
    // Without a manager, the name is upper-cased; names are stored and compared in this resolved
    // form.
    const QString resolved = manager() ? manager()->ResolvePnsName(name) : name.toUpper();
    if (!m_chosenName.isEmpty() && m_chosenName == resolved)
        return;   // opened from the history: its node is selected already
    // A different name ends the history choice, so later openings are recorded as new nodes.
    m_chosenName.clear();
    QTreeWidgetItem *selected = m_tree->currentItem();
    // A diagram already opened from the selected node is reselected rather than added twice. Only
    // direct children are checked, so the same name can still appear in other branches.
    if (selected) {
        for (int i = 0; i < selected->childCount(); ++i) {
            if (DiagramNameOf(selected->child(i)) == resolved) {
                m_tree->setCurrentItem(selected->child(i));
                ShowPath(selected->child(i));
                return;
            }
        }
    }
    // A new node becomes a child of the selected node, or a root when nothing is selected. It is
    // then selected, so the next opening hangs below it.
    auto *node = new QTreeWidgetItem;
    node->setText(0, manager() ? manager()->GetPnsItemCaption(resolved) : resolved);
    node->setData(0, Qt::UserRole, resolved);
    if (selected) {
        selected->addChild(node);
        selected->setExpanded(true);
    } else {
        m_tree->addTopLevelItem(node);
    }
    m_tree->setCurrentItem(node);
    ShowPath(node);
}

// Lists the chain from the root down to node as numbered lines: root A, child B and grandchild C
// give "1.A", "2.B", "3.C". Every line except the last stores its tree item as a raw pointer for
// pathClicked; the node's own line stores none, so clicking it does nothing.
void TFormDiagramRel::ShowPath(QTreeWidgetItem *node)
{
    QList<QTreeWidgetItem *> chain;
    for (QTreeWidgetItem *n = node; n; n = n->parent())
        chain.prepend(n);
    m_path->clear();
    for (int i = 0; i < chain.size(); ++i) {
        auto *line = new QListWidgetItem(QStringLiteral("%1.%2").arg(i + 1).arg(chain.at(i)->text(0)), m_path);
        if (chain.at(i) != node)
            line->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(chain.at(i))));
    }
    if (m_path->count() > 0)
        m_path->setCurrentRow(m_path->count() - 1);
    m_pathNode = node;
}

void TFormDiagramRel::GoToHistoryNode(QTreeWidgetItem *node)
{
    if (!node)
        return;
    ShowPath(node);
    m_tree->setCurrentItem(node);
    // Set before the manager is asked to show the diagram, so that an AddHistory for this name
    // keeps the tree unchanged.
    m_chosenName = DiagramNameOf(node);
    if (manager())
        manager()->ShowPnsDiagram(m_chosenName);
}

void TFormDiagramRel::pathClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    // The stored pointer is valid only while the tree keeps its items; ClearHistory clears this
    // list together with the tree.
    if (auto *node = static_cast<QTreeWidgetItem *>(item->data(Qt::UserRole).value<void *>()))
        GoToHistoryNode(node);
}

// --- map -----------------------------------------------------------------------------------

KxnConnector *TFormDiagramRel::newMapConnector(KxnPNSMapNode *from, KxnPNSMapNode *to)
{
    auto *c = new KxnConnector(MapArea());
    c->setLineColor(clGray);
    c->setLineTurn(false);
    QFont f = KxEnv::frameworkFont();
    f.setPointSize(9);
    c->setFont(f);
    c->arrows()->setEndStyle(KxCt::asArrow);
    c->arrows()->setEndSize(9);
    // Lines are tied to their two nodes through the nodes' object names, so each node on the map
    // needs a distinct name.
    c->setControl1(from->objectName());
    c->setControl2(to->objectName());
    return c;
}

void TFormDiagramRel::ensureFixedNodes()
{
    // The source and current nodes and the line between them are made once and reused for every
    // map; m_current being set marks that they exist.
    if (m_current)
        return;
    m_parent = new KxnPNSMapNode(MapArea());
    m_parent->setObjectName(QString::fromLatin1(ParentNodeName));
    m_parent->OnDblClick = [this](KxnPNSMapNode *n) { MapNodeDoubleClicked(n); };
    m_parent->hide();
    m_current = new KxnPNSMapNode(MapArea());
    m_current->setObjectName(QString::fromLatin1(CurrentNodeName));
    m_current->setColor(KxEnv::tcolor(clRed));
    m_current->setCursor(Qt::ArrowCursor);
    m_current->OnDblClick = [this](KxnPNSMapNode *n) { MapNodeDoubleClicked(n); };
    m_parentLink = newMapConnector(m_parent, m_current);
    m_parentLink->hide();
}

void TFormDiagramRel::ClearMap()
{
    // The target count restarts, so the next target takes the first slot beside the current node
    // again.
    m_mapNames.clear();
    m_mapCount = 0;
    if (m_current) {
        m_current->SetDiagramName({});
        m_current->setCaption({});
        m_parent->SetDiagramName({});
        m_parent->setCaption({});
        m_parent->hide();
        m_parentLink->hide();
    }
    // Only what the targets brought goes; the fixed nodes, their line and the label stay.
    for (const QPointer<KxnConnector> &c : std::as_const(m_targetLinks))
        delete c.data();
    for (const QPointer<KxnPNSMapNode> &n : std::as_const(m_targets))
        delete n.data();
    m_targetLinks.clear();
    m_targets.clear();
}

QList<KxnPNSMapNode *> TFormDiagramRel::TargetNodes() const
{
    QList<KxnPNSMapNode *> out;
    for (const QPointer<KxnPNSMapNode> &n : m_targets)
        if (n)
            out << n.data();
    return out;
}

void TFormDiagramRel::ShowMap()
{
    ensureFixedNodes();
    KxnPNS *pns = manager();
    const QString current = pns ? pns->CurrentName : QString();
    const QString caption = pns ? pns->GetPnsItemCaption(current) : current;
    m_current->SetDiagramName(current);
    m_current->setCaption(caption);
    m_current->setToolTip(QStringLiteral("目前: %1-%2").arg(current, caption));
    // Each map is shown from the top.
    m_mapBox->verticalScrollBar()->setValue(0);
    QTreeWidgetItem *selected = m_tree->currentItem();
    // The source is the parent of the selected history node. A root node has none, so the source
    // node and its line are hidden.
    if (selected && selected->parent()) {
        const QString parentName = DiagramNameOf(selected->parent());
        // Putting the source's name in m_mapNames makes AddMapTarget skip it, so the source never
        // also appears as a target.
        m_mapNames << parentName;
        m_parent->SetDiagramName(parentName);
        const QString parentCaption = selected->parent()->text(0);
        m_parent->setCaption(parentCaption);
        m_parent->setToolTip(QStringLiteral("来源: %1-%2").arg(parentName, parentCaption));
        m_parent->show();
        m_parentLink->show();
    } else {
        m_mapNames << QStringLiteral("-");
        m_parent->hide();
        m_parentLink->hide();
    }
    m_current->show();
    placeMap();
}

void TFormDiagramRel::placeMap()
{
    if (!m_current)
        return;
    // A hidden window has not laid its pages out yet: the map is placed for the size it
    // will show.
    if (!isVisible() && layout())
        layout()->activate();
    const int boxHeight = m_mapBox->viewport()->height();
    const int boxWidth = m_mapBox->viewport()->width();
    int top = boxHeight / 2 - m_current->height() / 2;
    int left = 10;
    if (!m_parent->isHidden()) {
        m_parent->move(10, 10);
        if (top > m_parent->height() + 20)
            top = m_parent->height() + 20;
        left = (boxWidth - m_current->width()) / 2;
        if (left > m_parent->width() + 30)
            left = m_parent->width() + 30;
        // Worked example: with a 300×200 viewport, an 80×40 current node and a 100×30 source,
        // top=80 is capped to 50 and left=110 stays, giving (110,50). With a 200-wide viewport
        // left=60, which is between 30 and 105, so the node is tucked under the source at left 30,
        // top 60.
        if (left < m_parent->width() + 5 && left > m_parent->x() + 20) {
            left = m_parent->x() + 20;
            top += 10;
        }
    }
    m_current->move(left, top);
    int k = 0;
    // Targets are placed again in the order they were added, with k counting from 1, so they keep
    // the slots AddMapTarget gave them.
    for (KxnPNSMapNode *node : TargetNodes())
        node->move(m_current->x() + m_current->width() + kMapTargetGap,
                   MapTargetTop(++k, m_current->y(), m_current->height(), node->height()));
    const int labelHeight = m_label->sizeHint().height();
    // The hint is shown only when it fits with 30 pixels to spare beside the current node's
    // height.
    if (m_current->height() + labelHeight + 30 < boxHeight) {
        m_label->adjustSize();
        m_label->move(4, boxHeight - labelHeight - 2);
        m_label->show();
        m_label->raise();
    } else {
        m_label->hide();
    }
}

// Slot k of a target column next to the current node, with b as the slot height. Traced with
// currentTop 50, currentHeight 40 and nodeHeight 20: b=24, c=1 (slots above), d=3. k=1 aligns with
// the current top at 49. k=2 goes below at 93, and k=3 goes above at 25. From k=4 on, there is no
// more room above, so the slots continue downward: 117, 141 and so on.
int TFormDiagramRel::MapTargetTop(int k, int currentTop, int currentHeight, int nodeHeight)
{
    const int b = nodeHeight + 4;
    const int c = (currentTop - 4) / b;
    const int d = 2 * c + 1;
    int top = currentTop;
    if (k > 1) {
        const int e = b * (k / 2);
        if (k % 2 == 1 && d >= k)
            top = currentTop - e;
        else if (k > d)
            top = currentTop + currentHeight - b * (c - k + 1) - nodeHeight;
        else
            top = currentTop + currentHeight + e - nodeHeight;
    }
    return top - 1;
}

void TFormDiagramRel::AddMapTarget(const QString &name, const QString &option)
{
    // Names already on the map (the source and earlier targets) are skipped, so each diagram
    // appears once.
    if (m_mapNames.contains(name))
        return;
    ensureFixedNodes();
    m_mapNames << name;
    ++m_mapCount;
    KxnPNS *pns = manager();
    const QString caption = pns ? pns->GetPnsItemCaption(name) : name;
    auto *node = new KxnPNSMapNode(MapArea());
    // Each name yields a distinct object name, which the connecting line relies on; any '#' is
    // replaced by three underscores.
    node->setObjectName(QStringLiteral("KxnPnsMapNode_") + QString(name).replace(QLatin1Char('#'), QStringLiteral("___")));
    node->SetDiagramName(name);
    node->setCaption(caption);
    // The option "LK", in any letter case, labels the node as a link; any other option labels it
    // as a sub-process.
    node->setToolTip((option.compare(QLatin1String("LK"), Qt::CaseInsensitive) == 0 ? QStringLiteral("连结: %1-%2")
                                                                                       : QStringLiteral("子流程: %1-%2"))
                         .arg(name, caption));
    node->OnDblClick = [this](KxnPNSMapNode *n) { MapNodeDoubleClicked(n); };
    // The running count is the slot number, so targets fill the slots in the order MapTargetTop
    // gives them.
    node->move(m_current->x() + m_current->width() + kMapTargetGap,
               MapTargetTop(m_mapCount, m_current->y(), m_current->height(), node->height()));
    node->show();
    m_targets << node;
    KxnConnector *link = newMapConnector(m_current, node);
    link->show();
    m_targetLinks << link;
}

void TFormDiagramRel::MapNodeDoubleClicked(KxnPNSMapNode *node)
{
    // Double-clicking the current diagram does nothing.
    if (!node || node == m_current)
        return;
    m_lastDblClicked = node;
    const int lParam = node == m_parent ? 2 : 1;
    // The work is queued, so relMessage runs from the event loop after the node's double-click
    // handling has returned. The value 2 marks the source node and 1 marks a target.
    QMetaObject::invokeMethod(this, [this, lParam] { relMessage(lParam); }, Qt::QueuedConnection);
}

void TFormDiagramRel::relMessage(int lParam)
{
    // With the path "1.A", "2.B", "3.C", the source node clicks "2.B", which reopens B through its
    // stored tree item and keeps the history in place.
    if (lParam == 2) {
        // Back to the line before the last of the path.
        const int row = m_path->count() - 2;
        if (row >= 0)
            pathClicked(m_path->item(row));
    } else if (lParam == 1 && m_lastDblClicked && manager()) {
        manager()->ShowPnsDiagram(m_lastDblClicked->DiagramName());
    }
}

// --- layers --------------------------------------------------------------------------------

void TFormDiagramRel::ClearLayers()
{
    // The flag keeps the clearing from reaching the manager through itemChanged.
    m_fillingLayers = true;
    m_layers->clear();
    m_fillingLayers = false;
    // The page control moves off the layer page before its tab is hidden, so it is not left on a
    // hidden page.
    if (m_pages->currentWidget() == m_sheetLayers)
        m_pages->setCurrentWidget(m_sheetMap);
    m_pages->setTabVisible(m_pages->indexOf(m_sheetLayers), false);
}

void TFormDiagramRel::AddLayer(const QString &layer)
{
    // Each layer is listed once. A new layer starts checked, and the flag keeps that initial check
    // from being passed to the manager as a user change.
    if (!m_layers->findItems(layer, Qt::MatchExactly).isEmpty())
        return;
    m_fillingLayers = true;
    auto *item = new QListWidgetItem(layer, m_layers);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    m_fillingLayers = false;
}
