#pragma once

// The doors of the orders form through which a user queries, adds, edits, deletes, prints
// and transfers orders, and what each must do for a user denied an operation letter: the
// record navigator's buttons and keys, the search page's range, the browse page's preview
// and batch buttons, F6, F8, F9, the query window "普通查询" and a record opened by its
// identifier. Each door is used as a user uses it and answers what happened, one line per
// action; the model answers what must happen. The process rights deny the letters as a
// host installs them (the orders process is number 101); "G" restricts the user to his
// warehouse W1, the odd orders.
//
//   DoorsFixture f("P");
//   QVERIFY(f.open());
//   QCOMPARE(Doors::use(f, "F6"), Doors::expected("F6", "P", Doors::codes(6)));
//
// The random walk (DoorWalk) uses the doors in a random order, with searches, refreshes and
// deletions between them, checking after each step what a model of the form says.

#include "support_navfixture.h"

#include "tests/support/MdiHost.h"
#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/TOrdersFormPages.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/controller/KxnVchrRelRecorder.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/rights/KxRowRestriction.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "framework/ui/panels/KXDBSrhPanel.h"
#include "framework/ui/panels/KxComponentPrinter.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "framework/ui/panels/fmDbSrhItem.h"
#include "framework/ui/panels/fmLookupWnd.h"
#include "framework/ui/relations/KxRelPanel.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QHash>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QRandomGenerator>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <memory>

struct DoorsFixture : NavOrdersFixture
{
    std::unique_ptr<KxnPrcRights> rights;
    std::unique_ptr<KxnProfile> settings;
    QString denied;
    int orders;

    // The process denied the letters; the settings store holds the given SYSTEMINFO rows.
    explicit DoorsFixture(const QString &deniedLetters, int orderCount = 6,
                          const QList<QPair<QString, QString>> &settingRows = {})
        : NavOrdersFixture(orderCount, false), denied(deniedLetters), orders(orderCount)
    {
        OrdersPanels::seed(fx);
        OrdersPanels::addWarehouses(fx);   // W1 (tom): the odd orders, W2 (ann): the even ones
        settings = OrdersPanels::profile(fx, settingRows);
        rights = std::make_unique<KxnPrcRights>();   // the host's rights object, with or without a line
        if (!denied.isEmpty())
            rights->SetDenied(QStringLiteral("101"), denied);
        // The relation table, known to the dictionary: F9 draws the order's relation view.
        fx.exec("CREATE TABLE VCHRREL (ERI VARCHAR(16) PRIMARY KEY, TRGERI VARCHAR(16), MASTTRGERI VARCHAR(16), "
                "SRCERI VARCHAR(16), MASTSRCERI VARCHAR(16))");
        fx.execRepository("INSERT INTO P_TBL (ERI,WEIGHT,NAME,TBLNAME,CAPTION,CONDITION) VALUES "
                          "('0010000000000023',110,'VCHRREL','','单据关系','')");
        fx.dictionary()->Load();
        RegisterLookupWnd();
    }

    ~DoorsFixture()
    {
        TFormLookupWnd::SetModalRunner({});
        KxnDBSrhPanel::SetInputRunner({});
        KxnDBBrwPanel::SetConfirm({});
        delete GetVchrRelCtl();   // it asks the next fixture's dictionary anew
    }

    // Opens the form (in the host's MDI area when one is given) with a relation panel on a
    // hidden page, as a form that offers the relation view has.
    bool open(MdiHost *host = nullptr)
    {
        if (host)
            fx.launcher()->SetMdiArea(host->area);
        if (!openForm())
            return false;
        auto *panel = new KxnRelPanel;
        const int tab = form->PagesLines->addTab(panel, QStringLiteral("关系图"));
        form->PagesLines->setTabVisible(tab, false);
        nav->SetRelPanel(panel);
        return true;
    }

    // Denies the letters through the launcher's rights hook instead of the rights object,
    // as a host that keeps its rights elsewhere installs them.
    void denyThroughLauncher()
    {
        rights = std::make_unique<KxnPrcRights>();
        const QString letters = denied;
        fx.launcher()->Services.IsPrcPermitted = [letters](const QString &, int prcNr, const QString &action) {
            return prcNr != 101 || action.isEmpty() || !letters.contains(action);
        };
    }

    KxnDBCursor *cursor() const { return form->DBCtlOrders->Cursor(); }
    // Types a key as the user does at the form: its window active again (a menu or a box
    // that closed may have taken that), at the control that has the focus.
    void press(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *window = form->window();
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            QTest::qWaitForWindowActive(window, 2000);
        }
        QWidget *target = QApplication::focusWidget();
        if (!target)
            target = window->focusWidget();
        // In an MDI area the focus may sit outside the form (the area, another window's
        // control): the user clicks into the form first, here on its record navigator.
        if (!target || (target != form && !form->isAncestorOf(target))) {
            nav->setFocus(Qt::MouseFocusReason);
            target = nav;
        }
        QTest::keyClick(target, k, mods);
    }
    bool deniedLetter(const QString &letter) const { return denied.contains(letter); }
    // Every log row of the letter written so far.
    int logged(const QString &letter) const
    {
        return int(std::count_if(log.begin(), log.end(), [&](const QString &l) { return l.startsWith(letter + u'|'); }));
    }
};

namespace Doors {

inline const QStringList &letters()
{
    static const QStringList l{"I", "A", "U", "D", "P", "R", "G"};
    return l;
}

inline const QStringList &doors()
{
    static const QStringList d{"navigator", "search page", "browse preview", "browse batch", "F6", "F8", "F9",
                               "query window", "open by identifier"};
    return d;
}

// The letters a door asks (the browse page's buttons are not there without the query right).
inline QString needs(const QString &door)
{
    static const QHash<QString, QString> letters{
        {"navigator", "IAUDPR"}, {"search page", "I"}, {"browse preview", "IP"}, {"browse batch", "ID"},
        {"F6", "P"}, {"F8", "R"}, {"F9", "R"}, {"query window", "I"}, {"open by identifier", "I"}};
    return letters.value(door);
}

inline QString code(int n)
{
    return QStringLiteral("O%1").arg(n, 3, 10, QLatin1Char('0'));
}

// The order code of an order's ERI ("none" for an empty one).
inline QString codeOf(const QString &eri)
{
    if (eri.trimmed().isEmpty())
        return QStringLiteral("none");
    bool ok = false;
    const int n = eri.trimmed().right(13).toInt(&ok);
    return ok ? code(n) : eri;
}

// The codes of the orders 1..n; with "G" denied only the odd ones.
inline QStringList codes(int n, bool warehouseOnly = false)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        if (!warehouseOnly || i % 2 == 1)
            out << code(i);
    return out;
}

// The codes of the rows a data set holds, in its order, read without moving it.
inline QStringList codesOf(kx::DataSet *ds)
{
    QStringList out;
    if (!ds || !ds->active())
        return out;
    const kx::Field *eri = ds->findField("ERI");
    for (int row = 0; eri && row < ds->rowCount(); ++row)
        out << codeOf(ds->valueAt(row, eri).toString());
    return out;
}

inline QString joined(QStringList list)
{
    return list.join(u',');
}

inline QString refusal(const QString &letter)
{
    return PrcRefusalText(letter);
}

// The order the form shows (its record's data set holds it alone), "none" when none.
inline QString shown(DoorsFixture &f)
{
    const QStringList held = codesOf(f.form->QryOrders);
    return held.size() == 1 ? held.first() : held.isEmpty() ? QStringLiteral("none") : QStringLiteral("many");
}

// The codes of the orders still stored.
inline QStringList stored(DoorsFixture &f)
{
    QStringList out;
    for (int n = 1; n <= f.orders; ++n)
        if (f.fx.value("SELECT COUNT(*) FROM ORDERS WHERE ERI=?", {OrdersProcess::orderERI(n)}).toInt() > 0)
            out << code(n);
    return out;
}

// Runs an action and answers "name:" + its boxes (the delete question left out) + its effect.
inline QString act(DoorsFixture &f, const QString &name, const std::function<QString()> &action)
{
    f.takeBoxes();
    const QString effect = action();
    QStringList boxes = f.takeBoxes();
    boxes.removeAll(QStringLiteral("删除这笔资料吗 ?"));
    return name + u':' + (boxes.isEmpty() ? QString() : boxes.join(u'|') + u' ') + effect;
}

// --- the doors ----------------------------------------------------------------------------------

inline QString stateAfter(DoorsFixture &f, const std::function<void()> &press)
{
    press();
    const int state = f.state();
    if (state != 1)
        f.nav->DoButtonAction(kxdbnvCancel, false);
    return QStringLiteral("state %1").arg(state);
}

inline QString deleted(DoorsFixture &f, const std::function<void()> &press)
{
    const QString before = shown(f);
    press();
    return stored(f).contains(before) ? QStringLiteral("kept ") + before : QStringLiteral("deleted ") + before;
}

inline QString loggedAfter(DoorsFixture &f, const QString &letter, const std::function<void()> &press)
{
    const int before = f.logged(letter);
    press();
    return f.logged(letter) > before ? QStringLiteral("logged") : QStringLiteral("not logged");
}

// The record navigator: each button and its key, as the user clicks and types them.
inline QStringList navigatorDoor(DoorsFixture &f)
{
    const auto click = [&f](int button) {
        return [&f, button] {
            if (auto *b = f.nav->Button(button))
                b->click();
        };
    };
    const auto key = [&f](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        return [&f, k, mods] { f.press(k, mods); };
    };
    QStringList out;
    out << act(f, "SEARCH", [&] {
        click(kxdbnvFind)();
        QMenu *menu = f.nav->SearchMenu();
        const bool shownMenu = menu && menu->isVisible();
        if (menu)
            menu->hide();
        return shownMenu ? QStringLiteral("menu") : QStringLiteral("no menu");
    });
    out << act(f, "Ctrl+N", [&] {
        key(Qt::Key_N, Qt::ControlModifier)();
        return shown(f);
    });
    out << act(f, "NEW", [&] { return stateAfter(f, click(kxdbnvNew)); });
    out << act(f, "F2", [&] { return stateAfter(f, key(Qt::Key_F2)); });
    out << act(f, "EDIT", [&] { return stateAfter(f, click(kxdbnvEdit)); });
    out << act(f, "F3", [&] { return stateAfter(f, key(Qt::Key_F3)); });
    out << act(f, "DELETE", [&] { return deleted(f, click(kxdbnvDelete)); });
    out << act(f, "F4", [&] { return deleted(f, key(Qt::Key_F4)); });
    out << act(f, "PRINT", [&] {
        const QString e = loggedAfter(f, "P", click(kxdbnvPrint));
        if (QMenu *menu = f.nav->PrintMenu())
            menu->hide();
        return e;
    });
    out << act(f, "RELATION", [&] {
        const QString e = loggedAfter(f, "R", click(kxdbnvRelation));
        if (QMenu *menu = f.nav->TransOutMenu())
            menu->hide();
        return e;
    });
    return out;
}

// The search page's range O001..Onnn (the range is typed into the key's input window).
inline QString searchPageDoor(DoorsFixture &f, const QString &from, const QString &to)
{
    return act(f, "range", [&] {
        bool opened = false;
        KxnDBSrhPanel::SetInputRunner([&](TFormDbSrhItem *item) {
            opened = true;
            qobject_cast<QLineEdit *>(item->FirstEdit(0))->setText(from);
            qobject_cast<QLineEdit *>(item->SecondEdit(0))->setText(to);
            return int(QDialog::Accepted);
        });
        f.form->Panels->Control->setCurrentIndex(1);
        f.form->Panels->Search->LinkClicked(QStringLiteral("IQR:0"));
        KxnDBSrhPanel::SetInputRunner({});
        if (!opened)
            return QStringLiteral("no window, range '") + f.form->Panels->Search->RangeText() + u'\'';
        return QStringLiteral("listed ") + joined(codesOf(f.cursor()->Current()));
    });
}

// Shows the browse page; answers its refusal caption when it shows one instead of a list.
inline QString showBrowsePage(DoorsFixture &f)
{
    f.form->Panels->Control->setCurrentIndex(0);
    KxnDBBrwPanel *brw = f.form->Panels->Browse;
    QTest::qWaitFor([brw] { return brw->isBuilt() || brw->DeniedLabel(); }, 5000);
    if (QLabel *label = brw->DeniedLabel())
        return QStringLiteral("page ") + label->text();
    return brw->isBuilt() ? QString() : QStringLiteral("page not built");
}

inline QString browsePreviewDoor(DoorsFixture &f)
{
    return act(f, "preview", [&] {
        if (const QString page = showBrowsePage(f); !page.isEmpty())
            return page;
        KxnDBBrwPanel *brw = f.form->Panels->Browse;
        QString previewed = QStringLiteral("no preview");
        brw->Reporter()->OnExecPreview = [&](QPrintPreviewDialog &) {
            previewed = QStringLiteral("previewed ") + joined(codesOf(brw->MasterGrid()->dataSet()));
            return int(QDialog::Rejected);
        };
        brw->PreviewButton()->click();
        return previewed;
    });
}

inline QString browseBatchDoor(DoorsFixture &f)
{
    return act(f, "batch delete", [&] {
        if (const QString page = showBrowsePage(f); !page.isEmpty())
            return page;
        KxnDBBrwPanel *brw = f.form->Panels->Browse;
        KxnDBBrwPanel::SetConfirm([](const QString &, const QString &) { return true; });
        KxnDBGrid *grid = brw->MasterGrid();
        grid->view()->selectAll();
        const QStringList before = stored(f);
        brw->FunctionButton(QStringLiteral("DELALL"))->click();
        KxnDBBrwPanel::SetConfirm({});
        QStringList gone;
        for (const QString &c : before)
            if (!stored(f).contains(c))
                gone << c;
        return QStringLiteral("deleted ") + joined(gone);
    });
}

inline QString functionKeyDoor(DoorsFixture &f, Qt::Key k)
{
    return act(f, QStringLiteral("F%1").arg(int(k - Qt::Key_F1) + 1), [&] {
        f.form->Panels->Control->setCurrentIndex(2);   // the order's own page
        if (k == Qt::Key_F6)
            return loggedAfter(f, "P", [&] { f.press(k); });
        if (k == Qt::Key_F8) {
            f.press(k);
            QMenu *menu = f.nav->TransOutMenu();
            const bool popped = menu && menu->isVisible();
            if (menu)
                menu->hide();
            return popped ? QStringLiteral("menu") : QStringLiteral("no menu");
        }
        f.press(k);
        return f.nav->RelationRoot() ? QStringLiteral("drawn") : QStringLiteral("not drawn");
    });
}

template<class Window>
Window *shownWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Window *>(w); window && window->isVisible())
            return window;
    return nullptr;
}

// "普通查询" from the search button's menu; answers the orders the window lists.
inline QString queryWindowDoor(DoorsFixture &f)
{
    return act(f, "query window", [&] {
        f.nav->Button(kxdbnvFind)->click();
        QMenu *menu = f.nav->SearchMenu();
        QAction *normal = menu && menu->isVisible() ? NavMenuItem(menu, QStringLiteral("普通查询")) : nullptr;
        if (!normal)
            return QStringLiteral("no window");
        menu->hide();
        normal->trigger();
        auto *query = shownWindow<TFormLookupWnd>();
        if (!query)
            return QStringLiteral("no window");
        const QString listed = QStringLiteral("listed ") + joined(codesOf(query->Query()));
        query->close();
        return listed;
    });
}

// One order opened by its identifier, as a relation view's or a diagram's link opens it.
inline QString openByIdentifier(DoorsFixture &f, int n)
{
    return act(f, code(n), [&] {
        KxnProcess *p = f.fx.launcher()->OpenRecordByERI(OrdersProcess::orderERI(n));
        return (p ? QStringLiteral("opened ") : QStringLiteral("failed ")) + shown(f);
    });
}

inline QStringList openByIdentifierDoor(DoorsFixture &f)
{
    QStringList out;
    for (int n = 1; n <= f.orders; ++n)
        out << openByIdentifier(f, n);
    return out;
}

// What using the door answered.
inline QStringList use(DoorsFixture &f, const QString &door)
{
    if (door == "navigator")
        return navigatorDoor(f);
    if (door == "search page")
        return {searchPageDoor(f, code(1), code(f.orders))};
    if (door == "browse preview")
        return {browsePreviewDoor(f)};
    if (door == "browse batch")
        return {browseBatchDoor(f)};
    if (door == "F6")
        return {functionKeyDoor(f, Qt::Key_F6)};
    if (door == "F8")
        return {functionKeyDoor(f, Qt::Key_F8)};
    if (door == "F9")
        return {functionKeyDoor(f, Qt::Key_F9)};
    if (door == "query window")
        return {queryWindowDoor(f)};
    return openByIdentifierDoor(f);
}

// --- the model ----------------------------------------------------------------------------------

// What the door must answer for a user denied the letter, with `visible` the orders he may
// see (in the list's order) of the `orders` stored. The form opens on the first of them.
inline QStringList expected(const QString &door, const QString &letter, QStringList visible, int orders = 6)
{
    const auto refusedOr = [&letter](const QString &needs, const QString &refusedEffect, const QString &effect) {
        return letter == needs ? refusal(needs) + u' ' + refusedEffect : effect;
    };
    if (door == "navigator") {
        int pos = 0;
        QStringList out;
        out << "SEARCH:" + refusedOr("I", "no menu", "menu");
        const QString before = visible.value(pos);
        if (letter != "I")
            ++pos;
        out << "Ctrl+N:" + refusedOr("I", before, visible.value(pos));
        for (const char *name : {"NEW", "F2"})
            out << QLatin1String(name) + u':' + refusedOr("A", "state 1", "state 3");
        for (const char *name : {"EDIT", "F3"})
            out << QLatin1String(name) + u':' + refusedOr("U", "state 1", "state 2");
        for (const char *name : {"DELETE", "F4"}) {
            const QString at = visible.value(pos);
            if (letter != "D") {
                visible.removeAt(pos);
                pos = std::min(pos, int(visible.size()) - 1);
            }
            out << QLatin1String(name) + u':' + refusedOr("D", "kept " + at, "deleted " + at);
        }
        out << "PRINT:" + refusedOr("P", "not logged", "logged");
        out << "RELATION:" + refusedOr("R", "not logged", "logged");
        return out;
    }
    if (door == "search page")
        return {"range:" + refusedOr("I", "no window, range ''", "listed " + joined(visible))};
    if (door == "browse preview" || door == "browse batch") {
        const QString name = door == "browse preview" ? "preview:" : "batch delete:";
        if (letter == "I")
            return {name + "page " + refusal("I")};
        if (door == "browse preview")
            return {name + refusedOr("P", "no preview", "previewed " + joined(visible))};
        return {name + (letter == "D" ? QStringLiteral("无删除权限 ! deleted ") : "deleted " + joined(visible))};
    }
    if (door == "F6")
        return {"F6:" + refusedOr("P", "not logged", "logged")};
    if (door == "F8")
        return {"F8:" + refusedOr("R", "no menu", "menu")};
    if (door == "F9")
        return {"F9:" + refusedOr("R", "not drawn", "drawn")};
    if (door == "query window")
        return {"query window:" + refusedOr("I", "no window", "listed " + joined(visible))};
    // Open by identifier: every order in turn; the form stays where it was when it refuses.
    QStringList out;
    QString at = visible.value(0);
    for (int n = 1; n <= orders; ++n) {
        const QString c = code(n);
        if (letter == "I") {
            out << c + u':' + refusal("I") + " failed " + at;
        } else if (!visible.contains(c)) {
            out << c + u':' + KxRowRestriction::recordRefusal() + " failed " + at;
        } else {
            at = c;
            out << c + ":opened " + c;
        }
    }
    return out;
}

} // namespace Doors
