#pragma once

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class KxnConnector;
class KxnVchrRelNode;

// The nodes of one relation drawing, in the order they were drawn, and the relation
// lines between them. It tells where a new node stacks in its column, which node shows
// a document (each document is drawn once, so that a cycle of relations and a second
// expansion draw nothing twice) and whether a relation has its line (each relation
// between drawn documents gets one line, however many paths lead to it). A line goes
// with either of its nodes. The drawing's first node owns the list; every node it draws
// shares it.
class KxnVchrRelNodeList : public QObject
{
    Q_OBJECT
public:
    explicit KxnVchrRelNodeList(QObject *owner = nullptr);

    void add(KxnVchrRelNode *node);
    // Forgets the node and frees the lines that end at it.
    void remove(KxnVchrRelNode *node);
    // The live nodes, in drawing order.
    QList<KxnVchrRelNode *> nodes() const;
    int count() const { return int(nodes().size()); }

    // The node showing a document (by its master ERI); null when none does.
    void setERI(KxnVchrRelNode *node, const QString &oldERI, const QString &eri);
    KxnVchrRelNode *nodeOf(const QString &eri) const;
    bool hasERI(const QString &eri) const { return nodeOf(eri) != nullptr; }

    // The line of the relation "target made from source" (master ERIs), if drawn.
    bool hasLine(const QString &sourceERI, const QString &targetERI) const;
    void addLine(const QString &sourceERI, const QString &targetERI, KxnVchrRelNode *from, KxnVchrRelNode *to,
                 KxnConnector *line);
    // The line between two nodes, whichever way it runs; null when there is none.
    KxnConnector *lineBetween(const KxnVchrRelNode *a, const KxnVchrRelNode *b) const;
    // The live lines.
    QList<KxnConnector *> lines() const;

    // The number of nodes other than `except` whose left is `left` (kept by left, so
    // that placing a node costs the same in a large drawing: every move of a node is
    // noted here).
    int countAtLeft(int left, const KxnVchrRelNode *except) const;
    void noteLeft(const KxnVchrRelNode *node);
    // Moves every node right so that none has a negative left.
    void shiftIntoView();

private:
    struct Line
    {
        QPointer<KxnConnector> connector;
        const KxnVchrRelNode *from = nullptr;
        const KxnVchrRelNode *to = nullptr;
    };
    static QString lineKey(const QString &sourceERI, const QString &targetERI);

    // Drawing order; a node removed leaves an empty slot until the list is compacted
    // (so that removing the nodes of a large drawing one by one costs each the same).
    QList<QPointer<KxnVchrRelNode>> m_nodes;
    QHash<const KxnVchrRelNode *, qsizetype> m_slotOf;
    qsizetype m_emptySlots = 0;
    QHash<QString, QPointer<KxnVchrRelNode>> m_byERI;
    QHash<QString, Line> m_lines;
    QHash<const KxnVchrRelNode *, QSet<QString>> m_linesOf;   // the keys of each node's lines
    QHash<const KxnVchrRelNode *, int> m_leftOf;
    QHash<int, int> m_atLeft;
};
