#pragma once

// KxnRptPreviewWindow (TKxnRptPreview): the window in which a report form shows its
// prepared report (caption "报表预览", "报表预览 - <text>" with SetCaption): the
// engine's preview control under the framework's tool bars:
//   navigation  "首页", "上页", "下页", "末页"
//   "Tools"     "打印", "储存", "开启报表", "找寻"
//   zoom        "显示大小: 100%", "显示大小: 整页", "显示大小: 页宽" (the active one checked)
//   "Close"     "关闭"
// and a page-setup button ("页面设置") with which the user chooses paper, orientation
// and margins (OnPageSetup fills the report again with them).
// Without the print right (SetPrintEnabled(false)) printing and saving (which holds
// the exports) are off; navigation, zoom, opening and finding stay on. When the
// window is activated its report becomes the engine's current report, and the first
// activation applies the report's initial zoom (0 100 %, 1 page width, 2 whole page,
// 3 two pages: no zoom button checked then). Every key goes to the preview control.
// Closing the window reports Closed; the report form frees it then.

#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QPageLayout;
class QToolBar;
class QToolButton;

namespace kx {
class PreparedReport;
class Report;
class ReportPreview;
} // namespace kx

class KxnRptPreviewWindow : public QWidget
{
    Q_OBJECT
public:
    explicit KxnRptPreviewWindow(QWidget *owner = nullptr);
    ~KxnRptPreviewWindow() override;

    kx::ReportPreview *Preview() const { return m_preview; }
    // The report the window shows (the report form's).
    kx::Report *Report() const { return m_report; }
    void SetReport(kx::Report *report) { m_report = report; }
    // The caption: "报表预览 - " and the text.
    void SetCaption(const QString &text);
    // Print and save together.
    void SetPrintEnabled(bool on);
    bool PrintEnabled() const;
    // Shows the prepared pages; the initial zoom (0 100 %, 1 page width, 2 whole page,
    // 3 two pages) applies now and again at the first activation.
    void ShowReport(const kx::PreparedReport &report, int initialZoom);
    int InitialZoom() const { return m_initialZoom; }
    // Shows the window modally and returns when it closes.
    void ShowModal();
    // 1 (OK) after the close button, 0 otherwise.
    int ModalResult() const { return m_modalResult; }

    QToolBar *TBToolbar1, *TBToolbar2, *TBToolbar3, *TBToolbar4;
    QToolButton *ToolbarButtonLeftest, *ToolbarButtonLeft, *ToolbarButtonRight, *ToolbarButtonRightest;
    QToolButton *ToolbarButtonPrint, *ToolbarButtonSave, *ToolbarButtonOpen, *ToolbarButtonFind;
    QToolButton *ToolbarButtonVw100, *ToolbarButtonVwFx, *ToolbarButtonVwPg;
    QToolButton *ToolbarButtonClose;
    QToolButton *ToolbarButtonPageSetup;
    QAction *actPageSetup;
    // The page layout the user chose in the page-setup dialog.
    std::function<void(const QPageLayout &layout)> OnPageSetup;

public Q_SLOTS:
    // The window was activated: its report is the engine's current report; the first
    // time, the initial zoom applies.
    void FormActivate();

Q_SIGNALS:
    void Closed();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyZoom(int mode);
    void updateButtons();

    kx::ReportPreview *m_preview;
    QPointer<kx::Report> m_report;
    int m_initialZoom = 0;
    bool m_activated = false;
    bool m_closed = false;
    int m_modalResult = 0;
};

// The window's name in the framework's reports.
using TKxnRptPreview = KxnRptPreviewWindow;
