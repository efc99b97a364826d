#pragma once
// kx::DesignSnapshot: one step of the designer's undo history: the template before
// and after a change (its file bytes) and the names of the objects selected then.
// Undoing loads the bytes of before, redoing those of after, so a template undone
// to its start is byte for byte the template it was.

#include <QByteArray>
#include <QStringList>
#include <QUndoCommand>

namespace kx {

class DesignDocument;

class DesignSnapshot : public QUndoCommand
{
public:
    struct State
    {
        QByteArray xml;
        int page = 0;
        QStringList selection;
    };

    DesignSnapshot(DesignDocument &document, State before, State after, const QString &text);
    void undo() override;
    void redo() override;

private:
    DesignDocument &m_document;
    State m_before;
    State m_after;
    bool m_first = true; // the change is in place when the step is pushed
};

} // namespace kx
