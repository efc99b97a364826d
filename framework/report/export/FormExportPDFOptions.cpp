/*
 * Builds the PDF export options dialog in code. The first tab holds the page range radio buttons
 * and the file check boxes. The second tab holds two font lists, with four arrow buttons that move
 * families between them. The name of the button pressed on the OK/Cancel bar decides accept or
 * reject, and acceptChoices checks a custom page range first. The screen list starts with every
 * installed family. Ticking the all-fonts box disables both lists and the arrow buttons. The
 * public widget pointers let the caller read the choices after exec.
 */
#include "framework/report/export/FormExportPDFOptions.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/report/form/KxOkCancelBar.h"
#include "framework/report/export/KxPdfPageRange.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KxGrpBox.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXEdt.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

KxnChkbox *pdfOptionBox(QWidget *parent, const char *name, const QString &caption, bool checked)
{
    auto *box = new KxnChkbox(parent);
    // The object name is read as Latin-1, so it must be plain ASCII.
    box->setObjectName(QString::fromLatin1(name));
    box->setText(caption);
    box->setChecked(checked);
    return box;
}

KxnNavigatorBtn *pdfFontMoveButton(QWidget *parent, const char *name, const QString &caption, const QString &hint)
{
    auto *b = new KxnNavigatorBtn(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setFixedSize(40, 26);
    return b;
}

// Moves the current item of one list to the end of the other.
void moveCurrentFont(QListWidget *from, QListWidget *to)
{
    const int row = from->currentRow();
    // A row below 0 means nothing is selected, and the call does nothing.
    if (row < 0)
        return;
    QListWidgetItem *item = from->takeItem(row);
    to->addItem(item);
    to->setCurrentItem(item);
    // The selection stays on the same row, or moves to the new last row. Example: taking row 4 of
    // 5 items leaves 4 items with row 3 selected.
    if (from->count() > 0)
        from->setCurrentRow(qMin(row, from->count() - 1));
}

} // namespace

TFormExportPDFOptions::TFormExportPDFOptions(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormExportPDFOptions"));
    setWindowTitle(QStringLiteral("输出PDF"));
    auto *layout = new QVBoxLayout(this);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // The page has no parent here. addTab takes ownership of it.
    TabSheetSettings = new QWidget;
    TabSheetSettings->setObjectName(QStringLiteral("TabSheetSettings"));
    auto *settings = new QVBoxLayout(TabSheetSettings);
    auto *range = new QGroupBox(QStringLiteral("打印范围"), TabSheetSettings);
    auto *rangeLayout = new QGridLayout(range);
    KxnRadioButtonAll = new KxnRadioButton(range);
    KxnRadioButtonAll->setObjectName(QStringLiteral("KxnRadioButtonAll"));
    KxnRadioButtonAll->setText(QStringLiteral("全部"));
    KxnRadioButtonAll->setChecked(true);
    KxnRadioButtonCurrent = new KxnRadioButton(range);
    KxnRadioButtonCurrent->setObjectName(QStringLiteral("KxnRadioButtonCurrent"));
    KxnRadioButtonCurrent->setText(QStringLiteral("当前页"));
    KxnRadioButtonCustom = new KxnRadioButton(range);
    KxnRadioButtonCustom->setObjectName(QStringLiteral("KxnRadioButtonCustom"));
    KxnRadioButtonCustom->setText(QStringLiteral("自订范围"));
    KxnEditPages = new KxnEdit(range);
    KxnEditPages->setObjectName(QStringLiteral("KxnEditPages"));
    LabelPagesHint = new QLabel(KxnPdfPageRange::hint(), range);
    rangeLayout->addWidget(KxnRadioButtonAll, 0, 0);
    rangeLayout->addWidget(KxnRadioButtonCurrent, 1, 0);
    rangeLayout->addWidget(KxnRadioButtonCustom, 2, 0);
    rangeLayout->addWidget(KxnEditPages, 2, 1);
    rangeLayout->addWidget(LabelPagesHint, 3, 0, 1, 2);
    settings->addWidget(range);
    // Typing pages chooses the custom range.
    connect(KxnEditPages, &QLineEdit::textEdited, this, [this] { KxnRadioButtonCustom->setChecked(true); });

    auto *file = new QGroupBox(QStringLiteral("档案选项"), TabSheetSettings);
    auto *fileLayout = new QVBoxLayout(file);
    KxnChkboxOpenAfterExport = pdfOptionBox(file, "KxnChkboxOpenAfterExport", QStringLiteral("存档后开启"), true);
    KxnChkboxURLDetection = pdfOptionBox(file, "KxnChkboxURLDetection", QStringLiteral("自动侦测超连结(URL)"), true);
    KxnChkboxCompressed = pdfOptionBox(file, "KxnChkboxCompressed", QStringLiteral("自动压缩"), true);
    KxnChkboxImagesAsJpeg = pdfOptionBox(file, "KxnChkboxImagesAsJpeg", QStringLiteral("将图形存成JPG格式"), true);
    LabelFileNote = new QLabel(QStringLiteral("（PDF 档案一律压缩，图形的储存格式由程式决定）"), file);
    LabelFileNote->setWordWrap(true);
    // The casts give the initializer list a single element type.
    for (QWidget *w : {static_cast<QWidget *>(KxnChkboxOpenAfterExport), static_cast<QWidget *>(KxnChkboxURLDetection),
                       static_cast<QWidget *>(KxnChkboxCompressed), static_cast<QWidget *>(KxnChkboxImagesAsJpeg),
                       static_cast<QWidget *>(LabelFileNote)})
        fileLayout->addWidget(w);
    settings->addWidget(file);
    settings->addStretch();
    PageControl1->addTab(TabSheetSettings, QStringLiteral("设定"));

    TabSheetFonts = new QWidget;
    TabSheetFonts->setObjectName(QStringLiteral("TabSheetFonts"));
    auto *fonts = new QGridLayout(TabSheetFonts);
    fonts->addWidget(new QLabel(QStringLiteral("现有字型清单"), TabSheetFonts), 0, 0);
    fonts->addWidget(new QLabel(QStringLiteral("连结字型清单"), TabSheetFonts), 0, 2);
    ListBoxScreenFonts = new QListWidget(TabSheetFonts);
    ListBoxScreenFonts->setObjectName(QStringLiteral("ListBoxScreenFonts"));
    ListBoxEmbedFonts = new QListWidget(TabSheetFonts);
    ListBoxEmbedFonts->setObjectName(QStringLiteral("ListBoxEmbedFonts"));
    auto *buttons = new QVBoxLayout;
    KxnNavigatorBtnInOne = pdfFontMoveButton(TabSheetFonts, "KxnNavigatorBtnInOne", QStringLiteral(">"), QStringLiteral("加入所选字型"));
    KxnNavigatorBtnInAll = pdfFontMoveButton(TabSheetFonts, "KxnNavigatorBtnInAll", QStringLiteral(">>"), QStringLiteral("加入全部字型"));
    KxnNavigatorBtnOutOne = pdfFontMoveButton(TabSheetFonts, "KxnNavigatorBtnOutOne", QStringLiteral("<"), QStringLiteral("移除所选字型"));
    KxnNavigatorBtnOutAll = pdfFontMoveButton(TabSheetFonts, "KxnNavigatorBtnOutAll", QStringLiteral("<<"), QStringLiteral("移除全部字型"));
    buttons->addStretch();
    for (KxnNavigatorBtn *b : {KxnNavigatorBtnInOne, KxnNavigatorBtnInAll, KxnNavigatorBtnOutOne, KxnNavigatorBtnOutAll})
        buttons->addWidget(b);
    buttons->addStretch();
    fonts->addWidget(ListBoxScreenFonts, 1, 0);
    fonts->addLayout(buttons, 1, 1);
    fonts->addWidget(ListBoxEmbedFonts, 1, 2);
    KxnChkboxAllFonts = pdfOptionBox(TabSheetFonts, "KxnChkboxAllFonts", QStringLiteral("连结所有字型"), false);
    KxnChkboxEmulateFonts = pdfOptionBox(TabSheetFonts, "KxnChkboxEmulateFonts", QStringLiteral("模拟标准字型"), false);
    LabelFontNote = new QLabel(QStringLiteral("（PDF 档案一律嵌入所用字型的字形）"), TabSheetFonts);
    fonts->addWidget(KxnChkboxAllFonts, 2, 0, 1, 3);
    fonts->addWidget(KxnChkboxEmulateFonts, 3, 0, 1, 3);
    fonts->addWidget(LabelFontNote, 4, 0, 1, 3);
    PageControl1->addTab(TabSheetFonts, QStringLiteral("字型"));
    // The settings tab is shown first, because it is the tab acceptChoices returns to.
    PageControl1->setCurrentWidget(TabSheetSettings);
    layout->addWidget(PageControl1);

    KxnNavigator1 = KxAddOkCancelBar(this, layout);

    // The screen list is filled before any handler is connected, with the first family selected.
    fillScreenFonts(ListBoxScreenFonts);
    connect(KxnNavigator1, &KxnNavigator::OnBtnClick, this, &TFormExportPDFOptions::KxnNavigator1BtnClick);
    connect(KxnNavigatorBtnInOne, &QToolButton::clicked, this, &TFormExportPDFOptions::InOneClick);
    connect(KxnNavigatorBtnInAll, &QToolButton::clicked, this, &TFormExportPDFOptions::InAllClick);
    connect(KxnNavigatorBtnOutOne, &QToolButton::clicked, this, &TFormExportPDFOptions::OutOneClick);
    connect(KxnNavigatorBtnOutAll, &QToolButton::clicked, this, &TFormExportPDFOptions::OutAllClick);
    // clicked fires only on user clicks, so a caller that ticks the box in code must call
    // AllFontsClick itself.
    connect(KxnChkboxAllFonts, &QCheckBox::clicked, this, &TFormExportPDFOptions::AllFontsClick);
    // Called once so the enabled state matches the initially unticked box.
    AllFontsClick();
}

void TFormExportPDFOptions::fillScreenFonts(QListWidget *list)
{
    list->clear();
    // Every family is added in the order QFontDatabase gives. The first row is selected so that
    // ">" works at once.
    list->addItems(QFontDatabase::families());
    if (list->count() > 0)
        list->setCurrentRow(0);
}

bool TFormExportPDFOptions::acceptChoices()
{
    // Only a custom range is checked. "全部" and "当前页" always pass.
    if (!KxnRadioButtonCustom->isChecked())
        return true;
    QString error;
    if (KxnPdfPageRange::check(KxnEditPages->text(), &error))
        return true;
    ShowKxnWarning(QStringLiteral("~~") + error, windowTitle());
    // On an error the settings tab is brought forward, and the pages text is focused and selected,
    // so the user can type over it.
    PageControl1->setCurrentWidget(TabSheetSettings);
    KxnEditPages->setFocus();
    KxnEditPages->selectAll();
    return false;
}

void TFormExportPDFOptions::KxnNavigator1BtnClick(QObject *, const QString &name)
{
    // The name is compared in upper case, so "ok" and "Ok" also accept. Any other name rejects
    // without any check.
    if (name.toUpper() != QLatin1String("OK")) {
        reject();
        return;
    }
    if (acceptChoices())
        accept();
}

void TFormExportPDFOptions::InOneClick()
{
    moveCurrentFont(ListBoxScreenFonts, ListBoxEmbedFonts);
}

void TFormExportPDFOptions::InAllClick()
{
    // The linked list is refilled with every family instead of receiving the screen list's items,
    // so fonts already linked are not listed twice. The screen list is then left empty.
    fillScreenFonts(ListBoxEmbedFonts);
    ListBoxScreenFonts->clear();
}

void TFormExportPDFOptions::OutOneClick()
{
    moveCurrentFont(ListBoxEmbedFonts, ListBoxScreenFonts);
}

void TFormExportPDFOptions::OutAllClick()
{
    // The reverse of InAllClick. The screen list gets every family again and the linked list is
    // emptied.
    fillScreenFonts(ListBoxScreenFonts);
    ListBoxEmbedFonts->clear();
}

void TFormExportPDFOptions::AllFontsClick()
{
    // The widgets are enabled only while the box is unticked.
    const bool on = !KxnChkboxAllFonts->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(ListBoxScreenFonts), static_cast<QWidget *>(ListBoxEmbedFonts),
                       static_cast<QWidget *>(KxnNavigatorBtnInOne), static_cast<QWidget *>(KxnNavigatorBtnInAll),
                       static_cast<QWidget *>(KxnNavigatorBtnOutOne), static_cast<QWidget *>(KxnNavigatorBtnOutAll)})
        w->setEnabled(on);
}
