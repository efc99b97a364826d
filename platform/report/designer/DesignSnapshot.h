#pragma once
// kx::DesignSnapshot: one step of the designer's undo history. It keeps the
// difference between the template's file bytes before and after the change (the
// bytes both share at the start and at the end are not kept, only their lengths),
// the page shown and the names of the objects selected then. Undoing rebuilds the
// bytes of before from the template as it is now, redoing those of after, so a
// template undone to its start is byte for byte the template it was; the document
// then reads again only the objects whose bytes differ (DesignDocument::restoreViews). A step applies
// only to the template it was made on (its size and hash are checked).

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

    DesignSnapshot(DesignDocument &document, const State &before, const State &after, const QString &text);
    void undo() override;
    void redo() override;

    // The bytes the step keeps.
    qsizetype keptBytes() const { return m_beforeMiddle.size() + m_afterMiddle.size(); }
    // Whether the step can be undone (redone) from these template bytes.
    bool undoesFrom(const QByteArray &now) const { return matches(now, m_afterSize, m_afterHash); }
    bool redoesFrom(const QByteArray &now) const { return matches(now, m_beforeSize, m_beforeHash); }

private:
    static bool matches(const QByteArray &now, qsizetype size, size_t hash);
    QByteArray rebuild(const QByteArray &now, const QByteArray &middle) const;

    DesignDocument &m_document;
    qsizetype m_prefix = 0, m_suffix = 0;
    QByteArray m_beforeMiddle, m_afterMiddle;
    qsizetype m_beforeSize = 0, m_afterSize = 0;
    size_t m_beforeHash = 0, m_afterHash = 0;
    int m_beforePage = 0, m_afterPage = 0;
    QStringList m_beforeSelection, m_afterSelection;
    bool m_first = true; // the change is in place when the step is pushed
};

} // namespace kx
