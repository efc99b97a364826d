#pragma once

// The program's main window as the tests host forms in it: a QMainWindow whose central
// widget is an MDI area, shown at once. Named (the default), it is the program's main form
// while it lives (SetMainForm), as the framework's start-up names it; unnamed, the framework
// finds it as the only main window shown.
//
//   MdiHost host;
//   fx.launcher()->SetMdiArea(host.area);   // the forms the launcher opens go into it

#include "framework/core/boxes/KxMainForm.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QSize>

class MdiHost
{
public:
    explicit MdiHost(bool named = true, const QSize &size = QSize(1000, 760)) : m_named(named)
    {
        area = new QMdiArea(&window);
        window.setCentralWidget(area);
        window.resize(size);
        if (m_named)
            SetMainForm(&window);
        window.show();
    }
    ~MdiHost()
    {
        if (m_named && MainForm() == &window)
            SetMainForm(nullptr);
    }
    MdiHost(const MdiHost &) = delete;
    MdiHost &operator=(const MdiHost &) = delete;

    QMainWindow window;
    QMdiArea *area = nullptr;

private:
    bool m_named;
};
