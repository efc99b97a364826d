/*
 * Shows a report fill's progress and lets the user cancel it. The constructor takes the filler's
 * OnProgress hook and the destructor clears it, so the dialog must not outlive the filler. The
 * window appears only after kShowAfterMs of filling, and only where CanShow allows.
 */
#include "framework/report/component/fmRptFillProgress.h"

#include "framework/core/env/KxEnvAccess.h"
#include "platform/report/fill/ReportFiller.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormRptFillProgress::TFormRptFillProgress(kx::ReportFiller &filler)
    : QDialog(QApplication::activeWindow())
    , m_filler(filler)
{
    setObjectName(QStringLiteral("FormRptFillProgress"));
    setWindowTitle(QStringLiteral("生成报表"));
    setWindowModality(Qt::ApplicationModal);
    LabelProgress = new QLabel(QStringLiteral("正在生成报表…"), this);
    LabelProgress->setMinimumWidth(260);
    ButtonCancel = new QPushButton(QStringLiteral("取消"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelProgress);
    layout->addLayout(buttons);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Cancel and Esc end the fill; the window goes with the fill.
    connect(this, &QDialog::rejected, this, [this] { m_filler.cancel(); });
    // Read once, so a process without widgets or a daemon never shows the window.
    m_enabled = CanShow();
    m_running.start();
    m_filler.OnProgress = [this](const kx::FillProgress &p) { Update(p); };
}

bool TFormRptFillProgress::CanShow()
{
    // True only for a widgets application that is not running as a daemon.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) && !KxEnv::runAsDaemon();
}

TFormRptFillProgress::~TFormRptFillProgress()
{
    m_filler.OnProgress = nullptr;
}

void TFormRptFillProgress::Update(const kx::FillProgress &progress)
{
    // Nothing after a cancel, so the label is not rewritten while the fill ends.
    if (!m_enabled || m_filler.isCancelled())
        return;
    if (!isVisible()) {
        if (m_running.elapsed() < kShowAfterMs)
            return;
        show();
    }
    LabelProgress->setText(progress.pass > 1 ? QStringLiteral("正在生成报表：第 %1 页（第 %2 遍）").arg(progress.pages).arg(progress.pass)
                                             : QStringLiteral("正在生成报表：第 %1 页").arg(progress.pages));
    // Lets the window paint and its Cancel button respond while the fill keeps the event loop
    // busy.
    QCoreApplication::processEvents();
}
