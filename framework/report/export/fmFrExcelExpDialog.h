#pragma once
// TKxnFrExcelExpDialog: the options window of the spreadsheet export ("TOVIN 汇出
// Excel"). It starts from its own design, not from the filter's current options.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

class TKxnFrExcelExpDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TKxnFrExcelExpDialog(QWidget *parent = nullptr);

    QLabel *Banner;
    QTabWidget *PageControl;
    QWidget *ExpTab;
    QWidget *AdvTab;
    QCheckBox *KxnChkboxCrtSheet4EachPg;
    QCheckBox *KxnChkboxOpenFileOnDown;
    QCheckBox *KxnChkboxOptimal;
    QLabel *LabelPageCount;
    QLineEdit *MaskEditPageCount;
    QCheckBox *KxnChkboxConvert;
    QCheckBox *KxnChkboxIgnoreFont;
    QCheckBox *KxnChkboxIgnoreFrame;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

public Q_SLOTS:
    // The page-count edit is enabled only while one sheet per page is not ticked.
    void CreateSeparatedBoxClick();
};
