// The count of the loops the framework runs inside its own work: what waits for them
// (WhenNoneRuns) runs from the event loop once the last has ended and its opener has
// returned, never inside a loop still running, never from inside the call that ended
// the last one, and not at all once its context is gone.

#include "framework/core/runtime/KxNestedLoop.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace {

// Runs a real nested event loop for ms, counted, calling during() from inside it.
void runNestedLoop(int ms, const std::function<void()> &during)
{
    KxnNestedLoop nested;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, during);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

class TestNestedLoop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anActionWaitsForTheLastLoop_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("one loop") << 1;
        QTest::newRow("a loop inside a loop") << 2;
        QTest::newRow("three deep") << 3;
    }
    void anActionWaitsForTheLastLoop()
    {
        QFETCH(int, depth);
        QObject context;
        int runs = 0;
        int depthWhenRun = -1;
        // Loops inside loops; the action is asked for in the innermost, while events flow.
        std::function<void(int)> open = [&](int level) {
            runNestedLoop(20, [&, level] {
                if (level < depth) {
                    open(level + 1);
                    return;
                }
                KxnNestedLoop::WhenNoneRuns(&context, [&] {
                    ++runs;
                    depthWhenRun = KxnNestedLoop::Depth();
                });
                QTest::qWait(30);   // the events of the loop go on: the action waits
                QCOMPARE(runs, 0);
            });
        };
        QCOMPARE(KxnNestedLoop::Depth(), 0);
        open(1);
        QCOMPARE(KxnNestedLoop::Depth(), 0);
        QCOMPARE(runs, 0);   // posted when the last loop ended, not run there
        QTRY_COMPARE(runs, 1);
        QCOMPARE(depthWhenRun, 0);
        QTest::qWait(20);
        QCOMPARE(runs, 1);
    }

    void withNoLoopTheActionIsPostedAtOnce()
    {
        QObject context;
        int runs = 0;
        KxnNestedLoop::WhenNoneRuns(&context, [&] { ++runs; });
        QCOMPARE(runs, 0);
        QTRY_COMPARE(runs, 1);
    }

    void anActionWhoseContextWentIsDropped()
    {
        int runs = 0;
        runNestedLoop(20, [&] {
            auto *context = new QObject;
            KxnNestedLoop::WhenNoneRuns(context, [&] { ++runs; });
            delete context;
        });
        QTest::qWait(30);
        QCOMPARE(runs, 0);
        QCOMPARE(KxnNestedLoop::Depth(), 0);
    }

    // A loop whose start and end are not one scope (the shared progress box).
    void enterAndLeaveApart()
    {
        QObject context;
        int runs = 0;
        KxnNestedLoop::Enter();
        KxnNestedLoop::WhenNoneRuns(&context, [&] { ++runs; });
        QTest::qWait(20);
        QCOMPARE(runs, 0);
        KxnNestedLoop::Leave();
        QTRY_COMPARE(runs, 1);
        // Left once more than entered: said, and the count stays at none.
        QTest::ignoreMessage(QtWarningMsg, "KxnNestedLoop: left more often than entered");
        KxnNestedLoop::Leave();
        QCOMPARE(KxnNestedLoop::Depth(), 0);
    }
};

QTEST_GUILESS_MAIN(TestNestedLoop)
#include "tst_nestedloop.moc"
