#pragma once

#include "framework/ui/diagram/KxConnection.h"
#include "framework/ui/diagram/KxnPNSMapNode.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class KxnPageControl;
class KxnPNS;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QScrollArea;
class QTreeWidget;
class QTreeWidgetItem;

// The diagram viewer's navigation window "导览": the history of the diagrams opened, as
// a tree with the path to the current one beside it; a map of the current diagram with
// the diagram it was reached from and the diagrams it links to; and its layers. It stays
// on top of other windows and hides instead of closing. It works for the manager it is
// given (the program's manager when none).
class TFormDiagramRel : public QWidget
{
    Q_OBJECT
public:
    explicit TFormDiagramRel(KxnPNS *manager = nullptr, QWidget *parent = nullptr);
    ~TFormDiagramRel() override;

    static constexpr const char *CurrentNodeName = "KxnPnsMapNode__Current__";
    static constexpr const char *ParentNodeName = "KxnPnsMapNode__Parent__";

    // --- history
    void ClearHistory();
    // Shows the window when its auto-show box is ticked.
    void AutoShow();
    // Records a diagram the viewer shows: a child of the selected history node, or that
    // node's child already there; nothing for a diagram opened from the history.
    void AddHistory(const QString &name);
    // Fills the path list from the root down to node and makes node the path node.
    void ShowPath(QTreeWidgetItem *node);
    // Goes back to a history node: its path, and the manager shows its diagram.
    void GoToHistoryNode(QTreeWidgetItem *node);
    static QString DiagramNameOf(const QTreeWidgetItem *node);

    // --- map
    void ClearMap();
    void ShowMap();
    void AddMapTarget(const QString &name, const QString &option);
    // The top of the k-th target (from 1) beside a current node at currentTop.
    static int MapTargetTop(int k, int currentTop, int currentHeight, int nodeHeight);
    KxnPNSMapNode *CurrentNode() const { return m_current; }
    KxnPNSMapNode *ParentNode() const { return m_parent; }
    KxnConnector *ParentConnector() const { return m_parentLink; }
    QList<KxnPNSMapNode *> TargetNodes() const;
    QStringList MapNames() const { return m_mapNames; }
    QLabel *DblClickLabel() const { return m_label; }
    QWidget *MapArea() const;
    // A double click on a map node (as the mouse does it).
    void MapNodeDoubleClicked(KxnPNSMapNode *node);

    // --- layers
    void ClearLayers();
    void AddLayer(const QString &layer);

    KxnPageControl *PageControl() const { return m_pages; }
    QTreeWidget *HistoryTree() const { return m_tree; }
    QListWidget *PathList() const { return m_path; }
    QListWidget *LayerList() const { return m_layers; }
    QCheckBox *AutoShowBox() const { return m_autoShow; }
    QScrollArea *MapScrollBox() const { return m_mapBox; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KxnPNS *manager() const;
    void ensureFixedNodes();
    // Places the current node, its parent, the targets and the label for the map's size.
    void placeMap();
    KxnConnector *newMapConnector(KxnPNSMapNode *from, KxnPNSMapNode *to);
    void relMessage(int lParam);
    void pathClicked(QListWidgetItem *item);

    QPointer<KxnPNS> m_manager;
    KxnPageControl *m_pages = nullptr;
    QWidget *m_sheetMap = nullptr;
    QWidget *m_sheetHistory = nullptr;
    QWidget *m_sheetProcesses = nullptr;
    QWidget *m_sheetLayers = nullptr;
    QScrollArea *m_mapBox = nullptr;
    QLabel *m_label = nullptr;
    QTreeWidget *m_tree = nullptr;
    QListWidget *m_path = nullptr;
    QListWidget *m_processes = nullptr;
    QListWidget *m_layers = nullptr;
    QCheckBox *m_autoShow = nullptr;
    QString m_chosenName;
    QTreeWidgetItem *m_pathNode = nullptr;
    QStringList m_mapNames;
    int m_mapCount = 0;
    QPointer<KxnPNSMapNode> m_current;
    QPointer<KxnPNSMapNode> m_parent;
    QPointer<KxnConnector> m_parentLink;
    QList<QPointer<KxnPNSMapNode>> m_targets;
    QList<QPointer<KxnConnector>> m_targetLinks;
    QPointer<KxnPNSMapNode> m_lastDblClicked;
    bool m_fillingLayers = false;
};
