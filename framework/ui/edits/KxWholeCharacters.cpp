#include "framework/ui/edits/KxWholeCharacters.h"

#include "platform/vcl/WholeCharacters.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Typed and committed text that would be cut at the edit's maximum length goes in as the
// whole characters that fit.
class KxWholeCharactersFilter : public QObject
{
public:
    explicit KxWholeCharactersFilter(QLineEdit *edit) : QObject(edit), m_edit(edit) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A masked edit places each character in a cell of its mask, not at a length.
        if (watched != m_edit || !m_edit->inputMask().isEmpty())
            return false;
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7f
                || (key->modifiers() & Qt::ControlModifier))
                return false;
            const QString fitted = fitting(text);
            if (fitted == text)
                return false;
            event->accept();
            if (!fitted.isEmpty()) {
                QKeyEvent whole(key->type(), key->key(), key->modifiers(), fitted, key->isAutoRepeat(), ushort(key->count()));
                QCoreApplication::sendEvent(m_edit, &whole);
            }
            return true;
        }
        if (event->type() == QEvent::InputMethod) {
            auto *im = static_cast<QInputMethodEvent *>(event);
            if (im->commitString().isEmpty() || im->replacementLength() != 0)
                return false;
            const QString fitted = fitting(im->commitString());
            if (fitted == im->commitString())
                return false;
            QInputMethodEvent whole(im->preeditString(), im->attributes());
            whole.setCommitString(fitted);
            QCoreApplication::sendEvent(m_edit, &whole);
            event->accept();
            return true;
        }
        return false;
    }

private:
    // What of the text goes in whole, in place of the selection, within the maximum length.
    QString fitting(const QString &text) const
    {
        const qsizetype room = m_edit->maxLength() - (m_edit->text().size() - m_edit->selectedText().size());
        return text.size() <= room ? text : kx::leftWholeCharacters(text, room);
    }

    QLineEdit *m_edit;
};

// The text without the halves of surrogate pairs that lost their other half.
QString withoutBrokenCharacters(const QString &text, int *cursor)
{
    QString whole;
    whole.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool paired = c.isHighSurrogate() ? i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                          : c.isLowSurrogate()  ? i > 0 && text.at(i - 1).isHighSurrogate()
                                                : true;
        if (paired)
            whole.append(c);
        else if (i < *cursor)
            --*cursor;
    }
    return whole;
}

} // namespace

void KxKeepWholeCharacters(QLineEdit *edit)
{
    edit->installEventFilter(new KxWholeCharactersFilter(edit));
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
        int cursor = edit->cursorPosition();
        const QString whole = withoutBrokenCharacters(text, &cursor);
        if (whole.size() == text.size())
            return;
        const bool modified = edit->isModified();
        edit->setText(whole);
        edit->setCursorPosition(cursor);
        edit->setModified(modified);
    });
}
