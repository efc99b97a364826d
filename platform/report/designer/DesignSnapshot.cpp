/*
 * Records one undo step as the differing middle of two template byte arrays, together with their
 * sizes and hashes. It applies the step by splicing the stored middle into the template as it is
 * now. undo and redo first check that the current bytes have the size and hash the step expects,
 * then hand the rebuilt bytes, page and selection names to the document's restoreState.
 */
#include "platform/report/designer/DesignSnapshot.h"

#include "platform/report/designer/DesignDocument.h"

#include <QHashFunctions>

namespace kx {

DesignSnapshot::DesignSnapshot(DesignDocument &document, const State &before, const State &after, const QString &text)
    : QUndoCommand(text)
    , m_document(document)
    , m_beforeSize(before.xml.size())
    , m_afterSize(after.xml.size())
    , m_beforeHash(qHash(before.xml))
    , m_afterHash(qHash(after.xml))
    , m_beforePage(before.page)
    , m_afterPage(after.page)
    , m_beforeSelection(before.selection)
    , m_afterSelection(after.selection)
{
    const QByteArray &b = before.xml, &a = after.xml;
    const qsizetype shorter = qMin(b.size(), a.size());
    // Finds the common prefix first, then the common suffix, capped at what the prefix leaves of
    // the shorter array so the two never overlap. For before "abcxd" and after "abd": prefix 2,
    // suffix capped at 1 ("d"), middles "cx" and empty.
    while (m_prefix < shorter && b[m_prefix] == a[m_prefix])
        ++m_prefix;
    while (m_suffix < shorter - m_prefix && b[b.size() - 1 - m_suffix] == a[a.size() - 1 - m_suffix])
        ++m_suffix;
    m_beforeMiddle = b.mid(m_prefix, b.size() - m_prefix - m_suffix);
    m_afterMiddle = a.mid(m_prefix, a.size() - m_prefix - m_suffix);
}

bool DesignSnapshot::matches(const QByteArray &now, qsizetype size, size_t hash)
{
    return now.size() == size && qHash(now) == hash;
}

QByteArray DesignSnapshot::rebuild(const QByteArray &now, const QByteArray &middle) const
{
    QByteArray out;
    out.reserve(m_prefix + middle.size() + m_suffix);
    // Prefix and suffix come from now, whose size and hash match the other side, so they are the
    // shared bytes.
    out.append(now.constData(), m_prefix);
    out.append(middle);
    out.append(now.constData() + now.size() - m_suffix, m_suffix);
    return out;
}

void DesignSnapshot::undo()
{
    const QByteArray now = m_document.currentXml();
    if (!undoesFrom(now))
        return; // the document checks before it undoes (DesignDocument::undo)
    m_document.restoreState(now, rebuild(now, m_beforeMiddle), m_beforePage, m_beforeSelection);
}

void DesignSnapshot::redo()
{
    // QUndoStack::push calls redo at once, when the change is already in place, so the first call
    // does nothing.
    if (m_first) {
        m_first = false;
        return;
    }
    const QByteArray now = m_document.currentXml();
    if (!redoesFrom(now))
        return;
    m_document.restoreState(now, rebuild(now, m_afterMiddle), m_afterPage, m_afterSelection);
}

} // namespace kx
