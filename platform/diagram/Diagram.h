#pragma once

#include "platform/diagram/DiagramAttributes.h"
#include "platform/diagram/DiagramControl.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QStringList>

class DiagramBlock;
class DiagramLine;

// The diagram model: its objects in drawing order (blocks, lines, arrow blocks),
// owned as children, with their layers. Files save and load this model; a
// DiagramScene draws it.
class Diagram : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor Color READ color WRITE setColor)
public:
    explicit Diagram(QObject *parent = nullptr);
    ~Diagram() override;

    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    // Attributes of the file's diagram element that no property took, saved back as read.
    const DiagramAttributes &extraAttributes() const { return m_extra; }
    void setExtraAttributes(const DiagramAttributes &attributes) { m_extra = attributes; }

    // Takes ownership and appends (drawn on top).
    void add(DiagramControl *object);
    // Takes ownership of many objects at once (a file being loaded): one objectsAdded
    // instead of an objectAdded per object.
    void addAll(const QList<DiagramControl *> &objects);
    // Deletes the object.
    void remove(DiagramControl *object);
    void clear();
    QList<DiagramControl *> objects() const { return m_objects; }
    qsizetype count() const { return m_objects.size(); }
    DiagramControl *find(const QString &name) const;
    DiagramBlock *findBlock(const QString &name) const;
    QList<DiagramBlock *> blocks() const;
    QList<DiagramLine *> lines() const;

    // Distinct non-empty layer names in the order objects use them first.
    QStringList layers() const;
    // Shows or hides every object of the layer; the number of objects it touched.
    int setLayerVisible(const QString &layer, bool visible);

    // Where a line starts and ends: at the link point of the block it names (the
    // point nearest the other end when no index is given), else at its free end.
    QPointF lineStart(const DiagramLine *line) const;
    QPointF lineEnd(const DiagramLine *line) const;

Q_SIGNALS:
    void objectAdded(DiagramControl *object);
    void objectsAdded(const QList<DiagramControl *> &objects);
    void objectAboutToBeRemoved(DiagramControl *object);
    void objectRenamed(DiagramControl *object);
    // A property of one of the diagram's objects changed.
    void objectChanged(DiagramControl *object);
    void changed();

private:
    friend class DiagramControl;
    bool adopt(DiagramControl *object);
    // Called by an object of the diagram when its name changed.
    void objectRenamedNote(DiagramControl *object);
    QPointF endPoint(const DiagramLine *line, bool source) const;
    void rebuildIndex() const;

    QColor m_color{Qt::white};
    DiagramAttributes m_extra;
    QList<DiagramControl *> m_objects;
    mutable QHash<QString, DiagramControl *> m_byName;
    mutable bool m_indexDirty = true;
};
