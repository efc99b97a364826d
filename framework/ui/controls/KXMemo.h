#pragma once

#include <QPlainTextEdit>

class QMenu;

// The framework's multi-line text edit with a clipboard popup menu.
class KxnMome : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ toPlainText WRITE setPlainText)
public:
    explicit KxnMome(QWidget *parent = nullptr);

    QMenu *popupMenu() const { return m_menu; }
    // The popup's commands by tag: 0 cut, 1 copy, 2 paste, 3 clear.
    void menuCommand(int tag);

protected:
    bool event(QEvent *e) override;

private:
    void applyLook();
    QMenu *m_menu;
};

// The memo placed on forms.
class KxnMemo : public KxnMome
{
    Q_OBJECT
public:
    using KxnMome::KxnMome;
};
