#pragma once

#include <QString>

#include <exception>
#include <utility>

namespace kx {

// Logs a clean-up's failure that could not travel (another failure was already on its way,
// or the clean-up ran from a destructor): what failed, and the cause.
void LogDroppedCleanupFailure(const char *what, std::exception_ptr failure) noexcept;

// A clean-up (an after-message, a restored state) that runs however a scope ends, without
// ever letting an exception leave the destructor that runs it.
//
//  - On the normal path the scope calls done(): the clean-up runs there, and when it fails
//    its failure is the scope's failure and travels like any other.
//  - When the scope is left by an exception (or returns without done()), the destructor
//    runs the clean-up; a failure of it is logged and dropped, so the exception already on
//    its way (the first failure) is the one that reaches whoever decides.
//
//      auto end = kx::Cleanup("after append", [this] { notify(KxMsg::MSTAFTAPPEND); });
//      append();
//      end.done();
template <typename F>
class [[nodiscard]] Cleanup
{
public:
    Cleanup(const char *what, F f) : m_what(what), m_f(std::move(f)) {}
    Cleanup(const Cleanup &) = delete;
    Cleanup &operator=(const Cleanup &) = delete;

    // Runs the clean-up now (once); its failure propagates.
    void done()
    {
        if (!m_pending)
            return;
        m_pending = false;
        m_f();
    }
    // The clean-up is not run at all.
    void dismiss() noexcept { m_pending = false; }

    ~Cleanup() noexcept
    {
        if (!m_pending)
            return;
        m_pending = false;
        try {
            m_f();
        } catch (...) {
            LogDroppedCleanupFailure(m_what, std::current_exception());
        }
    }

private:
    const char *m_what;
    F m_f;
    bool m_pending = true;
};

// Runs f, logging and dropping whatever it throws: for clean-ups inside destructors.
template <typename F>
void RunCleanupQuietly(const char *what, F &&f) noexcept
{
    try {
        std::forward<F>(f)();
    } catch (...) {
        LogDroppedCleanupFailure(what, std::current_exception());
    }
}

} // namespace kx
