// What the user types into the orders form arrives whole or is refused in the system's own
// words with the typed text left to correct: a character is never cut in half at the field's
// size, and a number the field cannot hold is refused with "输入值不合法，请按 Esc 键重新输入!".
// A code typed into a looked-up cell or edit that matches nothing is refused in both, naming
// it, and stays to be corrected, whatever the type-ahead level; a blank one is no code. The orders form is opened through the launcher.

#include "framework/data/query/KXQuery.h"
#include "support_navfixture.h"

#include "framework/core/boxes/KxnApplication.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridDelegate.h"
#include "framework/ui/grid/KXTreeList.h"
#include "platform/vcl/Field.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

namespace {

const QString kInvalidInput = QStringLiteral("输入值不合法，请按 Esc 键重新输入!");
const QString kUnknownCode = QStringLiteral("输入的代号不存在:%1，请修正或按 Esc 键放弃!");

// Text committed by an input method (the way an emoji picker or Chinese typing hands it over).
void commitText(QWidget *target, const QString &text)
{
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(target, &e);
}

} // namespace

class TestTypedValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aCharacterCutAtTheFieldsSizeStaysWhole_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QString>("stored");
        // The order code holds 12 characters (VARCHAR(12)).
        QTest::newRow("emoji over the edge") << "N1234567890" << QString::fromUtf8("😀")
                                             << "N1234567890";
        QTest::newRow("emoji up to the edge") << "N123456789" << QString::fromUtf8("😀")
                                              << QString::fromUtf8("N123456789😀");
        QTest::newRow("pasted run cut between emoji") << "" << QString::fromUtf8("N123456789😀😀")
                                                      << QString::fromUtf8("N123456789😀");
        QTest::newRow("pasted run cut inside an emoji") << "" << QString::fromUtf8("N1234567890😀x")
                                                        << "N1234567890";
        // Characters made of several code points are cut before, never inside.
        QTest::newRow("flag over the edge") << "N12345678" << QString::fromUtf8("🇨🇳🇨🇳") << "N12345678";
        QTest::newRow("flag up to the edge") << "N1234567" << QString::fromUtf8("🇨🇳🇨🇳")
                                             << QString::fromUtf8("N1234567🇨🇳");
        QTest::newRow("joined emoji over the edge") << "N12345678" << QString::fromUtf8("👨‍👩‍👧") << "N12345678";
        // A letter and its marks go in whole or not at all: no letter is kept without the
        // marks that change it.
        QTest::newRow("accented letter over the edge") << "N1234567890" << QString::fromUtf8("e\u0301")
                                                       << "N1234567890";
        QTest::newRow("mark over the edge") << "N12345678901" << QString::fromUtf8("\u0301") << "N12345678901";
        QTest::newRow("second mark over the edge") << "N1234567890" << QString::fromUtf8("\u0301\u0302")
                                                   << "N1234567890";
        QTest::newRow("pasted run with a mark over the edge") << "" << QString::fromUtf8("N12345678901\u0301")
                                                              << "N1234567890";
        QTest::newRow("Burmese syllable over the edge") << "N1234567890" << QString::fromUtf8("မြ") << "N1234567890";
        QTest::newRow("mark up to the edge") << "N1234567890" << QString::fromUtf8("\u0301")
                                             << QString::fromUtf8("N1234567890\u0301");
    }
    void aCharacterCutAtTheFieldsSizeStaysWhole()
    {
        QFETCH(QString, typed);
        QFETCH(QString, committed);
        QFETCH(QString, stored);
        NavOrdersFixture f(1, false);
        QVERIFY(f.openForm());
        f.nav->isContinueInsert = false;
        f.key(Qt::Key_F2);
        QLineEdit *code = f.form->EdtCode;
        QTRY_COMPARE(QApplication::focusWidget(), code);
        f.type(typed);
        commitText(code, committed);
        QCOMPARE(code->text(), stored);
        f.form->QryLines->findField("ITEM")->setAsString("A1");   // the order's line, filled in
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList{});
        QCOMPARE(f.fx.value("SELECT CODE FROM ORDERS WHERE CODE LIKE 'N%'").toString(), stored);
    }

    void anInvalidNumberIsRefusedAndKeptInView_data()
    {
        QTest::addColumn<QString>("typed");
        // The amount is DECIMAL(18,2): 16 digits before the point at most.
        QTest::newRow("letters") << "abc";
        QTest::newRow("beyond the column") << "-1e20";
        QTest::newRow("seventeen digits") << "12345678901234567";
        QTest::newRow("infinity") << "INF";
        QTest::newRow("not a number") << "NaN";
    }
    void anInvalidNumberIsRefusedAndKeptInView()
    {
        QFETCH(QString, typed);
        NavOrdersFixture f(1, false);
        QVERIFY(f.openForm());
        kx::Field *amount = f.form->QryOrders->findField("AMOUNT");
        const QString before = amount->asString();
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        QLineEdit *edit = f.form->EdtAmount;
        edit->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        f.type(typed);
        f.key(Qt::Key_Tab);
        QTRY_VERIFY(!f.boxes.requests.isEmpty());
        QCOMPARE(f.takeBoxes(), QStringList{kInvalidInput});
        // The typed text stays to be corrected, in the edit that has the focus again.
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), typed);
        QCOMPARE(amount->asString(), before);
        // Esc gives the stored value back; a valid amount is then stored.
        f.key(Qt::Key_Escape);
        QCOMPARE(edit->text(), before);
        edit->selectAll();
        f.type("1234.5");
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList{});
        QCOMPARE(f.fx.value("SELECT AMOUNT FROM ORDERS").toDouble(), 1234.5);
    }

    // A grid cell reads a number as the amount edit does: the same refusals, in the same
    // words, with the typed text left in the cell's editor; digits grouped by "," are read
    // by both.
    void aNumberIsReadAlikeInCellAndEdit_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored"); // NaN: refused
        const double refused = qQNaN();
        QTest::newRow("cell, comma inside a number") << "QTY" << "1,5" << refused;
        QTest::newRow("edit, comma inside a number") << "amount" << "1,5" << refused;
        QTest::newRow("cell, letters") << "QTY" << "abc" << refused;
        QTest::newRow("cell, beyond an integer") << "QTY" << "-1E20" << refused;
        QTest::newRow("cell, exponent beyond the column") << "PRICE" << "1e400" << refused;
        QTest::newRow("cell, seventeen digits") << "PRICE" << "12345678901234567" << refused;
        // A pasted text with a NUL in it: readers of numbers stop at the NUL.
        QTest::newRow("cell, a NUL inside") << "QTY" << QStringLiteral("5") + QChar(0) + QStringLiteral("abc") << refused;
        QTest::newRow("edit, a NUL inside") << "amount" << QStringLiteral("5") + QChar(0) + QStringLiteral("abc")
                                             << refused;
        QTest::newRow("cell, grouped digits") << "PRICE" << "1,234.5" << 1234.5;
        QTest::newRow("edit, grouped digits") << "amount" << "1,234.5" << 1234.5;
    }
    void aNumberIsReadAlikeInCellAndEdit()
    {
        QFETCH(QString, where);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        NavOrdersFixture f(1, false);
        QVERIFY(f.openForm());
        const bool inGrid = where != "amount";
        kx::Field *field = inGrid ? f.form->QryLines->findField(where) : f.form->QryOrders->findField("AMOUNT");
        const QString before = field->asString();
        const QString column = inGrid ? where : QStringLiteral("AMOUNT");
        const QString storedValues = "SELECT group_concat(" + column + ") FROM "
                                     + (inGrid ? QStringLiteral("ORDERLINE") : QStringLiteral("ORDERS"));
        const QString storedBefore = f.fx.value(storedValues).toString();
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        QLineEdit *edit = nullptr;
        if (inGrid) {
            KxnDBGrid *grid = f.form->GridLines;
            f.form->PagesLines->setCurrentWidget(grid);
            QVERIFY(grid->setFocusedColumn(grid->columnByFieldName(where)));
            grid->editCurrent();
            auto *delegate = qobject_cast<KxGridDelegate *>(grid->view()->itemDelegate());
            edit = delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
        } else {
            edit = f.form->EdtAmount;
            edit->setFocus(Qt::TabFocusReason);
        }
        QVERIFY(edit);
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        if (typed.contains(QChar(0)))
            edit->insert(typed);   // pasted: no key types a NUL
        else
            f.type(typed);
        // A one-line edit takes control characters out of what is pasted.
        const QString shown = QString(typed).remove(QChar(0));
        QCOMPARE(edit->text(), shown);
        f.key(Qt::Key_Tab);
        if (qIsNaN(stored)) {
            QTRY_VERIFY(!f.boxes.requests.isEmpty());
            QCOMPARE(f.takeBoxes(), QStringList{kInvalidInput});
            QTRY_VERIFY(edit->hasFocus());
            QCOMPARE(edit->text(), shown);
            QCOMPARE(field->asString(), before);
            f.key(Qt::Key_Escape);
            f.key(Qt::Key_F7);
            QCOMPARE(f.takeBoxes(), QStringList{});
            QCOMPARE(f.fx.value(storedValues).toString(), storedBefore);
        } else {
            QCOMPARE(f.takeBoxes(), QStringList{});
            f.key(Qt::Key_F7);
            QCOMPARE(f.takeBoxes(), QStringList{});
            QCOMPARE(f.fx.value("SELECT MAX(" + column + ") FROM "
                                + (inGrid ? QStringLiteral("ORDERLINE") : QStringLiteral("ORDERS")))
                         .toDouble(),
                     stored);
        }
    }

    void aCodeThatMatchesNothingIsRefusedInCellAndEdit_data()
    {
        QTest::addColumn<bool>("inGrid");
        QTest::addColumn<int>("leaveKey");
        QTest::addColumn<int>("level");
        for (int level : {1, 0}) {
            const QString at = QStringLiteral(", type-ahead level %1").arg(level);
            QTest::newRow(qPrintable("customer edit, Tab" + at)) << false << int(Qt::Key_Tab) << level;
            QTest::newRow(qPrintable("customer edit, Enter" + at)) << false << int(Qt::Key_Return) << level;
            QTest::newRow(qPrintable("product cell, Enter" + at)) << true << int(Qt::Key_Return) << level;
            QTest::newRow(qPrintable("product cell, Tab" + at)) << true << int(Qt::Key_Tab) << level;
        }
    }
    void aCodeThatMatchesNothingIsRefusedInCellAndEdit()
    {
        QFETCH(bool, inGrid);
        QFETCH(int, leaveKey);
        QFETCH(int, level);
        NavOrdersFixture f(1, false);
        f.fx.sys()->TypeAheadLevel = level;
        QVERIFY(f.openForm());
        kx::Field *field = inGrid ? f.form->QryLines->findField("ITEM") : f.form->QryOrders->findField("CUST");
        const QString before = field->asString();
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        QLineEdit *edit = openCodeEditor(f, inGrid);
        QVERIFY(edit);
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        f.type("zzz");
        f.key(Qt::Key(leaveKey));
        QTRY_VERIFY(!f.boxes.requests.isEmpty());
        QCOMPARE(f.takeBoxes(), QStringList{kUnknownCode.arg("zzz")});
        // The code typed stays in view, where the user corrects it; nothing was stored.
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), QString("zzz"));
        QCOMPARE(field->asString(), before);
        // Corrected to a known code (with type-ahead a part of it is enough), it is stored.
        edit->selectAll();
        f.type(level > 0 ? (inGrid ? "a1" : "c1") : (inGrid ? "A1" : "C1"));
        f.key(Qt::Key_Return);
        QCOMPARE(f.takeBoxes(), QStringList{});
        QCOMPARE(field->asString(), QString(inGrid ? "A1" : "C1"));
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList{});
        QCOMPARE(f.fx.value(inGrid ? "SELECT group_concat(ITEM) FROM ORDERLINE" : "SELECT CUST FROM ORDERS").toString(),
                 QString(inGrid ? "A1" : "C1"));
    }

    // A refused value is said once: the save that follows the refusal (F7 with the refused
    // text still in the control) stops without saying it again; the user's own next try,
    // and the same mistake typed anew, are said again.
    void aRefusalIsSaidOnceForOneValue_data()
    {
        QTest::addColumn<QString>("where");   // "customer", "amount" or a cell's field
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("said");
        QTest::newRow("customer edit, unknown code") << "customer" << "zzz" << kUnknownCode.arg("zzz");
        QTest::newRow("amount edit, no number") << "amount" << "abc" << kInvalidInput;
        QTest::newRow("amount edit, beyond the scale") << "amount" << "12.345" << kInvalidInput;
    }
    void aRefusalIsSaidOnceForOneValue()
    {
        QFETCH(QString, where);
        QFETCH(QString, typed);
        QFETCH(QString, said);
        NavOrdersFixture f(1, false);
        f.fx.sys()->TypeAheadLevel = 0;
        QVERIFY(f.openForm());
        const QString before = f.fx.value("SELECT CUST || '/' || CAST(AMOUNT AS TEXT) FROM ORDERS").toString()
                               + f.fx.value("SELECT ITEM || '/' || CAST(PRICE AS TEXT) FROM ORDERLINE").toString();
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        QLineEdit *edit = where == "customer" ? openCodeEditor(f, false) : openNumberEditor(f, where);
        QVERIFY(edit);
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        f.type(typed);
        f.key(Qt::Key_Tab);
        QTRY_VERIFY(!f.boxes.requests.isEmpty());
        QCOMPARE(f.takeBoxes(), QStringList{said});
        QTRY_VERIFY(edit->hasFocus());
        f.key(Qt::Key_F7);
        QTest::qWait(20);
        QCOMPARE(f.takeBoxes(), QStringList{});
        QVERIFY(f.nav->isEditing());
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), typed);
        // The user's own next try is said again.
        f.key(Qt::Key_Tab);
        QTRY_VERIFY(!f.boxes.requests.isEmpty());
        QCOMPARE(f.takeBoxes(), QStringList{said});
        QTRY_VERIFY(edit->hasFocus());
        // The same mistake typed again is a new one.
        edit->selectAll();
        f.type(typed);
        f.key(Qt::Key_Tab);
        QTRY_VERIFY(!f.boxes.requests.isEmpty());
        QCOMPARE(f.takeBoxes(), QStringList{said});
        QTRY_VERIFY(edit->hasFocus());
        f.key(Qt::Key_Escape);
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList{});
        QVERIFY(!f.nav->isEditing());
        QCOMPARE(f.fx.value("SELECT CUST || '/' || CAST(AMOUNT AS TEXT) FROM ORDERS").toString()
                     + f.fx.value("SELECT ITEM || '/' || CAST(PRICE AS TEXT) FROM ORDERLINE").toString(),
                 before);
    }

    // A code typed in another letter case is the record's code: the field holds the code as
    // the record has it, as a pick from the list stores it, in the cell and in the edit, at
    // every type-ahead level.
    void aCodeTypedInAnotherCaseStoresTheRecordsCode_data()
    {
        QTest::addColumn<bool>("inGrid");
        QTest::addColumn<int>("leaveKey");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        for (int level : {0, 1}) {
            const QString at = QStringLiteral(", type-ahead level %1").arg(level);
            QTest::newRow(qPrintable("customer edit, Tab" + at)) << false << int(Qt::Key_Tab) << level << "c1" << "C1";
            QTest::newRow(qPrintable("customer edit, Enter" + at)) << false << int(Qt::Key_Return) << level << "c10"
                                                                  << "C10";
            QTest::newRow(qPrintable("product cell, Tab" + at)) << true << int(Qt::Key_Tab) << level << "a1" << "A1";
            QTest::newRow(qPrintable("product cell, Enter" + at)) << true << int(Qt::Key_Return) << level << "b2"
                                                                 << "B2";
        }
        QTest::newRow("product cell, trailing blank") << true << int(Qt::Key_Return) << 0 << "a10 " << "A10";
    }
    void aCodeTypedInAnotherCaseStoresTheRecordsCode()
    {
        QFETCH(bool, inGrid);
        QFETCH(int, leaveKey);
        QFETCH(int, level);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        NavOrdersFixture f(1, false);
        f.fx.sys()->TypeAheadLevel = level;
        QVERIFY(f.openForm());
        kx::Field *field = inGrid ? f.form->QryLines->findField("ITEM") : f.form->QryOrders->findField("CUST");
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        QLineEdit *edit = openCodeEditor(f, inGrid);
        QVERIFY(edit);
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        f.type(typed);
        f.key(Qt::Key(leaveKey));
        QCOMPARE(f.takeBoxes(), QStringList{});
        QCOMPARE(field->asString(), stored);
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList{});
        QCOMPARE(f.fx.value(inGrid ? "SELECT group_concat(ITEM) FROM ORDERLINE" : "SELECT CUST FROM ORDERS").toString(),
                 stored);
        if (!inGrid)
            QCOMPARE(f.form->EdtCust->text(), stored);
    }

    // One product typed in two letter cases on two lines is one product: the lines' tree
    // shows one node for it, with the total of both lines.
    void theLinesTreeShowsOneNodeForAProductTypedInAnotherCase()
    {
        NavOrdersFixture f(1, false);
        f.fx.sys()->TypeAheadLevel = 0;
        f.fx.exec("INSERT INTO ORDERLINE (ERI,MASTERI,SERIAL,ITEM,QTY,PRICE) VALUES (?,?,2,'A1',4,20)",
                  {OrdersProcess::lineERI(1, 2), OrdersProcess::orderERI(1)});
        QVERIFY(f.openForm());
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        f.form->QryLines->first();
        QLineEdit *edit = openCodeEditor(f, true);
        QVERIFY(edit);
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        f.type("a1");
        f.key(Qt::Key_Return);
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList{});
        QCOMPARE(f.fx.value("SELECT group_concat(ITEM) FROM (SELECT ITEM FROM ORDERLINE ORDER BY SERIAL)").toString(),
                 QString("A1,A1"));
        f.form->FillLineTree();
        QTreeWidget *tree = f.form->TreeLines;
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QString("A1"));
        QCOMPARE(tree->topLevelItem(0)->text(2), QString("6"));   // 2 + 4
    }

    // A number the column cannot keep as typed is refused where it is typed, in the form's
    // words, with the typed text left to correct: more significant digits than the embedded
    // database keeps (15), more decimals than the column's scale (DECIMAL(18,2)). Nothing is
    // rounded away unseen, and the save that follows has nothing to refuse.
    void aNumberTheColumnCannotKeepIsRefusedWhereTyped_data()
    {
        QTest::addColumn<QString>("where");   // "amount": the edit; else the cell of that field
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");  // empty: refused
        for (const char *where : {"amount", "PRICE"}) {
            const QString w = QString::fromLatin1(where) == "amount" ? QStringLiteral("edit") : QStringLiteral("cell");
            QTest::newRow(qPrintable(w + ", 18 significant digits")) << where << "1234567890123456.78" << "";
            QTest::newRow(qPrintable(w + ", 16 significant digits")) << where << "123456789012345.6" << "";
            QTest::newRow(qPrintable(w + ", 16 with a zero decimal")) << where << "1234567890123456.10" << "";
            QTest::newRow(qPrintable(w + ", 15 significant digits")) << where << "1234567890123.45"
                                                                    << "1234567890123.45";
            QTest::newRow(qPrintable(w + ", beyond the scale")) << where << "12.345" << "";
            QTest::newRow(qPrintable(w + ", beyond the scale, grouped")) << where << "1,234.567" << "";
            QTest::newRow(qPrintable(w + ", a zero beyond the scale")) << where << "12.340" << "12.34";
            QTest::newRow(qPrintable(w + ", within the scale")) << where << "12.3" << "12.3";
            QTest::newRow(qPrintable(w + ", 16 digit whole number")) << where << "9999999999999999"
                                                                    << "9999999999999999";
        }
    }
    void aNumberTheColumnCannotKeepIsRefusedWhereTyped()
    {
        QFETCH(QString, where);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        NavOrdersFixture f(1, false);
        QVERIFY(f.openForm());
        const bool inGrid = where != "amount";
        kx::Field *field = inGrid ? f.form->QryLines->findField(where) : f.form->QryOrders->findField("AMOUNT");
        const QString before = field->asString();
        const QString storedValue = inGrid ? "SELECT CAST(" + where + " AS TEXT) FROM ORDERLINE"
                                           : QStringLiteral("SELECT CAST(AMOUNT AS TEXT) FROM ORDERS");
        const QString storedBefore = f.fx.value(storedValue).toString();
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        QLineEdit *edit = openNumberEditor(f, where);
        QVERIFY(edit);
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        f.type(typed);
        f.key(Qt::Key_Tab);
        if (stored.isEmpty()) {
            QTRY_VERIFY(!f.boxes.requests.isEmpty());
            QCOMPARE(f.takeBoxes(), QStringList{kInvalidInput});
            QTRY_VERIFY(edit->hasFocus());
            QCOMPARE(edit->text(), typed);
            QCOMPARE(field->asString(), before);
            // Esc gives the field's value back; the save has nothing left to refuse.
            f.key(Qt::Key_Escape);
            f.key(Qt::Key_F7);
            QCOMPARE(f.takeBoxes(), QStringList{});
            QVERIFY(!f.nav->isEditing());
            QCOMPARE(f.fx.value(storedValue).toString(), storedBefore);
        } else {
            QCOMPARE(f.takeBoxes(), QStringList{});
            f.key(Qt::Key_F7);
            QCOMPARE(f.takeBoxes(), QStringList{});
            QVERIFY(!f.nav->isEditing());
            QCOMPARE(f.fx.value(storedValue).toString(), stored);
        }
    }

    // The edit and the cell show what the field holds, digit for digit, also where a double
    // has no such value (9999999999999999 is 1E16 as a double): after the value is stored,
    // after a refusal and after the save.
    void theNumberShownIsTheNumberHeld_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("edit, 16 digits") << "amount" << "9999999999999999" << "9,999,999,999,999,999.00";
        QTest::newRow("cell, 16 digits") << "PRICE" << "9999999999999999" << "9,999,999,999,999,999.00";
        QTest::newRow("edit, negative 16 digits") << "amount" << "-9999999999999999" << "-9,999,999,999,999,999.00";
        QTest::newRow("edit, 15 digits") << "amount" << "9999999999999.99" << "9,999,999,999,999.99";
    }
    void theNumberShownIsTheNumberHeld()
    {
        QFETCH(QString, where);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        NavOrdersFixture f(1, false);
        QVERIFY(f.openForm());
        const bool inGrid = where != "amount";
        kx::Field *field = inGrid ? f.form->QryLines->findField(where) : f.form->QryOrders->findField("AMOUNT");
        const auto shownNow = [&] {
            if (!inGrid)
                return f.form->EdtAmount->text();
            KxnDBGrid *grid = f.form->GridLines;
            const QModelIndex cell = grid->currentIndex().sibling(grid->currentIndex().row(),
                                                                  grid->sectionOf(grid->columnByFieldName(where)));
            return cell.data(Qt::DisplayRole).toString();
        };
        f.key(Qt::Key_F3);
        QLineEdit *edit = openNumberEditor(f, where);
        QVERIFY(edit);
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        f.type(typed);
        f.key(Qt::Key_Tab);
        QCOMPARE(f.takeBoxes(), QStringList{});
        QCOMPARE(field->displayText(), shown);
        QTRY_COMPARE(shownNow(), shown);
        // A refused value changes nothing of what is shown once it is dropped.
        edit = openNumberEditor(f, where);
        QVERIFY(edit);
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        f.type("9999999999999999.99");   // 18 significant digits
        f.key(Qt::Key_Tab);
        QTRY_VERIFY(!f.boxes.requests.isEmpty());
        QCOMPARE(f.takeBoxes(), QStringList{kInvalidInput});
        QTRY_VERIFY(edit->hasFocus());
        f.key(Qt::Key_Escape);
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList{});
        QVERIFY(!f.nav->isEditing());
        field = inGrid ? f.form->QryLines->findField(where) : f.form->QryOrders->findField("AMOUNT");
        QCOMPARE(field->displayText(), shown);
        QTRY_COMPARE(shownNow(), shown);
        const QString column = inGrid ? where : QStringLiteral("AMOUNT");
        QCOMPARE(f.fx.value("SELECT CAST(" + column + " AS TEXT) FROM " + (inGrid ? "ORDERLINE" : "ORDERS")).toString(),
                 typed);
    }

    // A blank typed into the customer edit or the product cell is no code: the field is
    // emptied without a word, in both controls and at every type-ahead level.
    void aBlankCodeEmptiesTheField_data()
    {
        QTest::addColumn<bool>("inGrid");
        QTest::addColumn<int>("level");
        for (int level : {0, 1}) {
            QTest::newRow(qPrintable(QStringLiteral("customer edit, level %1").arg(level))) << false << level;
            QTest::newRow(qPrintable(QStringLiteral("product cell, level %1").arg(level))) << true << level;
        }
    }
    void aBlankCodeEmptiesTheField()
    {
        QFETCH(bool, inGrid);
        QFETCH(int, level);
        NavOrdersFixture f(1, false);
        f.fx.sys()->TypeAheadLevel = level;
        QVERIFY(f.openForm());
        kx::Field *field = inGrid ? f.form->QryLines->findField("ITEM") : f.form->QryOrders->findField("CUST");
        QVERIFY(!field->asString().isEmpty());
        f.key(Qt::Key_F3);
        QLineEdit *edit = openCodeEditor(f, inGrid);
        QVERIFY(edit);
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        f.type(" ");
        f.key(Qt::Key_Return);
        QTest::qWait(20);
        QCOMPARE(f.takeBoxes(), QStringList{});
        QCOMPARE(field->asString(), QString());
    }

private:
    // The amount edit ("amount"), or the editor of the current line's cell of that field,
    // opened and focused.
    static QLineEdit *openNumberEditor(NavOrdersFixture &f, const QString &where)
    {
        if (where == "amount") {
            f.form->EdtAmount->setFocus(Qt::TabFocusReason);
            return f.form->EdtAmount;
        }
        KxnDBGrid *grid = f.form->GridLines;
        f.form->PagesLines->setCurrentWidget(grid);
        if (!grid->setFocusedColumn(grid->columnByFieldName(where)))
            return nullptr;
        grid->editCurrent();
        auto *delegate = qobject_cast<KxGridDelegate *>(grid->view()->itemDelegate());
        return delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
    }

    // The customer edit, or the editor of the first line's product cell, opened and focused.
    static QLineEdit *openCodeEditor(NavOrdersFixture &f, bool inGrid)
    {
        if (!inGrid) {
            f.form->EdtCust->setFocus(Qt::TabFocusReason);
            return f.form->EdtCust;
        }
        KxnDBGrid *grid = f.form->GridLines;
        f.form->PagesLines->setCurrentWidget(grid);
        if (!grid->setFocusedColumn(grid->columnByFieldName("ITEM")))
            return nullptr;
        grid->editCurrent();
        auto *delegate = qobject_cast<KxGridDelegate *>(grid->view()->itemDelegate());
        return delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
    }
};

int main(int argc, char **argv)
{
    KxnApplication app(argc, argv);
    TestTypedValues test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_typedvalues.moc"
