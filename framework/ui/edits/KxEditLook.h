#pragma once

// The look the framework's edits share: 20 pixels high, the framework font, white
// while editable and the parent's colour darkened by 16 otherwise (the parent's own
// colour on a display of 256 colours or fewer), a single flat border.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QWidget;

namespace KxEditLook {

inline constexpr int EditHeight = 20;

// Dark green, the font colour of the image and pick edits.
QColor darkGreen();

// The colour of the widget's parent: a framework panel's Color, else the parent's
// background; button face without a parent.
QColor parentColour(const QWidget *w);
// White while editable; otherwise the parent's colour darkened by 16 (on a low-colour
// display the parent's colour).
QColor stateColour(const QWidget *w, bool editable);

// The framework font; with a font name, that font at the framework's size.
QFont font(const QString &fontName = QString());

// The three dots of a lookup button (button edits, button cells of a grid).
QIcon dotsIcon();

// Colours the widget (and nothing inside it of another class) with a single flat
// border of the given colour, or no border when the colour is invalid.
void apply(QWidget *w, const QColor &background, const QColor &text, const QColor &border);

} // namespace KxEditLook
