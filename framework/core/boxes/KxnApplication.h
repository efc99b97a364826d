#pragma once

// The framework's application object and its one guard for exceptions.
//
// Qt does not let an exception pass through its event loop, yet framework handlers
// raise: a rule refuses a value, a database statement fails, a command is aborted on
// purpose (kx::EAbort). KxnApplication delivers every event inside the guard, so no
// exception thrown by a slot, an event handler or a timer leaves it unhandled:
//   - kx::EAbort stays silent;
//   - anything else goes to the installed handler; by default the framework's error box
//     with the exception's text (where the program runs as a daemon, the log instead).
// A program creates a KxnApplication instead of a QApplication; a component that wants
// to treat errors its own way (the record navigator) installs a handler.

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

// The text an exception carries: the message of the framework's and the database's
// errors, what() of any other. A database busy past its time-out (SqlBusyError) reads
// "其他使用者正在存档，请稍后再试 !".
QString KxnExceptionText(const std::exception &e);

// receiver: the object the event was going to (may be null); error: what was thrown.
using KxnAppExceptionHandler = std::function<void(QObject *receiver, std::exception_ptr error)>;
// Installs the handler (empty: the default one) and returns the one installed before.
KxnAppExceptionHandler SetKxnAppExceptionHandler(KxnAppExceptionHandler handler);
// Passes an exception to the handler: silent for kx::EAbort. Never raises.
void KxnHandleAppException(QObject *receiver, std::exception_ptr error);
// The framework's own handling, which runs while no handler is installed: the error box
// with the exception's text (the log where the program runs as a daemon). Never raises.
void KxnShowAppException(QObject *receiver, std::exception_ptr error);
// How many errors the guard has taken (silent aborts included) and controls have
// reported as refused input since the program started. A caller compares the count
// before and after a step to learn whether something out of its sight failed during it
// (the record navigator takes the focus before it saves: an editor that refuses its
// value on leaving stops the save).
quint64 KxnAppErrorCount();
void KxnCountAppError();
// Runs deliver inside the guard: its result, or false when it raised.
bool KxnGuardedDelivery(QObject *receiver, const std::function<bool()> &deliver);

class KxnApplication : public QApplication
{
    Q_OBJECT
public:
    KxnApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
