#pragma once

#include "platform/diagram/DiagramAttributes.h"

#include <QObject>
#include <Qt>

// One object of a diagram model: a block, a line or an arrow block. The model is
// what a diagram file holds and what an undo step changes; the scene items that
// draw it are views made from it (DiagramScene). Every published property is a
// Q_PROPERTY, so a property inspector lists and edits objects by name and the
// file format writes them without knowing the class.
class DiagramControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ objectName WRITE setName)
    Q_PROPERTY(QString Layer READ layer WRITE setLayer)
    Q_PROPERTY(bool Visible READ isVisible WRITE setVisible)
    Q_PROPERTY(QString Hint READ hint WRITE setHint)
    Q_PROPERTY(int Cursor READ cursor WRITE setCursor)
public:
    enum PenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
    Q_ENUM(PenStyle)

    explicit DiagramControl(QObject *parent = nullptr);
    ~DiagramControl() override;

    void setName(const QString &name);
    QString layer() const { return m_layer; }
    void setLayer(const QString &layer);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    QString hint() const { return m_hint; }
    void setHint(const QString &hint);
    // A Qt::CursorShape the view shows over the object (Qt::ArrowCursor by default).
    int cursor() const { return m_cursor; }
    void setCursor(int shape);

    // The class name written to files and looked up in the registry. A placeholder
    // for a class the registry did not know keeps the name it was loaded with.
    QString diagramClassName() const;
    void setPlaceholderClass(const QString &className) { m_placeholderClass = className; }
    bool isPlaceholder() const { return !m_placeholderClass.isEmpty(); }
    // Attributes of the file that no property of the class took, saved back as read.
    const DiagramAttributes &extraAttributes() const { return m_extra; }
    void setExtraAttributes(const DiagramAttributes &attributes) { m_extra = attributes; }

Q_SIGNALS:
    // Any property changed (the views redraw, the lines joined to a block follow).
    void changed();
    void nameChanged(const QString &oldName, const QString &newName);

protected:
    // Stores value and announces the change; false when nothing changed.
    template <class T>
    bool assign(T &field, const T &value)
    {
        if (field == value)
            return false;
        field = value;
        notifyChanged();
        return true;
    }
    // Emits changed() and tells the diagram that owns the object (its views follow).
    void notifyChanged();

private:
    QString m_layer;
    bool m_visible = true;
    QString m_hint;
    int m_cursor = 0;
    QString m_placeholderClass;
    DiagramAttributes m_extra;
};

// The Qt pen style of a diagram pen style.
Qt::PenStyle toQtPenStyle(DiagramControl::PenStyle style);
