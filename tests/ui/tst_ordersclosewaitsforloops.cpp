// The program's end never frees a form under a loop the form runs: the framework's
// CloseMainForm (a lost share server, a lost connection) may arrive while the customer
// lookup, a refusal box of a grid cell or of an edit, the tree list's progress box or a
// grid's context menu of the orders form is open. The main window and the form stay until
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
#include "tests/support/process/OrdersCloseRound.h"
#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/OrdersProcess.h"

#include <QTest>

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
                                                            {Round::Loop::ContextMenu, "a grid's context menu"}};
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

int main(int argc, char **argv)
{
    KxnApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestOrdersCloseWaitsForLoops t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ordersclosewaitsforloops.moc"
