#pragma once

// TFormRptFillProgress: the window that shows how far a report's filling has come
// ("正在生成报表：第 N 页") with a button "取消" (or Esc) that cancels it. It shows
// itself only once a fill has taken a while (a quick fill shows nothing), is modal
// for the whole application while it shows (nothing else can start while the report
// fills), and lets the window messages through as the fill reports its progress. In
// daemon mode or without a widget application it shows nothing and the fill runs as
// it would without it.
//
//   kx::ReportFiller filler(report);
//   TFormRptFillProgress progress(filler);
//   prepared = filler.prepare();

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QPushButton;

namespace kx {
class ReportFiller;
struct FillProgress;
} // namespace kx

class TFormRptFillProgress : public QDialog
{
    Q_OBJECT
public:
    // How long a fill runs before the window shows.
    static constexpr int kShowAfterMs = 400;
    // Whether the window can show at all (a widget application, not in daemon mode):
    // false for a fill that runs unattended.
    static bool CanShow();

    // Takes the filler's progress handler for its lifetime.
    explicit TFormRptFillProgress(kx::ReportFiller &filler);
    ~TFormRptFillProgress() override;

    // The fill's progress: the window's text, and the window messages let through.
    void Update(const kx::FillProgress &progress);

    QLabel *LabelProgress = nullptr;
    QPushButton *ButtonCancel = nullptr;

private:
    kx::ReportFiller &m_filler;
    QElapsedTimer m_running;
    bool m_enabled = false;
};
