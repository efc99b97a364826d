#pragma once

// Closes every modal window that opens while it lives (a find window, an editor the
// test did not expect) and counts them, so that a test of keys or commands never
// hangs in a nested dialog and can check how many windows came up.

#include <QApplication>
#include <QTimer>
#include <QWidget>

class ModalWindowCloser
{
public:
    ModalWindowCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                ++count;
                w->close();
            }
        });
        m_timer.start(5);
    }
    ModalWindowCloser(const ModalWindowCloser &) = delete;
    ModalWindowCloser &operator=(const ModalWindowCloser &) = delete;

    int count = 0;

private:
    QTimer m_timer;
};
