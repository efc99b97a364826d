/*
 * Builds a top-level window that puts the engine's preview control under four tool bars of
 * text-only buttons. Each button triggers one of the control's own actions, and the control's own
 * bar stays hidden. updateButtons copies each button's enabled state from its action whenever the
 * page or an action changes, so turning print off through the control also greys the window's
 * buttons. applyZoom drives the zoom buttons as a checked group. ShowModal runs a local event loop
 * that ends when closeEvent emits Closed, at most once, and the first activation applies the
 * stored zoom again.
 */
#include "framework/report/form/KxRptPreviewWindow.h"

#include "framework/core/runtime/KxNestedLoop.h"
#include "platform/report/model/Report.h"
#include "platform/report/render/PageRenderer.h"
#include "platform/report/render/ReportPreview.h"

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPointer>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a text-only, auto-raised button owned by the bar and added to it, using the hint as both
// tooltip and status-bar text.
QToolButton *previewButton(QToolBar *bar, const char *name, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(b);
    return b;
}

// Makes a fixed tool bar whose caption becomes the bar's window title.
QToolBar *previewToolBar(QWidget *parent, const char *name, const QString &caption)
{
    auto *bar = new QToolBar(caption, parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setMovable(false);
    return bar;
}

} // namespace

KxnRptPreviewWindow::KxnRptPreviewWindow(QWidget *owner)
    : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("KxnRptPreview"));
    setWindowTitle(QStringLiteral("报表预览"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *dock = new QWidget(this);
    dock->setObjectName(QStringLiteral("TBDock1"));
    auto *bars = new QHBoxLayout(dock);
    bars->setContentsMargins(2, 2, 2, 2);
    bars->setSpacing(6);
    TBToolbar1 = previewToolBar(dock, "TBToolbar1", QStringLiteral("Pages"));
    TBToolbar2 = previewToolBar(dock, "TBToolbar2", QStringLiteral("Tools"));
    TBToolbar3 = previewToolBar(dock, "TBToolbar3", QStringLiteral("Zoom"));
    TBToolbar4 = previewToolBar(dock, "TBToolbar4", QStringLiteral("Close"));
    // The three working bars sit on the left, and the stretch pushes the close bar to the right
    // edge.
    for (QToolBar *b : {TBToolbar1, TBToolbar2, TBToolbar3})
        bars->addWidget(b);
    bars->addStretch();
    bars->addWidget(TBToolbar4);
    layout->addWidget(dock);

    m_preview = new kx::ReportPreview(this);
    m_preview->setObjectName(QStringLiteral("frPreview1"));
    // The engine's own bar gives way to the window's; its actions do the work.
    m_preview->toolBar()->hide();
    layout->addWidget(m_preview, 1);

    ToolbarButtonLeftest = previewButton(TBToolbar1, "ToolbarButtonLeftest", QStringLiteral("|<"), QStringLiteral("首页"));
    ToolbarButtonLeft = previewButton(TBToolbar1, "ToolbarButtonLeft", QStringLiteral("<"), QStringLiteral("上页"));
    ToolbarButtonRight = previewButton(TBToolbar1, "ToolbarButtonRight", QStringLiteral(">"), QStringLiteral("下页"));
    ToolbarButtonRightest = previewButton(TBToolbar1, "ToolbarButtonRightest", QStringLiteral(">|"), QStringLiteral("末页"));
    ToolbarButtonPrint = previewButton(TBToolbar2, "ToolbarButtonPrint", QStringLiteral("打印"), QStringLiteral("打印"));
    ToolbarButtonSave = previewButton(TBToolbar2, "ToolbarButtonSave", QStringLiteral("储存"), QStringLiteral("储存"));
    ToolbarButtonOpen = previewButton(TBToolbar2, "ToolbarButtonOpen", QStringLiteral("开启"), QStringLiteral("开启报表"));
    ToolbarButtonFind = previewButton(TBToolbar2, "ToolbarButtonFind", QStringLiteral("找寻"), QStringLiteral("找寻"));
    ToolbarButtonVw100 = previewButton(TBToolbar3, "ToolbarButtonVw100", QStringLiteral("100%"), QStringLiteral("显示大小: 100%"));
    ToolbarButtonVwFx = previewButton(TBToolbar3, "ToolbarButtonVwFx", QStringLiteral("整页"), QStringLiteral("显示大小: 整页"));
    ToolbarButtonVwPg = previewButton(TBToolbar3, "ToolbarButtonVwPg", QStringLiteral("页宽"), QStringLiteral("显示大小: 页宽"));
    ToolbarButtonPageSetup = previewButton(TBToolbar2, "ToolbarButtonPageSetup", QStringLiteral("页面设置"),
                                           QStringLiteral("页面设置"));
    ToolbarButtonClose = previewButton(TBToolbar4, "ToolbarButtonClose", QStringLiteral("关闭"), QStringLiteral("关闭"));
    // Page setup is an action that the button triggers, so its handler is written only once,
    // below.
    actPageSetup = new QAction(QStringLiteral("页面设置"), this);
    actPageSetup->setObjectName(QStringLiteral("actPageSetup"));
    m_preview->addButton(actPageSetup); // the engine's own bar keeps its commands, hidden
    connect(ToolbarButtonPageSetup, &QToolButton::clicked, actPageSetup, &QAction::trigger);
    connect(actPageSetup, &QAction::triggered, this, [this] {
        const kx::PreparedReport &report = m_preview->report();
        // Nothing happens without a handler or before any page is prepared, because the dialog is
        // seeded from the current page.
        if (!OnPageSetup || report.pageCount() == 0)
            return;
        QPrinter printer;
        // QList::value gives a default-constructed page for an out-of-range index instead of
        // failing.
        const kx::PreparedPage &page = report.pages.value(m_preview->page());
        printer.setPageLayout(kx::PageRenderer::pageLayout(page));
        // The page holds its margins in tenths of a millimetre: a left margin of 150 becomes 15
        // mm.
        printer.setPageMargins(QMarginsF(page.marginLeft, page.marginTop, page.marginRight, page.marginBottom) / 10.0,
                               QPageLayout::Millimeter);
        KxnNestedLoop nested;
        QPageSetupDialog dialog(&printer, this);
        // Only an accepted dialog reaches OnPageSetup, with the layout as the user left it;
        // cancelling changes nothing.
        if (dialog.exec() == QDialog::Accepted)
            OnPageSetup(printer.pageLayout());
    });
    // A click toggles a checkable button, even an already checked one, but each click then runs
    // applyZoom, which sets all three buttons again.
    for (QToolButton *b : {ToolbarButtonVw100, ToolbarButtonVwFx, ToolbarButtonVwPg})
        b->setCheckable(true);

    kx::ReportPreview *p = m_preview;
    connect(ToolbarButtonLeftest, &QToolButton::clicked, p->actFirst, &QAction::trigger);
    connect(ToolbarButtonLeft, &QToolButton::clicked, p->actPrior, &QAction::trigger);
    connect(ToolbarButtonRight, &QToolButton::clicked, p->actNext, &QAction::trigger);
    connect(ToolbarButtonRightest, &QToolButton::clicked, p->actLast, &QAction::trigger);
    connect(ToolbarButtonPrint, &QToolButton::clicked, p->actPrint, &QAction::trigger);
    connect(ToolbarButtonSave, &QToolButton::clicked, p->actSave, &QAction::trigger);
    connect(ToolbarButtonOpen, &QToolButton::clicked, p->actOpen, &QAction::trigger);
    connect(ToolbarButtonFind, &QToolButton::clicked, p->actFind, &QAction::trigger);
    // The zoom modes are 0 for 100 %, 1 for page width and 2 for whole page; the bar's button
    // order (100 %, whole page, page width) does not follow these numbers.
    connect(ToolbarButtonVw100, &QToolButton::clicked, this, [this] { applyZoom(0); });
    connect(ToolbarButtonVwPg, &QToolButton::clicked, this, [this] { applyZoom(1); });
    connect(ToolbarButtonVwFx, &QToolButton::clicked, this, [this] { applyZoom(2); });
    // Only this button sets the modal result to 1; any other way of closing leaves it at 0.
    connect(ToolbarButtonClose, &QToolButton::clicked, this, [this] {
        m_modalResult = 1;
        close();
    });
    // The buttons follow the control's actions after a page change and whenever one of these
    // actions changes, for instance when print is turned off.
    connect(p, &kx::ReportPreview::pageChanged, this, &KxnRptPreviewWindow::updateButtons);
    for (QAction *a : {p->actFirst, p->actPrior, p->actNext, p->actLast, p->actPrint, p->actSave})
        connect(a, &QAction::changed, this, &KxnRptPreviewWindow::updateButtons);

    // Without a primary screen a 1024 by 768 area is assumed; the window is at most 900 by 700, so
    // on an 800 by 600 area it becomes 800 by 600.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
    resize(qMin(900, screen.width()), qMin(700, screen.height()));
    // Starts at 100 % so that one zoom button is checked before any report is shown.
    applyZoom(0);
}

KxnRptPreviewWindow::~KxnRptPreviewWindow() = default;

void KxnRptPreviewWindow::SetCaption(const QString &text)
{
    setWindowTitle(QStringLiteral("%1 - %2").arg(QStringLiteral("报表预览"), text));
}

void KxnRptPreviewWindow::SetPrintEnabled(bool on)
{
    m_preview->setPrintEnabled(on);
    updateButtons();
}

bool KxnRptPreviewWindow::PrintEnabled() const
{
    // Read from the control's print action, so it reports whatever state the control last set.
    return m_preview->actPrint->isEnabled();
}

void KxnRptPreviewWindow::applyZoom(int mode)
{
    // Any mode outside 1 to 3, a negative one included, falls back to 100 %.
    switch (mode) {
    case 1: m_preview->setZoomMode(kx::PreviewCanvas::ZoomPageWidth); break;
    case 2: m_preview->setZoomMode(kx::PreviewCanvas::ZoomWholePage); break;
    case 3: m_preview->setZoomMode(kx::PreviewCanvas::ZoomTwoPages); break;
    default: m_preview->setZoomMode(kx::PreviewCanvas::Zoom100); break;
    }
    // The active zoom's button is marked; two pages has no button.
    ToolbarButtonVw100->setChecked(mode == 0);
    ToolbarButtonVwPg->setChecked(mode == 1);
    ToolbarButtonVwFx->setChecked(mode == 2);
    updateButtons();
}

void KxnRptPreviewWindow::updateButtons()
{
    const kx::ReportPreview *p = m_preview;
    // Open and find are not mirrored here, so they stay enabled.
    ToolbarButtonLeftest->setEnabled(p->actFirst->isEnabled());
    ToolbarButtonLeft->setEnabled(p->actPrior->isEnabled());
    ToolbarButtonRight->setEnabled(p->actNext->isEnabled());
    ToolbarButtonRightest->setEnabled(p->actLast->isEnabled());
    ToolbarButtonPrint->setEnabled(p->actPrint->isEnabled());
    ToolbarButtonSave->setEnabled(p->actSave->isEnabled());
}

void KxnRptPreviewWindow::ShowReport(const kx::PreparedReport &report, int initialZoom)
{
    // The zoom applies now and is kept for FormActivate, which applies it again at the first
    // activation.
    m_preview->setReport(report);
    m_initialZoom = initialZoom;
    applyZoom(initialZoom);
}

void KxnRptPreviewWindow::FormActivate()
{
    // m_report is a QPointer, so a report destroyed in the meantime reads as null and is not made
    // current.
    if (m_report)
        kx::Report::setCurrent(m_report);
    // Later activations keep whatever zoom the user has picked since.
    if (!m_activated) {
        m_activated = true;
        applyZoom(m_initialZoom);
    }
}

bool KxnRptPreviewWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(event);
}

void KxnRptPreviewWindow::ShowModal()
{
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QPointer<KxnRptPreviewWindow> self(this);
    connect(this, &KxnRptPreviewWindow::Closed, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    raise();
    activateWindow();
    KxnNestedLoop nested;
    // A window that closed during show, raise or activation would never emit Closed again, so the
    // loop is not entered.
    if (!m_closed)
        loop.exec(QEventLoop::DialogExec);
}

void KxnRptPreviewWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Closed is emitted only for an accepted close and only once, even if close is called again.
    if (event->isAccepted() && !m_closed) {
        m_closed = true;
        Q_EMIT Closed();
    }
}

void KxnRptPreviewWindow::keyPressEvent(QKeyEvent *event)
{
    // The control's key table runs here directly: an event sent to the control and
    // left unhandled there would come back to this window as its parent, and again.
    if (!m_preview->handleKey(event))
        QWidget::keyPressEvent(event);
}
