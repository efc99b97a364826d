/*
 * Holds the editing state of a report being designed (current page, selection, undo history, file
 * name) and carries out the designer's edits on the Report model. Edits run inside a ChangeScope
 * named with the step's text. beforeChange and afterChange count nesting, so only the outermost
 * pair snapshots the report's XML, and a DesignSnapshot step is pushed only when the XML differs.
 * Undo and redo first check that the step still matches the live template. restoreState then
 * rebuilds it, rewriting only the view elements that differ when everything else matches. The
 * selection is kept by weak pointers, and by name across steps, so deleted views drop out and
 * restored ones are found again.
 */
#include "platform/report/designer/DesignDocument.h"

#include "platform/report/designer/DesignRestrictions.h"
#include "platform/report/designer/DesignSnapshot.h"
#include "platform/report/designer/DesignViews.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportFile.h"
#include "platform/report/model/ReportPage.h"

#include <algorithm>
#include <limits>
#include "platform/report/model/ReportView.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QMimeData>
#include <QSet>

#include <memory>
#include <vector>


namespace kx {

namespace {

// Clipboard format for copied objects; its data is the XML of a one-page report holding copies of
// the selection (see copySelection).
const QString kDesignObjectsMime = QStringLiteral("application/x-kx-report-objects");
// Pasted objects land this far from where they were copied.
constexpr int kPasteOffset = 8;

// Sets a published property of a page by name (case-insensitive).
bool setPageObjectProperty(QObject &o, const QString &name, const QVariant &value)
{
    // Only properties declared by the object's own class are searched (from propertyOffset on),
    // not those of its base classes; the first name matching without regard to case is used.
    const QMetaObject *mo = o.metaObject();
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
        QMetaProperty p = mo->property(i);
        if (QString::fromLatin1(p.name()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The value is converted to the property's type before writing; a failed conversion, a
        // refused write or a name matching no property all give false.
        QVariant v = value;
        return v.convert(p.metaType()) && p.write(&o, v);
    }
    return false;
}

} // namespace

DesignDocument::DesignDocument(Report *report, QObject *parent)
    : QObject(parent)
    , m_report(report)
{
    Q_ASSERT(report);
    // A report without pages gets one, so currentPage has something to return from the start.
    if (m_report->pages().isEmpty())
        m_report->addPage();
    m_undo.setUndoLimit(kUndoLimit);
    // Entering or leaving the clean index is reported through emitModified, which signals only
    // when isModified really flips.
    connect(&m_undo, &QUndoStack::cleanChanged, this, [this] { emitModified(); });
}

DesignDocument::~DesignDocument()
{
    // The steps refer to this document; they go before it does.
    m_undo.clear();
}

void DesignDocument::setFileName(const QString &fileName)
{
    // An unchanged name returns early, so captionChanged is not sent.
    if (m_fileName == fileName)
        return;
    m_fileName = fileName;
    Q_EMIT captionChanged(caption());
}

bool DesignDocument::isUntitled() const
{
    // A blank name counts as untitled, and so does a path whose completeBaseName equals
    // untitledName() in any case, whatever its folder or last suffix.
    const QString base = QFileInfo(m_fileName).completeBaseName();
    return m_fileName.trimmed().isEmpty() || base.compare(untitledName(), Qt::CaseInsensitive) == 0;
}

void DesignDocument::setTitle(const QString &title)
{
    m_title = title;
    Q_EMIT captionChanged(caption());
}

QString DesignDocument::caption() const
{
    return QStringLiteral("%1 - %2").arg(m_title, m_fileName.isEmpty() ? untitledName() : m_fileName);
}

bool DesignDocument::isModified() const
{
    // Modified either when forced (setModified(true), or history dropped in runStep) or when the
    // undo stack is away from its clean index.
    return m_forcedModified || !m_undo.isClean();
}

void DesignDocument::setModified(bool on)
{
    m_forcedModified = on;
    // Clearing the flag also marks the current undo index clean, so undoing past it later reports
    // modified again.
    if (!on)
        m_undo.setClean();
    emitModified();
}

void DesignDocument::emitModified()
{
    const bool now = isModified();
    // m_lastModified caches the last value sent, so modifiedChanged fires only on a transition.
    if (now == m_lastModified)
        return;
    m_lastModified = now;
    Q_EMIT modifiedChanged(now);
}

int DesignDocument::pageCount() const
{
    return int(m_report->pages().size());
}

ReportPage *DesignDocument::currentPage() const
{
    // value() gives null rather than failing when m_page is past the end of the list.
    return m_report->pages().value(m_page);
}

void DesignDocument::setCurrentPage(int index)
{
    // Clamped into range: with 3 pages, 7 gives 2 and -1 gives 0; with no pages, 0.
    index = qBound(0, index, qMax(0, pageCount() - 1));
    if (index == m_page)
        return;
    m_page = index;
    // The old selection belongs to the page being left, so it is cleared.
    clearSelection();
    Q_EMIT currentPageChanged(m_page);
}

ReportPage *DesignDocument::addPage()
{
    if (isRestricted(DesignerRestriction::DontCreatePage))
        return nullptr;
    ReportPage *page = nullptr;
    {
        ChangeScope change(*this, QStringLiteral("新增页"));
        page = m_report->addPage();
        // The new page takes paper, orientation and margins from the page current before it; the
        // inequality guards against copying a page onto itself.
        if (ReportPage *like = currentPage(); like && like != page) {
            page->setPaper(like->paperNumber(), like->paperWidth(), like->paperHeight());
            page->setOrientation(like->orientation());
            page->setMargins(like->marginLeft(), like->marginTop(), like->marginRight(), like->marginBottom());
        }
        // Switching to the new page inside the scope lets the step record it as the page after,
        // while the page before is restored on undo.
        setCurrentPage(pageCount() - 1);
    }
    return page;
}

bool DesignDocument::deletePage(int index)
{
    // The last remaining page cannot be deleted, and an index out of range is refused before any
    // step opens.
    if (isRestricted(DesignerRestriction::DontDeletePage) || pageCount() <= 1 || index < 0 || index >= pageCount())
        return false;
    ChangeScope change(*this, QStringLiteral("删除页"));
    clearSelection();
    delete m_report->pages().at(index);
    // m_page is clamped to the page count as it now stands; deleting the last of 3 pages while it
    // is current moves to index 1.
    m_page = qBound(0, m_page, pageCount() - 1);
    // Sent even when the index stays the same, since another page may now stand at it.
    Q_EMIT currentPageChanged(m_page);
    return true;
}

bool DesignDocument::setPageProperty(const QString &name, const QVariant &value)
{
    ReportPage *page = currentPage();
    if (!page || isRestricted(DesignerRestriction::DontEditPage))
        return false;
    ChangeScope change(*this, QStringLiteral("页面设定"));
    // PaperNumber is not written as a plain property; it goes through setPaper with the page's
    // current width and height, and a value that is not an integer gives false.
    if (name.compare(QLatin1String("PaperNumber"), Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const int number = value.toInt(&ok);
        if (!ok)
            return false;
        page->setPaper(number, page->paperWidth(), page->paperHeight());
        return true;
    }
    // A refused write inside the scope leaves the XML unchanged, so afterChange pushes no step.
    return setPageObjectProperty(*page, name, value);
}

int DesignDocument::snap(int value) const
{
    if (!m_snap)
        return value;
    // Rounds to the nearest grid multiple, halves away from zero: with grid 8, 13 gives 16, 12
    // gives 16 and -12 gives -16.
    return int(std::lround(double(value) / m_grid)) * m_grid;
}

int DesignDocument::bandWidth() const
{
    const ReportPage *p = currentPage();
    if (!p)
        return 0;
    // Usable band width is the page width less the left and right margins, which are held in
    // tenths and converted to design units.
    return p->widthUnits() - designUnitsOfTenths(p->marginLeft()) - designUnitsOfTenths(p->marginRight());
}

void DesignDocument::beforeChange()
{
    // Only the outermost call takes the snapshot; inner calls just deepen the count.
    if (m_changeDepth++ > 0)
        return;
    // The XML, page index and selection names together make the state that undo returns to.
    m_before = m_report->toXml();
    m_beforePage = m_page;
    m_beforeSelection = selectionNames();
}

void DesignDocument::afterChange(const QString &text)
{
    // An afterChange without a matching beforeChange is ignored, so the depth never goes below
    // zero.
    if (m_changeDepth <= 0)
        return;
    // Inner scopes return here; the step is built only when the outermost one closes.
    if (--m_changeDepth > 0)
        return;
    QByteArray after = m_report->toXml();
    QByteArray before = std::move(m_before);
    // m_before is emptied so the snapshot is not kept alive between changes.
    m_before.clear();
    // An edit that changed nothing, such as a refused write, leaves no step and sends no changed.
    if (after == before)
        return;
    // Each side carries XML, page and selection, so either direction restores what the user was
    // looking at.
    m_undo.push(new DesignSnapshot(*this, {std::move(before), m_beforePage, m_beforeSelection},
                                   {std::move(after), m_page, selectionNames()}, text));
    Q_EMIT changed();
}

QByteArray DesignDocument::currentXml() const
{
    // Inside runStep, m_stepXml already holds the live XML, so the step reads that instead of
    // serializing the report again.
    return m_stepXml.isEmpty() ? m_report->toXml() : m_stepXml;
}

qsizetype DesignDocument::historyBytes() const
{
    qsizetype bytes = 0;
    for (int i = 0; i < m_undo.count(); ++i)
        bytes += static_cast<const DesignSnapshot *>(m_undo.command(i))->keptBytes();
    return bytes;
}

void DesignDocument::undo()
{
    runStep(true);
}

void DesignDocument::redo()
{
    runStep(false);
}

void DesignDocument::runStep(bool back)
{
    // At either end of the history there is nothing to do.
    if (back ? !m_undo.canUndo() : !m_undo.canRedo())
        return;
    m_stepXml = m_report->toXml();
    // Undo uses the command just below the index, redo the one at it: at index 3, undo checks
    // command 2 and redo checks command 3.
    const auto *step = static_cast<const DesignSnapshot *>(m_undo.command(m_undo.index() - (back ? 1 : 0)));
    // The step verifies that the live XML equals the side it expects to leave; otherwise applying
    // it would silently discard a change made without a step.
    if (back ? step->undoesFrom(m_stepXml) : step->redoesFrom(m_stepXml)) {
        back ? m_undo.undo() : m_undo.redo();
    } else {
        qWarning("report designer: the template changed outside its undo history; the history is dropped");
        // The history is dropped rather than applied, and the document is forced modified because
        // the undo stack is cleared.
        m_forcedModified = true; // the template is not the one saved
        m_undo.clear();
        emitModified();
    }
    // Emptied so currentXml serializes the live report again after the step.
    m_stepXml.clear();
}

void DesignDocument::restoreState(const QByteArray &now, const QByteArray &xml, int page, const QStringList &selection)
{
    // The selection is emptied first because restoring may delete or rewrite the views it points
    // to.
    m_selection.clear();
    // The targeted rewrite is tried first; if the template differs in shape, the whole XML is
    // loaded instead.
    if (!restoreViews(now, xml))
        m_report->loadFromXml(xml);
    // The recorded page is clamped in case the restored report has fewer pages.
    m_page = qBound(0, page, qMax(0, pageCount() - 1));
    // Views are found again by name, since a full load creates new objects; selectNamed itself
    // sends no signal, so it is sent below.
    selectNamed(selection);
    Q_EMIT currentPageChanged(m_page);
    Q_EMIT changed();
    Q_EMIT selectionChanged();
}

namespace {

QByteArrayView elementName(QByteArrayView element)
{
    // Scans from the second byte to the first space, slash, '>' or newline; "<Memo Name=..." gives
    // "<Memo", so elements of the same tag compare equal.
    qsizetype end = 1;
    while (end < element.size() && element[end] != ' ' && element[end] != '/' && element[end] != '>'
           && element[end] != '\n')
        ++end;
    return element.sliced(0, end);
}

} // namespace

bool DesignDocument::restoreViews(const QByteArray &now, const QByteArray &xml)
{
    // For each page, the byte ranges of its view elements in the current XML and in the target
    // XML.
    const QList<QList<ReportFile::Span>> from = ReportFile::viewSpans(now);
    const QList<QList<ReportFile::Span>> to = ReportFile::viewSpans(xml);
    const QList<ReportPage *> pages = m_report->pages();
    // Both texts must have the same number of pages as each other and as the live report, or the
    // spans cannot be paired with pages.
    if (from.isEmpty() || from.size() != to.size() || from.size() != pages.size())
        return false;
    const QByteArrayView a(now), b(xml);
    QList<ReportView *> changed;
    QList<QByteArrayView> elements;
    qsizetype aAt = 0, bAt = 0;
    for (qsizetype p = 0; p < from.size(); ++p) {
        const QList<ReportView *> views = pages[p]->views();
        // Equal view counts let the k-th span stand for the k-th live view of the page.
        if (from[p].size() != to[p].size() || from[p].size() != views.size())
            return false;
        for (qsizetype k = 0; k < from[p].size(); ++k) {
            const ReportFile::Span x = from[p][k], y = to[p][k];
            // What lies between the views (the report's and the pages' own values) is the same.
            if (a.sliced(aAt, x.begin - aAt) != b.sliced(bAt, y.begin - bAt))
                return false;
            const QByteArrayView was = a.sliced(x.begin, x.end - x.begin);
            const QByteArrayView will = b.sliced(y.begin, y.end - y.begin);
            if (was != will) {
                // The tag must match because assignFrom rewrites the existing object in place and
                // cannot change its kind.
                if (elementName(was) != elementName(will)) // another kind of object
                    return false;
                // Identical elements are skipped; only differing views are queued, each with its
                // new text.
                changed.append(views[k]);
                elements.append(will);
            }
            // The cursors move past both elements, so the next comparison covers only the text
            // between views.
            aAt = x.end;
            bAt = y.end;
        }
    }
    // The text after the last view must match as well.
    if (a.sliced(aAt) != b.sliced(bAt))
        return false;
    // Every element read before any view changes: a failure leaves the template whole.
    std::vector<std::unique_ptr<ReportView>> read;
    try {
        for (QByteArrayView e : elements)
            read.emplace_back(ReportFile::readView(*m_report, e.toByteArray()));
    } catch (const ReportError &) {
        // A ReportError while reading any element gives false, and restoreState falls back to a
        // full load.
        return false;
    }
    for (qsizetype i = 0; i < changed.size(); ++i) {
        // The read copy is applied to the live object, so pointers to it (the selection, other
        // widgets) stay valid.
        changed[i]->assignFrom(*read[size_t(i)]);
        if (auto *memo = qobject_cast<MemoView *>(changed[i]))
            memo->setResolvedFormat(static_cast<const MemoView &>(*read[size_t(i)]).resolvedFormat());
    }
    return true;
}

void DesignDocument::resetHistory()
{
    // Clears the steps, drops the forced flag and marks clean, so a fresh or loaded template
    // starts unmodified with no undo.
    m_undo.clear();
    m_forcedModified = false;
    m_undo.setClean();
    emitModified();
}

QList<ReportView *> DesignDocument::selection() const
{
    QList<ReportView *> out;
    out.reserve(m_selection.size());
    // Entries whose view has been deleted are null and are left out.
    for (const auto &v : m_selection)
        if (v)
            out.append(v);
    return out;
}

bool DesignDocument::isSelected(const ReportView *view) const
{
    for (const auto &v : m_selection)
        if (v == view)
            return true;
    return false;
}

void DesignDocument::select(ReportView *view, bool add)
{
    // Without add, the old selection is replaced; a null view then simply clears it.
    if (!add)
        m_selection.clear();
    // A view already selected is not added twice; selectionChanged is sent even when nothing
    // changed.
    if (view && !isSelected(view))
        m_selection.append(view);
    Q_EMIT selectionChanged();
}

void DesignDocument::toggle(ReportView *view)
{
    if (!view)
        return;
    // Removes the view if selected, otherwise appends it, so Shift-clicks keep the selection
    // order.
    if (isSelected(view))
        m_selection.removeIf([view](const QPointer<ReportView> &v) { return v == view; });
    else
        m_selection.append(view);
    Q_EMIT selectionChanged();
}

void DesignDocument::setSelection(const QList<ReportView *> &views)
{
    m_selection.clear();
    // Nulls and duplicates are dropped and the given order is kept, which matters to align's
    // anchor.
    for (ReportView *v : views)
        if (v && !isSelected(v))
            m_selection.append(v);
    Q_EMIT selectionChanged();
}

void DesignDocument::clearSelection()
{
    // No signal when the selection is already empty.
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    Q_EMIT selectionChanged();
}

void DesignDocument::selectAll()
{
    QList<ReportView *> all;
    // Bands are left out, so select-all takes only objects.
    if (ReportPage *p = currentPage())
        for (ReportView *v : p->views())
            if (!isBandView(v))
                all.append(v);
    setSelection(all);
}

QStringList DesignDocument::selectionNames() const
{
    QStringList names;
    // Only live views contribute names.
    for (ReportView *v : selection())
        names.append(v->name());
    return names;
}

void DesignDocument::selectNamed(const QStringList &names)
{
    m_selection.clear();
    ReportPage *p = currentPage();
    if (!p)
        return;
    // Names missing from the current page are skipped.
    for (const QString &n : names)
        if (ReportView *v = p->findView(n))
            if (!isSelected(v))
                m_selection.append(v);
}

QList<ReportView *> DesignDocument::viewsIn(const QRect &rect) const
{
    QList<ReportView *> objects, bands;
    if (ReportPage *p = currentPage())
        for (ReportView *v : p->views())
            if (designRect(v).intersects(rect))
                (isBandView(v) ? bands : objects).append(v);
    // Objects win over bands: a rectangle touching any object selects only objects, and bands are
    // selected only when no object is touched.
    return objects.isEmpty() ? bands : objects;
}

ReportView *DesignDocument::viewAt(const QPoint &point) const
{
    ReportPage *p = currentPage();
    if (!p)
        return nullptr;
    const QList<ReportView *> views = p->views();
    // The page's list is searched from its end, objects first, so an object over a band is found
    // before the band.
    for (auto it = views.crbegin(); it != views.crend(); ++it)
        if (!isBandView(*it) && designRect(*it).contains(point))
            return *it;
    for (auto it = views.crbegin(); it != views.crend(); ++it)
        if (isBandView(*it) && designRect(*it).contains(point))
            return *it;
    return nullptr;
}

QString DesignDocument::newName(const QString &kind) const
{
    // Keys from every page, since names must be unique in the whole report and not just on one
    // page.
    QSet<QString> taken;
    for (ReportPage *p : m_report->pages())
        for (ReportView *v : p->views())
            taken.insert(nameKey(v->name()));
    // The first free number from 1: with "memo1" and "Memo2" taken, kind "Memo" gives "Memo3".
    for (int n = 1;; ++n) {
        const QString name = kind + QString::number(n);
        if (!taken.contains(nameKey(name)))
            return name;
    }
}

void DesignDocument::repairNames()
{
    // Every view in the order of the file; the first of a name keeps it.
    QList<ReportView *> views;
    for (ReportPage *p : m_report->pages())
        views.append(p->views());
    QSet<QString> taken;
    QList<ReportView *> renamed;
    for (ReportView *v : views) {
        const QString key = nameKey(v->name());
        // Refused: a name empty after nameKey (for example only zero-width characters), one with
        // leading or trailing spaces, or a repeat of an earlier name.
        bool refused = key.isEmpty() || v->name() != v->name().trimmed() || taken.contains(key);
        // Control characters also refuse a name.
        for (QChar c : v->name())
            refused = refused || c.category() == QChar::Other_Control;
        if (refused)
            renamed.append(v);
        else
            taken.insert(key);
    }
    for (ReportView *v : renamed) {
        v->setName(QString()); // out of the way of newName
        // Bands are renamed "Band" plus a number, other views by their kind.
        v->setName(newName(isBandView(v) ? QStringLiteral("Band") : v->kind()));
    }
}

BandView *DesignDocument::insertBand(BandType type, int top, int height)
{
    ReportPage *page = currentPage();
    if (!page || isRestricted(DesignerRestriction::DontCreateObj))
        return nullptr;
    // A negative top means below everything: with bands ending at 100 and 160 and grid 8, top
    // becomes 176; with no bands, 0.
    if (top < 0) {
        int bottom = 0;
        for (BandView *b : page->bands())
            bottom = qMax(bottom, b->top() + b->height() + m_grid * 2);
        top = bottom;
    }
    BandView *band = nullptr;
    {
        ChangeScope change(*this, QStringLiteral("插入区段"));
        band = new BandView(page);
        band->setName(newName(QStringLiteral("Band")));
        band->setBandType(type);
        // Bands start at left 0, span the band width and are at least 1 unit high; top is snapped
        // to the grid.
        band->setGeometry(0, snap(top), bandWidth(), qMax(1, height));
        // Selecting inside the scope makes the new band the selection recorded after the step.
        select(band);
    }
    return band;
}

ReportView *DesignDocument::insertObject(const QString &kind, const QRect &rect)
{
    // The band kind, in any case, becomes a MasterData band at the rect's top; its left and width
    // are ignored and a missing height becomes 40.
    if (kind.compare(QLatin1String("Band"), Qt::CaseInsensitive) == 0)
        return insertBand(BandType::MasterData, rect.top(), rect.height() > 0 ? rect.height() : 40);
    ReportPage *page = currentPage();
    if (!page || isRestricted(DesignerRestriction::DontCreateObj))
        return nullptr;
    ReportView *view = ReportView::create(kind);
    // An unknown kind gives null before any step is opened.
    if (!view)
        return nullptr;
    {
        ChangeScope change(*this, QStringLiteral("插入物件"));
        view->setName(newName(view->kind()));
        // Normalized so a drag from lower right to upper left still gives a positive size.
        const QRect r = rect.normalized();
        view->setGeometry(r.left(), r.top(), r.width(), r.height());
        // The view joins the page only after it is named and placed.
        view->setParent(page);
        select(view);
    }
    return view;
}

namespace {
// A coordinate moved by a step, held at the ends of int's range rather than wrapped
// to the other end.
int stepped(int value, int step)
{
    // Computed in 64 bits and clamped: INT_MAX - 3 stepped by 10 gives INT_MAX.
    return int(std::clamp<qint64>(qint64(value) + step, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
} // namespace

bool DesignDocument::moveSelection(int dx, int dy)
{
    // A zero step or a designer restriction gives false with no step.
    if ((dx == 0 && dy == 0) || isRestricted(DesignerRestriction::DontEditObj))
        return false;
    const QList<ReportView *> selected = selection();
    QList<ReportView *> moving;
    QList<ReportView *> riding; // objects on a band that moves
    for (ReportView *v : selected) {
        // Views locked against moving are skipped while the rest still move.
        if (v->isRestricted(ViewRestriction::DontMove))
            continue;
        moving.append(v);
        // On a vertical move, a band carries its unselected objects; selected ones already move
        // themselves, and the contains check keeps any object from moving twice.
        if (auto *band = qobject_cast<BandView *>(v); band && dy != 0)
            if (ReportPage *p = currentPage())
                for (ReportView *o : p->viewsOf(band))
                    if (!isSelected(o) && !riding.contains(o))
                        riding.append(o);
    }
    if (moving.isEmpty())
        return false;
    ChangeScope change(*this, QStringLiteral("移动"));
    for (ReportView *v : moving)
        v->setGeometry(isBandView(v) ? v->left() : stepped(v->left(), dx), stepped(v->top(), dy), v->width(), v->height());
    for (ReportView *o : riding)
        o->setGeometry(o->left(), stepped(o->top(), dy), o->width(), o->height());
    return true;
}

bool DesignDocument::resizeSelection(int dw, int dh)
{
    if ((dw == 0 && dh == 0) || isRestricted(DesignerRestriction::DontEditObj))
        return false;
    bool any = false;
    // If every selected view is locked against sizing, the scope closes with unchanged XML and no
    // step is pushed.
    ChangeScope change(*this, QStringLiteral("调整大小"));
    for (ReportView *v : selection()) {
        if (v->isRestricted(ViewRestriction::DontSize))
            continue;
        // Band width is fixed; other widths stop at 0, so an object 3 wide shrunk by 10 becomes 0
        // wide.
        const int w = isBandView(v) ? v->width() : qMax(0, stepped(v->width(), dw));
        // Band height stays at least 1, other heights at least 0.
        v->setGeometry(v->left(), v->top(), w, qMax(isBandView(v) ? 1 : 0, stepped(v->height(), dh)));
        any = true;
    }
    return any;
}

bool DesignDocument::setGeometry(ReportView *view, const QRect &rect)
{
    if (!view || isRestricted(DesignerRestriction::DontEditObj))
        return false;
    // Position and size are compared separately, so a locked part refuses the whole call even when
    // the other part is allowed.
    const bool moves = rect.left() != view->left() || rect.top() != view->top();
    const bool sizes = rect.width() != view->width() || rect.height() != view->height();
    if ((moves && view->isRestricted(ViewRestriction::DontMove))
        || (sizes && view->isRestricted(ViewRestriction::DontSize)))
        return false;
    // A rect equal to the current one gives false and no step.
    if (!moves && !sizes)
        return false;
    // The step is named for resizing whenever the size changes, even if it moves too.
    ChangeScope change(*this, sizes ? QStringLiteral("调整大小") : QStringLiteral("移动"));
    // Negative sizes from a caller become 0.
    view->setGeometry(rect.left(), rect.top(), qMax(0, rect.width()), qMax(0, rect.height()));
    return true;
}

bool DesignDocument::canChange(const ReportView *view, const QString &property) const
{
    if (!view || isRestricted(DesignerRestriction::DontEditObj))
        return false;
    auto is = [&](const char *name) { return property.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    // Restrictions stay editable even on a DontModify view, so a locked view can be unlocked.
    if (is("Restrictions"))
        return true;
    // DontModify blocks every other property.
    if (view->isRestricted(ViewRestriction::DontModify))
        return false;
    if (is("Left") || is("Top"))
        return !view->isRestricted(ViewRestriction::DontMove);
    if (is("Width") || is("Height"))
        return !view->isRestricted(ViewRestriction::DontSize);
    if (is("Memo"))
        return !view->isRestricted(ViewRestriction::DontEditMemo);
    if (is("Script"))
        return !view->isRestricted(ViewRestriction::DontEditScript);
    // Property names not listed here carry no view restriction.
    return true;
}

QString DesignDocument::nameKey(const QString &name)
{
    QString key;
    key.reserve(name.size());
    for (QChar c : name)
        if (c != u'\u200B' && c != u'\u200C' && c != u'\u200D' && c != u'\u2060' && c != u'\uFEFF' && c != QChar(0))
            key += c;
    return key.toLower();
}

bool DesignDocument::isNameAllowed(const ReportView *view, const QString &name) const
{
    // Rejects empty or space-padded names, and names that are empty after nameKey.
    if (name.isEmpty() || name != name.trimmed() || nameKey(name).isEmpty())
        return false;
    for (QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    const QString key = nameKey(name);
    // Every page is checked; the view itself is skipped so it may keep its own name, and a null
    // view checks against all views.
    for (ReportPage *p : m_report->pages())
        for (ReportView *other : p->views())
            if (other != view && nameKey(other->name()) == key)
                return false;
    return true;
}

bool DesignDocument::setProperty(ReportView *view, const QString &name, const QVariant &value)
{
    if (!canChange(view, name))
        return false;
    // A new name must pass the same rules as repairNames applies on load.
    if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 && !isNameAllowed(view, value.toString()))
        return false;
    ChangeScope change(*this, QStringLiteral("设定 %1").arg(name));
    return view->setProp(name, value);
}

bool DesignDocument::setSelectionProperty(const QString &name, const QVariant &value)
{
    if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0) {
        // One name for one object.
        const QList<ReportView *> selected = selection();
        // Name is set only with exactly one selected view, since two views cannot share it.
        return selected.size() == 1 && setProperty(selected.first(), name, value);
    }
    bool any = false;
    ChangeScope change(*this, QStringLiteral("设定 %1").arg(name));
    // Each view is checked on its own; refused views are skipped, and the result is true when at
    // least one accepted the value.
    for (ReportView *v : selection())
        if (canChange(v, name) && v->setProp(name, value))
            any = true;
    return any;
}

bool DesignDocument::setMemo(ReportView *view, const QStringList &lines)
{
    return setProperty(view, QStringLiteral("Memo"), lines);
}

bool DesignDocument::setScript(ReportView *view, const QStringList &lines)
{
    return setProperty(view, QStringLiteral("Script"), lines);
}

bool DesignDocument::deleteSelection()
{
    if (isRestricted(DesignerRestriction::DontEditObj))
        return false;
    // Views locked against deletion are not deleted and remain selected.
    QList<ReportView *> doomed;
    for (ReportView *v : selection())
        if (!v->isRestricted(ViewRestriction::DontDelete))
            doomed.append(v);
    if (doomed.isEmpty())
        return false;
    ChangeScope change(*this, QStringLiteral("删除"));
    // Doomed and dead entries leave the selection before the views are deleted.
    m_selection.removeIf([&](const QPointer<ReportView> &v) { return !v || doomed.contains(v.data()); });
    qDeleteAll(doomed);
    Q_EMIT selectionChanged();
    return true;
}

bool DesignDocument::align(Align how)
{
    const QList<ReportView *> selected = selection();
    // Aligning needs at least two selected views; the first selected is the anchor the others
    // follow.
    if (selected.size() < 2 || isRestricted(DesignerRestriction::DontEditObj))
        return false;
    const ReportView *anchor = selected.first();
    ChangeScope change(*this, QStringLiteral("对齐"));
    bool any = false;
    for (ReportView *v : selected.mid(1)) {
        int l = v->left(), t = v->top(), w = v->width(), h = v->height();
        switch (how) {
        case Align::Lefts: l = anchor->left(); break;
        // Right edges meet: anchor at left 10, width 100, with a view 30 wide, gives left 80.
        case Align::Rights: l = anchor->left() + anchor->width() - w; break;
        case Align::Tops: t = anchor->top(); break;
        case Align::Bottoms: t = anchor->top() + anchor->height() - h; break;
        // Integer halving: anchor width 100 and view width 33 give an offset of 33.
        case Align::HorzCenters: l = anchor->left() + (anchor->width() - w) / 2; break;
        case Align::VertCenters: t = anchor->top() + (anchor->height() - h) / 2; break;
        case Align::SameWidth: w = anchor->width(); break;
        case Align::SameHeight: h = anchor->height(); break;
        }
        // Each view goes through setGeometry, whose scope nests inside this one and applies the
        // view's own move and size locks.
        if (setGeometry(v, QRect(l, t, w, h)))
            any = true;
    }
    return any;
}

bool DesignDocument::bringToFront()
{
    ReportPage *page = currentPage();
    const QList<ReportView *> selected = selection();
    if (!page || selected.isEmpty() || isRestricted(DesignerRestriction::DontEditObj))
        return false;
    ChangeScope change(*this, QStringLiteral("移到最上层"));
    for (ReportView *v : page->views())
        if (isSelected(v)) {
            v->setParent(nullptr);
            v->setParent(page);
        }
    return true;
}

bool DesignDocument::sendToBack()
{
    ReportPage *page = currentPage();
    const QList<ReportView *> selected = selection();
    if (!page || selected.isEmpty() || isRestricted(DesignerRestriction::DontEditObj))
        return false;
    ChangeScope change(*this, QStringLiteral("移到最下层"));
    const QList<ReportView *> views = page->views();
    QList<ReportView *> order;
    // Selected views come first, then the rest, each group keeping its order.
    for (ReportView *v : views)
        if (isSelected(v))
            order.append(v);
    for (ReportView *v : views)
        if (!isSelected(v))
            order.append(v);
    // Re-attaching every view in that order rebuilds the page's child order with the selection at
    // the front.
    for (ReportView *v : order) {
        v->setParent(nullptr);
        v->setParent(page);
    }
    return true;
}

QByteArray DesignDocument::copySelection() const
{
    const QList<ReportView *> selected = selection();
    if (selected.isEmpty())
        return QByteArray();
    // A throwaway one-page report holds the copies, so the clipboard data has the same XML form as
    // a template.
    Report holder;
    ReportPage *page = holder.addPage();
    for (ReportView *v : selected) {
        ReportView *copy = ReportView::create(v->kind());
        // Kinds that cannot be created are skipped.
        if (!copy)
            continue;
        copy->assignFrom(*v);
        copy->setParent(page);
    }
    return holder.toXml();
}

bool DesignDocument::copy()
{
    const QByteArray bytes = copySelection();
    if (bytes.isEmpty())
        return false;
    auto *mime = new QMimeData;
    mime->setData(kDesignObjectsMime, bytes);
    // The clipboard takes ownership of the mime data.
    QGuiApplication::clipboard()->setMimeData(mime);
    return true;
}

bool DesignDocument::cut()
{
    // Deletion is tried only after copying worked; if it is refused, the copy stays on the
    // clipboard and the result is false.
    return copy() && deleteSelection();
}

bool DesignDocument::paste()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(kDesignObjectsMime))
        return false;
    // The objects land kPasteOffset units right and down, so a paste is not hidden under its
    // original.
    return !pasteObjects(mime->data(kDesignObjectsMime), kPasteOffset, kPasteOffset).isEmpty();
}

QList<ReportView *> DesignDocument::pasteObjects(const QByteArray &objects, int dx, int dy)
{
    QList<ReportView *> pasted;
    ReportPage *page = currentPage();
    if (!page || isRestricted(DesignerRestriction::DontCreateObj))
        return pasted;
    Report holder;
    try {
        // The data is parsed into a separate report first, so data that fails to parse leaves the
        // page untouched.
        holder.loadFromXml(objects);
    } catch (const ReportError &) {
        return pasted; // not objects of a template
    }
    if (holder.pages().isEmpty())
        return pasted;
    ChangeScope change(*this, QStringLiteral("贴上"));
    for (ReportView *source : holder.pages().first()->views()) {
        ReportView *v = ReportView::create(source->kind());
        if (!v)
            continue;
        v->assignFrom(*source);
        // A copied name is kept if still free; otherwise it gets the next free one, so pasting
        // Memo1 beside Memo1 gives another MemoN.
        if (!isNameAllowed(nullptr, v->name()))
            v->setName(newName(v->kind()));
        // Bands shift only vertically.
        v->setGeometry(v->left() + (isBandView(v) ? 0 : dx), v->top() + dy, v->width(), v->height());
        v->setParent(page);
        pasted.append(v);
    }
    // The pasted views become the selection within the same step.
    setSelection(pasted);
    return pasted;
}

void DesignDocument::saveToFile(const QString &fileName) const
{
    m_report->saveToFile(fileName);
}

DesignDocument::SaveResult DesignDocument::write()
{
    // A set OnSaveReport handler replaces writing the file; when it returns false the document
    // stays modified.
    if (OnSaveReport) {
        if (!OnSaveReport(*this))
            return SaveResult::NotSaved;
    } else {
        saveToFile(m_fileName);
    }
    // After a write the current undo index becomes clean.
    setModified(false);
    return SaveResult::Saved;
}

DesignDocument::SaveResult DesignDocument::save()
{
    if (isRestricted(DesignerRestriction::DontSaveReport))
        return SaveResult::NotAllowed;
    // An untitled document needs a name from the host before it can be saved.
    if (isUntitled())
        return SaveResult::NeedsFileName;
    return write();
}

DesignDocument::SaveResult DesignDocument::saveAs(const QString &fileName)
{
    if (isRestricted(DesignerRestriction::DontSaveReport))
        return SaveResult::NotAllowed;
    if (fileName.trimmed().isEmpty())
        return SaveResult::NeedsFileName;
    // The name is taken before checking, so a name that is still untitled becomes the caption but
    // is not written.
    setFileName(fileName);
    if (isUntitled())
        return SaveResult::NeedsFileName;
    return write();
}

bool DesignDocument::newReport()
{
    if (isRestricted(DesignerRestriction::DontCreateReport))
        return false;
    // The selection is cleared before the report's views are cleared.
    m_selection.clear();
    m_report->clear();
    m_report->addPage();
    // An empty file name makes the new report untitled, and its history starts fresh.
    loaded(QString());
    return true;
}

void DesignDocument::loaded(const QString &fileName)
{
    // Every load starts on the first page with no undo history and no selection.
    m_page = 0;
    setFileName(fileName);
    resetHistory();
    Q_EMIT currentPageChanged(0);
    Q_EMIT changed();
    Q_EMIT selectionChanged();
}

bool DesignDocument::changedBy(const std::function<void()> &work)
{
    // Reports whether work moved the undo index or changed the step count; work that changed
    // nothing pushes no step and gives false.
    const int before = m_undo.index();
    const int count = m_undo.count();
    work();
    return m_undo.index() != before || m_undo.count() != count;
}

bool DesignDocument::open(const QString &fileName)
{
    if (isRestricted(DesignerRestriction::DontLoadReport))
        return false;
    QFile f(fileName);
    // An unreadable file throws with its name and the system's reason.
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("%1: %2").arg(fileName, f.errorString()));
    const QByteArray bytes = f.readAll();
    {
        // The template is tried on its own first: one that does not load leaves the
        // report being designed as it is.
        Report trial;
        try {
            trial.loadFromXml(bytes);
        } catch (const ReportError &e) {
            // The loader's error message is prefixed with the file name.
            throw ReportError(QStringLiteral("%1: %2").arg(fileName, e.message()));
        }
    }
    // The selection is cleared before the load replaces the views it points to.
    m_selection.clear();
    m_report->loadFromXml(bytes);
    // Names are repaired before loaded resets the history, so the renames are not undo steps and
    // the document opens unmodified.
    repairNames();
    loaded(fileName);
    return true;
}

} // namespace kx
