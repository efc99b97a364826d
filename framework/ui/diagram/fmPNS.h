#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class Diagram;
class DiagramControl;
class DiagramRegistry;
class DiagramScene;
class KxnMsgObj;
class KxnPNS;
class KxnPanel;
class QAction;
class QGraphicsView;
class QMenu;
class QToolBar;
class QToolButton;
class QUndoStack;
class TFormDiagramObjInsp;
class TFormDiagramRel;

// The diagram viewer "系统流程图": the current process diagram, a side bar (toolbars,
// grid, navigation window, home diagram), the file toolbar (open, preview, print) and,
// for the administrator, the property inspector. A click on an object that points
// somewhere hands its target to the manager, which carries it out; the navigation
// window records each diagram shown. A diagram that cannot be read leaves the one
// shown in place.
//
// Messages (KxMsgObj): "HOME" and "EXTHOME" show the home diagram of the main or the
// extension catalogue from a fresh history; "CURRENT" shows the manager's current
// diagram when another is shown; "SetLayerVisible" and "SetLayerInvisible" show or hide
// the manager's LayerName; "CloseRelForm" hides the tool windows. Closing the viewer
// hides it.
class TFormPNS : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ kxMsgObj)
public:
    explicit TFormPNS(KxnPNS *manager, QWidget *parent = nullptr);
    ~TFormPNS() override;

    QObject *kxMsgObj() const;
    KxnPNS *Manager() const { return m_manager; }
    Diagram *CurrentDiagram() const { return m_diagram.get(); }
    DiagramScene *Scene() const { return m_scene.get(); }
    QGraphicsView *View() const { return m_view; }
    QString ShownName() const { return m_shownName; }
    TFormDiagramRel *NavigationWindow() const { return m_nav; }
    TFormDiagramObjInsp *PropertyWindow() const { return m_insp; }
    QUndoStack *UndoStack() const { return m_undo; }
    QToolBar *FileToolbar() const { return m_fileBar; }
    QToolBar *ToolWinToolbar() const { return m_toolWinBar; }
    QAction *OpenAction() const { return m_open; }
    QAction *PropertiesAction() const { return m_properties; }
    KxnPanel *SideBar() const { return m_sideBar; }
    bool GridVisible() const { return m_gridVisible; }

    // The diagram classes a viewer reads: the kernel's and the framework's.
    static const DiagramRegistry &Registry();
    // What the open dialog offers.
    static QString DiagramFileFilter();

    // Reads a diagram file in place of the one shown and prepares it (queued); false
    // when the file is missing (nothing happens) or cannot be read ("版本不符!&&(cause)"
    // is shown and the diagram shown stays).
    bool LoadDiagramFile(const QString &fileName);
    // What a click on an object does: its target goes to the manager, which carries it
    // out (queued) when the target has a type.
    void ClickObject(DiagramControl *object);
    // The side bar and toolbar commands.
    void ToggleToolbars();
    void ToggleGrid();
    void ToggleNavigationWindow();
    void ToggleProperties();
    void ShowHomeDiagram();
    void OpenDiagram();
    void PreviewDiagram();
    void PrintDiagram();
    void ExceptionHandling();

    // Asks for a diagram file to open (the open dialog unless replaced).
    std::function<QString(QWidget *parent)> ChooseDiagramFile;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleMsg(const QString &msg, int &result);
    void post(int lParam);
    void panelMessage(int lParam);
    void prepareDiagram();
    // The blocks that point somewhere show the hand over them (in the view only).
    void showPointers();
    // Reads the manager's current diagram; false when it cannot be read.
    bool loadCurrentDiagram();
    void showDiagram(std::unique_ptr<Diagram> diagram);
    void objectHovered(DiagramControl *object, bool entered);
    void selectionChanged();
    void applyBackground();
    void setLayerVisible(bool visible);

    QPointer<KxnPNS> m_manager;
    KxnMsgObj *m_msgObj = nullptr;
    std::unique_ptr<Diagram> m_diagram;
    std::unique_ptr<DiagramScene> m_scene;
    QGraphicsView *m_view = nullptr;
    KxnPanel *m_sideBar = nullptr;
    QToolBar *m_fileBar = nullptr;
    QToolBar *m_toolWinBar = nullptr;
    QAction *m_open = nullptr;
    QAction *m_preview = nullptr;
    QAction *m_print = nullptr;
    QAction *m_properties = nullptr;
    QMenu *m_popup = nullptr;
    TFormDiagramRel *m_nav = nullptr;
    TFormDiagramObjInsp *m_insp = nullptr;
    QUndoStack *m_undo = nullptr;
    QString m_shownName;
    QString m_loadedName;   // the name of the diagram read last, shown once prepared
    QPointer<DiagramControl> m_hovered;
    bool m_gridVisible = false;
};
