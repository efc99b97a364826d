#pragma once

// Answers the framework's boxes as a person does: while it lives, every box that opens
// (the framework's box window, modal or not) is found among the top-level windows, its
// text noted and its first answer button clicked (a box without buttons is closed). The
// shared progress box is noted apart and left alone.
//
//   OpenBoxAnswerer boxes;
//   QTest::keyClick(form->EdtCode, Qt::Key_F4);   // "删除这笔资料吗 ?" is answered Yes
//   QCOMPARE(boxes.texts, QStringList{QStringLiteral("删除这笔资料吗 ?")});

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/Gradbtn.h"
#include "framework/core/boxes/fmMsgBox.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

class OpenBoxAnswerer
{
public:
    OpenBoxAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answerOpenBoxes(); });
        m_timer.start(5);
    }
    OpenBoxAnswerer(const OpenBoxAnswerer &) = delete;
    OpenBoxAnswerer &operator=(const OpenBoxAnswerer &) = delete;

    // The texts of the boxes answered, in order (line breaks as the box shows them).
    QStringList texts;
    // The texts the progress box showed.
    QStringList progress;
    // How long a box stays open before it is answered (a person reading it).
    int delayMs = 0;

private:
    void answerOpenBoxes()
    {
        const KxnMsgBox *shared = KxnProgressBox();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<TFormMsgBox *>(w);
            if (!box || !box->isVisible() || box->property("kxAnswered").toBool())
                continue;
            box->setProperty("kxAnswered", true);
            if (shared && shared->form() == box) {
                progress << box->msgText();
                continue;
            }
            texts << box->msgText();
            // Answered from an event of its own: answering may run other events (a box
            // slides out), among them another box, which this timer must be free to find.
            QPointer<TFormMsgBox> answered(box);
            QTimer::singleShot(delayMs, box, [answered] {
                if (!answered)
                    return;
                const QList<TGradButton *> buttons = answered->answerButtons();
                if (!buttons.isEmpty())
                    QTest::mouseClick(buttons.first(), Qt::LeftButton);
                else
                    answered->done(answered->firstResult());
            });
        }
    }

    QTimer m_timer;
};
