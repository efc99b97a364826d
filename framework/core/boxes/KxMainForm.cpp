/*
 * Keeps the named main form in a QPointer, which becomes null when that widget is destroyed, so
 * MainForm then searches the visible QMainWindow top-level windows instead.
 */
#include "framework/core/boxes/KxMainForm.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

namespace {
QPointer<QWidget> &namedMainForm()
{
    static QPointer<QWidget> form;
    return form;
}
} // namespace

void SetMainForm(QWidget *form)
{
    namedMainForm() = form;
}

QWidget *MainForm()
{
    if (QWidget *named = namedMainForm())
        return named;
    // Without a widget application there are no top-level widgets to search.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    QWidget *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow *>(w) && w->isVisible()) {
            if (found)
                return nullptr; // several: the program has to name its main form
            found = w;
        }
    }
    return found;
}

void CloseMainForm()
{
    // The close is queued, so it runs from the event loop after the current call returns.
    if (QWidget *form = MainForm())
        QMetaObject::invokeMethod(form, &QWidget::close, Qt::QueuedConnection);
    else
        qInfo("no main form to close");
}
