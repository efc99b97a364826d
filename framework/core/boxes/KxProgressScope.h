#pragma once

// KxProgressScope: the shared progress box with a text and the hourglass cursor
// for the lifetime of the scope (both end also when an exception passes). An
// empty text shows nothing.
//
// pump() lets the window messages through now and then during a long loop:
// before the first call and then at most every 10 ms, so the box is drawn and
// the program stays responsive without polling the event loop for every row.

#include "framework/core/boxes/KXMsgBox.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>

class KxProgressScope
{
public:
    explicit KxProgressScope(const QString &text)
    {
        if (text.isEmpty())
            return;
        m_box = ShowKxnProgress(text) != nullptr;
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_cursor = true;
        }
    }
    ~KxProgressScope()
    {
        if (m_cursor)
            QGuiApplication::restoreOverrideCursor();
        if (m_box)
            CloseKxnProgress();
    }
    KxProgressScope(const KxProgressScope &) = delete;
    KxProgressScope &operator=(const KxProgressScope &) = delete;

    static constexpr qint64 kPumpIntervalMs = 10;

    void pump()
    {
        if (!QCoreApplication::instance() || (m_sincePump.isValid() && m_sincePump.elapsed() < kPumpIntervalMs))
            return;
        QCoreApplication::processEvents();
        m_sincePump.start();
    }

private:
    bool m_box = false;
    bool m_cursor = false;
    QElapsedTimer m_sincePump;
};
