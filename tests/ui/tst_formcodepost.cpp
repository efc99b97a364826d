// A save that does not come from the record navigator keeps what is being typed as well:
// the form's own code sending "POST" to its data controller, or a tool button of the form
// that takes no focus, while a cell editor of the order's lines is still open with text
// typed and not yet left. A value the cell takes is saved with the order; a value it
// refuses stops the save, is said once, and stays in the open editor to be corrected.
// The orders form is opened through the launcher, top-level and inside an MDI area.

#include "support_navfixture.h"

#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/edits/KxTypedNumber.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridDelegate.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolButton>
#include <QtTest>

namespace {

const QString kUnknownCode = QStringLiteral("输入的代号不存在:%1，请修正或按 Esc 键放弃!");

struct FormCodePostFixture
{
    QMdiArea area;   // outlives the process: its forms close first
    NavOrdersFixture f{1, false};
    QToolButton *saveButton = nullptr;

    explicit FormCodePostFixture(bool mdi)
    {
        if (mdi) {
            area.resize(900, 700);
            area.show();
            QVERIFY(QTest::qWaitForWindowActive(&area));
            f.fx.launcher()->SetMdiArea(&area);
        }
        QVERIFY(f.openForm());
        QVERIFY(!mdi || qobject_cast<QMdiSubWindow *>(f.form->parentWidget()));
        // A tool button of the form's own that saves through the controller and, as tool
        // buttons do, takes no focus when clicked.
        saveButton = new QToolButton(f.form->PanelHead);
        saveButton->setText(QStringLiteral("存档"));
        saveButton->setFocusPolicy(Qt::NoFocus);
        saveButton->move(2, 2);
        saveButton->show();
        TOrdersForm *form = f.form;
        QObject::connect(saveButton, &QToolButton::clicked, form,
                         [form] { SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::POST)); });
    }

    // F3, then the cell of that column of the first line opened and typed into (no Enter).
    QLineEdit *typeIntoCell(const QString &column, const QString &text)
    {
        f.key(Qt::Key_F3);
        if (!f.nav->isEditing())
            return nullptr;
        KxnDBGrid *grid = f.form->GridLines;
        f.form->PagesLines->setCurrentWidget(grid);
        grid->setFocus();
        if (!grid->setFocusedColumn(grid->columnByFieldName(column)))
            return nullptr;
        grid->editCurrent();
        auto *delegate = qobject_cast<KxGridDelegate *>(grid->viewFor(grid->currentIndex().column())->itemDelegate());
        auto *cell = delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
        if (!cell || !QTest::qWaitFor([cell] { return cell->hasFocus(); }))
            return nullptr;
        cell->selectAll();
        f.type(text);
        return cell;
    }

    // The save as the caller asked for it.
    void save(const QString &by)
    {
        if (by == "form code") {
            // The form's code runs in the event loop, as it does when a handler of its own runs.
            TOrdersForm *form = f.form;
            QMetaObject::invokeMethod(
                form, [form] { SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::POST)); },
                Qt::QueuedConnection);
            QCoreApplication::processEvents();
        } else {
            QTest::mouseClick(saveButton, Qt::LeftButton);
        }
    }

    QVariant stored(const QString &field)
    {
        return f.fx.value(QStringLiteral("SELECT %1 FROM ORDERLINE WHERE ERI=?").arg(field),
                          {OrdersProcess::lineERI(1, 1)});
    }
};

} // namespace

class TestFormCodePost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aSaveNotByTheNavigatorKeepsTheOpenCell_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<QString>("by");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");   // empty: the cell takes the value
        QTest::addColumn<QString>("stored");
        for (const bool mdi : {false, true}) {
            for (const char *by : {"form code", "no-focus tool button"}) {
                const QString at = QStringLiteral("%1, %2").arg(mdi ? "MDI" : "window", by);
                QTest::newRow(qPrintable(at + ", quantity taken")) << mdi << by << "QTY" << "55" << "" << "55";
                QTest::newRow(qPrintable(at + ", product taken")) << mdi << by << "ITEM" << "B2" << "" << "B2";
                QTest::newRow(qPrintable(at + ", quantity refused"))
                    << mdi << by << "QTY" << "5x" << KxInvalidInputText() << "2";
                QTest::newRow(qPrintable(at + ", product refused"))
                    << mdi << by << "ITEM" << "zzz" << kUnknownCode.arg("zzz") << "ITEM-1";
            }
        }
    }
    void aSaveNotByTheNavigatorKeepsTheOpenCell()
    {
        QFETCH(bool, mdi);
        QFETCH(QString, by);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        FormCodePostFixture p(mdi);
        NavOrdersFixture &f = p.f;
        QVERIFY(f.form);
        QPointer<QLineEdit> cell = p.typeIntoCell(column, typed);
        QVERIFY(cell);
        QVERIFY(cell->hasFocus());
        p.save(by);
        QTEST(p.stored(column).toString(), "stored");
        if (refusal.isEmpty()) {
            // Saved with the order: the form browses and nothing was said.
            QCOMPARE(f.takeBoxes(), QStringList{});
            QCOMPARE(f.state(), 1);
            QVERIFY(!f.nav->isEditing());
            QCOMPARE(f.form->QryLines->findField(column)->asString(), typed);
            return;
        }
        // The refusal once; the save did not happen; the editor holds the typed text.
        QTest::qWait(20);
        QCOMPARE(f.takeBoxes(), QStringList{refusal});
        QCOMPARE(f.state(), 2);
        QVERIFY(f.nav->isEditing());
        QVERIFY(cell);
        QVERIFY(cell->isVisible());
        QCOMPARE(cell->text(), typed);
        // Corrected and saved again the same way, it is stored.
        cell->selectAll();
        const QString corrected = column == "QTY" ? "56" : "A10";
        QTest::keyClicks(cell, corrected);
        p.save(by);
        QCOMPARE(f.takeBoxes(), QStringList{});
        QCOMPARE(p.stored(column).toString(), corrected);
        QVERIFY(!f.nav->isEditing());
    }
};

int main(int argc, char **argv)
{
    KxnApplication app(argc, argv);
    TestFormCodePost test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formcodepost.moc"
