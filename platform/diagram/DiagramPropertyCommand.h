#pragma once

#include <QByteArray>
#include <QPointer>
#include <QUndoCommand>
#include <QVariant>

// One property change of a diagram object (or the diagram), as an undo step: a
// property inspector and a designer change every property through it. Successive
// changes of the same property of the same object merge into one step.
class DiagramPropertyCommand : public QUndoCommand
{
public:
    DiagramPropertyCommand(QObject *object, const QByteArray &property, const QVariant &value,
                           QUndoCommand *parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return 0x4b58; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    QPointer<QObject> m_object;
    QByteArray m_property;
    QVariant m_old;
    QVariant m_new;
};
