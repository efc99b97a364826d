#pragma once

#include <QPointer>
#include <QWidget>

// Suspends the drawing of a widget (the MDI client area) for its lifetime and resumes it
// when it goes, also when an exception passes. Release() hands the resumption to
// someone else (a document transfer resumes drawing when it is done).
class KxRedrawGuard
{
public:
    explicit KxRedrawGuard(QWidget *widget) : m_widget(widget)
    {
        if (m_widget) {
            m_wasEnabled = m_widget->updatesEnabled();
            m_widget->setUpdatesEnabled(false);
        }
    }
    ~KxRedrawGuard()
    {
        if (m_widget && !m_released && m_wasEnabled)
            m_widget->setUpdatesEnabled(true);
    }
    KxRedrawGuard(const KxRedrawGuard &) = delete;
    KxRedrawGuard &operator=(const KxRedrawGuard &) = delete;

    void Release() { m_released = true; }

private:
    QPointer<QWidget> m_widget;
    bool m_wasEnabled = true;
    bool m_released = false;
};
