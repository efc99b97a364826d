#include "platform/report/designer/DesignSnapshot.h"

#include "platform/report/designer/DesignDocument.h"

namespace kx {

DesignSnapshot::DesignSnapshot(DesignDocument &document, State before, State after, const QString &text)
    : QUndoCommand(text)
    , m_document(document)
    , m_before(std::move(before))
    , m_after(std::move(after))
{
}

void DesignSnapshot::undo()
{
    m_document.restoreState(m_before.xml, m_before.page, m_before.selection);
}

void DesignSnapshot::redo()
{
    if (m_first) {
        m_first = false;
        return;
    }
    m_document.restoreState(m_after.xml, m_after.page, m_after.selection);
}

} // namespace kx
