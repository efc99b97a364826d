// The application's one guard for exceptions: thrown from slots, timers and event
// handlers, they end at the installed handler or the framework's error box, and a
// deliberate abort stays silent.

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "platform/vcl/DataSetTypes.h"

#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace {

// A widget whose key handler calls onKey, so a test can raise an exception while an event is being
// delivered rather than from a slot.
class ThrowingWidget : public QWidget
{
public:
    // Must be set before any key event reaches the widget, because calling an empty std::function
    // throws std::bad_function_call.
    std::function<void()> onKey;

protected:
    void keyPressEvent(QKeyEvent *) override { onKey(); }
};

// Runs the function from the event loop (a zero timer's slot) and lets the loop run.
void throwFromTheLoop(std::function<void()> f)
{
    // A zero-delay single shot queues f, so it runs from the event loop and its exception passes
    // through the application's dispatch instead of unwinding into the test function.
    QTimer::singleShot(0, qApp, std::move(f));
    // Spinning the loop here lets the queued timer fire before the caller checks what was
    // recorded.
    QTest::qWait(20);
}

} // namespace

// Each test either installs a recording handler through record() or relies on whatever handler is
// in place, and cleanup puts back the one that was displaced.
class TestAppGuard : public QObject
{
    Q_OBJECT
    QStringList m_handled;
    KxnAppExceptionHandler m_previous;

    // The installed handler rethrows the stored exception to sort it: a std::exception becomes
    // "receiver class|message text", anything else becomes "other".
    void record()
    {
        m_previous = SetKxnAppExceptionHandler([this](QObject *receiver, std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                // A null receiver is written as "-"; for a timer slot the rows expect the
                // application object, and ThrowingWidget declares no Q_OBJECT, so its class name
                // reads as QWidget.
                m_handled << QString("%1|%2").arg(receiver ? receiver->metaObject()->className() : "-",
                                                  KxnExceptionText(e));
            } catch (...) {
                m_handled << "other";
            }
        });
    }

private Q_SLOTS:
    // Resetting the fallback environment keeps runAsDaemon, set in one test, from reaching the
    // next.
    void init()
    {
        m_handled.clear();
        KxEnv::resetFallback();
    }
    void cleanup() { SetKxnAppExceptionHandler(std::move(m_previous)); }

    // The guard lives in the application class, so main must build a KxnApplication rather than a
    // plain QApplication.
    void theApplicationIsTheFrameworks() { QVERIFY(qobject_cast<KxnApplication *>(qApp)); }

    // kind selects what the slot throws: 0 is a runtime error, 1 a database error, 2 kx::Abort and
    // 3 an int; the abort row expects the handler to see nothing.
    void slotExceptionsReachTheHandler_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("runtime error") << 0 << QStringList{"KxnApplication|缺少客户代号"};
        QTest::newRow("database error") << 1 << QStringList{"KxnApplication|连接数据库失败"};
        QTest::newRow("abort stays silent") << 2 << QStringList();
        QTest::newRow("not a std::exception") << 3 << QStringList{"other"};
    }
    void slotExceptionsReachTheHandler()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, expected);
        record();
        throwFromTheLoop([kind] {
            switch (kind) {
            case 0: throw KxnRuntimeError("缺少客户代号");
            case 1: throw kx::EDatabaseError("连接数据库失败");
            case 2: kx::Abort();
            // An int is not a std::exception, so it reaches the handler's catch(...) branch.
            default: throw 42;
            }
        });
        QCOMPARE(m_handled, expected);
    }

    void anEventHandlerThatRaisesRefusesTheEvent()
    {
        record();
        ThrowingWidget w;
        w.onKey = [] { throw KxnRuntimeError("键盘"); };
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        // sendEvent returns false, showing that the guard reports the event as not handled after
        // the handler has been called.
        QVERIFY(!QCoreApplication::sendEvent(&w, &press));
        QCOMPARE(m_handled, QStringList{"QWidget|键盘"});
    }

    void withoutHandlerTheErrorBoxShowsTheText()
    {
        KxMsgBoxRecorder boxes;
        throwFromTheLoop([] { throw KxnRuntimeError("保存失败"); });
        QCOMPARE(boxes.requests.size(), 1);
        // The error goes to a box of kind 2, carrying the exception message unchanged.
        QCOMPARE(boxes.requests.first().kind, 2);
        QCOMPARE(boxes.requests.first().text, QString("保存失败"));
        // An abort adds no box, so the count stays at one.
        throwFromTheLoop([] { kx::Abort(); });
        QCOMPARE(boxes.requests.size(), 1);
    }

    void aDaemonLogsInsteadOfShowing()
    {
        // In daemon mode the guard logs a warning instead of asking for a box.
        KxEnv::fallback().runAsDaemon = true;
        KxMsgBoxRecorder boxes;
        // ignoreMessage both swallows the warning and makes the test fail if no warning matching
        // the pattern is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unhandled error.*保存失败"));
        throwFromTheLoop([] { throw KxnRuntimeError("保存失败"); });
        QVERIFY(boxes.requests.isEmpty());
    }
};

int main(int argc, char **argv)
{
    // main is written out rather than taken from QTEST_MAIN so that qApp is the framework's
    // application with its guard installed.
    KxnApplication app(argc, argv);
    TestAppGuard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appguard.moc"
