/*
 * Implements the process-diagram viewer: a side bar, two toolbars that start hidden, and a
 * graphics view over the current diagram, driven by the manager it is given. Messages from the
 * message object reach handleMsg, which points the manager at a home or current diagram and calls
 * loadCurrentDiagram. LoadDiagramFile reads the file into a fresh Diagram, swaps it in through
 * showDiagram and queues prepareDiagram, which records the history and fills the navigation
 * window's map and layers. Clicks and right clicks copy an object's Target, TargetType and
 * TargetOption into the manager and queue their execution through post(1). m_shownName changes
 * only when the queued preparation runs.
 */
#include "framework/ui/diagram/fmPNS.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/diagram/KxConnection.h"
#include "framework/ui/diagram/KxDiagramArrows.h"
#include "framework/ui/diagram/KxDiagramBlocks.h"
#include "framework/ui/diagram/KxDiagramLines.h"
#include "framework/ui/diagram/KxPNS.h"
#include "framework/ui/diagram/fmDiagramObjInsp.h"
#include "framework/ui/diagram/fmDiagramRel.h"
#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramBlock.h"
#include "platform/diagram/DiagramFile.h"
#include "platform/diagram/DiagramRegistry.h"
#include "platform/diagram/DiagramScene.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// Side in pixels of the grid background tile; applyBackground draws one dot per tile, so the dots
// repeat every 10 pixels across and down.
constexpr int kGridStep = 10;

// True only when a user is logged in and their id equals the administrator id, ignoring case; with
// no system info or an empty login id it is false.
bool isAdministrator()
{
    KxnSystemInfo *sys = SysInfo();
    return sys && !sys->LoginUserId.isEmpty() && sys->LoginUserId.compare(sys->AdminUserId, Qt::CaseInsensitive) == 0;
}

// Builds a text-only side bar button at least 28 pixels high with a fixed vertical size, named so
// it can be found by object name, and appends it to the layout; the caller connects its click.
QToolButton *newSideButton(QWidget *parent, QLayout *layout, const QString &caption, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    b->setMinimumHeight(28);
    layout->addWidget(b);
    return b;
}

// Draws the bounding rectangle of every scene item onto the printer page; the empty target
// rectangle means the painter's whole device, scaled with the aspect ratio kept.
void renderDiagramTo(QPrinter *printer, QGraphicsScene *scene)
{
    QPainter painter(printer);
    const QRectF source = scene->itemsBoundingRect();
    scene->render(&painter, QRectF(), source, Qt::KeepAspectRatio);
}

} // namespace

// The manager may be null; each use below checks it. The message object forwards every message to
// handleMsg, which sets the result.
TFormPNS::TFormPNS(KxnPNS *manager, QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_msgObj(new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &result) {
        handleMsg(msg, result);
    }))
    , m_diagram(std::make_unique<Diagram>())
    , m_undo(new QUndoStack(this))
{
    setObjectName(QStringLiteral("FormPNS"));
    setWindowTitle(QStringLiteral("系统流程图"));
    m_msgObj->setObjectName(QStringLiteral("KxnMsgObj1"));
    // Registers this viewer with the manager; the destructor withdraws it only while it is still
    // the registered one.
    if (m_manager)
        m_manager->SetPnsViewer(this);
    // The default chooser is the file dialog; callers may replace the function, and an empty
    // result cancels OpenDiagram.
    ChooseDiagramFile = [](QWidget *parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("选择流程图"), QString(), DiagramFileFilter());
    };

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_sideBar = new KxnPanel(this);
    m_sideBar->setObjectName(QStringLiteral("SideBar"));
    m_sideBar->setTransparent(false);
    m_sideBar->setBevelOuter(KxnPanel::bvNone);
    m_sideBar->setFixedWidth(120);
    auto *side = new QVBoxLayout(m_sideBar);
    side->setContentsMargins(6, 6, 6, 6);
    connect(newSideButton(m_sideBar, side, QStringLiteral("显示/隐藏工具栏"), "BtnToolbars"), &QToolButton::clicked, this,
            &TFormPNS::ToggleToolbars);
    connect(newSideButton(m_sideBar, side, QStringLiteral("显示网格"), "BtnGrid"), &QToolButton::clicked, this,
            &TFormPNS::ToggleGrid);
    connect(newSideButton(m_sideBar, side, QStringLiteral("导览视窗"), "BtnNavigation"), &QToolButton::clicked, this,
            &TFormPNS::ToggleNavigationWindow);
    connect(newSideButton(m_sideBar, side, QStringLiteral("显示总导航图"), "BtnHome"), &QToolButton::clicked, this,
            &TFormPNS::ShowHomeDiagram);
    side->addStretch(1);
    outer->addWidget(m_sideBar);

    auto *main = new QVBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    auto *bars = new QHBoxLayout;
    bars->setSpacing(0);
    m_fileBar = new QToolBar(this);
    m_fileBar->setObjectName(QStringLiteral("TBToolbarFile"));
    m_open = m_fileBar->addAction(QStringLiteral("开启"), this, &TFormPNS::OpenDiagram);
    m_preview = m_fileBar->addAction(QStringLiteral("预览"), this, &TFormPNS::PreviewDiagram);
    m_print = m_fileBar->addAction(QStringLiteral("打印"), this, &TFormPNS::PrintDiagram);
    m_toolWinBar = new QToolBar(this);
    m_toolWinBar->setObjectName(QStringLiteral("TBToolbarToolWin"));
    m_properties = m_toolWinBar->addAction(QStringLiteral("属性"), this, &TFormPNS::ToggleProperties);
    bars->addWidget(m_fileBar);
    bars->addWidget(m_toolWinBar);
    bars->addStretch(1);
    main->addLayout(bars);
    m_fileBar->hide();
    m_toolWinBar->hide();
    // Properties and opening files are the administrator's.
    m_properties->setVisible(isAdministrator());
    // The open action follows the properties action's visibility, so both appear only for the
    // administrator.
    m_open->setVisible(m_properties->isVisible());

    m_view = new QGraphicsView(this);
    m_view->setObjectName(QStringLiteral("atDiagram1"));
    // Scroll bars and the wheel scroll a diagram larger than the window; dragging pans it.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->setRenderHint(QPainter::Antialiasing);
    // The viewport's events pass through eventFilter, where right clicks become the popup menu.
    m_view->viewport()->installEventFilter(this);
    m_view->setContextMenuPolicy(Qt::DefaultContextMenu);
    main->addWidget(m_view, 1);
    outer->addLayout(main, 1);

    m_popup = new QMenu(this);
    m_popup->addAction(QStringLiteral("进入该功能"), this, [this] {
        if (m_manager && !m_manager->Target.isEmpty() && !m_manager->TargetType.isEmpty())
            post(1);
    });
    m_popup->addAction(QStringLiteral("例外状况处理"), this, &TFormPNS::ExceptionHandling);

    auto *undo = m_undo->createUndoAction(this, QStringLiteral("复原"));
    undo->setShortcut(QKeySequence::Undo);
    auto *redo = m_undo->createRedoAction(this, QStringLiteral("重做"));
    redo->setShortcut(QKeySequence::Redo);
    addAction(undo);
    addAction(redo);

    m_nav = new TFormDiagramRel(m_manager, this);
    // Unticked here, so AutoShow in prepareDiagram does not bring the navigation window up by
    // itself.
    m_nav->AutoShowBox()->setChecked(false);
    m_insp = new TFormDiagramObjInsp(this);
    m_insp->SetUndoStack(m_undo);
    // Puts the navigation window in the bottom-right corner of the primary screen's free area; for
    // an area of 1920 by 1040 from the origin and a window of 300 by 200, it moves to (1619, 839).
    if (const QScreen *s = QApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        m_nav->move(area.right() - m_nav->width(), area.bottom() - m_nav->height());
    }
    // Starts on an empty diagram, so m_scene and m_diagram are set from here on and the inspector
    // has an object.
    showDiagram(std::make_unique<Diagram>());
}

// The view is a child widget deleted later by the QWidget destructor, so it is detached from the
// scene before the scene is freed; the scene goes before the diagram it was built on.
TFormPNS::~TFormPNS()
{
    if (m_manager && m_manager->PnsViewer() == this)
        m_manager->SetPnsViewer(nullptr);
    m_view->setScene(nullptr);
    m_scene.reset();
}

QObject *TFormPNS::kxMsgObj() const
{
    return m_msgObj;
}

// Built once, on the first call, as a function-local static: the kernel's classes first, then the
// framework's blocks, arrows and lines.
const DiagramRegistry &TFormPNS::Registry()
{
    static const DiagramRegistry registry = [] {
        DiagramRegistry r;
        r.registerKernelClasses();
        RegisterKxDiagramBlocks(r);
        RegisterKxDiagramArrows(r);
        RegisterKxDiagramLines(r);
        return r;
    }();
    return registry;
}

// The pattern puts a star before the extension DiagramFile declares, so the dialog lists only
// files ending with it.
QString TFormPNS::DiagramFileFilter()
{
    return QStringLiteral("流程图文件 (*%1)").arg(QLatin1String(DiagramFile::Extension));
}

// The signals are connected and the view switched before the moves, so the old scene and diagram
// are freed only once the view shows the new scene; the old scene is freed before its diagram.
// m_hovered and the undo stack are cleared because they refer to objects of the old diagram.
void TFormPNS::showDiagram(std::unique_ptr<Diagram> diagram)
{
    auto scene = std::make_unique<DiagramScene>(diagram.get());
    connect(scene.get(), &DiagramScene::objectClicked, this, &TFormPNS::ClickObject);
    connect(scene.get(), &DiagramScene::objectHovered, this, &TFormPNS::objectHovered);
    connect(scene.get(), &QGraphicsScene::selectionChanged, this, &TFormPNS::selectionChanged);
    connect(diagram.get(), &Diagram::changed, this, &TFormPNS::applyBackground);
    m_view->setScene(scene.get());
    m_hovered = nullptr;
    m_insp->SetInspectedObject(diagram.get());
    m_scene = std::move(scene);
    m_diagram = std::move(diagram);
    m_undo->clear();
    applyBackground();
}

// Callers check m_manager before calling. The name in the warning is cut to 200 characters.
bool TFormPNS::loadCurrentDiagram()
{
    const QString fileName = m_manager->GetPnsDiagramFile(m_manager->CurrentName);
    if (LoadDiagramFile(fileName))
        return true;
    // A diagram that is not there (or whose name leaves the diagrams folder) is named;
    // one that cannot be read has said why.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        ShowKxnWarning(QStringLiteral("此流程图不存在:&%1").arg(m_manager->CurrentName.left(200)));
    // Nothing else is shown: the manager's current diagram is still the one on screen.
    if (!m_shownName.isEmpty())
        m_manager->CurrentName = m_shownName;
    return false;
}

// A missing file returns false with no message. The file is read into a new Diagram, so a failed
// read leaves the shown diagram, scene and undo stack as they were.
bool TFormPNS::LoadDiagramFile(const QString &fileName)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    auto next = std::make_unique<Diagram>();
    QString error;
    if (!DiagramFile::loadFromFile(*next, fileName, Registry(), &error)) {
        ShowKxnMessage(QStringLiteral("版本不符!&&(%1)").arg(error));
        return false;
    }
    KxnPNS::ApplyPnsSidecar(*next, fileName);
    showDiagram(std::move(next));
    showPointers();
    // Only m_loadedName is set here; m_shownName takes it when the queued prepareDiagram runs.
    m_loadedName = m_manager ? m_manager->CurrentName : QString();
    post(2);
    return true;
}

// Queued on this object: the handler runs on a later pass of the event loop, never inside the
// caller, and is dropped if the viewer is deleted first. 1 carries out the manager's target, 2
// prepares a loaded diagram.
void TFormPNS::post(int lParam)
{
    QMetaObject::invokeMethod(this, [this, lParam] { panelMessage(lParam); }, Qt::QueuedConnection);
}

// Any other value, or 1 without a manager, does nothing.
void TFormPNS::panelMessage(int lParam)
{
    if (lParam == 1 && m_manager)
        m_manager->ExecutePnsTarget();
    else if (lParam == 2)
        prepareDiagram();
}

// AutoShow comes first, then the shown name is set before it is added to the history, and the map
// is cleared before ShowMap places the current node and the targets are added.
void TFormPNS::prepareDiagram()
{
    m_nav->AutoShow();
    m_shownName = m_loadedName;
    m_nav->AddHistory(m_shownName);
    m_sideBar->setColor(m_diagram->color());
    m_nav->ClearMap();
    m_nav->ClearLayers();
    m_nav->ShowMap();
    // When the home and extension home are one diagram, blocks whose diagram target is #EXTHOME
    // are kept off the map and taken out of the diagram after the loop, not while it walks the
    // objects.
    const bool oneHome = m_manager && m_manager->HomeName == m_manager->ExtHomeName;
    QList<DiagramControl *> discard;
    // The map's connectors are worked out once, when every target is placed.
    const KxnConnector::Batch connectors;
    for (DiagramControl *o : m_diagram->objects()) {
        if (!qobject_cast<DiagramBlock *>(o))
            continue;
        const QString target = GetStrPropDef(o, QStringLiteral("Target"), {});
        const QString type = GetStrPropDef(o, QStringLiteral("TargetType"), {});
        const QString option = GetStrPropDef(o, QStringLiteral("TargetOption"), {});
        const QString layer = GetStrPropDef(o, QStringLiteral("Layer"), {});
        // Only DG targets reach the map, matched ignoring case; without a manager the name is only
        // uppercased, so main becomes MAIN. Layers are added for any block with one, whatever its
        // target type.
        if (type.compare(QLatin1String("DG"), Qt::CaseInsensitive) == 0 && !target.isEmpty()) {
            if (oneHome && target.compare(QLatin1String("#EXTHOME"), Qt::CaseInsensitive) == 0)
                discard << o;
            else
                m_nav->AddMapTarget(m_manager ? m_manager->ResolvePnsName(target) : target.toUpper(), option);
        }
        if (!layer.isEmpty())
            m_nav->AddLayer(layer);
    }
    for (DiagramControl *o : std::as_const(discard))
        m_diagram->remove(o);
}

void TFormPNS::showPointers()
{
    // The view's own state: the blocks keep their cursors (and restrictions: the view
    // moves, sizes and turns nothing), so a diagram saved from here keeps its values.
    for (DiagramBlock *block : m_diagram->blocks())
        if (!GetStrPropDef(block, QStringLiteral("Target"), {}).isEmpty())
            m_scene->setViewCursor(block, Qt::PointingHandCursor);
}

// All three fields are overwritten even when empty, so a previous click's target does not carry
// over; execution is queued only when both target and type are set.
void TFormPNS::ClickObject(DiagramControl *object)
{
    if (!object || !m_manager)
        return;
    m_manager->Target = GetStrPropDef(object, QStringLiteral("Target"), {});
    m_manager->TargetType = GetStrPropDef(object, QStringLiteral("TargetType"), {});
    m_manager->TargetOption = GetStrPropDef(object, QStringLiteral("TargetOption"), {});
    if (!m_manager->Target.isEmpty() && !m_manager->TargetType.isEmpty())
        post(1);
}

// Only blocks showing the hand cursor set by showPointers react; leaving a block other than the
// hovered one changes nothing, and the empty QColor removes the view's colour.
void TFormPNS::objectHovered(DiagramControl *object, bool entered)
{
    auto *block = qobject_cast<DiagramBlock *>(object);
    const QGraphicsItem *item = m_scene ? m_scene->itemFor(block) : nullptr;
    if (!block || !item || item->cursor().shape() != Qt::PointingHandCursor)
        return;
    // The highlight is the view's: the block keeps its pen colour.
    if (entered) {
        m_hovered = block;
        m_scene->setViewPenColor(block, QColor(0xC0, 0xC0, 0xC0));
    } else if (m_hovered == block) {
        m_scene->setViewPenColor(block, QColor());
        m_hovered = nullptr;
    }
}

// With nothing selected the inspector shows the diagram itself; otherwise it is reset to none and
// each selected item's object is added.
void TFormPNS::selectionChanged()
{
    if (!m_scene)
        return;
    const QList<QGraphicsItem *> selected = m_scene->selectedItems();
    m_insp->SetInspectedObject(selected.isEmpty() ? m_diagram.get() : nullptr);
    for (QGraphicsItem *item : selected)
        m_insp->AddInspectedObject(DiagramScene::objectOf(item));
}

// Also connected to Diagram::changed, so a change of the diagram's colour redraws the tiles; the
// brush repeats the 10 by 10 tile over the view.
void TFormPNS::applyBackground()
{
    if (!m_gridVisible) {
        m_view->setBackgroundBrush(Qt::NoBrush);
        return;
    }
    QPixmap tile(kGridStep, kGridStep);
    tile.fill(m_diagram->color());
    QPainter p(&tile);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.drawPoint(0, 0);
    p.end();
    m_view->setBackgroundBrush(tile);
}

// Matches the layer name exactly, case included, over the diagram's blocks only.
void TFormPNS::setLayerVisible(bool visible)
{
    const QString layer = m_manager ? m_manager->LayerName : QString();
    for (DiagramBlock *b : m_diagram->blocks())
        if (b->layer() == layer)
            b->setVisible(visible);
}

// The result is always 0, and nothing happens without a manager.
void TFormPNS::handleMsg(const QString &msg, int &result)
{
    result = 0;
    if (!m_manager)
        return;
    if (KxMsg::is(msg, KxMsg::HOME) || KxMsg::is(msg, KxMsg::EXTHOME)) {
        // The history is cleared only when the home diagram reads; its own entry is added later by
        // the queued prepareDiagram, so it becomes the first node of the new history.
        m_manager->SetCurrentDiagram(KxMsg::is(msg, KxMsg::HOME) ? m_manager->HomeName : m_manager->ExtHomeName);
        // The history starts again once the home diagram is read.
        if (loadCurrentDiagram())
            m_nav->ClearHistory();
    } else if (KxMsg::is(msg, KxMsg::CURRENT)) {
        // Compared with m_shownName, which the queued preparation updates.
        if (m_shownName != m_manager->CurrentName)
            loadCurrentDiagram();
    } else if (KxMsg::is(msg, KxMsg::SETLAYERVISIBLE)) {
        setLayerVisible(true);
    } else if (KxMsg::is(msg, KxMsg::SETLAYERINVISIBLE)) {
        setLayerVisible(false);
    } else if (KxMsg::is(msg, KxMsg::CLOSERELFORM)) {
        m_insp->hide();
        m_nav->hide();
    }
}

// The file bar flips and the tool window bar takes its new state, so both show or hide together.
void TFormPNS::ToggleToolbars()
{
    m_fileBar->setVisible(m_fileBar->isHidden());
    m_toolWinBar->setVisible(!m_fileBar->isHidden());
}

void TFormPNS::ToggleGrid()
{
    m_gridVisible = !m_gridVisible;
    applyBackground();
}

void TFormPNS::ToggleNavigationWindow()
{
    m_nav->setVisible(m_nav->isHidden());
}

void TFormPNS::ToggleProperties()
{
    m_insp->setVisible(m_insp->isHidden());
}

void TFormPNS::ShowHomeDiagram()
{
    if (m_manager)
        m_manager->ShowPnsViewer(QString::fromLatin1(KxMsg::HOME));
}

// The manager's name is set before reading, because LoadDiagramFile copies it into m_loadedName;
// it is everything before the file's last dot, plan.v2 for plan.v2.x. On failure the previous name
// is put back.
void TFormPNS::OpenDiagram()
{
    const QString file = ChooseDiagramFile ? ChooseDiagramFile(this) : QString();
    if (file.isEmpty())
        return;
    // The history starts again with the file opened, once it is read.
    const QString previous = m_manager ? m_manager->CurrentName : QString();
    if (m_manager)
        m_manager->SetCurrentDiagram(QFileInfo(file).completeBaseName());
    if (LoadDiagramFile(file))
        m_nav->ClearHistory();
    else if (m_manager)
        m_manager->CurrentName = previous;
}

// The preview asks for pages through paintRequested as often as it needs them, each time rendering
// the current scene.
void TFormPNS::PreviewDiagram()
{
    KxnNestedLoop nested;
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *p) { renderDiagramTo(p, m_scene.get()); });
    preview.exec();
}

// Printing happens only when the dialog is accepted.
void TFormPNS::PrintDiagram()
{
    KxnNestedLoop nested;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        renderDiagramTo(&printer, m_scene.get());
}

// Each call pushes one wait cursor and its timer pops one after a second, so repeated calls stay
// balanced before the message appears.
void TFormPNS::ExceptionHandling()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTimer::singleShot(1000, this, [] {
        QApplication::restoreOverrideCursor();
        ShowKxnMessage(QStringLiteral("此功能未设置 [例外状况处理] 信息."));
    });
}

// The event is ignored so the viewer is hidden and kept; inside an MDI sub-window the sub-window
// itself is hidden, frame included.
void TFormPNS::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->hide();
    else
        hide();
}

// A right click on the viewport maps the position into the scene; an object under it, with a
// manager, has its target copied for the popup's first entry. The event is consumed so the view's
// own context menu does not run; other events go on unchanged.
bool TFormPNS::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport()) {
        if (event->type() == QEvent::ContextMenu && m_scene) {
            auto *ce = static_cast<QContextMenuEvent *>(event);
            DiagramControl *o = m_scene->objectAt(m_view->mapToScene(ce->pos()));
            if (o && m_manager) {
                m_manager->Target = GetStrPropDef(o, QStringLiteral("Target"), {});
                m_manager->TargetType = GetStrPropDef(o, QStringLiteral("TargetType"), {});
                m_manager->TargetOption = GetStrPropDef(o, QStringLiteral("TargetOption"), {});
            }
            m_popup->popup(ce->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
