#pragma once

// The orders process opened with its record navigator, for the navigator's tests: boxes go
// to a recorder (answering Yes unless told otherwise), the launcher writes the activity log
// into a list, and keys are typed at the form's focused control as a user types them.

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "tests/support/process/GridTyping.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>

// The texts of a menu's shown items: "-" for a separator, a submenu as "text[its items]".
inline QStringList NavMenuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *a : menu->actions()) {
        if (!a->isVisible())
            continue;
        if (a->isSeparator())
            texts << QStringLiteral("-");
        else if (a->menu())
            texts << a->text() + u'[' + NavMenuTexts(a->menu()).join(u',') + u']';
        else
            texts << a->text();
    }
    return texts;
}

// The item of that text in a menu or its submenus; null when none.
inline QAction *NavMenuItem(const QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction *inner = NavMenuItem(a->menu(), text))
                return inner;
    }
    return nullptr;
}

struct NavOrdersFixture
{
    KxMsgBoxRecorder boxes{6};   // outlives the process: closing its form may ask
    OrdersProcess fx;
    QStringList log;   // "letter|content" per activity-log row
    TOrdersForm *form = nullptr;
    KxnDBNavigator *nav = nullptr;

    explicit NavOrdersFixture(int orders = 3, bool open = true)
    {
        fx.sys()->RunAsDaemon = false;   // boxes reach the recorder
        fx.seedOrders(orders, 1);
        fx.launcher()->Services.OpenLog = [](int) { return QStringLiteral("0420000000000001"); };
        fx.launcher()->Services.LogAction = [this](const QString &, const QString &action, const QString &content) {
            log << action + u'|' + content;
        };
        if (open)
            openForm();
    }

    ~NavOrdersFixture()
    {
        // A document still being edited is dropped when the form closes.
        boxes.answerWith = [](const KxMsgBoxRequest &) { return 7; };
    }

    bool openForm()
    {
        form = fx.openForm();
        nav = form ? static_cast<KxnDBNavigator *>(form->NavOrders) : nullptr;
        if (!form)
            return false;
        form->activateWindow();
        return QTest::qWaitForWindowActive(form);
    }

    // Types a key at the control that has the focus, as the keyboard does.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target ? target : static_cast<QWidget *>(form), k, mods);
    }
    void type(const QString &text)
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClicks(target ? target : static_cast<QWidget *>(form), text);
    }

    // Types an item into the current line of the order's lines grid, as a user does, and
    // gives the focus back to the control that had it: an order is saved with its lines.
    bool typeLine(const QString &item = QStringLiteral("A1"))
    {
        QWidget *back = QApplication::focusWidget();
        form->GridLines->setFocus();
        if (!TypeIntoCell(form->GridLines, QStringLiteral("ITEM"), item))
            return false;
        if (back)
            back->setFocus();
        return true;
    }

    int state() const { return GetOrdPropDef(form->QryOrders, QStringLiteral("DataState"), 1); }
    int orderCount() { return fx.value(QStringLiteral("SELECT COUNT(*) FROM ORDERS")).toInt(); }
    QString current() const { return form->GetCurrentERI(); }

    // The texts of the boxes shown since the last call (progress boxes left out).
    QStringList takeBoxes()
    {
        QStringList texts;
        for (const KxMsgBoxRequest &r : std::as_const(boxes.requests))
            if (!r.progress)
                texts << r.text;
        boxes.requests.clear();
        return texts;
    }

    // The names of the navigator's buttons that are shown.
    QStringList shownButtons() const
    {
        QStringList names;
        for (int i = 0; i < KxnDBNavButtonCount; ++i)
            if (const QWidget *b = nav->Button(i); b && !b->isHidden())
                names << nav->ButtonDef(i).Name;
        return names;
    }
};
