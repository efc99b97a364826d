#pragma once

#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramBlockStamps.h"

#include <QGraphicsScene>
#include <QHash>
#include <QPointer>

class DiagramControl;
class DiagramLineItem;

// Draws a Diagram: one item per object, in the model's order, kept in step with
// the model (objects added, removed, renamed or changed; lines follow the blocks
// they join). A click (pressed and released on the object without dragging), double
// click or hover on an object reports the object.
class DiagramScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit DiagramScene(Diagram *diagram, QObject *parent = nullptr);
    ~DiagramScene() override;

    Diagram *diagram() const { return m_diagram; }
    QGraphicsItem *itemFor(const DiagramControl *object) const { return m_items.value(object); }
    // The topmost visible object at a scene point, or null.
    DiagramControl *objectAt(const QPointF &scenePos) const;
    static DiagramControl *objectOf(const QGraphicsItem *item);
    // Shows `shape` over a block in place of the block's own cursor, as this scene's
    // own state: the block and what is saved of it keep their values. 0 shows the
    // block's own cursor again; nothing for an object that is not a block of the scene.
    void setViewCursor(const DiagramControl *object, int shape);
    // Draws a block's outline in `color` in place of its own pen colour, as the scene's
    // own state (the block keeps its value); an invalid colour draws its own again.
    void setViewPenColor(const DiagramControl *object, const QColor &color);
    // Keeps every block's drawing as a pixmap in device coordinates: repaints (scrolling,
    // hovering) copy instead of drawing gradients and text again, while the first
    // drawing costs more. Off by default; a window that repaints often turns it on.
    // Blocks larger than MaxCachedBlockSide are never kept so.
    void setBlockCaching(bool on);
    static constexpr qreal MaxCachedBlockSide = 2048;
    bool blockCaching() const { return m_blockCaching; }
    // The drawn block bodies the scene's blocks share (see DiagramBlockStamps).
    DiagramBlockStamps &blockStamps() { return m_stamps; }

Q_SIGNALS:
    void objectClicked(DiagramControl *object);
    void objectDoubleClicked(DiagramControl *object);
    void objectHovered(DiagramControl *object, bool entered);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void addObject(DiagramControl *object);
    void removeObject(DiagramControl *object);
    void objectChanged(DiagramControl *object);
    void restack();
    void applyCacheMode(QGraphicsItem *item) const;
    void relinkAll();

    QPointer<Diagram> m_diagram;
    QHash<const DiagramControl *, QGraphicsItem *> m_items;
    QHash<QString, QList<DiagramLineItem *>> m_linesByBlock;
    bool m_linksDirty = true;
    bool m_blockCaching = false;
    QPointer<DiagramControl> m_pressed;   // under the left button's press
    DiagramBlockStamps m_stamps;
};
