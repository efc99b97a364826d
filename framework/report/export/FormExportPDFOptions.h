#pragma once

// TFormExportPDFOptions: the options window of the advanced PDF export ("输出PDF").
// Page "设定" chooses the pages ("全部", "当前页", "自订范围" with the pages edit) and the
// file options; page "字型" moves fonts between the screen fonts and the linked fonts.
// The toolbar's "OK" closes the window with OK, any other button with Cancel. A
// custom range that is not well formed keeps the window open with a message.
//
// The PDF files this system writes are always compressed and embed the glyphs of
// every font they use; pictures are stored as the PDF writer chooses. The boxes for
// these options keep their values for the filter; the window says that they do not
// change the file.

#include <QDialog>

class KxnChkbox;
class KxnEdit;
class KxnNavigator;
class KxnNavigatorBtn;
class KxnRadioButton;
class QLabel;
class QListWidget;
class QTabWidget;
class QWidget;

class TFormExportPDFOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TFormExportPDFOptions(QWidget *parent = nullptr);

    QTabWidget *PageControl1;
    QWidget *TabSheetSettings;
    QWidget *TabSheetFonts;
    KxnRadioButton *KxnRadioButtonAll;
    KxnRadioButton *KxnRadioButtonCurrent;
    KxnRadioButton *KxnRadioButtonCustom;
    KxnEdit *KxnEditPages;
    QLabel *LabelPagesHint;
    KxnChkbox *KxnChkboxOpenAfterExport;
    KxnChkbox *KxnChkboxURLDetection;
    KxnChkbox *KxnChkboxCompressed;
    KxnChkbox *KxnChkboxImagesAsJpeg;
    QLabel *LabelFileNote;
    QListWidget *ListBoxScreenFonts;
    QListWidget *ListBoxEmbedFonts;
    KxnNavigatorBtn *KxnNavigatorBtnInOne;
    KxnNavigatorBtn *KxnNavigatorBtnInAll;
    KxnNavigatorBtn *KxnNavigatorBtnOutOne;
    KxnNavigatorBtn *KxnNavigatorBtnOutAll;
    KxnChkbox *KxnChkboxAllFonts;
    KxnChkbox *KxnChkboxEmulateFonts;
    QLabel *LabelFontNote;
    KxnNavigator *KxnNavigator1;

    // The custom range as typed; whether the window's choices can be taken (a
    // malformed custom range shows its message and gives false).
    bool acceptChoices();

public Q_SLOTS:
    void KxnNavigator1BtnClick(QObject *sender, const QString &name);
    void InOneClick();
    void InAllClick();
    void OutOneClick();
    void OutAllClick();
    // Both lists and the four buttons are enabled only while "连结所有字型" is not ticked.
    void AllFontsClick();

private:
    static void fillScreenFonts(QListWidget *list);
};
