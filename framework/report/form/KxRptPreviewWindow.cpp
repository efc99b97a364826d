#include "framework/report/form/KxRptPreviewWindow.h"

#include "platform/report/render/PageRenderer.h"
#include "platform/report/render/ReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

KxnRptPreviewWindow::KxnRptPreviewWindow(QWidget *owner)
    : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("KxnRptPreview"));
    setWindowTitle(QStringLiteral("报表预览"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_preview = new kx::ReportPreview(this);
    m_preview->setObjectName(QStringLiteral("frPreview1"));
    layout->addWidget(m_preview);
    actPageSetup = new QAction(QStringLiteral("页面设置"), this);
    actPageSetup->setObjectName(QStringLiteral("actPageSetup"));
    m_preview->addButton(actPageSetup);
    connect(actPageSetup, &QAction::triggered, this, [this] {
        const kx::PreparedReport &report = m_preview->report();
        if (!OnPageSetup || report.pageCount() == 0)
            return;
        QPrinter printer;
        printer.setPageLayout(kx::PageRenderer::pageLayout(report.pages.value(m_preview->page())));
        const kx::PreparedPage &page = report.pages.value(m_preview->page());
        printer.setPageMargins(QMarginsF(page.marginLeft, page.marginTop, page.marginRight, page.marginBottom) / 10.0,
                               QPageLayout::Millimeter);
        QPageSetupDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted)
            OnPageSetup(printer.pageLayout());
    });
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
    resize(qMin(900, screen.width()), qMin(700, screen.height()));
}

KxnRptPreviewWindow::~KxnRptPreviewWindow() = default;

void KxnRptPreviewWindow::SetCaption(const QString &text)
{
    setWindowTitle(QStringLiteral("%1 - %2").arg(QStringLiteral("报表预览"), text));
}

void KxnRptPreviewWindow::SetPrintEnabled(bool on)
{
    m_preview->setPrintEnabled(on);
}

bool KxnRptPreviewWindow::PrintEnabled() const
{
    return m_preview->actPrint->isEnabled();
}

void KxnRptPreviewWindow::ShowReport(const kx::PreparedReport &report, int initialZoom)
{
    m_preview->setReport(report);
    switch (initialZoom) {
    case 1: m_preview->setZoomMode(kx::PreviewCanvas::ZoomPageWidth); break;
    case 2: m_preview->setZoomMode(kx::PreviewCanvas::ZoomWholePage); break;
    case 3: m_preview->setZoomMode(kx::PreviewCanvas::ZoomTwoPages); break;
    default: m_preview->setZoomMode(kx::PreviewCanvas::Zoom100); break;
    }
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
    if (!m_closed)
        loop.exec(QEventLoop::DialogExec);
}

void KxnRptPreviewWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && !m_closed) {
        m_closed = true;
        Q_EMIT Closed();
    }
}

void KxnRptPreviewWindow::keyPressEvent(QKeyEvent *event)
{
    QApplication::sendEvent(m_preview, event);
}
