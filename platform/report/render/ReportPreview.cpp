/*
 * Wraps a PreviewCanvas in a toolbar for page navigation, zoom modes, printing, saving, opening
 * and finding. It keeps its own copy of the prepared report and gives the canvas a pointer to that
 * copy. The canvas's pageChanged refreshes the toolbar state and is passed on. Keys go through one
 * binding table, reached from keyPressEvent and from an event filter on the canvas and its
 * viewport, so the table acts before the scroll area does. Find keeps a page and object position,
 * so findNext continues after the last hit.
 */
#include "platform/report/render/ReportPreview.h"

#include "platform/report/export/ExportFilter.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/render/ReportPrinter.h"

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QToolBar>
#include <QVBoxLayout>

namespace kx {

ReportPreview::ReportPreview(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_canvas = new PreviewCanvas(this);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_canvas, 1);

    // Connects each toolbar action to a member slot and returns it for the act* fields.
    auto add = [&](const QString &text, auto slot) {
        QAction *a = m_toolBar->addAction(text);
        a->setToolTip(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    actFirst = add(QStringLiteral("首页"), &ReportPreview::firstPage);
    actPrior = add(QStringLiteral("上页"), &ReportPreview::priorPage);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setMinimumWidth(60);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_toolBar->addWidget(m_pageLabel);
    actNext = add(QStringLiteral("下页"), &ReportPreview::nextPage);
    actLast = add(QStringLiteral("末页"), &ReportPreview::lastPage);
    m_toolBar->addSeparator();
    // An action group is exclusive by default, so one zoom button at most is checked.
    auto *zoom = new QActionGroup(this);
    auto addZoom = [&](const QString &text, PreviewCanvas::ZoomMode mode) {
        QAction *a = m_toolBar->addAction(text);
        a->setCheckable(true);
        zoom->addAction(a);
        connect(a, &QAction::triggered, this, [this, mode] { setZoomMode(mode); });
        return a;
    };
    actZoom100 = addZoom(QStringLiteral("100%"), PreviewCanvas::Zoom100);
    actZoomWidth = addZoom(QStringLiteral("页宽"), PreviewCanvas::ZoomPageWidth);
    actZoomPage = addZoom(QStringLiteral("整页"), PreviewCanvas::ZoomWholePage);
    actZoomTwo = addZoom(QStringLiteral("两页"), PreviewCanvas::ZoomTwoPages);
    m_toolBar->addSeparator();
    actPrint = add(QStringLiteral("打印"), &ReportPreview::print);
    actSave = add(QStringLiteral("储存"), &ReportPreview::save);
    actOpen = add(QStringLiteral("开启报表"), &ReportPreview::open);
    actFind = add(QStringLiteral("找寻"), &ReportPreview::findDialog);

    connect(m_canvas, &PreviewCanvas::pageChanged, this, [this](int p) {
        updateState();
        Q_EMIT pageChanged(p);
    });
    // Filters on both the canvas and its viewport, so navigation keys reach handleKey before the
    // scroll area scrolls with them.
    m_canvas->installEventFilter(this);
    m_canvas->viewport()->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    // Sets the canvas mode and checks the 100% button to match.
    setZoomMode(PreviewCanvas::Zoom100);
    updateState();
}

// The report is copied in and the canvas points at the copy, so the caller's object need not
// outlive the preview. Finding restarts from page 0.
void ReportPreview::setReport(const PreparedReport &report)
{
    m_report = report;
    m_findPage = 0;
    m_findObject = -1;
    m_canvas->setReport(&m_report);
    updateState();
}

void ReportPreview::addButton(QAction *action)
{
    m_toolBar->addAction(action);
}

void ReportPreview::setZoomMode(PreviewCanvas::ZoomMode mode)
{
    m_canvas->setZoomMode(mode);
    actZoom100->setChecked(mode == PreviewCanvas::Zoom100);
    actZoomWidth->setChecked(mode == PreviewCanvas::ZoomPageWidth);
    actZoomPage->setChecked(mode == PreviewCanvas::ZoomWholePage);
    actZoomTwo->setChecked(mode == PreviewCanvas::ZoomTwoPages);
    updateState();
}

// Next and last need a page beyond those shown: with 5 pages in two-page mode at index 3, 3 + 2 is
// not below 5, so both are off, and the label reads "4 / 5".
void ReportPreview::updateState()
{
    const int count = pageCount();
    m_pageLabel->setText(count ? QStringLiteral("%1 / %2").arg(page() + 1).arg(count) : QString());
    actFirst->setEnabled(page() > 0);
    actPrior->setEnabled(page() > 0);
    actNext->setEnabled(page() + m_canvas->pagesShown() < count);
    actLast->setEnabled(page() + m_canvas->pagesShown() < count);
}

void ReportPreview::setPrintEnabled(bool on)
{
    actPrint->setEnabled(on);
    actSave->setEnabled(on);
}

// Starts on the current page before its first object; -1 makes findNext try object 0.
bool ReportPreview::find(const QString &text)
{
    m_findText = text;
    m_findPage = page();
    m_findObject = -1;
    return findNext();
}

// Searches from the object after the last hit; findText moves p and o to the next hit. Without a
// hit the position stays, so the next search starts from the same place.
bool ReportPreview::findNext()
{
    int p = m_findPage, o = m_findObject + 1;
    if (!m_report.findText(m_findText, p, o))
        return false;
    m_findPage = p;
    m_findObject = o;
    m_canvas->setPage(p);
    m_canvas->setMarked(p, o);
    return true;
}

// Without a filter the report is saved in the prepared-report format.
void ReportPreview::saveTo(const QString &fileName, ExportFilter *filter)
{
    if (filter)
        m_report.exportTo(*filter, fileName);
    else
        m_report.saveToFile(fileName);
}

// Loading into a local first means a load that throws leaves the shown report as it was.
void ReportPreview::openFile(const QString &fileName)
{
    PreparedReport r;
    r.loadFromFile(fileName);
    setReport(r);
}

// The dialog's 1-based range becomes 0-based indexes; all pages leaves the list empty. Copies and
// collation are passed to ReportPrinter and the printer's own count is set to 1. A failure goes to
// OnPrintFailed when set, otherwise to a message box, and OnPrinted runs only after success.
void ReportPreview::print()
{
    if (!actPrint->isEnabled() || pageCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    QList<int> pages;
    if (printer.printRange() == QPrinter::PageRange)
        for (int p = printer.fromPage(); p <= printer.toPage(); ++p)
            pages.append(p - 1);
    else if (printer.printRange() == QPrinter::CurrentPage)
        pages.append(page());
    const int copies = printer.copyCount();
    const bool collate = printer.collateCopies();
    printer.setCopyCount(1);
    try {
        ReportPrinter::print(m_report, printer, pages, copies, collate);
    } catch (const ReportError &e) {
        if (OnPrintFailed)
            OnPrintFailed(e.message());
        else
            showError(QStringLiteral("打印"), e.message());
        return;
    }
    if (OnPrinted)
        OnPrinted();
}

// The prepared format is the first choice. A caption that lacks its mask gets it appended, and a
// caption already listed is skipped.
void ReportPreview::save()
{
    if (!actSave->isEnabled())
        return;
    QStringList filters{QStringLiteral("Prepared report (%1)").arg(preparedMask())};
    // Every form that offers a filter registers its own: each kind is listed once.
    QList<ExportFilter::Entry> entries;
    for (const ExportFilter::Entry &e : ExportFilter::registered()) {
        const QString caption = e.caption.contains(e.mask) ? e.caption : QStringLiteral("%1 (%2)").arg(e.caption, e.mask);
        if (filters.contains(caption))
            continue;
        filters.append(caption);
        entries.append(e);
    }
    QString chosen;
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("储存"), QString(),
                                                      filters.join(QStringLiteral(";;")), &chosen);
    if (file.isEmpty())
        return;
    const int index = int(filters.indexOf(chosen));
    // Index 0, or a choice not found (-1), means the prepared format; otherwise entries is one
    // behind filters. A QPointer reads null if the filter is deleted while its dialog runs.
    QPointer<ExportFilter> filter = index > 0 ? entries[index - 1].filter.data() : nullptr;
    try {
        if (!filter) {
            saveTo(file, nullptr);
            return;
        }
        // The filter's options window and export see the page shown here ("current page").
        filter->setShownPage(page());
        // Clears the shown page on every way out: cancel, success or a thrown error.
        const auto forget = qScopeGuard([&filter] {
            if (filter)
                filter->setShownPage(-1);
        });
        if (filter->ShowModal() != QDialog::Accepted)
            return;
        saveTo(file, filter);
    } catch (const ReportError &e) {
        showError(QStringLiteral("储存"), e.message());
    }
}

void ReportPreview::open()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("开启报表"), QString(),
                                                      QStringLiteral("Prepared report (%1)").arg(preparedMask()));
    if (file.isEmpty())
        return;
    try {
        openFile(file);
    } catch (const ReportError &e) {
        showError(QStringLiteral("开启报表"), e.message());
    }
}

void ReportPreview::showError(const QString &title, const QString &message)
{
    QMessageBox::warning(this, title, message);
}

// Prefilled with the last search; cancel or empty text does nothing.
void ReportPreview::findDialog()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("找寻"), QStringLiteral("找寻"), QLineEdit::Normal,
                                               m_findText, &ok);
    if (ok && !text.isEmpty())
        find(text);
}

// Built once; bindings are tried in this order and the first match wins.
const QList<ReportPreview::KeyBinding> &ReportPreview::keyTable()
{
    static const QList<KeyBinding> table{
        {Qt::Key_PageDown, Qt::NoModifier, KeyNextPage},  {Qt::Key_Right, Qt::NoModifier, KeyNextPage},
        {Qt::Key_PageUp, Qt::NoModifier, KeyPriorPage},   {Qt::Key_Left, Qt::NoModifier, KeyPriorPage},
        {Qt::Key_Home, Qt::NoModifier, KeyFirstPage},     {Qt::Key_End, Qt::NoModifier, KeyLastPage},
        {Qt::Key_Plus, Qt::NoModifier, KeyZoomIn},        {Qt::Key_Equal, Qt::NoModifier, KeyZoomIn},
        {Qt::Key_Minus, Qt::NoModifier, KeyZoomOut},      {Qt::Key_F, Qt::ControlModifier, KeyFind},
        {Qt::Key_F3, Qt::NoModifier, KeyFindNext},
    };
    return table;
}

// The binding's modifiers must be held and extra ones are allowed: Ctrl+Shift+F still finds, and
// Shift+PageDown still turns the page.
const ReportPreview::KeyBinding *ReportPreview::bindingOf(const QKeyEvent *event)
{
    for (const KeyBinding &b : keyTable())
        if (event->key() == b.key && (event->modifiers() & b.modifiers) == b.modifiers)
            return &b;
    return nullptr;
}

bool ReportPreview::handleKey(QKeyEvent *event)
{
    const KeyBinding *binding = bindingOf(event);
    if (!binding)
        return false;
    event->accept();
    switch (binding->command) {
    case KeyNextPage: nextPage(); break;
    case KeyPriorPage: priorPage(); break;
    case KeyFirstPage: firstPage(); break;
    case KeyLastPage: lastPage(); break;
    // Each step multiplies or divides by 1.25; the canvas clamps the result and switches to custom
    // zoom.
    case KeyZoomIn: m_canvas->setZoom(m_canvas->zoom() * 1.25); break;
    case KeyZoomOut: m_canvas->setZoom(m_canvas->zoom() / 1.25); break;
    case KeyFind: findDialog(); break;
    case KeyFindNext: findNext(); break;
    }
    return true;
}

void ReportPreview::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

// Returning true consumes a bound key, so the watched widget never sees it.
bool ReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    // The page area would scroll with some of these keys: the table comes first.
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

} // namespace kx
