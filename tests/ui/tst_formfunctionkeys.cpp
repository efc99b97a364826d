// The form's function keys act wherever the keyboard focus is inside the form: F2 adds
// and F3 edits an order typed in the browse page's quick-search box (which keeps Enter
// for its own search), on the search page, in a cell of the browse list and in an edit of
// the order's head alike. The keys are typed at the window as the window system delivers
// them, on the orders form opened through the launcher, top-level and in an MDI area (where
// the focus also lands in the quick-search box by itself, the first control the Tab key
// reaches, when the form's window comes back after a box).

#include "support_doors.h"

#include "framework/ui/controls/KXHtmlViewer.h"
#include "framework/ui/panels/KxDbIsPanel.h"

#include <QtTest>

namespace {

// Where the user clicked before typing the key.
QWidget *placeFocus(DoorsFixture &f, const QString &where)
{
    KxnDbPageControl *pages = f.form->Panels->Control;
    QWidget *target = nullptr;
    QPoint at;
    if (where == "quick-search box") {
        if (!Doors::showBrowsePage(f).isEmpty())
            return nullptr;
        target = f.form->Panels->Browse->IsPanel()->TextEdit(0);
    } else if (where == "search page") {
        pages->setCurrentIndex(1);
        target = f.form->Panels->Search->Viewer()->viewport();
        at = QPoint(target->width() - 4, target->height() - 4);   // clear of its links
    } else if (where == "browse list cell") {
        if (!Doors::showBrowsePage(f).isEmpty())
            return nullptr;
        KxDBGridView *view = f.form->Panels->Browse->MasterGrid()->view();
        const QModelIndex cell = view->model()->index(0, 1);
        target = view->viewport();
        at = view->visualRect(cell).center();
    } else {
        pages->setCurrentIndex(2);
        target = f.form->EdtCode;
    }
    // A page shows its controls once it has been laid out.
    if (!QTest::qWaitFor([target] { return target->isVisible() && target->width() > 20; }, 5000))
        return nullptr;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at.isNull() ? target->rect().center() : at);
    QWidget *focus = QApplication::focusWidget();
    // The control clicked, or the list or viewer whose viewport was clicked.
    const bool there = focus && (focus == target || (f.form->isAncestorOf(focus) && focus->isAncestorOf(target)));
    return there ? focus : nullptr;
}

} // namespace

class TestFormFunctionKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { SetProfile(nullptr); }

    void functionKeysActWhereverTheFocusIs_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("state");   // the record's state the key puts it in
        for (const bool mdi : {false, true})
            for (const char *where : {"quick-search box", "search page", "browse list cell", "head edit"})
                for (const auto &[key, state] : {std::pair{Qt::Key_F3, 2}, std::pair{Qt::Key_F2, 3}})
                    QTest::addRow("%s, %s, F%d", mdi ? "MDI" : "top-level", where, int(key - Qt::Key_F1) + 1)
                        << mdi << QString::fromLatin1(where) << int(key) << state;
    }
    void functionKeysActWhereverTheFocusIs()
    {
        QFETCH(bool, mdi);
        QFETCH(QString, where);
        QFETCH(int, key);
        QFETCH(int, state);
        std::unique_ptr<MdiHost> host(mdi ? new MdiHost : nullptr);   // outlives the process
        DoorsFixture f(QString(), 3);
        QVERIFY(f.open(host.get()));
        QWidget *window = f.form->window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget *focus = placeFocus(f, where);
        QVERIFY2(focus, qPrintable(where));
        QCOMPARE(f.state(), 1);
        const QString before = f.current();
        QTest::keyClick(window->windowHandle(), Qt::Key(key));
        QTRY_COMPARE(f.state(), state);
        f.nav->DoButtonAction(kxdbnvCancel, false);
        QCOMPARE(f.state(), 1);
        QCOMPARE(f.current(), before);
        QVERIFY(f.takeBoxes().isEmpty());
    }

    // An order edited from the quick-search box: the user goes on into the head, changes
    // the amount and saves with F7; leaving the box runs no search under the document.
    void anOrderEditedFromTheQuickSearchBoxIsSaved_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::newRow("top-level") << false;
        QTest::newRow("MDI") << true;
    }
    void anOrderEditedFromTheQuickSearchBoxIsSaved()
    {
        QFETCH(bool, mdi);
        std::unique_ptr<MdiHost> host(mdi ? new MdiHost : nullptr);
        DoorsFixture f(QString(), 3);
        QVERIFY(f.open(host.get()));
        QWidget *window = f.form->window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(placeFocus(f, "quick-search box"));
        const QString eri = f.current();
        QTest::keyClick(window->windowHandle(), Qt::Key_F3);
        QTRY_COMPARE(f.state(), 2);
        f.form->Panels->Control->setCurrentIndex(2);
        QTRY_VERIFY(f.form->EdtAmount->isVisible());
        QTest::mouseClick(f.form->EdtAmount, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), f.form->EdtAmount);
        f.form->EdtAmount->selectAll();
        for (const QChar c : QStringLiteral("77"))
            QTest::keyClick(window->windowHandle(), c.toLatin1());
        QTest::keyClick(window->windowHandle(), Qt::Key_F7);
        QTRY_COMPARE(f.state(), 1);
        QCOMPARE(f.current(), eri);
        QCOMPARE(f.fx.value("SELECT AMOUNT FROM ORDERS WHERE ERI=?", {eri}).toInt(), 77);
        QVERIFY(f.takeBoxes().isEmpty());
    }

    // Enter typed in the quick-search box still runs its search and leaves the focus there.
    void enterInTheQuickSearchBoxSearches_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::newRow("top-level") << false;
        QTest::newRow("MDI") << true;
    }
    void enterInTheQuickSearchBoxSearches()
    {
        QFETCH(bool, mdi);
        std::unique_ptr<MdiHost> host(mdi ? new MdiHost : nullptr);
        DoorsFixture f(QString(), 3);
        QVERIFY(f.open(host.get()));
        QWidget *window = f.form->window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget *focus = placeFocus(f, "quick-search box");
        QVERIFY(focus);
        for (const QChar c : Doors::code(2))
            QTest::keyClick(window->windowHandle(), c.toLatin1());
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        QCOMPARE(Doors::codesOf(f.cursor()->Current()), QStringList{Doors::code(2)});
        QCOMPARE(QApplication::focusWidget(), focus);
        QCOMPARE(f.state(), 1);
    }
};

QTEST_MAIN(TestFormFunctionKeys)
#include "tst_formfunctionkeys.moc"
