#include "framework/ui/edits/KxWholeCharacters.h"

#include <QLineEdit>

namespace {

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
