#pragma once
// kx::PreparedObject / kx::PreparedPage: the output of filling, plain data in report
// units (96-dpi pixels from the paper's top-left corner). Renderers and export
// filters read nothing else.

#include "platform/report/model/ReportTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace kx {

struct PreparedObject
{
    QString kind; // "Memo", "Line", "Picture", or an add-in kind ("RichText", "Barcode" ...)
    QString name; // the template view's name
    int left = 0, top = 0, width = 0, height = 0;
    QString text;          // the displayed text, lines separated by "\n"
    // The text as filled, before the fill broke it into the lines text holds (a
    // stretched memo, a memo or rich text broken over pages: the part of the filled
    // text this object shows); null when it is text itself. Exports of values and
    // searches read it (unwrappedText()), drawing reads text.
    QString filledText;
    QString displayFormat; // the format the text was made with (resolved)
    ReportFont font;
    int alignment = 0; // MemoAlign bits
    int frameTyp = 0;  // FrameSide bits
    TColor frameColor = clBlack;
    int frameStyle = 0; // FrameStyle
    double frameWidth = 1;
    TColor fillColor = clNone;
    QByteArray picture; // image file bytes of a picture
    QVariantMap data;   // what an add-in kind draws with (a bar code's modules ...)

    // The text as filled, without the line breaks the fill put in.
    const QString &unwrappedText() const { return filledText.isNull() ? text : filledText; }
    bool isMemo() const { return kind == QLatin1String("Memo"); }
    bool isLine() const { return kind == QLatin1String("Line"); }
    bool operator==(const PreparedObject &o) const = default;
};

} // namespace kx

// Its members are all moved by moving their bytes, so a page's list of objects grows
// without constructing each object again.
Q_DECLARE_TYPEINFO(kx::PreparedObject, Q_RELOCATABLE_TYPE);

namespace kx {

struct PreparedPage
{
    int paperNumber = 9;
    int paperWidth = 2100, paperHeight = 2970; // portrait, tenths of a mm
    int orientation = 0;                       // 0 portrait, 1 landscape
    int bin = 0;
    int marginLeft = 100, marginTop = 100, marginRight = 100, marginBottom = 100;
    int widthUnits = 794, heightUnits = 1123;
    QList<PreparedObject> objects;

    bool isLandscape() const { return orientation == 1; }
    bool operator==(const PreparedPage &o) const = default;
};

} // namespace kx
