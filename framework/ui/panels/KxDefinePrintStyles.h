#pragma once

// TKxDefinePrintStyles: the window that lists the component printer's print
// styles, with "保存(&S)" (saves the styles to the manager's file) and "保存并默认"
// (the selected style becomes the default: its index is the manager's Tag, the
// styles are saved and the style is made current). The note says that saved styles
// hold from the next start on. A save that fails shows its cause.

#include <QDialog>

class KxnPrintStyleManager;
class QLabel;
class QListWidget;
class QPushButton;

class TKxDefinePrintStyles : public QDialog
{
    Q_OBJECT
public:
    explicit TKxDefinePrintStyles(KxnPrintStyleManager *manager, QWidget *parent = nullptr);

    QListWidget *lbxPrintStyles;
    QPushButton *btnSave;
    QPushButton *btnSaveAndDefault;
    QPushButton *btnClose;
    QLabel *lblNote;

    // Raise on write errors; the buttons show them.
    void btnSaveClick();
    void btnSaveAndDefaultClick();

private:
    void runShowingErrors(void (TKxDefinePrintStyles::*handler)());
    KxnPrintStyleManager *m_manager;
};
