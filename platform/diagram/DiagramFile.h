#pragma once

#include <QByteArray>
#include <QMetaProperty>
#include <QString>
#include <QVariant>

class Diagram;
class DiagramRegistry;

// The diagram file (extension ".pnd"): this program's own XML. The root element
// "KxDiagram" carries the format version; the element "Diagram" holds the diagram's
// own properties, then one element "Object" per object in drawing order with its
// class name and, as attributes, every stored property whose value differs from
// that of a new object of the class (for a block, a new block of its shape: the
// class's and the shape's defaults are not written). Enumerations are written
// by name, colours as #AARRGGBB, fonts in Qt's font description, point lists as
// "x,y x,y". A text XML cannot carry (a control character, half of a surrogate pair)
// is written escaped as the report templates write theirs (kx::XmlText), and the
// element's attribute "Escaped" names the attributes so written. Every earlier version
// still loads. A class the registry does not know
// loads as a placeholder block that keeps its class name and properties, and
// attributes that no property takes are kept with their object (DiagramAttributes),
// so saving it again loses nothing.
class DiagramFile
{
public:
    static constexpr int FormatVersion = 1;
    static constexpr const char *Extension = ".pnd";
    // The most objects a file may hold: a larger one is refused (its cause says so)
    // before it is read on, so that any file loads and draws in bounded time and memory.
    static constexpr int MaxObjects = 20000;
    // The largest file read (a diagram of MaxObjects objects with their texts is far
    // smaller): a larger one is refused unread.
    static constexpr qint64 MaxBytes = 16 * 1024 * 1024;
    // The longest text of one property (a block's text, a hint, a target) and the most
    // points of one line and of all lines together: far beyond any drawn diagram, and
    // low enough that such a file loads and draws in bounded time. A file beyond them
    // is refused with its cause.
    // A text counts as its property holds it (an escaped text unescaped).
    static constexpr int MaxTextLength = 4096;
    static constexpr int MaxLinePoints = 1000;
    static constexpr int MaxPoints = 10000;
    // The largest magnitude of a number of the file (coordinates, sizes, angles): a value
    // beyond it, infinity or NaN is refused like a number that is no number.
    static constexpr double MaxCoordinate = 1e9;
    static bool isNumberInRange(double v) { return v >= -MaxCoordinate && v <= MaxCoordinate; }
    // Why a property cannot take the value as a file would write it (a text beyond
    // MaxTextLength, a line beyond MaxLinePoints, a number beyond MaxCoordinate), in words
    // for the user; empty when it can. The inspector asks before it changes a property.
    static QString valueLimitCause(const QMetaProperty &property, const QVariant &value);

    static QByteArray save(const Diagram &diagram);
    // Replaces the file only with a text the loader reads back within every limit above
    // (the loader itself checks it); on any failure the old file stays and *error says
    // why. A diagram that loaded always saves back: the loader refuses a diagram that
    // the writer would spell beyond MaxBytes.
    static bool saveToFile(const Diagram &diagram, const QString &fileName, QString *error = nullptr);
    // Replaces the diagram's objects with the file's; on an error (with its cause in
    // *error) the diagram is left as it was.
    static bool load(Diagram &diagram, const QByteArray &data, const DiagramRegistry &registry,
                     QString *error = nullptr);
    static bool loadFromFile(Diagram &diagram, const QString &fileName, const DiagramRegistry &registry,
                             QString *error = nullptr);

    // One property value as text and back (the file's encoding of values).
    static QString valueToText(const QVariant &value, const QMetaProperty &property);
    static QVariant textToValue(const QString &text, const QMetaProperty &property, bool *ok = nullptr);
    // Whether the file writes the property (stored, readable and writable).
    static bool isSaved(const QMetaProperty &property);

private:
    static QString tooLargeCause(qint64 bytes);
};
