/*
 * Builds and runs the field help window: a frameless, always-on-top dialog of fixed size with a
 * title label, a read-only memo for the help text, and a bottom bar holding a countdown label and
 * a close button. Showing it moves it next to the mouse on the screen under the cursor and starts
 * a timer. The timer's ticks count the label down and then close the dialog, and finishing the
 * dialog stops the timer. The panels, the title and the countdown label act as handles for
 * dragging the frameless window.
 */
#include "framework/ui/controls/fmFldHelp.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/boxes/KxWindowDrag.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/controls/KXLbl.h"
#include "framework/ui/controls/KXMemo.h"
#include "framework/ui/controls/KXPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TFormFldHelp::TFormFldHelp(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormFldHelp"));
    setWindowTitle(QStringLiteral("栏位说明"));
    setFixedSize(217, 241);

    KxnPanel1 = new KxnPanel(this);
    KxnPanel1->setObjectName(QStringLiteral("KxnPanel1"));
    KxnPanel1->setColorType(KxEnv::kxcNav);
    KxnPanel1->setGeometry(0, 0, 217, 241);

    KxnLabel1 = new KxnLabel(KxnPanel1);
    KxnLabel1->setObjectName(QStringLiteral("KxnLabel1"));
    KxnLabel1->setText(QStringLiteral("栏位说明"));
    KxnLabel1->setLabelType(KxnLabel::kxltImportant);
    KxnLabel1->setGeometry(4, 4, 209, 20);
    QPalette pal = KxnLabel1->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Window, KxEnv::darken(KxEnv::schemeColor(KxEnv::kxcNav), 80));
    KxnLabel1->setPalette(pal);

    KxnPanel3 = new KxnPanel(KxnPanel1);
    KxnPanel3->setObjectName(QStringLiteral("KxnPanel3"));
    KxnPanel3->setGeometry(4, 28, 209, 177);
    KxnMomeContent = new KxnMome(KxnPanel3);
    KxnMomeContent->setObjectName(QStringLiteral("KxnMomeContent"));
    KxnMomeContent->setReadOnly(true);
    KxnMomeContent->setGeometry(2, 2, 205, 173);

    KxnPanel2 = new KxnPanel(KxnPanel1);
    KxnPanel2->setObjectName(QStringLiteral("KxnPanel2"));
    KxnPanel2->setColorType(KxEnv::kxcNav);
    KxnPanel2->setGeometry(4, 209, 209, 28);
    LabelLeftTime = new QLabel(QStringLiteral("离关闭剩下"), KxnPanel2);
    LabelLeftTime->setObjectName(QStringLiteral("LabelLeftTime"));
    LabelLeftTime->setFont(KxEnv::frameworkFont());
    LabelLeftTime->setGeometry(6, 4, 130, 20);
    KxnCapsuleBtnClose = new KxnCapsuleBtn(KxnPanel2);
    KxnCapsuleBtnClose->setObjectName(QStringLiteral("KxnCapsuleBtnClose"));
    KxnCapsuleBtnClose->setText(QStringLiteral("关闭"));
    KxnCapsuleBtnClose->setGeometry(138, 4, 65, 20);
    connect(KxnCapsuleBtnClose, &QAbstractButton::clicked, this, &QDialog::close);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Ticks come once a second unless setTickInterval changes the interval.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFormFldHelp::onTick);
    // Any end of the dialog stops the countdown, so a later show starts it afresh.
    connect(this, &QDialog::finished, Timer1, &QTimer::stop);

    // Dragging any of these four widgets moves the whole window.
    auto *drag = new KxWindowDrag(this);
    for (QWidget *w : {static_cast<QWidget *>(KxnPanel1), static_cast<QWidget *>(KxnLabel1),
                       static_cast<QWidget *>(KxnPanel2), static_cast<QWidget *>(LabelLeftTime)})
        drag->addHandle(w);
}

void TFormFldHelp::SetHelpText(const QString &text)
{
    KxnMomeContent->setPlainText(text);
    // Pending events are processed, so the memo shows the new text before the caller goes on.
    QCoreApplication::processEvents();
}

QString TFormFldHelp::helpText() const
{
    return KxnMomeContent->toPlainText();
}

QString TFormFldHelp::leftTimeText() const
{
    return LabelLeftTime->text();
}

void TFormFldHelp::setTickInterval(int ms)
{
    Timer1->setInterval(ms);
}

QPoint TFormFldHelp::placeAt(const QPoint &cursor, const QSize &window, const QSize &screen)
{
    QPoint at = cursor;
    // Only overflow moves the window. E.g. on a screen 800 wide, a window 217 wide at x 700 moves
    // to 800 - 217 - 10 = 573, while a window that fits keeps the cursor position.
    if (at.x() + window.width() > screen.width())
        at.setX(screen.width() - window.width() - 10);
    if (at.y() + window.height() > screen.height())
        at.setY(screen.height() - window.height() - 30);
    return at;
}

void TFormFldHelp::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The screen under the cursor is used, else the primary one, else a size of 800 x 600 is
    // assumed.
    QScreen *s = QGuiApplication::screenAt(QCursor::pos());
    if (!s)
        s = QGuiApplication::primaryScreen();
    move(placeAt(QCursor::pos(), size(), s ? s->size() : QSize(800, 600)));
    // The count restarts each time the window shows, so a reopened window counts down from the
    // start again.
    m_ticks = 0;
    Timer1->start();
}

void TFormFldHelp::onTick()
{
    // The eleventh tick closes at once; the label counts 9 .. 0 on the ticks before.
    if (m_ticks >= 10) {
        Timer1->stop();
        close();
        return;
    }
    LabelLeftTime->setText(QStringLiteral("离关闭剩下 %1 秒").arg(9 - m_ticks));
    ++m_ticks;
    // Pending events are processed so that the new count is painted at once.
    QCoreApplication::processEvents();
}

