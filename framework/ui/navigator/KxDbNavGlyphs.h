#pragma once

// The record navigator's own glyphs and captions of its fifteen buttons (SEARCH,
// LEFTEST, LEFT, RIGHT, RIGHTEST, NEW, CLONE, EDIT, DELETE, PRINT, RELATION, POST,
// CANCEL, CATCH, CLOSE), used where the host registers no shared image list.

#include <QColor>
#include <QPixmap>
#include <QString>

// The caption of a button name (any case); empty for a name that is not one of them.
QString KxnDBNavBuiltInCaption(const QString &name);
// The glyph of a button name, 16 x 16 pixels, drawn in colour; a null pixmap for a name
// that is not one of them.
QPixmap KxnDBNavBuiltInGlyph(const QString &name, const QColor &colour);
