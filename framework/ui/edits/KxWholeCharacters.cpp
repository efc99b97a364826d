#include "framework/ui/edits/KxWholeCharacters.h"

#include "platform/vcl/WholeCharacters.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringEncoder>

namespace {

// The width of a text as a text column keeps it: bytes of code page 936, the width the
// query writer cuts a value to (an ASCII character one byte, a Chinese character two).
qsizetype columnWidth(const QString &text)
{
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return text.size();
    QStringEncoder enc("GBK");
    return enc.isValid() ? qsizetype(QByteArray(enc.encode(text)).size()) : text.size();
}

// The whole characters at the start of the text that fit in width bytes after kept.
QString fittingWidth(const QString &kept, QString text, qsizetype width)
{
    while (!text.isEmpty() && columnWidth(kept + text) > width)
        text = kx::leftWholeCharacters(text, text.size() - 1);
    return text;
}

// Whether the edit's maximum length is a column's width (not Qt's "no limit").
bool hasColumnWidth(const QLineEdit *edit)
{
    return edit->inputMask().isEmpty() && edit->maxLength() < 32767;
}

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
    // What of the text goes in whole, in place of the selection, within the maximum length
    // (counted as the column counts it: a Chinese character takes two of it).
    QString fitting(const QString &text) const
    {
        const qsizetype room = m_edit->maxLength() - (m_edit->text().size() - m_edit->selectedText().size());
        const QString whole = text.size() <= room ? text : kx::leftWholeCharacters(text, room);
        if (!hasColumnWidth(m_edit))
            return whole;
        QString kept = m_edit->text();
        if (m_edit->hasSelectedText())
            kept.remove(m_edit->selectionStart(), m_edit->selectedText().size());
        return fittingWidth(kept, whole, m_edit->maxLength());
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

// The first line of the text, without control characters.
QString oneLine(const QString &text, int *cursor)
{
    qsizetype end = text.size();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == u'\n' || text.at(i) == u'\r' || text.at(i) == QChar::LineSeparator
            || text.at(i) == QChar::ParagraphSeparator) {
            end = i;
            break;
        }
    QString line;
    line.reserve(end);
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            if (i < *cursor)
                --*cursor;
            continue;
        }
        line.append(c);
    }
    *cursor = int(qMin<qsizetype>(*cursor, line.size()));
    return line;
}

} // namespace

void KxKeepWholeCharacters(QLineEdit *edit)
{
    edit->installEventFilter(new KxWholeCharactersFilter(edit));
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
        int cursor = edit->cursorPosition();
        QString whole = withoutBrokenCharacters(oneLine(text, &cursor), &cursor);
        // Text the user put in otherwise (pasted, dropped) wider than the column shows what
        // the column keeps of it: the whole characters that fit. A value shown from the
        // field stays as the field holds it.
        if (edit->isModified() && hasColumnWidth(edit) && columnWidth(whole) > edit->maxLength()) {
            whole = fittingWidth(QString(), whole, edit->maxLength());
            cursor = int(qMin<qsizetype>(cursor, whole.size()));
        }
        if (whole == text)
            return;
        const bool modified = edit->isModified();
        edit->setText(whole);
        edit->setCursorPosition(cursor);
        edit->setModified(modified);
    });
}
