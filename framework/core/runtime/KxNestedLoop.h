#pragma once

// KxnNestedLoop: the one count of the event loops that the framework runs nested inside
// its own work: a modal box, the shared progress box (while it is up its painting lets
// the window system's events in), a lookup window, a context menu, a form shown modally,
// a dialog of the report designer. While one runs, the code that opened it is still on
// the stack below it (a grid's editor waiting for its refusal to be read, a command
// waiting for its progress); a window freed by an event that loop delivers would be
// freed under that code. Whatever frees windows on an event that may come at any time
// (the host's close, CloseMainForm after a lost connection) waits with WhenNoneRuns
// until the last nested loop has ended.
//
//   {
//       KxnNestedLoop nested;   // entered for the life of the scope
//       menu->exec(pos);
//   }
//
// Main thread only.

#include <QObject>

#include <functional>

class KxnNestedLoop
{
public:
    KxnNestedLoop() { Enter(); }
    ~KxnNestedLoop() { Leave(); }
    KxnNestedLoop(const KxnNestedLoop &) = delete;
    KxnNestedLoop &operator=(const KxnNestedLoop &) = delete;

    // For a loop whose start and end are not one scope (the shared progress box).
    static void Enter();
    static void Leave();
    // How many nested loops run now.
    static int Depth();
    // Runs action from the event loop once no nested loop runs: posted at once when none
    // runs, else when the last has ended (after its opener's code has returned to the
    // event loop). Dropped when context is freed before.
    static void WhenNoneRuns(QObject *context, std::function<void()> action);
};
