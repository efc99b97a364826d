#include "framework/ui/relations/KxnVchrRelNodeList.h"

#include "framework/ui/relations/KxnVchrRelLayout.h"
#include "framework/ui/relations/KxnVchrRelNode.h"

KxnVchrRelNodeList::KxnVchrRelNodeList(QObject *owner)
    : QObject(owner)
{
}

void KxnVchrRelNodeList::add(KxnVchrRelNode *node)
{
    if (node && !m_nodes.contains(node))
        m_nodes.append(node);
}

void KxnVchrRelNodeList::remove(KxnVchrRelNode *node)
{
    m_nodes.removeAll(node);
    m_nodes.removeAll(nullptr);
}

QList<KxnVchrRelNode *> KxnVchrRelNodeList::nodes() const
{
    QList<KxnVchrRelNode *> out;
    out.reserve(m_nodes.size());
    for (const QPointer<KxnVchrRelNode> &n : m_nodes)
        if (n)
            out << n.data();
    return out;
}

bool KxnVchrRelNodeList::hasERI(const QString &eri) const
{
    for (const QPointer<KxnVchrRelNode> &n : m_nodes)
        if (n && n->ERI() == eri)
            return true;
    return false;
}

int KxnVchrRelNodeList::countAtLeft(int left, const KxnVchrRelNode *except) const
{
    int k = 0;
    for (const QPointer<KxnVchrRelNode> &n : m_nodes)
        if (n && n != except && n->x() == left)
            ++k;
    return k;
}

void KxnVchrRelNodeList::shiftIntoView()
{
    const QList<KxnVchrRelNode *> all = nodes();
    QList<int> lefts;
    lefts.reserve(all.size());
    for (const KxnVchrRelNode *n : all)
        lefts << n->x();
    const int shift = KxnVchrRelLayout::ShiftOf(lefts);
    if (shift == 0)
        return;
    for (KxnVchrRelNode *n : all)
        n->move(n->x() + shift, n->y());
}
