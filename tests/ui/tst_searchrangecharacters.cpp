// The search page of the orders form refuses, in Chinese, a range value holding a
// character no statement can search for: a NUL, or half of a surrogate pair (pasted or
// committed by an input method). The range is not applied and the browse list stays as
// it was; the query schemes' values are refused the same way.

#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "framework/ui/panels/KXDBSrhPanel.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "framework/ui/panels/KxFilterSql.h"
#include "framework/ui/panels/fmDbSrhItem.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/DataSource.h"
#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/support/process/TOrdersFormPages.h"
#include "tests/support/BoxAnswerer.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QtTest>

namespace {

// The exact box text expected for a refused range value, with what naming the kind of character:
// "NUL" or the incomplete-character words.
QString refusal(const QString &what)
{
    return QStringLiteral("查询失败：查询资料中含有无法查询的字元（%1），请重新输入！").arg(what);
}

// The codes of the browse list's rows, in order.
QStringList browseCodes(TOrdersForm *form)
{
    // Walks the data set behind the search strip's data source from first to eof, so each call
    // leaves its current record past the last row.
    kx::DataSet *ds = form->Panels->Browse->IsPanel()->DataSource()->dataSet();
    QStringList codes;
    for (ds->first(); !ds->eof(); ds->next())
        codes << ds->fieldByName(QStringLiteral("CODE"))->asString();
    return codes;
}

} // namespace

// Two data-driven tests. One types into the search page's input window in a real orders form; the
// other compiles a scheme line straight through KxFilterSql::compile.
class TstSearchRangeCharacters : public QObject
{
    Q_OBJECT
private slots:
    void rangeRefusesUnsearchableCharacter_data();
    void rangeRefusesUnsearchableCharacter();
    void schemeValueRefusesUnsearchableCharacter_data();
    void schemeValueRefusesUnsearchableCharacter();
};

void TstSearchRangeCharacters::rangeRefusesUnsearchableCharacter_data()
{
    QTest::addColumn<bool>("mdi");
    QTest::addColumn<bool>("paste");   // else committed by an input method
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("what");
    // 0xD800 is a lone high surrogate and 0xDC00 a lone low one. low + high holds both halves in
    // the wrong order, and it is still refused as an incomplete character.
    const QString high(QChar(char16_t(0xD800))), low(QChar(char16_t(0xDC00))), nul(QChar(u'\0'));
    const QString half = QStringLiteral("不完整的字元");
    // Every case runs twice: with the form top-level, and with the launcher given an MDI area, so
    // the modal input window is searched for under both hosts.
    for (bool mdi : {false, true}) {
        const char *host = mdi ? "mdi" : "top-level";
        QTest::addRow("%s: pasted high surrogate", host) << mdi << true << high << half;
        QTest::addRow("%s: input-method low surrogate", host) << mdi << false << low << half;
        QTest::addRow("%s: pasted low before high", host) << mdi << true << (low + high) << half;
        QTest::addRow("%s: pasted NUL", host) << mdi << true << nul << QStringLiteral("NUL");
    }
}

void TstSearchRangeCharacters::rangeRefusesUnsearchableCharacter()
{
    QFETCH(bool, mdi);
    QFETCH(bool, paste);
    QFETCH(QString, inserted);
    QFETCH(QString, what);
    OrdersProcess fx;
    fx.seedOrders(4, 1);
    OrdersPanels::seed(fx);
    // The area lives for the whole test and is handed to the launcher only in the MDI rows.
    QMdiArea area;
    if (mdi) {
        fx.launcher()->SetMdiArea(&area);
        area.show();
    }
    TOrdersForm *form = OrdersPanels::openBrowsing(fx);
    QVERIFY(form);
    const QStringList before = browseCodes(form);
    QCOMPARE(before.size(), 4);
    form->Panels->Control->setCurrentIndex(1);

    // Collects the texts of the boxes shown through the system object, for the comparison after
    // the window closes.
    BoxAnswerer boxes(fx.sys());
    QString typed;
    bool windowFound = false;
    // The key's input window runs modally: it is found among the windows and typed into,
    // Enter going from edit to edit until the last one closes it.
    QTimer::singleShot(0, [&] {
        // The zero-delay timer fires inside the modal loop that LinkClicked starts. So this lambda
        // runs while the window is shown, polling the top-level widgets for up to 5000 ms.
        TFormDbSrhItem *item = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((item = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *found = qobject_cast<TFormDbSrhItem *>(w); found && found->isVisible())
                    return found;
            return static_cast<TFormDbSrhItem *>(nullptr);
        }()) != nullptr, 5000);
        windowFound = true;
        // The QPointer becomes null if the window is deleted when it closes, so the checks below
        // never touch a destroyed window.
        QPointer<TFormDbSrhItem> open(item);
        auto *edit = qobject_cast<QLineEdit *>(item->FirstEdit(0));
        // With no line edit in the first row, the window is rejected so the modal loop returns;
        // the test then fails on windowFound or typed.
        if (!edit) {
            item->reject();
            return;
        }
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("O0"));
        // A paste goes through the clipboard and Ctrl+V. Otherwise an input-method event carrying
        // only a commit string inserts the text as an input method would.
        if (paste) {
            QApplication::clipboard()->setText(inserted);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            QInputMethodEvent commit(QString(), {});
            commit.setCommitString(inserted);
            QApplication::sendEvent(edit, &commit);
        }
        // Read before any Enter, to prove that the edit kept the bad character rather than
        // dropping it on entry.
        typed = edit->text();
        // Enter is pressed in both edits of every row while the window stays open, which should
        // close it from the last edit. A window still open afterwards is rejected so the loop
        // cannot hang.
        for (int row = 0; row < item->RowCount(); ++row)
            for (QWidget *next : {item->FirstEdit(row), item->SecondEdit(row)})
                if (open && open->isVisible() && next)
                    QTest::keyClick(next, Qt::Key_Return);
        if (open && open->isVisible())
            open->reject();
    });
    // The page's link "IQR:0" opens the input window of the order's code key.
    form->Panels->Search->LinkClicked(QStringLiteral("IQR:0"));
    // Once the window is gone, the refusal must have been shown exactly once, no range text kept,
    // and the browse list left with the same codes in the same order.
    QVERIFY(windowFound);
    QCOMPARE(typed, QStringLiteral("O0") + inserted);
    QTRY_COMPARE(boxes.texts, QStringList{refusal(what)});
    QCOMPARE(form->Panels->Search->RangeText(), QString());
    QCOMPARE(browseCodes(form), before);
}

void TstSearchRangeCharacters::schemeValueRefusesUnsearchableCharacter_data()
{
    QTest::addColumn<QString>("data1");
    QTest::addColumn<QString>("data2");
    QTest::addColumn<QString>("what");
    const QString high(QChar(char16_t(0xD800))), low(QChar(char16_t(0xDC00)));
    QTest::newRow("high surrogate in the first value") << (QStringLiteral("O0") + high) << QString()
                                                       << QStringLiteral("不完整的字元");
    QTest::newRow("low surrogate in the second value") << QStringLiteral("O001") << (low + QStringLiteral("9"))
                                                       << QStringLiteral("不完整的字元");
    QTest::newRow("NUL") << (QStringLiteral("O0") + QChar(u'\0')) << QString() << QStringLiteral("NUL");
    QTest::newRow("whole pair") << (QStringLiteral("O0") + QString::fromUcs4(U"\U00020000")) << QString() << QString();
}

void TstSearchRangeCharacters::schemeValueRefusesUnsearchableCharacter()
{
    QFETCH(QString, data1);
    QFETCH(QString, data2);
    QFETCH(QString, what);
    KxFilterLine line;
    line.fld = QStringLiteral("A.CODE");
    // An empty second value gives a one-sided ">=" line; two values give "BETWEEN".
    line.calc = data2.isEmpty() ? QStringLiteral(">=") : QStringLiteral("BETWEEN");
    line.data1 = data1;
    line.data2 = data2;
    QString sql, error;
    // On failure, error carries the refusal. sql may be empty or partly built, but it must not
    // contain the first value.
    const bool compiled = KxFilterSql::compile({line}, QStringLiteral("ORDERS"), QString(), {}, sql, error);
    // An empty what marks a row that must compile. U+20000 is stored as a complete surrogate pair,
    // so it is a valid character.
    if (what.isEmpty()) {
        QVERIFY2(compiled, qPrintable(error));
        return;
    }
    QVERIFY(!compiled);
    QVERIFY2(error.endsWith(QStringLiteral("值中含有无法查询的字元（%1）！").arg(what)), qPrintable(error));
    QVERIFY(sql.isEmpty() || !sql.contains(data1));
}

QTEST_MAIN(TstSearchRangeCharacters)
#include "tst_searchrangecharacters.moc"
