#pragma once

// Answers the boxes a form opens as a person does: it looks for the open framework box
// (TFormMsgBox) or QMessageBox among the top-level windows, notes its text and clicks the
// button with the given caption. Answers are taken in order; a box with no answer left is
// answered by its first button. The program's boxes show for real: the environment
// object's daemon mode is turned off while the answerer lives.

#include "framework/core/boxes/fmMsgBox.h"
#include "framework/core/boxes/Gradbtn.h"
#include "framework/core/env/KXSysInfo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(KxnSystemInfo *sys, const QStringList &answers = {})
        : answers(answers), m_sys(sys)
    {
        m_wasDaemon = sys->RunAsDaemon;
        sys->RunAsDaemon = false;
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::poll);
        m_timer.start(20);
    }
    ~BoxAnswerer() override { m_sys->RunAsDaemon = m_wasDaemon; }

    QStringList seen;      // texts of the boxes answered, in order
    QStringList answers;   // captions to click, in order ("是", "否", "取 消", "确 定", "Yes"...)

private:
    void poll()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto *box = qobject_cast<TFormMsgBox *>(w)) {
                if (m_answered.contains(box))
                    continue;
                m_answered.append(box);
                seen << box->msgText();
                const QString want = answers.isEmpty() ? QString() : answers.takeFirst();
                QAbstractButton *button = nullptr;
                for (TGradButton *b : box->answerButtons())
                    if (!button && (want.isEmpty() || b->text() == want))
                        button = b;
                if (button)
                    QTest::mouseClick(button, Qt::LeftButton);
                else
                    box->done(0);
                return;
            }
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                if (m_answered.contains(box))
                    continue;
                m_answered.append(box);
                seen << box->text();
                const QString want = answers.isEmpty() ? QString() : answers.takeFirst();
                QAbstractButton *button = nullptr;
                for (QAbstractButton *b : box->buttons())
                    if (!button && (want.isEmpty() || b->text().remove(u'&') == want))
                        button = b;
                if (button)
                    QTest::mouseClick(button, Qt::LeftButton);
                else
                    box->done(0);
                return;
            }
        }
    }

    KxnSystemInfo *m_sys;
    bool m_wasDaemon = false;
    QTimer m_timer;
    QList<QPointer<QWidget>> m_answered;

};
