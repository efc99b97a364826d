/*
 * Keeps the diagram's objects in a list whose order is the drawing order, and owns them as QObject
 * children. add, addAll and remove change that list, mark the name index stale and emit the
 * matching signals, followed by changed. Name lookups go through a hash that the next find
 * rebuilds after any add, remove or rename, so find stays const while the index is mutable. Line
 * ends are resolved against the blocks the lines name, and fall back to the lines' own points.
 */
#include "platform/diagram/Diagram.h"

#include "platform/diagram/DiagramBlock.h"
#include "platform/diagram/DiagramLine.h"

#include <QLineF>

Diagram::Diagram(QObject *parent)
    : QObject(parent)
{
}

Diagram::~Diagram() = default;

void Diagram::setColor(const QColor &c)
{
    // No changed signal is emitted when the colour is the same.
    if (m_color == c)
        return;
    m_color = c;
    Q_EMIT changed();
}

bool Diagram::adopt(DiagramControl *object)
{
    // Null is refused, and so is an object already held, so a repeated add neither duplicates the
    // entry nor emits again.
    if (!object || (object->parent() == this && m_objects.contains(object)))
        return false;
    object->setParent(this);
    m_objects.append(object);
    m_indexDirty = true;
    return true;
}

void Diagram::objectRenamedNote(DiagramControl *object)
{
    m_indexDirty = true;
    Q_EMIT objectRenamed(object);
}

void Diagram::add(DiagramControl *object)
{
    if (!adopt(object))
        return;
    Q_EMIT objectAdded(object);
    Q_EMIT changed();
}

void Diagram::addAll(const QList<DiagramControl *> &objects)
{
    QList<DiagramControl *> added;
    added.reserve(objects.size());
    // Nulls and objects already held are skipped; only the objects actually taken are reported.
    for (DiagramControl *o : objects)
        if (adopt(o))
            added << o;
    // When nothing was new, no signal is emitted at all.
    if (added.isEmpty())
        return;
    Q_EMIT objectsAdded(added);
    Q_EMIT changed();
}

void Diagram::remove(DiagramControl *object)
{
    if (!object || !m_objects.contains(object))
        return;
    // Out of the list first, so that views re-resolving names no longer find it.
    m_objects.removeOne(object);
    m_indexDirty = true;
    Q_EMIT objectAboutToBeRemoved(object);
    // The signal above goes out while the object still exists, so receivers can still read it
    // before it is deleted.
    delete object;
    Q_EMIT changed();
}

void Diagram::clear()
{
    // Removes from the end, so objectAboutToBeRemoved arrives in reverse drawing order, and each
    // removal emits its own changed.
    while (!m_objects.isEmpty())
        remove(m_objects.last());
}

void Diagram::rebuildIndex() const
{
    m_byName.clear();
    // Objects with no name are not indexed. Where names repeat, the first object in drawing order
    // wins, so finding a shared name returns the lowest one.
    for (DiagramControl *o : m_objects)
        if (!o->objectName().isEmpty() && !m_byName.contains(o->objectName()))
            m_byName.insert(o->objectName(), o);
    m_indexDirty = false;
}

DiagramControl *Diagram::find(const QString &name) const
{
    if (m_indexDirty)
        rebuildIndex();
    return m_byName.value(name);
}

DiagramBlock *Diagram::findBlock(const QString &name) const
{
    // An empty name, or a name held by an object that is not a block, gives null.
    return name.isEmpty() ? nullptr : qobject_cast<DiagramBlock *>(find(name));
}

QList<DiagramBlock *> Diagram::blocks() const
{
    QList<DiagramBlock *> out;
    for (DiagramControl *o : m_objects)
        if (auto *b = qobject_cast<DiagramBlock *>(o))
            out << b;
    return out;
}

QList<DiagramLine *> Diagram::lines() const
{
    QList<DiagramLine *> out;
    for (DiagramControl *o : m_objects)
        if (auto *l = qobject_cast<DiagramLine *>(o))
            out << l;
    return out;
}

QStringList Diagram::layers() const
{
    QStringList out;
    // The linear contains keeps first-use order; the cost grows with the number of objects times
    // the number of layers.
    for (DiagramControl *o : m_objects)
        if (!o->layer().isEmpty() && !out.contains(o->layer()))
            out << o->layer();
    return out;
}

int Diagram::setLayerVisible(const QString &layer, bool visible)
{
    int n = 0;
    for (DiagramControl *o : m_objects) {
        if (o->layer() == layer) {
            o->setVisible(visible);
            ++n;
        }
    }
    return n;
}

QPointF Diagram::lineStart(const DiagramLine *line) const { return endPoint(line, true); }
QPointF Diagram::lineEnd(const DiagramLine *line) const { return endPoint(line, false); }

QPointF Diagram::endPoint(const DiagramLine *line, bool source) const
{
    const QList<QPointF> pts = line->points();
    // A line with no points has its free ends at the origin.
    const QPointF freeEnd = pts.isEmpty() ? QPointF() : (source ? pts.first() : pts.last());
    const DiagramBlock *block = findBlock(source ? line->sourceBlock() : line->targetBlock());
    // An empty or unknown name, or one held by an object that is not a block, leaves the end free.
    if (!block)
        return freeEnd;
    const int index = source ? line->sourceLinkIndex() : line->targetLinkIndex();
    // An index past the block's link points still resolves, through linkPointPos, to the block's
    // centre.
    if (index >= 0)
        return block->linkPointPos(index);
    // No link point chosen: the one nearest the other end's block centre (or free end).
    const DiagramBlock *other = findBlock(source ? line->targetBlock() : line->sourceBlock());
    const QPointF ref = other ? other->rect().center() : (pts.isEmpty() ? QPointF() : (source ? pts.last() : pts.first()));
    const int n = int(block->linkPoints().size());
    // A block without link points attaches at its centre.
    if (n == 0)
        return block->rect().center();
    // Nearest by straight distance, and ties keep the lower index. For example, link points at
    // (50,0) and (50,60), with the other block centred at (50,200), give index 1.
    int best = 0;
    double bestLen = QLineF(block->linkPointPos(0), ref).length();
    for (int i = 1; i < n; ++i) {
        const double len = QLineF(block->linkPointPos(i), ref).length();
        if (len < bestLen) {
            best = i;
            bestLen = len;
        }
    }
    return block->linkPointPos(best);
}
