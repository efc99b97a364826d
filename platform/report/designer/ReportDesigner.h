#pragma once
// kx::ReportDesigner: the report designer's window: the object palette on the left,
// the page tabs and the page (DesignCanvas) in the middle, the property list on the
// right, menus and tool bars for files, editing, alignment, pages and zoom, and
// each object's pop-up menu (edit, script, stretch, restrictions, clipboard,
// stacking, and what its kind adds). The caption is "title - file name"; a save of
// an untitled report asks for a file name; a new report, opening another and closing
// with unsaved changes ask whether to save them.
//
// design() runs the window modally on a report, as a report form's design command
// does. Questions and errors go through the window's hooks, which a host sets to
// its own message boxes (tests answer them).

#include "platform/report/designer/DesignDocument.h"

#include <QMainWindow>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTabBar;

namespace kx {

class DesignCanvas;
class DesignPalette;
class PropertyInspector;
class Report;
class ReportView;

class ReportDesigner : public QMainWindow
{
    Q_OBJECT
public:
    explicit ReportDesigner(Report *report, QWidget *parent = nullptr);
    ~ReportDesigner() override;

    DesignDocument *document() const { return m_document; }
    DesignCanvas *canvas() const { return m_canvas; }
    DesignPalette *palette() const { return m_palette; }
    PropertyInspector *inspector() const { return m_inspector; }
    QTabBar *pageTabs() const { return m_pageTabs; }

    // Shows the window modally until it is closed; true when the template was saved.
    bool exec();
    bool savedOnce() const { return m_savedOnce; }
    // Opens the designer on a report whose template file is fileName (empty for a
    // new, untitled one); true when the template was saved.
    static bool design(Report &report, const QString &fileName, QWidget *parent = nullptr);

    // The file name for "save as" (empty: cancelled). Default: a file dialog.
    std::function<QString(const QString &current)> OnAskFileName;
    // Whether to save changes before closing: QMessageBox::Save, Discard or Cancel.
    // Default: a message box.
    std::function<int(const QString &question)> OnAskSaveChanges;
    // Shows an error (a template that does not save or load). Default: a message box.
    std::function<void(const QString &message)> OnError;

    // Save, then "save as" when the report is untitled; true when it was saved.
    bool save();
    bool saveAs();
    // A new, untitled report, after asking about unsaved changes; false when the
    // user cancelled (or the restrictions forbid a new report).
    bool newReport();
    // Opens the editor of the object: its kind's, the memo editor, the picture editor.
    bool editObject(ReportView *view);
    bool editScript(ReportView *view);
    // Fills a pop-up menu for the object (nullptr: the page).
    void buildPopupMenu(QMenu &menu, ReportView *view);

    QAction *actNew, *actOpen, *actSave, *actSaveAs, *actClose;
    QAction *actUndo, *actRedo, *actCut, *actCopy, *actPaste, *actDelete, *actSelectAll, *actEdit;
    QAction *actAlignLeft, *actAlignRight, *actAlignTop, *actAlignBottom, *actAlignHCenter, *actAlignVCenter;
    QAction *actSameWidth, *actSameHeight, *actFront, *actBack;
    QAction *actAddPage, *actDeletePage, *actSnap, *actZoomIn, *actZoomOut, *actZoom100;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildActions();
    void buildMenus();
    void updateActions();
    void updatePages();
    void chooseBand(int top);
    void showError(const QString &message);
    bool maybeSave();
    void openFile();
    QAction *toggleAction(QMenu &menu, ReportView *view, const QString &caption, const QString &property);

    DesignDocument *m_document;
    DesignCanvas *m_canvas;
    DesignPalette *m_palette;
    PropertyInspector *m_inspector;
    QTabBar *m_pageTabs;
    QLabel *m_position;
    QLabel *m_modified;
    bool m_savedOnce = false;
    class QEventLoop *m_loop = nullptr;
};

} // namespace kx
