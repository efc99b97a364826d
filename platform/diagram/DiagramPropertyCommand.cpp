/*
 * Wraps one Qt property change as an undo step. The constructor reads the object's current value
 * as the old one; redo writes the new value and undo restores the old one, and both do nothing
 * once the object is deleted. Merging keeps the first old value and takes the later new one.
 */
#include "platform/diagram/DiagramPropertyCommand.h"

DiagramPropertyCommand::DiagramPropertyCommand(QObject *object, const QByteArray &property, const QVariant &value,
                                               QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_object(object)
    , m_property(property)
    , m_old(object ? object->property(property.constData()) : QVariant())
    , m_new(value)
{
    setText(QString::fromLatin1(property));
}

void DiagramPropertyCommand::redo()
{
    if (m_object)
        m_object->setProperty(m_property.constData(), m_new);
}

void DiagramPropertyCommand::undo()
{
    if (m_object)
        m_object->setProperty(m_property.constData(), m_old);
}

bool DiagramPropertyCommand::mergeWith(const QUndoCommand *other)
{
    // QUndoStack only offers merges between commands with equal id(), so this cast relies on no
    // other command class returning 0x4b58.
    const auto *o = static_cast<const DiagramPropertyCommand *>(other);
    if (o->m_object != m_object || o->m_property != m_property)
        return false;
    m_new = o->m_new;
    return true;
}
