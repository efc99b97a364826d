#pragma once
// kx::ReportPreview: the engine's preview control: a button bar (first, previous,
// next and last page; zoom 100 %, page width, whole page, two pages; print, save,
// open, find; a host may add buttons such as page setup) over the page area.
// Keys (keyTable()): PgUp/PgDn and the arrow keys page, Home/End go to the first/last
// page, "+"/"-" zoom, Ctrl+F finds, F3 finds again. A key outside the table is left
// unhandled (ignored) for the window around the control.
//
// Saving lists the prepared-report format and every registered export filter;
// opening reads a prepared report. The dialog-free operations (saveTo, openFile,
// find) serve tests and hosts.

#include "platform/report/fill/PreparedReport.h"
#include "platform/report/render/PreviewCanvas.h"

#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QToolBar;

namespace kx {

class ExportFilter;

class ReportPreview : public QWidget
{
    Q_OBJECT
public:
    explicit ReportPreview(QWidget *parent = nullptr);

    static QString preparedMask() { return QStringLiteral("*.frp"); }

    // The control's keyboard commands.
    enum KeyCommand { KeyNextPage, KeyPriorPage, KeyFirstPage, KeyLastPage, KeyZoomIn, KeyZoomOut, KeyFind, KeyFindNext };
    struct KeyBinding
    {
        int key;
        Qt::KeyboardModifiers modifiers; // the modifiers the key needs (others may be held too)
        KeyCommand command;
    };
    static const QList<KeyBinding> &keyTable();
    // Runs the command of a key of the table and accepts the event; false (and the
    // event left as it was) for any other key. A window that passes its keys to the
    // control calls this, never sends the event back to the control.
    bool handleKey(QKeyEvent *event);

    void setReport(const PreparedReport &report);
    const PreparedReport &report() const { return m_report; }
    PreviewCanvas *canvas() const { return m_canvas; }
    QToolBar *toolBar() const { return m_toolBar; }
    void addButton(QAction *action); // a host's button (page setup ...)

    int page() const { return m_canvas->page(); }
    int pageCount() const { return m_report.pageCount(); }
    void setZoomMode(PreviewCanvas::ZoomMode mode);
    PreviewCanvas::ZoomMode zoomMode() const { return m_canvas->zoomMode(); }

    // Finds text from the page shown (or after the last find); false when none.
    bool find(const QString &text);
    bool findNext();
    // Saves through a filter (nullptr: the prepared-report format). Throws ReportError.
    void saveTo(const QString &fileName, ExportFilter *filter = nullptr);
    // Shows the prepared report of the file. Throws ReportError (the report shown
    // stays) for a file that cannot be read.
    void openFile(const QString &fileName);
    void setPrintEnabled(bool on);

    QAction *actFirst, *actPrior, *actNext, *actLast;
    QAction *actZoom100, *actZoomWidth, *actZoomPage, *actZoomTwo;
    QAction *actPrint, *actSave, *actOpen, *actFind;
    // Fired once the pages went to the printer (a host writes its print history); a
    // print that fails fires OnPrintFailed with the cause instead (default: a
    // message box).
    std::function<void()> OnPrinted;
    std::function<void(const QString &message)> OnPrintFailed;

public Q_SLOTS:
    void firstPage() { m_canvas->setPage(0); }
    void priorPage() { m_canvas->setPage(page() - m_canvas->pagesShown()); }
    void nextPage() { m_canvas->setPage(page() + m_canvas->pagesShown()); }
    void lastPage() { m_canvas->setPage(pageCount() - 1); }
    void print();   // the print dialog, then ReportPrinter
    // The save and open dialogs. A save or open that fails is reported in a message
    // box; the report shown stays.
    void save();
    void open();
    void findDialog();

Q_SIGNALS:
    void pageChanged(int page);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateState();
    void showError(const QString &title, const QString &message);
    static const KeyBinding *bindingOf(const QKeyEvent *event);

    PreparedReport m_report;
    PreviewCanvas *m_canvas;
    QToolBar *m_toolBar;
    QLabel *m_pageLabel;
    QString m_findText;
    int m_findPage = 0, m_findObject = -1;
};

} // namespace kx
