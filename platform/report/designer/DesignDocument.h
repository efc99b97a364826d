#pragma once
// kx::DesignDocument: the report designer's model of the template being designed,
// with no widget in it: the report (owned by its form, not by the designer), its
// file name and modified flag, the page shown, the selection, the grid, and every
// editing operation the designer offers (insert, move, resize, align, set
// properties, edit texts and scripts, delete, copy and paste, pages, save).
//
// Every change runs between beforeChange() and afterChange(); the outermost pair
// compares the template's bytes and, when they differ, records one step of undo
// (DesignSnapshot, which keeps only the bytes that changed) and marks the template
// modified. The history keeps the last kUndoLimit steps. Hosts and object kinds that
// change a template themselves wrap their change the same way (ChangeScope); a
// template changed outside such a pair no longer fits its history, which is then
// dropped at the next undo or redo instead of restoring a wrong template.
//
// Object names are unique in the report (compared without regard to case) and not
// empty: a name that breaks this is refused.
//
// Restrictions: an object's own (ViewRestriction: not modified, sized, moved,
// deleted, its text or script not edited) and the designer's (DesignerRestriction).
// A refused operation changes nothing and answers false.
//
// Positions are report units, left relative to the page's left margin and top to
// its top margin, as the filler places them.

#include "platform/report/model/ReportTypes.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QUndoStack>
#include <QVariant>

#include <functional>

namespace kx {

class BandView;
class Report;
class ReportPage;
class ReportView;

class DesignDocument : public QObject
{
    Q_OBJECT
public:
    enum class Align { Lefts, Rights, Tops, Bottoms, HorzCenters, VertCenters, SameWidth, SameHeight };
    // Saved; the report has no file name yet (ask for one, then saveAs); the
    // designer's restrictions forbid saving; the save hook did not save.
    enum class SaveResult { Saved, NeedsFileName, NotAllowed, NotSaved };

    explicit DesignDocument(Report *report, QObject *parent = nullptr);
    ~DesignDocument() override;

    Report *report() const { return m_report; }

    // File and caption. A report without a file name is "Untitled".
    static QString untitledName() { return QStringLiteral("Untitled"); }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName);
    bool isUntitled() const;
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // "title - file name".
    QString caption() const;
    bool isModified() const;
    void setModified(bool on);

    // Restrictions of the designer (DesignerRestriction bits).
    int restrictions() const { return m_restrictions; }
    void setRestrictions(int bits) { m_restrictions = bits; }
    bool isRestricted(int bit) const { return (m_restrictions & bit) != 0; }

    // Pages.
    int pageCount() const;
    int currentPageIndex() const { return m_page; }
    ReportPage *currentPage() const;
    void setCurrentPage(int index);
    ReportPage *addPage();
    bool deletePage(int index);
    bool setPageProperty(const QString &name, const QVariant &value);

    // The grid objects snap to (units), and whether they do.
    int gridSize() const { return m_grid; }
    void setGridSize(int units) { m_grid = qMax(1, units); }
    bool snapToGrid() const { return m_snap; }
    void setSnapToGrid(bool on) { m_snap = on; }
    int snap(int value) const;
    // The page's printable width in units (paper less margins): a band's width.
    int bandWidth() const;

    // Change notifications (nestable). afterChange records the step under text.
    void beforeChange();
    void afterChange(const QString &text = QString());
    class ChangeScope
    {
    public:
        ChangeScope(DesignDocument &document, const QString &text)
            : m_document(document), m_text(text)
        {
            m_document.beforeChange();
        }
        ~ChangeScope() { m_document.afterChange(m_text); }
        ChangeScope(const ChangeScope &) = delete;
        ChangeScope &operator=(const ChangeScope &) = delete;

    private:
        DesignDocument &m_document;
        QString m_text;
    };
    QUndoStack *undoStack() { return &m_undo; }
    static constexpr int kUndoLimit = 100;
    // The bytes the undo history keeps.
    qsizetype historyBytes() const;
    // Runs work (an editor window) and answers whether it changed the template.
    bool changedBy(const std::function<void()> &work);
    bool canUndo() const { return m_undo.canUndo(); }
    bool canRedo() const { return m_undo.canRedo(); }
    void undo();
    void redo();
    // The template's bytes now (the ones an undo step works from).
    QByteArray currentXml() const;

    // Selection (views of the current page).
    QList<ReportView *> selection() const;
    bool isSelected(const ReportView *view) const;
    void select(ReportView *view, bool add = false);
    void toggle(ReportView *view);
    void setSelection(const QList<ReportView *> &views);
    void clearSelection();
    // Every object of the current page but its bands.
    void selectAll();
    // The views whose rectangles meet rect (bands only when nothing else does).
    QList<ReportView *> viewsIn(const QRect &rect) const;
    // The topmost view at a point (objects before bands), or nullptr.
    ReportView *viewAt(const QPoint &point) const;

    // Editing. Each is one step of undo; false when nothing changed or it is refused.
    // A band goes below the last band when top is negative; a new band or object is
    // selected.
    BandView *insertBand(BandType type, int top = -1, int height = 40);
    // A view of any registered kind ("Memo", "Picture", "Line", an add-in kind).
    ReportView *insertObject(const QString &kind, const QRect &rect);
    // Moves the selected objects; a band takes the objects on it along.
    bool moveSelection(int dx, int dy);
    bool resizeSelection(int dw, int dh);
    bool setGeometry(ReportView *view, const QRect &rect);
    // A published property of every selected object (by name, case-insensitive).
    bool setSelectionProperty(const QString &name, const QVariant &value);
    bool setProperty(ReportView *view, const QString &name, const QVariant &value);
    bool setMemo(ReportView *view, const QStringList &lines);
    bool setScript(ReportView *view, const QStringList &lines);
    bool deleteSelection();
    bool align(Align how);
    bool bringToFront();
    bool sendToBack();
    // Whether the restrictions allow a change of the property of the view.
    bool canChange(const ReportView *view, const QString &property) const;
    // Whether a view may be named so: not empty, no blanks around it, no control
    // character (NUL ...), and no other object of the report has that name. Names
    // are compared without case and without zero-width characters ("Memo2" and
    // "memo2" followed by U+200B are the same name).
    bool isNameAllowed(const ReportView *view, const QString &name) const;
    // The form two names are compared in (see isNameAllowed).
    static QString nameKey(const QString &name);

    // Clipboard: the selected objects as template bytes (the system clipboard's
    // "application/x-kx-report-objects"), and pasting them back with new names.
    QByteArray copySelection() const;
    bool copy();
    bool cut();
    bool paste();
    QList<ReportView *> pasteObjects(const QByteArray &objects, int dx, int dy);

    // Files. save(): an untitled report needs a file name (the window asks for one
    // and calls saveAs); a save hook, when set, saves instead of the document and
    // answers whether it did; otherwise the template goes to its file. Errors of
    // the file raise ReportError. A save clears the modified flag.
    SaveResult save();
    SaveResult saveAs(const QString &fileName);
    // Writes the template to a file without changing the document's file name.
    void saveToFile(const QString &fileName) const;
    std::function<bool(DesignDocument &document)> OnSaveReport;
    bool newReport();
    // Raises ReportError when the template does not load. An object of the file
    // with an empty, refused or repeated name gets a new one (as a new object of
    // its kind would); the first of a name keeps it.
    bool open(const QString &fileName);

    // The names a new view of the kind would get ("Memo3").
    QString newName(const QString &kind) const;

private:
    // Gives every view whose name isNameAllowed refuses a new one.
    void repairNames();

public:

Q_SIGNALS:
    // The template changed (an edit, an undo, a load): views may have been replaced.
    void changed();
    void selectionChanged();
    void modifiedChanged(bool modified);
    void captionChanged(const QString &caption);
    void currentPageChanged(int index);

private:
    friend class DesignSnapshot;
    // Makes the template the bytes xml from the template now (bytes now), the page and
    // the selection as they were.
    void restoreState(const QByteArray &now, const QByteArray &xml, int page, const QStringList &selection);
    // Reads again only the views whose elements differ between now and xml, when nothing
    // else differs: the other views stay as they are, the same objects. False (nothing
    // done) otherwise.
    bool restoreViews(const QByteArray &now, const QByteArray &xml);
    // Undoes (back) or redoes the next step when it fits the template.
    void runStep(bool back);
    void resetHistory();
    // A template was loaded or made anew: its first page shown, no history.
    void loaded(const QString &fileName);
    SaveResult write();
    void emitModified();
    void selectNamed(const QStringList &names);
    QStringList selectionNames() const;
    void pruneSelection();

    Report *m_report;
    QString m_fileName;
    QString m_title = QStringLiteral("报表设计");
    bool m_forcedModified = false;
    bool m_lastModified = false;
    int m_restrictions = 0;
    int m_page = 0;
    int m_grid = 4;
    bool m_snap = true;
    QList<QPointer<ReportView>> m_selection;
    QUndoStack m_undo;
    int m_changeDepth = 0;
    QByteArray m_before;
    int m_beforePage = 0;
    QStringList m_beforeSelection;
    QByteArray m_stepXml; // the bytes an undo or redo in progress works from
};

} // namespace kx
