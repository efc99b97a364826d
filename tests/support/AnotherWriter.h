#pragma once

// Another program saving on a catalogue file: a connection of its own, on a thread of its
// own, begins an immediate transaction and writes one statement, so that it holds the
// file's write lock, until the test lets it commit.
//
//   AnotherWriter other(file, "UPDATE ORDERS SET NOTE='x' WHERE CODE='O002'");
//   other.commitAfter(200);   // commits 200 ms after this call, from its thread
//   ... the test's own save waits for the lock meanwhile ...
//
// The constructor returns once the lock is held; the destructor lets the writer commit at
// once (when the test did not) and waits for its thread.

#include <QString>

#include <future>
#include <thread>

class AnotherWriter
{
public:
    AnotherWriter(const QString &file, const QString &statement);
    ~AnotherWriter();
    AnotherWriter(const AnotherWriter &) = delete;
    AnotherWriter &operator=(const AnotherWriter &) = delete;

    // The writer commits ms milliseconds after this call.
    void commitAfter(int ms);
    // Waits until it has committed; true when its statements ran.
    bool finish();

private:
    std::promise<int> m_release;
    std::promise<void> m_locked;
    std::thread m_thread;
    bool m_released = false;
    bool m_ok = false;
};
