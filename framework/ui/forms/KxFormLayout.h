#pragma once

// The window layout file of a form: a plain INI file with one section per component,
// named by the component's object name, the form's own section first; keys "Left",
// "Top", "Width" and "Height" in pixels, written as decimal text.
//
// Reading applies those four keys only: any other key of a section (added by hand, or
// by another program) is left alone, so a layout file can never switch a component's
// behaviour. Sections of components the form no longer has are ignored. The window is
// kept on a screen that is there now: a layout saved on a larger or second monitor
// brings the window back into view, and a stored size too small to use (a few pixels
// high) gives way to a usable minimum. A form in an MDI area is kept inside the area.

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace KxnFormLayout {

// "Left", "Top", "Width", "Height".
const QStringList &Keys();

// The widget whose geometry stands for the form: the form itself when it is a window,
// else the MDI sub-window that frames it, else the form.
QWidget *FrameOf(QWidget *form);
// The named widgets of the form below it, depth first (Qt's internal parts excluded).
QList<QWidget *> NamedComponents(QWidget *form);

// Writes the form's and its named components' geometry; creates the file's folder.
// Keys already holding the value are not written again. Raises KxnRuntimeError with
// the cause in Chinese, naming the file only (the path and the system's words are
// logged), when the file cannot be written.
void Save(QWidget *form, const QString &fileName);
// Applies the file; false when it does not exist.
bool Load(QWidget *form, const QString &fileName);

// The frame moved, grown to the minimum where it is smaller and shrunk where it is larger
// than the area, so that it lies inside one of the screen areas: the one it overlaps
// most, else the first. Unchanged without areas.
QRect ClampToScreens(const QRect &frame, const QList<QRect> &screens, const QSize &minimum = QSize());

} // namespace KxnFormLayout
