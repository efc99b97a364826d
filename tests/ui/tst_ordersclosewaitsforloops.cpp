// The program's end never frees a form under a loop the form runs: the framework's
// CloseMainForm (a lost share server, a lost connection) may arrive while the customer
// lookup, a refusal box of a grid cell or of an edit, the tree list's progress box, a
// grid's context menu or the context menu of a grid cell's open editor of the orders form
// is open. The main window and the form stay until
// that loop has ended, and only then does the close ask its question: the order being
// typed is saved (Yes), dropped (No) or kept with the main window open (Cancel). A value
// still refused cannot be saved: Yes then keeps the order being typed.
//
// Each case is one OrdersCloseRound (tests/support/process/OrdersCloseRound.h): the orders
// form opened through the launcher as a window of its own beside the main window or in
// its MDI area, keys and clicks on the real widgets, boxes answered by clicking their
// buttons, the lookup window by its own buttons. Rounds drawn from fixed seeds mix the
// loops, what is typed, when the close comes, the answers and how long the user reads;
// bench/closewaits plays any seed.

#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "tests/support/BoxAnswerer.h"
#include "tests/support/MdiHost.h"
#include "tests/support/process/OrdersCloseRound.h"
#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <memory>

#include <random>

using Round = OrdersCloseRound;

class TestOrdersCloseWaitsForLoops : public QObject
{
    Q_OBJECT

private slots:
    void theCloseWaitsForTheLoopAndThenAsks_data();
    void theCloseWaitsForTheLoopAndThenAsks();
    void roundsDrawnFromASeed_data();
    void roundsDrawnFromASeed();
    void aLostShareServerIsToldAndEndsTheProgram_data();
    void aLostShareServerIsToldAndEndsTheProgram();
};

void TestOrdersCloseWaitsForLoops::theCloseWaitsForTheLoopAndThenAsks_data()
{
    QTest::addColumn<int>("loop");
    QTest::addColumn<bool>("mdi");
    QTest::addColumn<int>("answer");
    const QList<std::pair<Round::Loop, const char *>> loops{{Round::Loop::Lookup, "customer lookup"},
                                                            {Round::Loop::CellRefusal, "a cell's refusal box"},
                                                            {Round::Loop::EditRefusal, "an edit's refusal box"},
                                                            {Round::Loop::TreeProgress, "the tree list's progress box"},
                                                            {Round::Loop::ContextMenu, "a grid's context menu"},
                                                            {Round::Loop::CellEditorMenu, "a cell editor's context menu"}};
    const QList<std::pair<Round::Answer, const char *>> answers{
        {Round::Answer::Yes, "yes"}, {Round::Answer::No, "no"}, {Round::Answer::Cancel, "cancel"}};
    for (const auto &[loop, loopName] : loops)
        for (const bool mdi : {false, true})
            for (const auto &[answer, answerName] : answers)
                QTest::addRow("%s, %s, %s", loopName, mdi ? "mdi" : "top-level", answerName)
                    << int(loop) << mdi << int(answer);
}

void TestOrdersCloseWaitsForLoops::theCloseWaitsForTheLoopAndThenAsks()
{
    QFETCH(int, loop);
    QFETCH(bool, mdi);
    QFETCH(int, answer);
    OrdersProcess fx(OrdersProcess::StartUp::Framework);   // the program's own start-up
    fx.seedOrders(2, 2);
    OrdersPanels::seed(fx);   // the customers' lookup definition
    Round round;
    round.mdi = mdi;
    round.typing = Round::Typing::ChangedOrder;
    round.loop = Round::Loop(loop);
    round.answer = Round::Answer(answer);
    const QStringList mismatches = round.run(fx);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(u'\n')));
}

void TestOrdersCloseWaitsForLoops::roundsDrawnFromASeed_data()
{
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : {1u, 2u, 3u})
        QTest::addRow("seed %u", seed) << seed;
}

void TestOrdersCloseWaitsForLoops::roundsDrawnFromASeed()
{
    QFETCH(quint32, seed);
    constexpr int kRounds = 8;
    OrdersProcess fx(OrdersProcess::StartUp::Framework);   // the program's own start-up
    fx.seedOrders(3, 2);
    OrdersPanels::seed(fx);   // the customers' lookup definition
    std::mt19937 generator(seed);
    for (int i = 1; i <= kRounds; ++i) {
        const Round round = Round::random(generator, i);
        const QStringList mismatches = round.run(fx);
        QVERIFY2(mismatches.isEmpty(),
                 qPrintable(QStringLiteral("round %1 (%2): %3").arg(i).arg(round.describe(), mismatches.join(u'\n'))));
    }
}

// The program started as a program with windows starts (no handler of its own for what
// the environment tells): the share server lost for good is told in a box, then the form
// asks its question and the program ends.
void TestOrdersCloseWaitsForLoops::aLostShareServerIsToldAndEndsTheProgram_data()
{
    QTest::addColumn<bool>("mdi");
    QTest::addColumn<QString>("answer");
    for (const bool mdi : {false, true})
        for (const char *answer : {"是", "否"})
            QTest::addRow("%s, %s", mdi ? "mdi" : "top-level", answer) << mdi << QString::fromUtf8(answer);
}

void TestOrdersCloseWaitsForLoops::aLostShareServerIsToldAndEndsTheProgram()
{
    QFETCH(bool, mdi);
    QFETCH(QString, answer);
    const QString lost = QStringLiteral("连接服务器失败！程序将关闭，请联系管理员或稍后再试。");
    const QString question = QStringLiteral("储存编辑中的资料吗 ?");
    OrdersProcess fx(OrdersProcess::StartUp::Framework);   // the program's own start-up
    fx.seedOrders(2, 2);
    auto host = std::make_unique<MdiHost>();
    QVERIFY(QTest::qWaitForWindowExposed(&host->window));
    fx.launcher()->SetMdiArea(mdi ? host->area : nullptr);
    QPointer<TOrdersForm> form = fx.openForm();
    QVERIFY(form);
    const QString eri = OrdersProcess::orderERI(1);
    form->EdtCode->setFocus();
    QTest::keyClick(form->EdtCode, Qt::Key_F3);
    QVERIFY(qobject_cast<KxnDBNavigator *>(form->NavOrders)->isEditing());
    form->EdtCode->setFocus();
    form->EdtCode->selectAll();
    for (const QChar c : QStringLiteral("Y1"))
        QTest::sendKeyEvent(QTest::Click, form->EdtCode, Qt::Key_unknown, QString(c), Qt::NoModifier);

    BoxAnswerer boxes(fx.sys(), {QStringLiteral("确 定"), answer});
    boxes.delayMs = 30;
    fx.sys()->ReportShareServerLost();
    QTRY_VERIFY_WITH_TIMEOUT(!host->window.isVisible(), 5000);
    QCOMPARE(boxes.texts, (QStringList{lost, question}));
    QTRY_VERIFY(!form);
    QCOMPARE(fx.launcher()->ProcessCount(), 0);
    QCOMPARE(fx.value(QStringLiteral("SELECT CODE FROM ORDERS WHERE ERI=?"), {eri}).toString(),
             answer == QStringLiteral("是") ? QStringLiteral("Y1") : QStringLiteral("O001"));
}

int main(int argc, char **argv)
{
    KxnApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestOrdersCloseWaitsForLoops t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ordersclosewaitsforloops.moc"
