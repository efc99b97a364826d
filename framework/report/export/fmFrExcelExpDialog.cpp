/*
 * Builds the spreadsheet export's options window in code: a bold banner, a tab control with an
 * export page and an advanced page of check boxes, and OK and Cancel buttons wired to accept and
 * reject. Callers read the public widget pointers once exec() returns. The only behaviour is that
 * the page-count edit follows the one-sheet-per-page box.
 */
#include "framework/report/export/fmFrExcelExpDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TKxnFrExcelExpDialog::TKxnFrExcelExpDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("KxnFrExcelExpDialog"));
    setWindowTitle(QStringLiteral("TOVIN 汇出 Excel"));
    auto *layout = new QVBoxLayout(this);
    Banner = new QLabel(QStringLiteral("TOVIN 汇出 Excel"), this);
    QFont bf = Banner->font();
    bf.setBold(true);
    bf.setPointSize(bf.pointSize() + 4);
    Banner->setFont(bf);
    layout->addWidget(Banner);

    PageControl = new QTabWidget(this);
    // Created without a parent; addTab reparents it to the tab control, which then owns it and its
    // children.
    ExpTab = new QWidget;
    ExpTab->setObjectName(QStringLiteral("ExpTab"));
    auto *exp = new QVBoxLayout(ExpTab);
    KxnChkboxCrtSheet4EachPg = new QCheckBox(QStringLiteral("每页报表产生个別工作表"), ExpTab);
    KxnChkboxCrtSheet4EachPg->setObjectName(QStringLiteral("KxnChkboxCrtSheet4EachPg"));
    KxnChkboxOpenFileOnDown = new QCheckBox(QStringLiteral("产生档案后立即开启"), ExpTab);
    KxnChkboxOpenFileOnDown->setObjectName(QStringLiteral("KxnChkboxOpenFileOnDown"));
    // Opening the file afterwards is the only box ticked by default; the others start cleared.
    KxnChkboxOpenFileOnDown->setChecked(true);
    KxnChkboxOptimal = new QCheckBox(QStringLiteral("最佳化"), ExpTab);
    KxnChkboxOptimal->setObjectName(QStringLiteral("KxnChkboxOptimal"));
    auto *countRow = new QHBoxLayout;
    LabelPageCount = new QLabel(QStringLiteral("每一工作表可容纳报表页数"), ExpTab);
    MaskEditPageCount = new QLineEdit(QStringLiteral("0"), ExpTab);
    MaskEditPageCount->setObjectName(QStringLiteral("MaskEditPageCount"));
    // The validator limits typed text to whole numbers from 0 to 99999; the edit starts at "0".
    MaskEditPageCount->setValidator(new QIntValidator(0, 99999, MaskEditPageCount));
    MaskEditPageCount->setMaximumWidth(80);
    countRow->addWidget(LabelPageCount);
    countRow->addWidget(MaskEditPageCount);
    countRow->addStretch();
    exp->addWidget(KxnChkboxCrtSheet4EachPg);
    exp->addWidget(KxnChkboxOpenFileOnDown);
    exp->addWidget(KxnChkboxOptimal);
    exp->addLayout(countRow);
    exp->addStretch();
    PageControl->addTab(ExpTab, QStringLiteral("汇出设定"));

    AdvTab = new QWidget;
    AdvTab->setObjectName(QStringLiteral("AdvTab"));
    auto *adv = new QVBoxLayout(AdvTab);
    KxnChkboxConvert = new QCheckBox(QStringLiteral("尝试转换字串"), AdvTab);
    KxnChkboxConvert->setObjectName(QStringLiteral("KxnChkboxConvert"));
    KxnChkboxIgnoreFont = new QCheckBox(QStringLiteral("忽略字型属性"), AdvTab);
    KxnChkboxIgnoreFont->setObjectName(QStringLiteral("KxnChkboxIgnoreFont"));
    KxnChkboxIgnoreFrame = new QCheckBox(QStringLiteral("忽略框架定义"), AdvTab);
    KxnChkboxIgnoreFrame->setObjectName(QStringLiteral("KxnChkboxIgnoreFrame"));
    adv->addWidget(KxnChkboxConvert);
    adv->addWidget(KxnChkboxIgnoreFont);
    adv->addWidget(KxnChkboxIgnoreFrame);
    adv->addStretch();
    PageControl->addTab(AdvTab, QStringLiteral("进阶设定"));
    layout->addWidget(PageControl);

    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // The default button, so Enter in the window confirms it.
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Bound to clicked, which Qt emits for user clicks but not for setChecked, so code that ticks
    // the box itself must call CreateSeparatedBoxClick to keep the edit in step.
    connect(KxnChkboxCrtSheet4EachPg, &QCheckBox::clicked, this, &TKxnFrExcelExpDialog::CreateSeparatedBoxClick);
    // Brings the edit in line with the box's starting state: the box is unticked, so the edit
    // starts enabled.
    CreateSeparatedBoxClick();
}

void TKxnFrExcelExpDialog::CreateSeparatedBoxClick()
{
    // While one sheet per page is ticked, the count cannot be edited; unticking enables the edit
    // again with its text unchanged.
    MaskEditPageCount->setEnabled(!KxnChkboxCrtSheet4EachPg->isChecked());
}
