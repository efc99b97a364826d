/*
 * Keeps the application's one exception guard, together with a count of errors and the replaceable
 * handler. notify wraps each event delivery in KxnGuardedDelivery; an exception there goes to
 * KxnHandleAppException, which counts it, drops kx::EAbort silently and passes anything else to
 * the installed handler or to KxnShowAppException. Handler and counter live in function-local
 * statics and are shared by all callers.
 */
#include "framework/core/boxes/KxnApplication.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "platform/sql/SqlError.h"
#include "platform/vcl/DataSetTypes.h"

#include <QDebug>

namespace {

KxnAppExceptionHandler &kxnAppExceptionHandler()
{
    static KxnAppExceptionHandler handler;
    return handler;
}

quint64 &kxnAppErrorCounter()
{
    static quint64 count = 0;
    return count;
}

} // namespace

void KxnShowAppException(QObject *receiver, std::exception_ptr error)
{
    QString text;
    try {
        // The exception is thrown again only so that its type can be caught and its text read; a
        // thrown object not derived from std::exception gets a fixed text.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        text = KxnExceptionText(e);
    } catch (...) {
        text = QStringLiteral("未知的错误.");
    }
    try {
        ShowKxnError(text);
    } catch (...) {
        // A daemon has no screen: its error box raises, so the text goes to the log.
        qWarning().noquote() << "unhandled error" << (receiver ? receiver->metaObject()->className() : "")
                             << text;
    }
}

quint64 KxnAppErrorCount()
{
    return kxnAppErrorCounter();
}

void KxnCountAppError()
{
    ++kxnAppErrorCounter();
}

QString KxnExceptionText(const std::exception &e)
{
    // The checks run in this order and the first matching type decides the text; what() is read as
    // UTF-8.
    if (auto *r = dynamic_cast<const KxnRuntimeError *>(&e))
        return r->text();
    if (auto *d = dynamic_cast<const kx::EDatabaseError *>(&e))
        return d->message();
    // A database failure reads in Chinese by its class (another user holding the lock, a
    // constraint, a missing table...); the engine's own words go to the log.
    if (auto *s = dynamic_cast<const SqlError *>(&e))
        return SqlFailureUserText(*s);
    if (auto *b = dynamic_cast<const KxnMsgBoxError *>(&e))
        return b->text();
    return QString::fromUtf8(e.what());
}

KxnAppExceptionHandler SetKxnAppExceptionHandler(KxnAppExceptionHandler handler)
{
    // The installed handler is moved out before the new one goes in, so the caller gets back
    // exactly what was installed.
    KxnAppExceptionHandler previous = std::move(kxnAppExceptionHandler());
    kxnAppExceptionHandler() = std::move(handler);
    return previous;
}

void KxnHandleAppException(QObject *receiver, std::exception_ptr error)
{
    // Counting comes before the abort check, so a silent abort also raises the count.
    KxnCountAppError();
    try {
        std::rethrow_exception(error);
    } catch (const kx::EAbort &) {
        return;
    } catch (...) {
    }
    try {
        // An empty handler means the default box; an exception from either one is caught here, so
        // this function never lets one out.
        if (kxnAppExceptionHandler())
            kxnAppExceptionHandler()(receiver, error);
        else
            KxnShowAppException(receiver, error);
    } catch (...) {
        qWarning() << "the error handler itself failed";
    }
}

bool KxnGuardedDelivery(QObject *receiver, const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (...) {
        KxnHandleAppException(receiver, std::current_exception());
    }
    // False tells Qt that the event was not handled when delivery raised.
    return false;
}

KxnApplication::KxnApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool KxnApplication::notify(QObject *receiver, QEvent *event)
{
    return KxnGuardedDelivery(receiver, [&] { return QApplication::notify(receiver, event); });
}
