#pragma once

#include <QLineEdit>

class KxnEditPopupMenu;

// The framework's plain text edit: the common look (white, framework font and font
// colour, white flat border) and the clipboard popup.
class KxnEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
public:
    explicit KxnEdit(QWidget *parent = nullptr);

    KxnEditPopupMenu *popupMenu() const { return m_menu; }

private:
    KxnEditPopupMenu *m_menu;
};
