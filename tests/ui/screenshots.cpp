// Renders a framework message box and a panel with the function-button toolbar to
// PNG files, so a person can check the look and that Chinese texts are readable.
// Usage: ui_screenshots <output folder>
#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/fmMsgBox.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/controls/KXLbl.h"
#include "framework/ui/controls/KXMemo.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KXNavigatorDock.h"
#include "framework/ui/controls/KXPanel.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);

    std::unique_ptr<KxnMsgBox> box(CreateMsgBox(QStringLiteral("数据将发送短信服务器发送！&请确认手机号码是否正确。"),
                                                QStringLiteral("短信发送"), 3, 0, kxmkWarning));
    box->form()->show();
    QApplication::processEvents();
    box->form()->grab().save(out + QStringLiteral("/msgbox.png"));

    std::unique_ptr<KxnMsgBox> error(CreateMsgBox(QStringLiteral("连接数据库失败"), QString(), 1, 5000, kxmkError));
    error->form()->show();
    QApplication::processEvents();
    error->form()->grab().save(out + QStringLiteral("/errorbox.png"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("短信发送"));
    window.resize(420, 260);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *top = new KxnPanel(&window);
    top->setFixedHeight(40);
    top->setBevelInner(KxnPanel::bvLowered);
    auto *edit = new QLineEdit(top);
    edit->setGeometry(90, 9, 160, 22);
    auto *label = new KxnLabel(top);
    label->setText(QStringLiteral("手机号"));
    label->setLabelType(KxnLabel::kxltNonBlank);
    label->setAttachTo(edit);
    auto *close = new KxnCapsuleBtn(top);
    close->setColor(QColor(58, 110, 140));   // white caption: forms give the capsule a dark fill
    close->move(300, 10);
    layout->addWidget(top);
    auto *memo = new KxnMemo(&window);
    memo->setPlainText(QStringLiteral("亲爱的客户：您好，请尽快支付，谢谢！"));
    layout->addWidget(memo, 1);
    auto *dock = new KxnNavigatorDock(&window);
    auto *nav = new KxnNavigator(dock);
    dock->layout()->addWidget(nav);
    nav->setUseButtons({QStringLiteral("SEND=发送"), QStringLiteral("CLOSE=退出")});
    nav->setVertical(false);
    layout->addWidget(dock);
    window.show();
    QApplication::processEvents();
    window.grab().save(out + QStringLiteral("/panel_toolbar.png"));
    return 0;
}
