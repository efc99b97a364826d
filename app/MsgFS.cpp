/*
 * Builds the manual-send dialog: a tool bar with send and close buttons, a number field and a text
 * memo. A send click runs QueueMessage, which trims both fields, checks them, runs the
 * before-queue hook and hands one new row with a freshly generated ERI to EventsQueue::append on
 * the named connection. The click handler turns the QueueResult into one message box and leaves
 * the window and its text as they are. Any std::exception from the hook, the generator or the
 * append becomes Failed, with its text kept as lastError. ShowModal owns one instance for the
 * length of its modal loop.
 */
#include "app/MsgFS.h"

#include "app/EventsQueue.h"
#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/fmMsgBox.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KXMemo.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/controls/KXNavigatorDock.h"
#include "framework/ui/controls/KXPanel.h"
#include "platform/vcl/DelphiFormat.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSqlDatabase>
#include <QVBoxLayout>

#include <exception>

// m_eri starts as EventsQueue::newEri, so a dialog built directly can queue at once; ShowModal
// replaces it only when handed a non-empty generator.
TMsgFSFrm::TMsgFSFrm(QWidget *owner, const QString &connectionName)
    : QDialog(owner)
    , m_connectionName(connectionName)
    , m_eri(&EventsQueue::newEri)
{
    setObjectName(QStringLiteral("MsgFSFrm"));
    setWindowTitle(QStringLiteral("短信发送"));
    resize(380, 280);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The tool bar: "发送" and "退出", horizontal, full width, white text.
    kxnvgtrdck1 = new KxnNavigatorDock(this);
    kxnvgtrdck1->setObjectName(QStringLiteral("kxnvgtrdck1"));
    kxnvgtrdck1->setColor(KxEnv::tcolor(13160660));
    KxnNavigator1 = new KxnNavigator(kxnvgtrdck1);
    KxnNavigator1->setObjectName(QStringLiteral("KxnNavigator1"));
    KxnNavigator1->setUseButtons({QStringLiteral("SEND=发送"), QStringLiteral("CLOSE=退出")});
    KxnNavigator1->setVertical(false);
    KxnNavigator1->setDefaultBtnWidth(54);
    KxnNavigator1->setDefaultBtnHeight(32);
    KxnNavigator1->setColor(KxEnv::tcolor(13160660));
    kxnvgtrdck1->layout()->addWidget(KxnNavigator1);
    // The window's buttons carry white captions rather than the scheme's caption colour.
    for (const char *name : {"SEND", "CLOSE"}) {
        if (KxnNavigatorBtn *button = KxnNavigator1->FindButton(QString::fromLatin1(name)))
            button->setFontColor(Qt::white);
    }
    connect(KxnNavigator1, &KxnNavigator::OnBtnClick, this, &TMsgFSFrm::KxnNavigator1BtnClick);
    layout->addWidget(kxnvgtrdck1);

    // The number.
    kxnpnl1 = new KxnPanel(this);
    kxnpnl1->setObjectName(QStringLiteral("kxnpnl1"));
    kxnpnl1->setAlign(KxnPanel::alTop);
    kxnpnl1->setColorType(KxEnv::kxcNone);
    auto *top = new QHBoxLayout(kxnpnl1);
    top->setContentsMargins(8, 6, 8, 6);
    lbl1 = new QLabel(QStringLiteral("手机号"), kxnpnl1);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    edt1 = new QLineEdit(kxnpnl1);
    edt1->setObjectName(QStringLiteral("edt1"));
    lbl1->setBuddy(edt1);
    top->addWidget(lbl1);
    top->addWidget(edt1, 1);
    layout->addWidget(kxnpnl1);

    // The message text: white, single white border, dark blue text.
    M1 = new KxnMemo(this);
    M1->setObjectName(QStringLiteral("M1"));
    M1->setStyleSheet(QStringLiteral("KxnMemo { background: white; color: %1; border: 1px solid white; }")
                          .arg(KxEnv::tcolor(4204544).name()));
    layout->addWidget(M1, 1);

    // The offset uses rect() after resize(380, 280): on an available area of 1920x1040 at the
    // origin, 959-189 and 519-139 put the top-left at (770, 380). With neither an owner screen nor
    // a primary screen the window keeps its default position.
    if (const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TMsgFSFrm::~TMsgFSFrm() = default;

int TMsgFSFrm::ShowModal(QWidget *owner, const QString &connectionName, EriGenerator generator,
                         BeforeQueue beforeQueue)
{
    // Created for this one showing and freed when its modal loop ends, also when
    // showing raises. The owner may have freed it already (the program ending).
    struct Free
    {
        // A QPointer, so when the owner has already destroyed the form the destructor deletes a
        // null pointer and does nothing.
        QPointer<TMsgFSFrm> form;
        ~Free() { delete form.data(); }
    } guard{new TMsgFSFrm(owner, connectionName)};
    if (generator)
        guard.form->setEriGenerator(std::move(generator));
    // Set even when empty; QueueMessage checks m_beforeQueue before calling it.
    guard.form->setBeforeQueue(std::move(beforeQueue));
    return guard.form->exec();
}

void TMsgFSFrm::KxnNavigator1BtnClick(QObject *sender, const QString &btnName)
{
    Q_UNUSED(sender);
    // Every name but SEND closes, so exec() in ShowModal returns QDialog::Rejected.
    if (btnName != QLatin1String("SEND")) {
        reject();
        return;
    }
    // The window stays open and keeps its text whatever happened.
    switch (QueueMessage()) {
    case QueueResult::Queued:
        ShowKxnMessage(QStringLiteral("数据将发送短信服务器发送！"), QString(), 0, 0);
        break;
    case QueueResult::NoNumber:
        ShowKxnWarning(QStringLiteral("请输入手机号！短信未发送。"), QString(), 0, 0);
        edt1->setFocus();
        break;
    case QueueResult::BadNumber:
        ShowKxnWarning(QStringLiteral("手机号必须是11位数字！短信未发送。"), QString(), 0, 0);
        edt1->setFocus();
        break;
    case QueueResult::NoText:
        ShowKxnWarning(QStringLiteral("请输入短信内容！短信未发送。"), QString(), 0, 0);
        M1->setFocus();
        break;
    case QueueResult::Failed:
        ShowKxnError(QStringLiteral("短信未能保存：%1").arg(m_lastError), QString(), 0, 0);
        break;
    }
}

TMsgFSFrm::QueueResult TMsgFSFrm::QueueMessage()
{
    m_lastError.clear();
    // The checks run in a fixed order: with both fields blank the result is NoNumber, and a text
    // is checked only once the number passes.
    const QString number = Trim(edt1->text());
    const QString text = Trim(M1->toPlainText());
    if (number.isEmpty())
        return QueueResult::NoNumber;
    if (!EventsQueue::isMobileNumber(number))
        return QueueResult::BadNumber;
    if (text.isEmpty())
        return QueueResult::NoText;
    // The hook runs first, and the generator is called only after it returns, so a hook that
    // throws consumes no new ERI.
    try {
        if (m_beforeQueue)
            m_beforeQueue();
        // Passing false fetches the connection without opening it; append gets it in whatever
        // state it is in.
        const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        // Thrown inside the try, so a missing generator surfaces as Failed with this text as
        // lastError.
        if (!m_eri)
            throw std::runtime_error("no record identifier generator");
        EventsQueue::append(db, m_eri(), number, text, QString());
    } catch (const std::exception &e) {
        m_lastError = QString::fromUtf8(e.what());
        return QueueResult::Failed;
    }
    return QueueResult::Queued;
}
