/*
 * Keeps one graphics item per diagram block or line, mapped from object to item, and follows the
 * Diagram's signals to add, delete and re-sync items. Z values follow the model's object order.
 * When a block changes, the lines joined to it are found through a name-keyed index, which is
 * rebuilt only after something marked it dirty. Mouse handlers emit objectClicked for a press and
 * release on the same object without dragging, and objectDoubleClicked for double clicks.
 */
#include "platform/diagram/DiagramScene.h"

#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramBlock.h"
#include "platform/diagram/DiagramBlockItem.h"
#include "platform/diagram/DiagramLine.h"
#include "platform/diagram/DiagramLineItem.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>

DiagramScene::DiagramScene(Diagram *diagram, QObject *parent)
    : QGraphicsScene(parent)
    , m_diagram(diagram)
{
    // No BSP index: blocks stacked in one place (a hostile or broken file) make the
    // index split without end, taking seconds and gigabytes; the linear look-up
    // costs little at the sizes a diagram is allowed (DiagramFile::MaxObjects).
    setItemIndexMethod(QGraphicsScene::NoIndex);
    setBackgroundBrush(diagram->color());
    for (DiagramControl *o : diagram->objects())
        addObject(o);
    connect(diagram, &Diagram::objectAdded, this, [this](DiagramControl *o) {
        addObject(o);
        // Any addition re-syncs every line, because a line may refer to a block by a name that
        // only now exists.
        relinkAll();
    });
    connect(diagram, &Diagram::objectsAdded, this, [this](const QList<DiagramControl *> &objects) {
        for (DiagramControl *o : objects)
            addObject(o);
        relinkAll();
    });
    connect(diagram, &Diagram::objectAboutToBeRemoved, this, [this](DiagramControl *o) {
        removeObject(o);
        relinkAll();
    });
    connect(diagram, &Diagram::objectRenamed, this, [this] { relinkAll(); });
    connect(diagram, &Diagram::objectChanged, this, &DiagramScene::objectChanged);
    connect(diagram, &Diagram::changed, this, [this] {
        if (m_diagram)
            setBackgroundBrush(m_diagram->color());
    });
}

DiagramScene::~DiagramScene() = default;

DiagramControl *DiagramScene::objectOf(const QGraphicsItem *item)
{
    if (!item)
        return nullptr;
    // Items are told apart by type(). Any other item maps to no object.
    if (item->type() == DiagramBlockItem::Type)
        return static_cast<const DiagramBlockItem *>(item)->block();
    if (item->type() == DiagramLineItem::Type)
        return static_cast<const DiagramLineItem *>(item)->line();
    return nullptr;
}

DiagramControl *DiagramScene::objectAt(const QPointF &scenePos) const
{
    // IntersectsItemShape uses each item's shape(), so lines are hit anywhere in their widened
    // stroke. Descending order puts the topmost item first, and hidden items are passed over.
    for (QGraphicsItem *item : items(scenePos, Qt::IntersectsItemShape, Qt::DescendingOrder))
        if (item->isVisible())
            if (DiagramControl *o = objectOf(item))
                return o;
    return nullptr;
}

void DiagramScene::setViewCursor(const DiagramControl *object, int shape)
{
    // An object without an item gives null here, so the call does nothing.
    QGraphicsItem *item = m_items.value(object);
    if (item && item->type() == DiagramBlockItem::Type)
        static_cast<DiagramBlockItem *>(item)->setViewCursor(shape);
}

void DiagramScene::setViewPenColor(const DiagramControl *object, const QColor &color)
{
    QGraphicsItem *item = m_items.value(object);
    if (item && item->type() == DiagramBlockItem::Type)
        static_cast<DiagramBlockItem *>(item)->setViewPenColor(color);
}

void DiagramScene::setBlockCaching(bool on)
{
    m_blockCaching = on;
    for (QGraphicsItem *item : std::as_const(m_items))
        applyCacheMode(item);
}

void DiagramScene::applyCacheMode(QGraphicsItem *item) const
{
    if (item->type() != DiagramBlockItem::Type)
        return;
    // A block larger than MaxCachedBlockSide on either side is drawn each time: its
    // picture would take memory in proportion to its size, however little is shown.
    const QRectF r = item->boundingRect();
    // For example, a 3000 by 100 block is never cached, even with caching on.
    const bool cache = m_blockCaching && r.width() <= MaxCachedBlockSide && r.height() <= MaxCachedBlockSide;
    const QGraphicsItem::CacheMode mode = cache ? QGraphicsItem::DeviceCoordinateCache : QGraphicsItem::NoCache;
    if (item->cacheMode() != mode)
        item->setCacheMode(mode);
}

void DiagramScene::addObject(DiagramControl *object)
{
    QGraphicsItem *item = nullptr;
    if (auto *b = qobject_cast<DiagramBlock *>(object))
        item = new DiagramBlockItem(b);
    else if (auto *l = qobject_cast<DiagramLine *>(object))
        item = new DiagramLineItem(l, m_diagram);
    if (!item)
        return;
    applyCacheMode(item);
    // A new item goes on top, taking the next z after those already present. restack renumbers the
    // items when one is removed.
    item->setZValue(m_items.size());
    addItem(item);
    m_items.insert(object, item);
    m_linksDirty = true;
}

void DiagramScene::removeObject(DiagramControl *object)
{
    // take returns null for an object without an item, and deleting null does nothing.
    delete m_items.take(object);
    m_linksDirty = true;
    restack();
}

void DiagramScene::restack()
{
    if (!m_diagram)
        return;
    // z counts only objects that have items, so the values stay 0 to n-1 in model order, with no
    // gaps.
    int z = 0;
    for (DiagramControl *o : m_diagram->objects())
        if (QGraphicsItem *item = m_items.value(o))
            item->setZValue(z++);
}

void DiagramScene::relinkAll()
{
    // Names may have changed: every line finds its blocks again.
    m_linksDirty = true;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        if (it.value()->type() == DiagramLineItem::Type)
            static_cast<DiagramLineItem *>(it.value())->sync();
}

void DiagramScene::objectChanged(DiagramControl *object)
{
    QGraphicsItem *item = m_items.value(object);
    if (!item)
        return;
    if (item->type() == DiagramLineItem::Type) {
        // A changed line may now join different blocks, so the index must be rebuilt.
        m_linksDirty = true;
        static_cast<DiagramLineItem *>(item)->sync();
        return;
    }
    // addObject only creates block and line items, so anything that is not a line here is a block
    // item.
    static_cast<DiagramBlockItem *>(item)->sync();
    applyCacheMode(item);
    if (m_linksDirty) {
        m_linesByBlock.clear();
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
            if (it.value()->type() != DiagramLineItem::Type)
                continue;
            auto *li = static_cast<DiagramLineItem *>(it.value());
            if (!li->line())
                continue;
            // The index is keyed by the block names a line stores, and a line joining a block to
            // itself is listed once. Lines whose DiagramLine is gone are skipped.
            m_linesByBlock[li->line()->sourceBlock()].append(li);
            if (li->line()->targetBlock() != li->line()->sourceBlock())
                m_linesByBlock[li->line()->targetBlock()].append(li);
        }
        m_linksDirty = false;
    }
    const QString name = object->objectName();
    // An unnamed block re-syncs no lines, even though lines with an empty source or target name
    // are indexed under the empty key.
    if (name.isEmpty())
        return;
    for (DiagramLineItem *li : m_linesByBlock.value(name))
        li->sync();
}

void DiagramScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // The base handler runs first, so items receive the press before it is recorded.
    QGraphicsScene::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_pressed = objectAt(event->scenePos());
}

void DiagramScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mouseMoveEvent(event);
    // Dragged beyond the drag distance once, the press is a drag even if the mouse comes
    // back to where it was pressed.
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        // Movement is measured in screen pixels from the press, as a Manhattan length. For
        // example, 3 right and 2 down counts as 5.
        const QPoint moved = event->screenPos() - event->buttonDownScreenPos(Qt::LeftButton);
        if (moved.manhattanLength() >= QApplication::startDragDistance())
            m_pressed = nullptr;
    }
}

void DiagramScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // A click: released on the object pressed, the mouse never dragged away meanwhile
    // (a drag pans the view).
    const QPointer<DiagramControl> pressed = std::exchange(m_pressed, nullptr);
    const QPoint moved = event->screenPos() - event->buttonDownScreenPos(Qt::LeftButton);
    // It is a click only if the pressed object still exists, the mouse moved less than the drag
    // distance, and the same object is under the release point.
    if (pressed && moved.manhattanLength() < QApplication::startDragDistance()
        && objectAt(event->scenePos()) == pressed)
        Q_EMIT objectClicked(pressed);
}

void DiagramScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        if (DiagramControl *o = objectAt(event->scenePos()))
            Q_EMIT objectDoubleClicked(o);
}
