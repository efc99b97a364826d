/*
 * Builds the report designer's main window around a DesignDocument. The window places the canvas,
 * the tool palette, the property list dock, the page tabs and the status bar, then connects them.
 * Menu and toolbar actions forward to the document. The document's signals rebuild the page tabs
 * and enable or disable the actions. Opening a file, starting a new report and closing the window
 * all pass through maybeSave, which first commits any value still being typed in the property
 * list. exec runs a modal local event loop that closeEvent quits, and returns whether any save
 * succeeded; OnError, OnAskFileName and OnAskSaveChanges replace the dialogs when they are set.
 */
#include "platform/report/designer/ReportDesigner.h"

#include "platform/report/designer/DesignCanvas.h"
#include "platform/report/designer/DesignPainter.h"
#include "platform/report/designer/DesignPalette.h"
#include "platform/report/designer/DesignViews.h"
#include "platform/report/designer/DesignerKinds.h"
#include "platform/report/designer/MemoEditor.h"
#include "platform/report/designer/PictureEditor.h"
#include "platform/report/designer/PropertyInspector.h"
#include "platform/report/designer/ScriptEditor.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/model/ReportView.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace kx {

namespace {

// Both the open dialog and the save dialog use this filter.
const QString kTemplateFilter = QStringLiteral("报表格式 (*.frf)");

// The restrictions an object's pop-up menu offers.
const QList<QPair<int, QString>> &restrictionItems()
{
    // The menu shows these items in this order; each one sets or clears its own bit in the view's
    // Restrictions.
    static const QList<QPair<int, QString>> items = {
        {ViewRestriction::DontModify, QStringLiteral("不可修改")},
        {ViewRestriction::DontSize, QStringLiteral("不可调整大小")},
        {ViewRestriction::DontMove, QStringLiteral("不可移动")},
        {ViewRestriction::DontDelete, QStringLiteral("不可删除")},
        {ViewRestriction::DontEditMemo, QStringLiteral("不可编辑文字")},
        {ViewRestriction::DontEditScript, QStringLiteral("不可编辑脚本")},
    };
    return items;
}

// The band types the band tool offers, in the order users think of them.
const QList<BandType> &insertableBands()
{
    static const QList<BandType> types = {
        BandType::ReportTitle,   BandType::ReportSummary, BandType::PageHeader,      BandType::PageFooter,
        BandType::MasterHeader,  BandType::MasterData,    BandType::MasterFooter,    BandType::DetailHeader,
        BandType::DetailData,    BandType::DetailFooter,  BandType::SubDetailHeader, BandType::SubDetailData,
        BandType::SubDetailFooter, BandType::GroupHeader, BandType::GroupFooter,     BandType::ColumnHeader,
        BandType::ColumnFooter,  BandType::Overlay};
    return types;
}

// Looks the name up in the meta-object, so only declared properties count, not dynamic ones.
bool hasProperty(const QObject *o, const char *name)
{
    return o->metaObject()->indexOfProperty(name) >= 0;
}

} // namespace

ReportDesigner::ReportDesigner(Report *report, QWidget *parent)
    : QMainWindow(parent)
    , m_document(new DesignDocument(report, this))
{
    setObjectName(QStringLiteral("ReportDesigner"));
    resize(1180, 800);
    m_canvas = new DesignCanvas(m_document, this);
    m_palette = new DesignPalette(this);
    addToolBar(Qt::LeftToolBarArea, m_palette);
    m_inspector = new PropertyInspector(m_document, this);
    auto *dock = new QDockWidget(QStringLiteral("属性"), this);
    dock->setObjectName(QStringLiteral("InspectorDock"));
    dock->setWidget(m_inspector);
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    // Starts the property dock 300 pixels wide.
    resizeDocks({dock}, {300}, Qt::Horizontal);

    auto *center = new QWidget(this);
    auto *layout = new QVBoxLayout(center);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pageTabs = new QTabBar(center);
    m_pageTabs->setObjectName(QStringLiteral("PageTabs"));
    m_pageTabs->setShape(QTabBar::RoundedNorth);
    layout->addWidget(m_pageTabs);
    layout->addWidget(m_canvas, 1);
    setCentralWidget(center);

    m_position = new QLabel(this);
    m_modified = new QLabel(this);
    statusBar()->addWidget(m_position, 1);
    statusBar()->addPermanentWidget(m_modified);

    buildActions();
    buildMenus();
    // The action is added to the canvas so that its Return shortcut, limited to the widget below,
    // fires only while the canvas has focus.
    m_canvas->addAction(actEdit);

    connect(m_palette, &DesignPalette::toolChosen, m_canvas, &DesignCanvas::setTool);
    // After an object is placed, both the palette and the canvas go back to no tool, so each
    // choice of tool places one object.
    connect(m_canvas, &DesignCanvas::toolUsed, this, [this] {
        m_palette->setTool(QString());
        m_canvas->setTool(QString());
    });
    connect(m_canvas, &DesignCanvas::bandRequested, this, &ReportDesigner::chooseBand);
    connect(m_canvas, &DesignCanvas::objectActivated, this, [this](ReportView *v) { editObject(v); });
    // The menu lives on the stack; exec blocks until it closes, so the chosen action's slot runs
    // while the menu still exists.
    connect(m_canvas, &DesignCanvas::contextMenuRequested, this, [this](ReportView *v, const QPoint &at) {
        QMenu menu(this);
        buildPopupMenu(menu, v);
        menu.exec(at);
    });
    connect(m_canvas, &DesignCanvas::positionChanged, this, [this](const QPoint &p) {
        m_position->setText(QStringLiteral("%1, %2").arg(p.x()).arg(p.y()));
    });
    // A double click in the property list opens the script editor for "Script" and the object
    // editor for any other property, in each case for the first selected view; with nothing
    // selected the list shows the page, and nothing opens.
    connect(m_inspector, &PropertyInspector::editRequested, this, [this](const QString &property) {
        const QList<ReportView *> selected = m_document->selection();
        if (selected.isEmpty())
            return;
        if (property.compare(QLatin1String("Script"), Qt::CaseInsensitive) == 0)
            editScript(selected.first());
        else
            editObject(selected.first());
    });
    // A tab change sets the document's page; updatePages blocks the tab bar's signals, so its own
    // setCurrentIndex does not feed back here.
    connect(m_pageTabs, &QTabBar::currentChanged, m_document, &DesignDocument::setCurrentPage);
    connect(m_document, &DesignDocument::currentPageChanged, this, &ReportDesigner::updatePages);
    connect(m_document, &DesignDocument::changed, this, &ReportDesigner::updatePages);
    connect(m_document, &DesignDocument::captionChanged, this, &QWidget::setWindowTitle);
    connect(m_document, &DesignDocument::modifiedChanged, this, &ReportDesigner::updateActions);
    connect(m_document, &DesignDocument::selectionChanged, this, &ReportDesigner::updateActions);
    // A history move changes what can be undone or redone, so the action states are refreshed.
    connect(m_document->undoStack(), &QUndoStack::indexChanged, this, &ReportDesigner::updateActions);
    setWindowTitle(m_document->caption());
    updatePages();
    updateActions();
}

ReportDesigner::~ReportDesigner()
{
    // The children go after this part of the window: the document's last signals
    // (its history cleared as it goes) must not reach a window being destroyed.
    m_document->disconnect(this);
    m_document->undoStack()->disconnect(this);
    // Nor does a value still being typed in the property list.
    m_inspector->leaveDocument();
}

void ReportDesigner::buildActions()
{
    // Each action is connected with the window as context, so its slot stops with the window; an
    // empty key sequence leaves the action without a shortcut.
    auto make = [this](const QString &text, const QKeySequence &key, auto slot) {
        auto *a = new QAction(text, this);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Document commands capture this pointer, not the window, since they need nothing else.
    DesignDocument *d = m_document;
    actNew = make(QStringLiteral("新增(&N)"), QKeySequence::New, [this] { newReport(); });
    actOpen = make(QStringLiteral("开启(&O)..."), QKeySequence::Open, [this] { openFile(); });
    actSave = make(QStringLiteral("储存(&S)"), QKeySequence::Save, [this] { save(); });
    actSaveAs = make(QStringLiteral("另存新档(&A)..."), QKeySequence(), [this] { saveAs(); });
    actClose = make(QStringLiteral("关闭(&X)"), QKeySequence(), [this] { close(); });
    actUndo = make(QStringLiteral("复原(&U)"), QKeySequence::Undo, [d] { d->undo(); });
    actRedo = make(QStringLiteral("重做(&R)"), QKeySequence::Redo, [d] { d->redo(); });
    actCut = make(QStringLiteral("剪下(&T)"), QKeySequence::Cut, [d] { d->cut(); });
    actCopy = make(QStringLiteral("复制(&C)"), QKeySequence::Copy, [d] { d->copy(); });
    actPaste = make(QStringLiteral("贴上(&P)"), QKeySequence::Paste, [d] { d->paste(); });
    actDelete = make(QStringLiteral("删除(&D)"), QKeySequence(), [d] { d->deleteSelection(); });
    actSelectAll = make(QStringLiteral("全选(&A)"), QKeySequence::SelectAll, [d] { d->selectAll(); });
    actEdit = make(QStringLiteral("编辑(&E)..."), QKeySequence(Qt::Key_Return), [this] {
        const QList<ReportView *> s = m_document->selection();
        if (!s.isEmpty())
            editObject(s.first());
    });
    // Enter edits the object only on the page: in the property list it confirms a value.
    actEdit->setShortcutContext(Qt::WidgetShortcut);
    // The helper captures make and d by reference; this is safe because it is used only inside
    // this function, and the lambda it creates copies d and how.
    auto align = [&](const QString &text, DesignDocument::Align how) {
        return make(text, QKeySequence(), [d, how] { d->align(how); });
    };
    actAlignLeft = align(QStringLiteral("靠左对齐"), DesignDocument::Align::Lefts);
    actAlignRight = align(QStringLiteral("靠右对齐"), DesignDocument::Align::Rights);
    actAlignTop = align(QStringLiteral("靠上对齐"), DesignDocument::Align::Tops);
    actAlignBottom = align(QStringLiteral("靠下对齐"), DesignDocument::Align::Bottoms);
    actAlignHCenter = align(QStringLiteral("水平置中"), DesignDocument::Align::HorzCenters);
    actAlignVCenter = align(QStringLiteral("垂直置中"), DesignDocument::Align::VertCenters);
    actSameWidth = align(QStringLiteral("同宽"), DesignDocument::Align::SameWidth);
    actSameHeight = align(QStringLiteral("同高"), DesignDocument::Align::SameHeight);
    actFront = make(QStringLiteral("移到最上层"), QKeySequence(), [d] { d->bringToFront(); });
    actBack = make(QStringLiteral("移到最下层"), QKeySequence(), [d] { d->sendToBack(); });
    actAddPage = make(QStringLiteral("新增页"), QKeySequence(), [d] { d->addPage(); });
    actDeletePage = make(QStringLiteral("删除页"), QKeySequence(), [d] { d->deletePage(d->currentPageIndex()); });
    // triggered carries the new checked state, which becomes the snap setting.
    actSnap = make(QStringLiteral("对齐格线"), QKeySequence(), [this](bool on) { m_document->setSnapToGrid(on); });
    actSnap->setCheckable(true);
    actSnap->setChecked(m_document->snapToGrid());
    // Zoom in and zoom out are the same factor applied both ways: 1.0 becomes 1.25, then 1.5625,
    // and zooming out twice returns to 1.0.
    actZoomIn = make(QStringLiteral("放大"), QKeySequence::ZoomIn, [this] { m_canvas->setZoom(m_canvas->zoom() * 1.25); });
    actZoomOut = make(QStringLiteral("缩小"), QKeySequence::ZoomOut, [this] { m_canvas->setZoom(m_canvas->zoom() / 1.25); });
    actZoom100 = make(QStringLiteral("100%"), QKeySequence(), [this] { m_canvas->setZoom(1.0); });
}

void ReportDesigner::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("档案(&F)"));
    file->addActions({actNew, actOpen, actSave, actSaveAs});
    file->addSeparator();
    file->addAction(actClose);
    QMenu *edit = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    edit->addActions({actUndo, actRedo});
    edit->addSeparator();
    edit->addActions({actCut, actCopy, actPaste, actDelete, actSelectAll});
    edit->addSeparator();
    edit->addActions({actEdit, actFront, actBack});
    QMenu *arrange = menuBar()->addMenu(QStringLiteral("对齐(&A)"));
    arrange->addActions({actAlignLeft, actAlignRight, actAlignTop, actAlignBottom, actAlignHCenter, actAlignVCenter,
                         actSameWidth, actSameHeight});
    QMenu *pages = menuBar()->addMenu(QStringLiteral("页(&P)"));
    pages->addActions({actAddPage, actDeletePage});
    QMenu *view = menuBar()->addMenu(QStringLiteral("检视(&V)"));
    view->addActions({actSnap, actZoomIn, actZoomOut, actZoom100});

    QToolBar *main = addToolBar(QStringLiteral("档案"));
    main->setObjectName(QStringLiteral("FileBar"));
    main->setToolButtonStyle(Qt::ToolButtonTextOnly);
    main->addActions({actNew, actOpen, actSave});
    main->addSeparator();
    main->addActions({actUndo, actRedo, actCut, actCopy, actPaste, actDelete});
    main->addSeparator();
    main->addActions({actZoomOut, actZoom100, actZoomIn});
    QToolBar *aligning = addToolBar(QStringLiteral("对齐"));
    aligning->setObjectName(QStringLiteral("AlignBar"));
    aligning->setToolButtonStyle(Qt::ToolButtonTextOnly);
    aligning->addActions({actAlignLeft, actAlignRight, actAlignTop, actAlignBottom, actSameWidth, actSameHeight,
                          actFront, actBack});
}

void ReportDesigner::updateActions()
{
    const bool any = !m_document->selection().isEmpty();
    const bool several = m_document->selection().size() > 1;
    actUndo->setEnabled(m_document->canUndo());
    actRedo->setEnabled(m_document->canRedo());
    // Actions on objects need at least one selected view.
    for (QAction *a : {actCut, actCopy, actDelete, actEdit, actFront, actBack})
        a->setEnabled(any);
    // Aligning or equalising sizes needs two or more selected views, since one view has nothing to
    // line up with.
    for (QAction *a : {actAlignLeft, actAlignRight, actAlignTop, actAlignBottom, actAlignHCenter, actAlignVCenter,
                       actSameWidth, actSameHeight})
        a->setEnabled(several);
    // The last page cannot be deleted: the action is on only while there are two or more pages.
    actDeletePage->setEnabled(m_document->pageCount() > 1);
    m_modified->setText(m_document->isModified() ? QStringLiteral("已修改") : QString());
}

void ReportDesigner::updatePages()
{
    // Blocking keeps the tab changes below from emitting currentChanged, which would otherwise
    // call setCurrentPage again.
    const QSignalBlocker block(m_pageTabs);
    // Extra tabs are removed from the end and missing ones added with their position as caption:
    // two tabs for four pages add "第 3 页" and "第 4 页".
    while (m_pageTabs->count() > m_document->pageCount())
        m_pageTabs->removeTab(m_pageTabs->count() - 1);
    while (m_pageTabs->count() < m_document->pageCount())
        m_pageTabs->addTab(QStringLiteral("第 %1 页").arg(m_pageTabs->count() + 1));
    m_pageTabs->setCurrentIndex(m_document->currentPageIndex());
    updateActions();
}

void ReportDesigner::chooseBand(int top)
{
    QMenu menu(this);
    for (BandType t : insertableBands()) {
        QAction *a = menu.addAction(DesignPainter::bandCaption(t));
        // The band is inserted at the top position the canvas sent, whichever type is picked.
        connect(a, &QAction::triggered, this, [this, t, top] { m_document->insertBand(t, top); });
    }
    menu.exec(QCursor::pos());
}

void ReportDesigner::showError(const QString &message)
{
    // When the OnError hook is set, it takes the message in place of the warning box.
    if (OnError)
        OnError(message);
    else
        QMessageBox::warning(this, windowTitle(), message);
}

bool ReportDesigner::saveAs()
{
    // An untitled report proposes no file name.
    const QString current = m_document->isUntitled() ? QString() : m_document->fileName();
    const QString file = OnAskFileName ? OnAskFileName(current)
                                       : QFileDialog::getSaveFileName(this, QStringLiteral("另存新档"), current,
                                                                      kTemplateFilter);
    if (file.isEmpty())
        return false;
    try {
        // Any result other than Saved reports false and leaves m_savedOnce as it was.
        if (m_document->saveAs(file) != DesignDocument::SaveResult::Saved)
            return false;
    } catch (const ReportError &e) {
        showError(e.message());
        return false;
    }
    // The flag stays set even if later changes are discarded, so exec reports that the template
    // was stored at least once.
    m_savedOnce = true;
    return true;
}

bool ReportDesigner::save()
{
    // Commits the value being typed so it goes into the saved file.
    m_inspector->finishEdit();
    try {
        switch (m_document->save()) {
        case DesignDocument::SaveResult::Saved:
            m_savedOnce = true;
            return true;
        case DesignDocument::SaveResult::NeedsFileName:
            // A report without a file name goes on to ask for one.
            return saveAs();
        case DesignDocument::SaveResult::NotAllowed:
        case DesignDocument::SaveResult::NotSaved:
            return false;
        }
    } catch (const ReportError &e) {
        showError(e.message());
    }
    // Reached after a save error has been shown.
    return false;
}

bool ReportDesigner::newReport()
{
    // Unsaved work is asked about first, as for opening and closing.
    return maybeSave() && m_document->newReport();
}

void ReportDesigner::openFile()
{
    if (!maybeSave())
        return;
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("开启"), QString(), kTemplateFilter);
    if (file.isEmpty())
        return;
    try {
        // An error while opening is only shown; the designer stays open.
        m_document->open(file);
    } catch (const ReportError &e) {
        showError(e.message());
    }
}

bool ReportDesigner::maybeSave()
{
    // A value still being typed in the property list is one of the changes asked about.
    m_inspector->finishEdit();
    // An unmodified report needs no question and lets the caller go on.
    if (!m_document->isModified())
        return true;
    const QString question = QStringLiteral("报表格式已修改，是否储存？");
    // The hook's answer is compared with QMessageBox's button codes, so it must return those
    // values.
    const int answer = OnAskSaveChanges
                           ? OnAskSaveChanges(question)
                           : QMessageBox::question(this, windowTitle(), question,
                                                   QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // After Save, the result of save decides, so a failed or cancelled save leaves the caller
    // stopped.
    if (answer == QMessageBox::Save)
        return save();
    // Any other answer, Cancel or closing the box, stops the caller.
    return answer == QMessageBox::Discard;
}

void ReportDesigner::closeEvent(QCloseEvent *event)
{
    // When the user cancels or the save fails, the window stays open.
    if (!maybeSave()) {
        event->ignore();
        return;
    }
    event->accept();
    // m_loop is set only while exec runs, so a window shown without exec closes without quitting
    // any loop.
    if (m_loop)
        m_loop->quit();
}

bool ReportDesigner::exec()
{
    // Application modality blocks the other windows while the loop below runs.
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    m_loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    // Cleared because the pointer refers to a local that is about to go.
    m_loop = nullptr;
    return m_savedOnce;
}

// One call that opens a modal designer on the report and returns whether the template was saved.
bool ReportDesigner::design(Report &report, const QString &fileName, QWidget *parent)
{
    ReportDesigner designer(&report, parent);
    designer.document()->setFileName(fileName);
    // Cleared after the file name is set, so closing with no edits asks nothing.
    designer.document()->setModified(false);
    return designer.exec();
}

// Editors are tried in order: one registered for the view's kind, then the memo editor, then the
// picture editor; any other view gives false.
bool ReportDesigner::editObject(ReportView *view)
{
    if (!view)
        return false;
    if (const DesignerKinds::Editor editor = DesignerKinds::editor(view->kind()))
        return editor(this, *m_document, *view);
    if (qobject_cast<MemoView *>(view))
        return MemoEditor::edit(*m_document, *view, this);
    // The property check comes first, so prop is read only on views that declare Picture, and only
    // a byte-array picture opens the editor.
    if (hasProperty(view, "Picture") && view->prop(QStringLiteral("Picture")).metaType().id() == QMetaType::QByteArray)
        return PictureEditor::edit(*m_document, *view, this);
    return false;
}

bool ReportDesigner::editScript(ReportView *view)
{
    return view && ScriptEditor::edit(*m_document, *view, this);
}

// The check mark shows the clicked view's value and canChange decides whether the item is enabled,
// but a click sets the property on the whole selection.
QAction *ReportDesigner::toggleAction(QMenu &menu, ReportView *view, const QString &caption, const QString &property)
{
    QAction *a = menu.addAction(caption);
    a->setCheckable(true);
    a->setChecked(view->prop(property).toBool());
    a->setEnabled(m_document->canChange(view, property));
    connect(a, &QAction::triggered, this, [this, property](bool on) { m_document->setSelectionProperty(property, on); });
    return a;
}

void ReportDesigner::buildPopupMenu(QMenu &menu, ReportView *view)
{
    if (!view) {
        menu.addAction(actPaste);
        menu.addAction(actSelectAll);
        QMenu *bands = menu.addMenu(QStringLiteral("插入区段"));
        for (BandType t : insertableBands())
            connect(bands->addAction(DesignPainter::bandCaption(t)), &QAction::triggered, this,
                    [this, t] { m_document->insertBand(t); });
        return;
    }
    menu.addAction(actEdit);
    QAction *script = menu.addAction(QStringLiteral("编辑脚本..."));
    connect(script, &QAction::triggered, this, [this, view] { editScript(view); });
    menu.addSeparator();
    // Band views get the split and new-page toggles; other views get only Stretched, and only when
    // they declare it.
    if (isBandView(view)) {
        toggleAction(menu, view, QStringLiteral("跨页分割"), QStringLiteral("AllowSplit"));
        toggleAction(menu, view, QStringLiteral("新页于后"), QStringLiteral("NewPageAfter"));
    } else if (hasProperty(view, "Stretched")) {
        toggleAction(menu, view, QStringLiteral("可伸展"), QStringLiteral("Stretched"));
    }
    QMenu *limits = menu.addMenu(QStringLiteral("限制"));
    for (const auto &item : restrictionItems()) {
        QAction *a = limits->addAction(item.second);
        a->setCheckable(true);
        a->setChecked(view->isRestricted(item.first));
        // The bit is copied out so the lambda keeps its own value after the loop moves on.
        const int bit = item.first;
        connect(a, &QAction::triggered, this, [this, view, bit](bool on) {
            // A change applies only to the clicked view and starts from its restrictions at click
            // time: with none set, checking DontMove stores just DontMove.
            m_document->setProperty(view, QStringLiteral("Restrictions"),
                                    on ? view->restrictions() | bit : view->restrictions() & ~bit);
        });
    }
    menu.addSeparator();
    menu.addActions({actCut, actCopy, actPaste, actDelete});
    menu.addSeparator();
    menu.addActions({actFront, actBack});
    // Items specific to the view's kind, when registered, come last, after a separator.
    if (const DesignerKinds::Popup popup = DesignerKinds::popup(view->kind())) {
        menu.addSeparator();
        popup(menu, *m_document, *view);
    }
}

} // namespace kx
