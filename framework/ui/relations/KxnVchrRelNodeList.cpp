/*
 * Keeps the bookkeeping of one relation drawing: the nodes in drawing order, a map from master ERI
 * to the node showing it, the relation lines keyed by source and target ERI with each node's keys,
 * and a tally of nodes per left edge. Nodes enter with add and leave with remove, which also frees
 * every line ending at the node. Every move of a node has to be passed to noteLeft so that
 * countAtLeft stays right; shiftIntoView does so for the moves it makes.
 */
#include "framework/ui/relations/KxnVchrRelNodeList.h"

#include "framework/ui/diagram/KxConnection.h"
#include "framework/ui/relations/KxnVchrRelLayout.h"
#include "framework/ui/relations/KxnVchrRelNode.h"

KxnVchrRelNodeList::KxnVchrRelNodeList(QObject *owner)
    : QObject(owner)
{
}

void KxnVchrRelNodeList::add(KxnVchrRelNode *node)
{
    // Membership is told by the left tally, which add fills and remove empties, so a second add of
    // the same node is ignored.
    if (!node || m_leftOf.contains(node))
        return;
    // The slot is the index the node is appended at, so remove can empty it without a search.
    m_slotOf.insert(node, m_nodes.size());
    m_nodes.append(node);
    noteLeft(node);
}

void KxnVchrRelNodeList::remove(KxnVchrRelNode *node)
{
    if (const auto it = m_leftOf.constFind(node); it != m_leftOf.cend()) {
        // Drops the node from the count of its column; a left edge with no node left loses its
        // entry.
        if (--m_atLeft[it.value()] <= 0)
            m_atLeft.remove(it.value());
        m_leftOf.erase(it);
    }
    if (const auto it = m_slotOf.constFind(node); it != m_slotOf.cend()) {
        m_nodes[it.value()] = nullptr;
        m_slotOf.erase(it);
        // Compacted once half the slots are empty: each removal costs the same on average.
        if (++m_emptySlots > m_nodes.size() / 2) {
            // Example: with 10 slots the sixth removal makes 6 > 5, so the 4 live nodes are packed
            // and their slots renumbered; slots of nodes destroyed without remove read null and go
            // too.
            m_nodes.removeAll(nullptr);
            m_emptySlots = 0;
            m_slotOf.clear();
            for (qsizetype i = 0; i < m_nodes.size(); ++i)
                m_slotOf.insert(m_nodes.at(i).data(), i);
        }
    }
    // The ERI entry is dropped only when it maps to this node, so a node whose document another
    // node already shows leaves that node's entry in place.
    if (const auto it = m_byERI.constFind(node->ERI()); it != m_byERI.cend() && it.value() == node)
        m_byERI.erase(it);
    // Every line ending at the node leaves both ends' key sets and its connector is deleted; a
    // connector already destroyed reads null here.
    const QSet<QString> keys = m_linesOf.take(node);
    for (const QString &key : keys) {
        const Line line = m_lines.take(key);
        const KxnVchrRelNode *other = line.from == node ? line.to : line.from;
        if (const auto it = m_linesOf.find(other); it != m_linesOf.end())
            it.value().remove(key);
        delete line.connector.data();
    }
}

QList<KxnVchrRelNode *> KxnVchrRelNodeList::nodes() const
{
    QList<KxnVchrRelNode *> out;
    out.reserve(m_nodes.size());
    // Empty slots and nodes destroyed without remove read null and are skipped.
    for (const QPointer<KxnVchrRelNode> &n : m_nodes)
        if (n)
            out << n.data();
    return out;
}

void KxnVchrRelNodeList::setERI(KxnVchrRelNode *node, const QString &oldERI, const QString &eri)
{
    // The old ERI is unmapped only when it maps to this node; the new one is mapped only if no
    // node shows it yet, so the first node drawn for a document keeps it, and an empty ERI is
    // never mapped.
    if (const auto it = m_byERI.constFind(oldERI); it != m_byERI.cend() && it.value() == node)
        m_byERI.erase(it);
    if (!eri.isEmpty() && !nodeOf(eri))
        m_byERI.insert(eri, node);
}

KxnVchrRelNode *KxnVchrRelNodeList::nodeOf(const QString &eri) const
{
    return m_byERI.value(eri);
}

QString KxnVchrRelNodeList::lineKey(const QString &sourceERI, const QString &targetERI)
{
    // Direction matters: "S1>T1" and "T1>S1" are two different relations.
    return sourceERI + QLatin1Char('>') + targetERI;
}

bool KxnVchrRelNodeList::hasLine(const QString &sourceERI, const QString &targetERI) const
{
    return m_lines.contains(lineKey(sourceERI, targetERI));
}

void KxnVchrRelNodeList::addLine(const QString &sourceERI, const QString &targetERI, KxnVchrRelNode *from,
                                 KxnVchrRelNode *to, KxnConnector *line)
{
    const QString key = lineKey(sourceERI, targetERI);
    // A relation already lined keeps its first connector; the one passed again is not stored.
    if (m_lines.contains(key))
        return;
    m_lines.insert(key, {line, from, to});
    m_linesOf[from].insert(key);
    m_linesOf[to].insert(key);
}

KxnConnector *KxnVchrRelNodeList::lineBetween(const KxnVchrRelNode *a, const KxnVchrRelNode *b) const
{
    // The line from a to b first, else the one from b to a.
    KxnConnector *back = nullptr;
    // Only a's own lines are scanned, so the cost grows with the lines at a, not with the drawing.
    for (const QString &key : m_linesOf.value(a)) {
        const Line line = m_lines.value(key);
        if (line.from == a && line.to == b)
            return line.connector;
        if (line.from == b && line.to == a)
            back = line.connector;
    }
    return back;
}

QList<KxnConnector *> KxnVchrRelNodeList::lines() const
{
    QList<KxnConnector *> out;
    // Connectors deleted elsewhere read null through the QPointer and are left out.
    for (const Line &line : m_lines)
        if (line.connector)
            out << line.connector.data();
    return out;
}

int KxnVchrRelNodeList::countAtLeft(int left, const KxnVchrRelNode *except) const
{
    // Example: three nodes noted at left 300, one of them `except`, give 2.
    int k = m_atLeft.value(left);
    if (const auto it = m_leftOf.constFind(except); it != m_leftOf.cend() && it.value() == left)
        --k;
    return k;
}

void KxnVchrRelNodeList::noteLeft(const KxnVchrRelNode *node)
{
    const int left = node->x();
    const auto it = m_leftOf.find(node);
    if (it != m_leftOf.end()) {
        // An unchanged left returns here, so noting the same position twice does not count the
        // node twice.
        if (it.value() == left)
            return;
        if (--m_atLeft[it.value()] <= 0)
            m_atLeft.remove(it.value());
        it.value() = left;
    } else {
        m_leftOf.insert(node, left);
    }
    ++m_atLeft[left];
}

void KxnVchrRelNodeList::shiftIntoView()
{
    const QList<KxnVchrRelNode *> all = nodes();
    QList<int> lefts;
    lefts.reserve(all.size());
    for (const KxnVchrRelNode *n : all)
        lefts << n->x();
    // The shift comes from KxnVchrRelLayout::ShiftOf over all lefts; zero leaves every node where
    // it is.
    const int shift = KxnVchrRelLayout::ShiftOf(lefts);
    if (shift == 0)
        return;
    for (KxnVchrRelNode *n : all) {
        n->move(n->x() + shift, n->y());
        // The move changes x, so each node's tally is noted again.
        noteLeft(n);
    }
}
