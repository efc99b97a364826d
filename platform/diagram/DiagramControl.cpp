/*
 * Each setter goes through assign, so an unchanged value emits nothing. notifyChanged emits
 * changed() and then the owning Diagram's objectChanged, when the parent is a Diagram. setName
 * also emits nameChanged and tells the diagram through objectRenamedNote before notifying.
 */
#include "platform/diagram/DiagramControl.h"

#include "platform/diagram/Diagram.h"

DiagramControl::DiagramControl(QObject *parent)
    : QObject(parent)
{
}

DiagramControl::~DiagramControl() = default;

void DiagramControl::setName(const QString &name)
{
    // The old name is read before setObjectName so that nameChanged can carry both names.
    const QString old = objectName();
    if (old == name)
        return;
    setObjectName(name);
    Q_EMIT nameChanged(old, name);
    if (auto *diagram = qobject_cast<Diagram *>(parent()))
        diagram->objectRenamedNote(this);
    notifyChanged();
}

void DiagramControl::notifyChanged()
{
    Q_EMIT changed();
    // The owning diagram is told directly: no connection per object to make on loading.
    if (auto *diagram = qobject_cast<Diagram *>(parent()))
        Q_EMIT diagram->objectChanged(this);
}

void DiagramControl::setLayer(const QString &layer) { assign(m_layer, layer); }
void DiagramControl::setVisible(bool visible) { assign(m_visible, visible); }
void DiagramControl::setHint(const QString &hint) { assign(m_hint, hint); }
void DiagramControl::setCursor(int shape) { assign(m_cursor, shape); }

QString DiagramControl::diagramClassName() const
{
    // A placeholder reports the class it was loaded with, not its own meta-object's class.
    return m_placeholderClass.isEmpty() ? QString::fromLatin1(metaObject()->className()) : m_placeholderClass;
}

Qt::PenStyle toQtPenStyle(DiagramControl::PenStyle style)
{
    switch (style) {
    case DiagramControl::psDash: return Qt::DashLine;
    case DiagramControl::psDot: return Qt::DotLine;
    case DiagramControl::psDashDot: return Qt::DashDotLine;
    case DiagramControl::psDashDotDot: return Qt::DashDotDotLine;
    case DiagramControl::psClear: return Qt::NoPen;
    // psSolid and any value outside the enum both give a solid line.
    default: return Qt::SolidLine;
    }
}
