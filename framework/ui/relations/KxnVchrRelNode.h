#pragma once

#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/relations/KxnVchrRelNodeList.h"
#include "framework/data/controller/KxnVchrRelRecorder.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class KxnConnector;
class KxnMsgObj;

// One document of the relation view: a small panel with the table's caption in its
// header and the document's date, number, partner and creator below (as many lines as
// the environment's RelViewLines asks; -1 hides them all). The current document's node
// (level 0) has its sources (level 1) to the left and its targets (level 2) to the
// right, joined by connector lines "来自" and "抛转至"; with RelViewMode "MUTI" sources
// and targets go on as far as the relations do. Each document is drawn once, and every
// relation between drawn documents has its line: a document reached along a second
// path (or round a cycle) is joined to the node that reached it instead of being drawn
// again; a document related to the current one directly is drawn beside it on its own
// side, however far out on the other side it is reached too. A line never runs through a
// node other than its two ends (one between columns that are not neighbours goes along a
// free lane, KxnVchrRelLayout::Route), and its caption reads from the node its text
// starts at: "来自" from the document made, "抛转至" from the one it was made from.
// A click on the number line opens the document in its process; elsewhere the
// mouse drags the node. A document the user may not list (a denied warehouse, another
// staff's or editor's) is drawn with its table's caption only, without detail lines,
// and never opens.
//
// The node draws its header, body and lines itself (one widget per document, so that a
// large drawing stays quick).
//
// Messages (KxMsgObj): "DELETEREL" closes the node's sources and targets and frees it,
// "CLOSEALLCHILD" closes its targets, "CLOSEALLPARENT" its sources, "EXPANDALL" draws
// what is missing.
class KxnVchrRelNode : public KxnPanel
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ kxMsgObj)
    Q_PROPERTY(int Level READ Level WRITE SetLevel)
    Q_PROPERTY(QString ERI READ ERI)
public:
    static constexpr int NodeWidth = 140;
    static constexpr int NodeHeight = 100;
    static constexpr int HeaderHeight = 24;

    // A node in parent; one drawn from another node (`from`) belongs to its drawing, any
    // other starts a drawing of its own.
    explicit KxnVchrRelNode(QWidget *parent, KxnVchrRelNode *from = nullptr, int level = 0);
    ~KxnVchrRelNode() override;

    // Draws the relation view of a document in area: its node (level 0, centred) with
    // whatever RelViewMode draws around it. While drawing, the drawing's node list is
    // registered as "KxnVchrRelNodeTop". Answers the document's node.
    static KxnVchrRelNode *Draw(QWidget *area, const QString &eri);

    QObject *kxMsgObj() const;
    int Level() const { return m_level; }
    void SetLevel(int level);
    // Shows the document and draws its sources and targets as the level and mode ask
    // (nothing when the ERI is the one shown).
    void LoadERI(const QString &eri);

    QString ERI() const { return m_eri; }
    QString TableName() const { return m_doc.tableName; }
    QString TableERI() const { return m_doc.tableERI; }
    QString Title() const { return m_doc.caption; }
    bool IsVoucher() const { return m_doc.isVoucher; }
    // The user may not see the document: no detail lines, no number to click.
    bool IsDenied() const { return m_doc.denied; }
    QList<KxnVchrRelNode *> SourceNodes() const;
    QList<KxnVchrRelNode *> TargetNodes() const;
    QList<KxnConnector *> SourceConnectors() const;
    QList<KxnConnector *> TargetConnectors() const;
    KxnVchrRelNodeList *Drawing() const { return m_drawing; }

    // The detail lines as shown: date, number, partner, creator.
    QStringList DetailTexts() const;
    // The detail lines as drawn: each one longer than its line ends in "…".
    QStringList DrawnDetailTexts() const;
    // Which of them show, and whether the body under the header shows.
    QList<bool> DetailLinesShown() const;
    bool BodyShown() const;
    // Where the number line is, in the node's coordinates (empty while it is hidden).
    QRect NumberLineRect() const;
    // The hint shown at a point of the node.
    QString HintAt(const QPoint &pos) const;
    QColor HeaderColor() const { return m_headerColor; }
    QColor BodyColor() const { return m_bodyColor; }
    QColor TextColor() const { return m_textColor; }

    // Places the node beside the node it was drawn from (x of that node's left edge for a
    // source, of its right edge for a target); the node's own sources and targets follow.
    void SetAnchorX(int x);
    int AnchorX() const { return m_anchorX; }
    void CloseTargets();
    void CloseSources();
    void ExpandAll();
    // Opens the document in its process (a voucher in ACCVCHR2, anything else in its
    // table's default process) and shows it there through the process's record navigator.
    void OpenDocument();

    // Called first when the node is destroyed (the record navigator forgets its drawing).
    std::function<void(KxnVchrRelNode *)> OnDestroyNotify;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void handleMsg(const QString &msg, int &result);
    void applyColours();
    void showDocument(const QString &eri, const KxnVchrRelDoc &doc);
    // Reads the sources and targets the node grows by: both for the current document,
    // in "MUTI" mode those of its side for the others.
    void readRelations();
    // Joins every two drawn documents by each relation between them not joined yet.
    void linkDrawn();
    // Draws the node's sources (or targets) that are not drawn yet and, in "MUTI" mode,
    // theirs in turn, depth first (without recursion, however long the chain): all are
    // read first, then drawn.
    void walk(bool targets);
    // Draws a new source or target of this node, placed and joined to it; `related` are
    // the relations it grows by.
    KxnVchrRelNode *drawRelated(const QString &eri, const KxnVchrRelDoc &doc, const QStringList &related, bool target);
    // Joins this node to a drawn one by the relation between them (once per relation).
    void link(KxnVchrRelNode *other, bool otherIsTarget);
    KxnConnector *connectTo(KxnVchrRelNode *node, int kind);
    void closeNodes(bool targets);
    // The rectangle of detail line `index` (0 date .. 3 creator), shown or not.
    QRect lineRect(int index) const;

    KxnMsgObj *m_msgObj = nullptr;
    QPointer<KxnVchrRelNodeList> m_drawing;
    int m_level = 0;
    int m_lines = 4;
    QString m_eri;
    KxnVchrRelDoc m_doc;
    // The master ERIs of the document's sources and targets, as read when it was shown.
    QStringList m_relatedSources;
    QStringList m_relatedTargets;
    QColor m_headerColor;
    QColor m_bodyColor;
    QColor m_textColor;
    QList<QPointer<KxnVchrRelNode>> m_sources;
    QList<QPointer<KxnVchrRelNode>> m_targets;
    QList<QPointer<KxnConnector>> m_sourceConnectors;
    QList<QPointer<KxnConnector>> m_targetConnectors;
    int m_anchorX = 0;
    bool m_dragging = false;
    bool m_pressedOnNumber = false;
    QPoint m_dragOffset;
};
