#pragma once

// KxnRptPreviewWindow: the window in which a report form shows its prepared report
// (caption "报表预览 - <text>"): the engine's preview control with its page, zoom,
// print, save, open and find buttons, and a page-setup button ("页面设置") that lets
// the user choose paper, orientation and margins (OnPageSetup fills the report again
// with them). Every key goes to the preview control. Closing the window reports
// Closed; the report form frees it then.

#include <QWidget>

#include <functional>

class QAction;
class QPageLayout;

namespace kx {
class PreparedReport;
class ReportPreview;
} // namespace kx

class KxnRptPreviewWindow : public QWidget
{
    Q_OBJECT
public:
    explicit KxnRptPreviewWindow(QWidget *owner = nullptr);
    ~KxnRptPreviewWindow() override;

    kx::ReportPreview *Preview() const { return m_preview; }
    // The caption: "报表预览 - " and the text.
    void SetCaption(const QString &text);
    // Print and save together.
    void SetPrintEnabled(bool on);
    bool PrintEnabled() const;
    // Shows the prepared pages at the initial zoom (0 100 %, 1 page width, 2 whole
    // page, 3 two pages).
    void ShowReport(const kx::PreparedReport &report, int initialZoom);
    // Shows the window modally and returns when it closes.
    void ShowModal();

    QAction *actPageSetup;
    // The page layout the user chose in the page-setup dialog.
    std::function<void(const QPageLayout &layout)> OnPageSetup;

Q_SIGNALS:
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    kx::ReportPreview *m_preview;
    bool m_closed = false;
};
