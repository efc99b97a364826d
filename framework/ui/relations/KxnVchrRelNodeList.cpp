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
    if (!node || m_leftOf.contains(node))
        return;
    m_nodes.append(node);
    noteLeft(node);
}

void KxnVchrRelNodeList::remove(KxnVchrRelNode *node)
{
    if (const auto it = m_leftOf.constFind(node); it != m_leftOf.cend()) {
        if (--m_atLeft[it.value()] <= 0)
            m_atLeft.remove(it.value());
        m_leftOf.erase(it);
    }
    // Searched from the end: nodes mostly go in reverse drawing order.
    for (qsizetype i = m_nodes.size() - 1; i >= 0; --i) {
        if (m_nodes.at(i) == node) {
            m_nodes.removeAt(i);
            break;
        }
    }
    if (const auto it = m_byERI.constFind(node->ERI()); it != m_byERI.cend() && it.value() == node)
        m_byERI.erase(it);
    const QList<QString> keys = m_linesOf.values(node);
    m_linesOf.remove(node);
    for (const QString &key : keys) {
        const Line line = m_lines.take(key);
        const KxnVchrRelNode *other = line.from == node ? line.to : line.from;
        m_linesOf.remove(other, key);
        delete line.connector.data();
    }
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

void KxnVchrRelNodeList::setERI(KxnVchrRelNode *node, const QString &oldERI, const QString &eri)
{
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
    if (m_lines.contains(key))
        return;
    m_lines.insert(key, {line, from, to});
    m_linesOf.insert(from, key);
    m_linesOf.insert(to, key);
}

KxnConnector *KxnVchrRelNodeList::lineBetween(const KxnVchrRelNode *a, const KxnVchrRelNode *b) const
{
    for (auto it = m_linesOf.constFind(a); it != m_linesOf.cend() && it.key() == a; ++it) {
        const Line line = m_lines.value(it.value());
        if ((line.from == a && line.to == b) || (line.from == b && line.to == a))
            return line.connector;
    }
    return nullptr;
}

QList<KxnConnector *> KxnVchrRelNodeList::lines() const
{
    QList<KxnConnector *> out;
    for (const Line &line : m_lines)
        if (line.connector)
            out << line.connector.data();
    return out;
}

int KxnVchrRelNodeList::countAtLeft(int left, const KxnVchrRelNode *except) const
{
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
    const int shift = KxnVchrRelLayout::ShiftOf(lefts);
    if (shift == 0)
        return;
    for (KxnVchrRelNode *n : all) {
        n->move(n->x() + shift, n->y());
        noteLeft(n);
    }
}
