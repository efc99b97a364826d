#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class KxnVchrRelNode;

// The nodes of one relation drawing, in the order they were drawn. It tells where a
// new node stacks in its column and which documents are drawn already, so that a
// cycle of relations (a document made from one made from it) and a second expansion
// draw no document twice. The drawing's first node owns it; every node it draws
// shares it.
class KxnVchrRelNodeList : public QObject
{
    Q_OBJECT
public:
    explicit KxnVchrRelNodeList(QObject *owner = nullptr);

    void add(KxnVchrRelNode *node);
    void remove(KxnVchrRelNode *node);
    // The live nodes, in drawing order.
    QList<KxnVchrRelNode *> nodes() const;
    int count() const { return int(nodes().size()); }
    // Whether a node shows the document (by its master ERI).
    bool hasERI(const QString &eri) const;
    // The number of nodes other than `except` whose left is `left`.
    int countAtLeft(int left, const KxnVchrRelNode *except) const;
    // Moves every node right so that none has a negative left.
    void shiftIntoView();

private:
    QList<QPointer<KxnVchrRelNode>> m_nodes;
};
