#pragma once

// Answers the boxes a program opens as a person does: while it lives, every box that opens
// (the framework's box window, modal or not, or a QMessageBox) is found among the top-level
// windows, its text noted and the button with the next caption of `answers` clicked; a box
// with no answer left gets its first button (a box without buttons is closed). The shared
// progress box is noted apart and left alone. Given the environment object, the program's
// boxes show for real: its daemon mode is turned off while the answerer lives.
//
//   BoxAnswerer boxes;
//   QTest::keyClick(form->EdtCode, Qt::Key_F4);   // "删除这笔资料吗 ?" is answered Yes
//   QCOMPARE(boxes.texts, QStringList{QStringLiteral("删除这笔资料吗 ?")});
//
//   BoxAnswerer boxes(fx.sys(), {"否"});           // the save question answered No

#include "framework/core/boxes/Gradbtn.h"
#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/fmMsgBox.h"
#include "framework/core/env/KXSysInfo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

class BoxAnswerer
{
public:
    explicit BoxAnswerer(KxnSystemInfo *sys = nullptr, const QStringList &answers = {})
        : answers(answers), m_sys(sys)
    {
        if (m_sys) {
            m_wasDaemon = m_sys->RunAsDaemon;
            m_sys->RunAsDaemon = false;
        }
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answerOpenBoxes(); });
        m_timer.start(5);
    }
    ~BoxAnswerer()
    {
        if (m_sys)
            m_sys->RunAsDaemon = m_wasDaemon;
    }
    BoxAnswerer(const BoxAnswerer &) = delete;
    BoxAnswerer &operator=(const BoxAnswerer &) = delete;

    // The texts of the boxes answered, in order (line breaks as the box shows them).
    QStringList texts;
    // The captions to click, taken in order ("是", "否", "取 消", "确 定", "Yes"...).
    QStringList answers;
    // The texts the progress box showed.
    QStringList progress;
    // How long a box stays open before it is answered (a person reading it).
    int delayMs = 0;
    // Told of each box (not the progress box) as it is found, with its text, while the
    // box's own loop runs and before it is answered.
    std::function<void(const QString &text)> seen;

private:
    void answerOpenBoxes()
    {
        const KxnMsgBox *shared = KxnProgressBox();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->property("kxAnswered").toBool())
                continue;
            auto *box = qobject_cast<TFormMsgBox *>(w);
            auto *qtBox = qobject_cast<QMessageBox *>(w);
            if (!box && !qtBox)
                continue;
            w->setProperty("kxAnswered", true);
            if (box && shared && shared->form() == box) {
                progress << box->msgText();
                continue;
            }
            texts << (box ? box->msgText() : qtBox->text());
            if (seen)
                seen(texts.last());
            const QString want = answers.isEmpty() ? QString() : answers.takeFirst();
            // Answered from an event of its own: answering may run other events (a box
            // slides out), among them another box, which this timer must be free to find.
            QPointer<QWidget> answered(w);
            QTimer::singleShot(delayMs, w, [answered, want] {
                if (!answered)
                    return;
                QList<QAbstractButton *> buttons;
                if (auto *b = qobject_cast<TFormMsgBox *>(answered.data()))
                    for (TGradButton *button : b->answerButtons())
                        buttons << button;
                else
                    buttons = static_cast<QMessageBox *>(answered.data())->buttons();
                QAbstractButton *chosen = nullptr;
                for (QAbstractButton *b : std::as_const(buttons))
                    if (!chosen && (want.isEmpty() || b->text().remove(u'&') == want))
                        chosen = b;
                auto *formBox = qobject_cast<TFormMsgBox *>(answered.data());
                if (chosen)
                    QTest::mouseClick(chosen, Qt::LeftButton);
                else if (formBox && buttons.isEmpty())
                    formBox->done(formBox->firstResult());
                else
                    static_cast<QDialog *>(answered.data())->done(0); // no button of that caption
            });
        }
    }

    KxnSystemInfo *m_sys;
    bool m_wasDaemon = false;
    QTimer m_timer;
};
