#include "platform/diagram/DiagramFile.h"

#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramBlock.h"
#include "platform/diagram/DiagramLine.h"
#include "platform/diagram/DiagramRegistry.h"
#include "platform/diagram/DiagramXmlScanner.h"
#include "platform/vcl/XmlText.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QMetaEnum>
#include <QPointF>
#include <QSaveFile>
#include <QVarLengthArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <map>
#include <memory>
#include <vector>

namespace {

// The attribute naming the attributes of an element whose values are written escaped.
constexpr const char *kEscapedAttribute = "Escaped";

QString number(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString pointsToText(const QList<QPointF> &points)
{
    QStringList parts;
    parts.reserve(points.size());
    for (const QPointF &p : points)
        parts << number(p.x()) + QLatin1Char(',') + number(p.y());
    return parts.join(QLatin1Char(' '));
}

double parseDouble(QStringView text, bool *ok);

bool textToPoints(const QString &text, QList<QPointF> *out)
{
    out->clear();
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const qsizetype comma = part.indexOf(QLatin1Char(','));
        bool okX = false, okY = false;
        const double x = parseDouble(QStringView(part).left(comma), &okX);
        const double y = parseDouble(QStringView(part).mid(comma + 1), &okY);
        if (comma < 0 || !okX || !okY)
            return false;
        out->append(QPointF(x, y));
    }
    return true;
}

// What a saved object is compared with: a new object of its class and, for a block,
// a new one of the block's shape (the shape brings its own link points). The shape
// itself is compared with the class's.
struct Defaults
{
    const QObject *ofClass = nullptr;
    const QObject *ofShape = nullptr;
};

// Writes the stored properties of object as attributes; with defaults only those whose
// value differs from theirs. Then the attributes kept from the file the object came from.
void writeProperties(QXmlStreamWriter &w, const QObject &object, const Defaults &defaults,
                     const DiagramAttributes &extra)
{
    QList<DiagramAttributes::Item> values;
    const QMetaObject *mo = object.metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (!DiagramFile::isSaved(p) || qstrcmp(p.name(), "objectName") == 0)
            continue;
        const QString text = DiagramFile::valueToText(p.read(&object), p);
        const QObject *prototype = qstrcmp(p.name(), "Shape") == 0 ? defaults.ofClass : defaults.ofShape;
        if (prototype && text == DiagramFile::valueToText(p.read(prototype), p))
            continue;
        values.append({QString::fromLatin1(p.name()), text});
    }
    for (const DiagramAttributes::Item &a : extra.items())
        values.append(a);
    // A text XML cannot carry (a control character, half of a surrogate pair) is written
    // escaped, its attribute named first in "Escaped".
    QStringList escaped;
    for (DiagramAttributes::Item &a : values) {
        if (!kx::XmlText::carries(a.second)) {
            escaped << a.first;
            a.second = kx::XmlText::escape(a.second);
        }
    }
    if (!escaped.isEmpty())
        w.writeAttribute(QLatin1String(kEscapedAttribute), escaped.join(QLatin1Char(' ')));
    for (const DiagramAttributes::Item &a : values)
        w.writeAttribute(a.first, a.second);
}

// Whether a file's attribute name can name a property (property names are plain ASCII).
bool isPropertyName(QStringView name)
{
    for (const QChar c : name)
        if (c.unicode() >= 0x80 || c.unicode() == 0)
            return false;
    return !name.isEmpty();
}

// A number as the file writes it: the plain characters are read directly, anything
// else (spaces, a sign the fast reader does not take) the way QString reads it.
bool plainNumber(QStringView text, QVarLengthArray<char, 32> *out)
{
    if (text.isEmpty() || text.size() > 31)
        return false;
    out->resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'e' || c == u'E'))
            return false;
        (*out)[i] = char(c);
    }
    return true;
}

// A number of the file: finite and within DiagramFile::MaxCoordinate ("nan", "inf",
// "1e308" and "1e999" are refused alike).
double parseDouble(QStringView text, bool *ok)
{
    QVarLengthArray<char, 32> buf;
    double v = 0;
    bool read = false;
    if (plainNumber(text, &buf)) {
        const auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
        read = r.ec == std::errc() && r.ptr == buf.data() + buf.size();
    }
    if (!read)
        v = text.toString().toDouble(&read);
    *ok = read && DiagramFile::isNumberInRange(v);
    return *ok ? v : 0.0;
}

int parseInt(QStringView text, bool *ok)
{
    // QString::toInt stops reading at a NUL and would take "5<NUL>abc" for 5: a text
    // holding a NUL is no number.
    if (text.contains(QChar(0))) {
        *ok = false;
        return 0;
    }
    QVarLengthArray<char, 32> buf;
    if (plainNumber(text, &buf)) {
        int v = 0;
        const auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
        if (r.ec == std::errc() && r.ptr == buf.data() + buf.size()) {
            *ok = true;
            return v;
        }
    }
    return text.toString().toInt(ok);
}

int parseEnum(const QMetaEnum &e, QStringView text, bool *ok)
{
    QVarLengthArray<char, 64> keys(text.size() + 1);
    for (qsizetype i = 0; i < text.size(); ++i)
        keys[i] = text[i].unicode() < 0x80 ? char(text[i].unicode()) : '?';
    keys[text.size()] = '\0';
    if (e.isFlag()) {
        if (text.isEmpty()) {
            *ok = true;
            return 0;
        }
        return e.keysToValue(keys.constData(), ok);
    }
    return e.keyToValue(keys.constData(), ok);
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

QColor parseColor(QStringView text, bool *ok)
{
    // #AARRGGBB, as the file writes colours, read directly; any other form by QColor.
    if (text.size() == 9 && text[0] == u'#') {
        QRgb argb = 0;
        bool hex = true;
        for (qsizetype i = 1; i < 9 && hex; ++i) {
            const int d = hexDigit(text[i].unicode());
            hex = d >= 0;
            argb = (argb << 4) | QRgb(d);
        }
        if (hex) {
            *ok = true;
            return QColor::fromRgba(argb);
        }
    }
    const QColor c = QColor::fromString(text);
    *ok = c.isValid() || text.isEmpty();
    return c;
}

bool parseBool(QStringView text, bool *ok)
{
    const bool on = text == QLatin1String("true");
    *ok = on || text == QLatin1String("false");
    return on;
}

// Fonts are written in Qt's font description ("family,size,...,weight,...[,style]"),
// which cuts its fields at every comma and trims blanks of every kind around the text:
// a family or style name holding a comma, beginning or ending with a blank (U+3000
// included) or beginning with a double quote would read back as another font. Such a
// name is written in double quotes (a quote inside doubled); the other fields stay as
// Qt writes them, so every file written before still reads.
bool fontNameIsPlain(const QString &name)
{
    return !name.contains(u',') && !name.startsWith(u'"') && name == name.trimmed();
}

QString quotedFontName(const QString &name)
{
    QString q = name;
    q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QString fontToText(const QFont &font)
{
    const QString family = font.family();
    const QString style = font.styleName();
    if (fontNameIsPlain(family) && fontNameIsPlain(style))
        return font.toString();
    // The other fields as Qt writes them, with plain names in the names' places.
    QFont plain = font;
    plain.setFamily(QStringLiteral("F"));
    if (!style.isEmpty())
        plain.setStyleName(QStringLiteral("S"));
    QString fields = plain.toString().mid(1);   // from the comma after the family
    if (!style.isEmpty()) {
        fields.chop(2);                          // the comma and "S"
        fields += u',' + (fontNameIsPlain(style) ? style : quotedFontName(style));
    }
    return (fontNameIsPlain(family) ? family : quotedFontName(family)) + fields;
}

// The fields of a font description, a field in double quotes taken whole (unquoted).
bool splitFontFields(QStringView text, QStringList *fields, QList<bool> *quoted)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        QString field;
        bool inQuotes = false;
        if (i < n && text[i] == u'"') {
            inQuotes = true;
            for (++i;; ++i) {
                if (i >= n)
                    return false;   // no closing quote
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i];
            }
            if (i < n && text[i] != u',')
                return false;       // text after the closing quote
        } else {
            const qsizetype comma = text.indexOf(u',', i);
            const qsizetype end = comma < 0 ? n : comma;
            field = text.sliced(i, end - i).toString();
            i = end;
        }
        fields->append(field);
        quoted->append(inQuotes);
        if (i >= n)
            return true;
        ++i;   // the comma
    }
}

bool textToFont(const QString &text, QFont *font)
{
    if (!text.contains(u'"'))
        return font->fromString(text);
    QStringList fields;
    QList<bool> quoted;
    if (!splitFontFields(text, &fields, &quoted) || fields.size() < 2)
        return font->fromString(text);   // no quoted name: as Qt reads it
    // Qt reads the fields with plain names in the names' places; the names are set after.
    const bool hasStyle = quoted.last() && fields.size() > 2;
    QStringList plain = fields;
    plain[0] = QStringLiteral("F");
    if (hasStyle)
        plain.last() = QStringLiteral("S");
    for (qsizetype k = 1; k < plain.size() - (hasStyle ? 1 : 0); ++k)
        if (quoted.at(k))
            return false;
    if (!font->fromString(plain.join(u',')))
        return false;
    font->setFamily(fields.first());
    if (hasStyle)
        font->setStyleName(fields.last());
    return true;
}

// Reads the attributes of a file's elements into objects. Each class's attributes are
// resolved to their properties once per file; the values of the common kinds are
// parsed from the attribute text and handed straight to the property's setter, and
// fonts (parsed slowly, and mostly the same few) are parsed once per file.
class PropertyReader
{
public:
    // Applies the attributes of the current element to object, and keeps those that no
    // property takes in *extra; false with the cause in *error when a value does not fit
    // its property.
    bool read(const DiagramXmlScanner::Attributes &attrs, QObject &object, DiagramAttributes *extra,
              QString *error);

private:
    enum class Kind { Double, Int, Bool, Color, Font, String, Enum, Points, Other };
    struct Slot
    {
        QString name;
        int index = -1;   // absolute property index, -1 for a property not of the class
        bool saved = false;
        Kind kind = Kind::Other;
        QMetaProperty property;
        QMetaEnum enumerator;
    };
    struct ClassSlots
    {
        std::vector<Slot> entries;
        size_t next = 0;   // attributes come in the order the file writes them
    };

    const Slot &slotFor(const QMetaObject *mo, ClassSlots &cls, QStringView name);
    bool write(QObject &object, const Slot &slot, QStringView text);
    template <class T>
    static bool writeDirect(QObject &object, const Slot &slot, T value)
    {
        int status = -1;
        int flags = 0;
        void *argv[] = {&value, nullptr, &status, &flags};
        QMetaObject::metacall(&object, QMetaObject::WriteProperty, slot.index, argv);
        return true;
    }

    QHash<const QMetaObject *, ClassSlots> m_classes;
    QHash<QString, QFont> m_fonts;
};

const PropertyReader::Slot &PropertyReader::slotFor(const QMetaObject *mo, ClassSlots &cls, QStringView name)
{
    if (cls.next < cls.entries.size() && cls.entries[cls.next].name == name)
        return cls.entries[cls.next++];
    for (size_t i = 0; i < cls.entries.size(); ++i) {
        if (cls.entries[i].name == name) {
            cls.next = i + 1;
            return cls.entries[i];
        }
    }
    Slot slot;
    slot.name = name.toString();
    slot.index = isPropertyName(name) ? mo->indexOfProperty(slot.name.toLatin1().constData()) : -1;
    if (slot.index >= 0) {
        slot.property = mo->property(slot.index);
        slot.saved = DiagramFile::isSaved(slot.property);
        if (slot.property.isEnumType()) {
            slot.enumerator = slot.property.enumerator();
            // Stored as an int: handed over as one, as QMetaProperty::write does.
            slot.kind = slot.property.metaType().sizeOf() == int(sizeof(int)) ? Kind::Enum : Kind::Other;
        } else {
            switch (slot.property.metaType().id()) {
            case QMetaType::Double: slot.kind = Kind::Double; break;
            case QMetaType::Int: slot.kind = Kind::Int; break;
            case QMetaType::Bool: slot.kind = Kind::Bool; break;
            case QMetaType::QColor: slot.kind = Kind::Color; break;
            case QMetaType::QFont: slot.kind = Kind::Font; break;
            case QMetaType::QString: slot.kind = Kind::String; break;
            default:
                slot.kind = slot.property.metaType() == QMetaType::fromType<QList<QPointF>>() ? Kind::Points : Kind::Other;
                break;
            }
        }
    }
    cls.entries.push_back(std::move(slot));
    cls.next = cls.entries.size();
    return cls.entries.back();
}

bool PropertyReader::write(QObject &object, const Slot &slot, QStringView text)
{
    bool ok = false;
    switch (slot.kind) {
    case Kind::Double: {
        const double v = parseDouble(text, &ok);
        return ok && writeDirect(object, slot, v);
    }
    case Kind::Int: {
        const int v = parseInt(text, &ok);
        return ok && writeDirect(object, slot, v);
    }
    case Kind::Bool: {
        const bool v = parseBool(text, &ok);
        return ok && writeDirect(object, slot, v);
    }
    case Kind::Color: {
        const QColor v = parseColor(text, &ok);
        return ok && writeDirect(object, slot, v);
    }
    case Kind::Enum: {
        const int v = parseEnum(slot.enumerator, text, &ok);
        return ok && writeDirect(object, slot, v);
    }
    case Kind::String:
        return writeDirect(object, slot, text.toString());
    case Kind::Font: {
        const QString key = text.toString();
        auto it = m_fonts.constFind(key);
        if (it == m_fonts.constEnd()) {
            QFont f;
            if (!textToFont(key, &f))
                return false;
            it = m_fonts.insert(key, f);
        }
        return writeDirect(object, slot, it.value());
    }
    case Kind::Points:
    case Kind::Other:
        break;
    }
    const QVariant v = DiagramFile::textToValue(text.toString(), slot.property, &ok);
    return ok && slot.property.write(&object, v);
}

bool PropertyReader::read(const DiagramXmlScanner::Attributes &attrs, QObject &object, DiagramAttributes *extra,
                          QString *error)
{
    const QMetaObject *mo = object.metaObject();
    ClassSlots &cls = m_classes[mo];
    cls.next = 0;
    // The attributes written escaped, named first.
    QList<QStringView> escaped;
    if (!attrs.isEmpty()) {
        for (const DiagramXmlScanner::Attribute &a : attrs)
            if (a.name == QLatin1String(kEscapedAttribute))
                escaped = a.value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    QString unescaped;
    for (const DiagramXmlScanner::Attribute &a : attrs) {
        const QStringView attrName = a.name;
        if (attrName == QLatin1String("class") || attrName == QLatin1String(kEscapedAttribute))
            continue;
        QStringView value = a.value;
        if (!escaped.isEmpty() && escaped.contains(attrName)) {
            if (!kx::XmlText::unescape(value.toString(), &unescaped)) {
                *error = QStringLiteral("bad escape in \"%1\" of %2").arg(value.left(40).toString(), attrName.toString());
                return false;
            }
            value = unescaped;
        }
        const Slot &slot = slotFor(mo, cls, attrName);
        if (slot.index < 0) {
            extra->set(slot.name, value.toString());
            continue;
        }
        if (!slot.saved)
            continue;
        if (!write(object, slot, value)) {
            *error = QStringLiteral("bad value \"%1\" for property %2 of %3")
                         .arg(value.toString(), slot.name, QString::fromLatin1(mo->className()));
            return false;
        }
    }
    return true;
}

} // namespace

QString DiagramFile::valueLimitCause(const QMetaProperty &p, const QVariant &value)
{
    if (p.metaType() == QMetaType::fromType<QList<QPointF>>()) {
        const QList<QPointF> points = value.value<QList<QPointF>>();
        if (qstrcmp(p.name(), "Points") == 0 && points.size() > MaxLinePoints)
            return QStringLiteral("点数超过上限 (%1 点，最多 %2 点)").arg(points.size()).arg(MaxLinePoints);
        for (const QPointF &pt : points)
            if (!isNumberInRange(pt.x()) || !isNumberInRange(pt.y()))
                return QStringLiteral("座标超出范围 (最多 ±%1)").arg(MaxCoordinate, 0, 'g', 17);
        if (qstrcmp(p.name(), "Points") == 0)
            return QString();
    }
    if ((p.metaType().id() == QMetaType::Double || p.metaType().id() == QMetaType::Float)
        && !isNumberInRange(value.toDouble()))
        return QStringLiteral("数值超出范围 (最多 ±%1)").arg(MaxCoordinate, 0, 'g', 17);
    const qsizetype length = valueToText(value, p).size();
    if (length > MaxTextLength)
        return QStringLiteral("文字过长 (%1 个字符，最多 %2 个字符)").arg(length).arg(MaxTextLength);
    return QString();
}

bool DiagramFile::isSaved(const QMetaProperty &p)
{
    return p.isReadable() && p.isWritable() && p.isStored();
}

QString DiagramFile::valueToText(const QVariant &value, const QMetaProperty &p)
{
    if (p.isEnumType()) {
        const QMetaEnum e = p.enumerator();
        const int v = value.toInt();
        return e.isFlag() ? QString::fromLatin1(e.valueToKeys(v)) : QString::fromLatin1(e.valueToKey(v));
    }
    switch (p.metaType().id()) {
    case QMetaType::QColor:
        return value.value<QColor>().name(QColor::HexArgb);
    case QMetaType::QFont:
        return fontToText(value.value<QFont>());
    case QMetaType::Double:
    case QMetaType::Float:
        return number(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        break;
    }
    if (p.metaType() == QMetaType::fromType<QList<QPointF>>())
        return pointsToText(value.value<QList<QPointF>>());
    return value.toString();
}

QVariant DiagramFile::textToValue(const QString &text, const QMetaProperty &p, bool *ok)
{
    bool dummy = false;
    bool &good = ok ? *ok : dummy;
    good = true;
    if (p.isEnumType()) {
        const int v = parseEnum(p.enumerator(), text, &good);
        return QVariant(p.metaType(), &v);
    }
    switch (p.metaType().id()) {
    case QMetaType::QColor:
        return parseColor(text, &good);
    case QMetaType::QFont: {
        QFont f;
        good = textToFont(text, &f);
        return f;
    }
    case QMetaType::Bool:
        return parseBool(text, &good);
    case QMetaType::Double:
        return parseDouble(text, &good);
    case QMetaType::Int:
        return parseInt(text, &good);
    case QMetaType::QString:
        return text;
    default:
        break;
    }
    if (p.metaType() == QMetaType::fromType<QList<QPointF>>()) {
        QList<QPointF> pts;
        good = textToPoints(text, &pts);
        return QVariant::fromValue(pts);
    }
    QVariant v(text);
    good = v.convert(p.metaType());
    return v;
}

namespace {

// The file's text: the diagram's own properties (of `diagram`, with `extra`), then the
// objects in drawing order.
template <class Objects>
QByteArray writeDiagram(const Diagram &diagram, const DiagramAttributes &extra, const Objects &objects)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("KxDiagram"));
    w.writeAttribute(QStringLiteral("version"), QString::number(DiagramFile::FormatVersion));
    w.writeStartElement(QStringLiteral("Diagram"));
    writeProperties(w, diagram, {}, extra);
    w.writeEndElement();
    // New objects tell which values are defaults: one per class, and one per class and
    // block shape (the loader sets the shape before the link points, which follow it in
    // the file).
    std::map<std::pair<const QMetaObject *, QString>, std::unique_ptr<QObject>> prototypes;
    const auto prototype = [&prototypes](const QMetaObject *mo, const QString *shape) -> const QObject * {
        const std::pair<const QMetaObject *, QString> key(mo, shape ? *shape : QString());
        auto it = prototypes.find(key);
        if (it == prototypes.end()) {
            std::unique_ptr<QObject> made(mo->newInstance());
            if (auto *b = qobject_cast<DiagramBlock *>(made.get()); b && shape)
                b->setShape(*shape);
            it = prototypes.emplace(key, std::move(made)).first;
        }
        return it->second.get();
    };
    for (const auto &object : objects) {
        const DiagramControl *o = &*object;
        Defaults defaults;
        if (!o->isPlaceholder()) {
            defaults.ofClass = prototype(o->metaObject(), nullptr);
            defaults.ofShape = defaults.ofClass;
            if (const auto *block = qobject_cast<const DiagramBlock *>(o)) {
                const QString shape = block->shape();
                if (shape != static_cast<const DiagramBlock *>(defaults.ofClass)->shape())
                    defaults.ofShape = prototype(o->metaObject(), &shape);
            }
        }
        w.writeStartElement(QStringLiteral("Object"));
        w.writeAttribute(QStringLiteral("class"), o->diagramClassName());
        writeProperties(w, *o, defaults, o->extraAttributes());
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// The most bytes the writer spends on an object of the class beside the attributes it
// was read with: every stored property of a new object written as it is.
qint64 classDefaultBytes(const QMetaObject *mo)
{
    thread_local QHash<const QMetaObject *, qint64> known;
    auto it = known.constFind(mo);
    if (it != known.constEnd())
        return it.value();
    std::unique_ptr<QObject> made(mo->newInstance());
    qint64 bytes = 1024;
    if (made) {
        QByteArray out;
        QXmlStreamWriter w(&out);
        w.writeStartElement(QStringLiteral("Object"));
        writeProperties(w, *made, {}, DiagramAttributes());
        w.writeEndElement();
        bytes = out.size();
    }
    known.insert(mo, bytes);
    return bytes;
}

} // namespace

QByteArray DiagramFile::save(const Diagram &diagram)
{
    return writeDiagram(diagram, diagram.extraAttributes(), diagram.objects());
}

bool DiagramFile::saveToFile(const Diagram &diagram, const QString &fileName, QString *error)
{
    // The text is checked before it replaces the old file, by the loader itself: it must
    // read back within every limit a diagram file has (objects, texts, points, numbers,
    // bytes). The old file stays whenever anything fails.
    const QByteArray text = save(diagram);
    DiagramRegistry classes;   // the classes of the diagram's own objects
    for (const DiagramControl *o : diagram.objects()) {
        if (o->isPlaceholder())
            continue;
        const QMetaObject *mo = o->metaObject();
        const QString name = QString::fromLatin1(mo->className());
        if (!classes.contains(name))
            classes.add({name, QString(), QString(), [mo] { return qobject_cast<DiagramControl *>(mo->newInstance()); }});
    }
    Diagram check;
    QString cause;
    bool loads = load(check, text, classes, &cause);
    if (loads) {
        // It must read back equal, not only read: written again, the diagram read gives
        // the same text (a value its property would take otherwise, such as a font whose
        // description reads back as another font, shows there).
        const QByteArray again = save(check);
        if (again != text) {
            qsizetype at = 0;
            while (at < text.size() && at < again.size() && text.at(at) == again.at(at))
                ++at;
            const qsizetype lineStart = at > 0 ? text.lastIndexOf('\n', at - 1) + 1 : 0;
            qsizetype lineEnd = text.indexOf('\n', at);
            if (lineEnd < 0)
                lineEnd = text.size();
            cause = QStringLiteral("line %1 would read back otherwise: %2")
                        .arg(text.left(at).count('\n') + 1)
                        .arg(QString::fromUtf8(text.mid(lineStart, qMin<qsizetype>(lineEnd - lineStart, 200))).trimmed());
            loads = false;
        }
    }
    if (!loads) {
        if (error)
            *error = QStringLiteral("cannot write %1: the diagram would not read back (%2); the file was left as it was")
                         .arg(fileName, cause);
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

namespace {

// One reading of a file's elements: the objects it makes and the first cause that
// stops it.
struct LoadRun
{
    LoadRun(const DiagramRegistry &registry, const QColor &color)
        : registry(registry)
        , diagramColor(color)
    {
    }

    // Takes one start element; false once there is a cause to stop.
    bool startElement(QStringView name, const DiagramXmlScanner::Attributes &attrs)
    {
        if (!rootSeen) {
            if (name != QLatin1String("KxDiagram")) {
                cause = QStringLiteral("not a diagram file (root element %1)").arg(name.toString());
                return false;
            }
            QStringView versionText;
            for (const DiagramXmlScanner::Attribute &a : attrs)
                if (a.name == QLatin1String("version"))
                    versionText = a.value;
            bool ok = false;
            const int version = versionText.toInt(&ok);
            if (!ok || version < 1 || version > DiagramFile::FormatVersion) {
                cause = QStringLiteral("diagram format version %1 is not supported (this program reads 1 to %2)")
                            .arg(versionText.toString())
                            .arg(DiagramFile::FormatVersion);
                return false;
            }
            rootSeen = true;
        } else if (name == QLatin1String("Diagram")) {
            if (!checkTexts(attrs, QStringLiteral("the diagram"), nullptr))
                return false;
            scratch.setColor(diagramColor);
            reader.read(attrs, scratch, &diagramExtra, &cause);
        } else if (name == QLatin1String("Object")) {
            if (++objectCount > DiagramFile::MaxObjects) {
                cause = QStringLiteral("the diagram holds more than %1 objects, the most a diagram may hold")
                            .arg(DiagramFile::MaxObjects);
                tooLarge = true;
                return false;
            }
            QString cls;
            if (!checkTexts(attrs, QStringLiteral("object %1").arg(objectCount), &cls))
                return false;
            std::unique_ptr<DiagramControl> o(registry.create(cls));
            if (!o) {
                auto placeholder = std::make_unique<DiagramBlock>();
                placeholder->setPlaceholderClass(cls.isEmpty() ? QStringLiteral("Unknown") : cls);
                o = std::move(placeholder);
            }
            writtenBound += classDefaultBytes(o->metaObject());
            DiagramAttributes extra;
            reader.read(attrs, *o, &extra, &cause);
            if (!extra.isEmpty())
                o->setExtraAttributes(extra);
            if (const auto *line = qobject_cast<const DiagramLine *>(o.get())) {
                const qsizetype points = line->points().size();
                if (points > DiagramFile::MaxLinePoints)
                    return refuse(QStringLiteral("line %1 has %2 points, more than the %3 a line may have")
                                      .arg(line->objectName())
                                      .arg(points)
                                      .arg(DiagramFile::MaxLinePoints));
                pointCount += points;
                if (pointCount > DiagramFile::MaxPoints)
                    return refuse(QStringLiteral("the diagram's lines have more than %1 points, the most a "
                                                 "diagram may have")
                                      .arg(DiagramFile::MaxPoints));
            }
            loaded.push_back(std::move(o));
        }
        return cause.isEmpty();
    }

    // The length of an attribute's text as its property holds it (escaped texts count
    // unescaped).
    static qsizetype textLength(const DiagramXmlScanner::Attribute &a, const QList<QStringView> &escaped)
    {
        const qsizetype raw = a.value.size();
        // Unescaping shortens a text at most six times ("\uXXXX" is one unit).
        if (raw <= DiagramFile::MaxTextLength || raw > qsizetype(DiagramFile::MaxTextLength) * 6
            || !escaped.contains(a.name))
            return raw;
        QString text;
        return kx::XmlText::unescape(a.value.toString(), &text) ? text.size() : raw;
    }

    // The limits of an element's texts and points, before anything is made of it; adds
    // the most the writer can spend on them to writtenBound. *cls takes the class.
    bool checkTexts(const DiagramXmlScanner::Attributes &attrs, const QString &what, QString *cls)
    {
        QList<QStringView> escaped;
        for (const DiagramXmlScanner::Attribute &a : attrs)
            if (a.name == QLatin1String(kEscapedAttribute))
                escaped = a.value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        writtenBound += 64;
        for (const DiagramXmlScanner::Attribute &a : attrs) {
            if (a.name == QLatin1String(kEscapedAttribute))
                continue;
            const bool points = a.name == QLatin1String("Points") || a.name == QLatin1String("LinkPoints");
            // A value is written at most six bytes a unit ("&quot;", "\uXXXX"), a point
            // list at most 50 bytes a point (two numbers of 24 characters), a number,
            // colour, font or name of a kind within 128 bytes more than its text.
            writtenBound += 8 + 6 * a.name.size() + (points ? 13 : 6) * a.value.size() + 128;
            if (cls && a.name == QLatin1String("class"))
                *cls = a.value.toString();
            if (a.name == QLatin1String("Points")) {
                // Not read when longer than the most points could take (two numbers
                // of at most 30 characters each, a comma and a space).
                if (a.value.size() > qsizetype(DiagramFile::MaxLinePoints) * 62)
                    return refuse(QStringLiteral("%1 has more than the %2 points a line may have")
                                      .arg(what)
                                      .arg(DiagramFile::MaxLinePoints));
                continue;
            }
            const qsizetype length = textLength(a, escaped);
            if (length > DiagramFile::MaxTextLength)
                return refuse(QStringLiteral("%1 has a text of %2 characters in %3, more than the %4 a text may have")
                                  .arg(what)
                                  .arg(length)
                                  .arg(a.name.toString())
                                  .arg(DiagramFile::MaxTextLength));
        }
        return true;
    }

    // Stops the reading for a limit the file goes beyond.
    bool refuse(const QString &why)
    {
        cause = why;
        tooLarge = true;
        return false;
    }

    const DiagramRegistry &registry;
    const QColor diagramColor;
    QString cause;
    std::vector<std::unique_ptr<DiagramControl>> loaded;
    Diagram scratch;   // the diagram's own properties, applied only when all went well
    DiagramAttributes diagramExtra;
    PropertyReader reader;
    bool rootSeen = false;
    int objectCount = 0;
    qsizetype pointCount = 0;
    // The most bytes the writer can take for what was read: when it is within
    // DiagramFile::MaxBytes the diagram is known to save back without measuring.
    qint64 writtenBound = 0;
    bool tooLarge = false;   // refused by its size: not worth reading again
};

} // namespace

bool DiagramFile::load(Diagram &diagram, const QByteArray &data, const DiagramRegistry &registry, QString *error)
{
    if (data.size() > MaxBytes) {
        if (error)
            *error = tooLargeCause(data.size());
        return false;
    }
    // Files as this program writes them take the quick way; any other (and any
    // error) is read again by QXmlStreamReader, which reports errors.
    auto run = std::make_unique<LoadRun>(registry, diagram.color());
    DiagramXmlScanner scanner(data);
    const bool scanned = scanner.scan(
        [&run](QStringView name, const DiagramXmlScanner::Attributes &attrs) { return run->startElement(name, attrs); });
    if (!scanned && !run->tooLarge) {
        run = std::make_unique<LoadRun>(registry, diagram.color());
        QXmlStreamReader r(data);
        DiagramXmlScanner::Attributes attrs;
        while (!r.atEnd() && run->cause.isEmpty()) {
            if (r.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes xmlAttrs = r.attributes();
            attrs.clear();
            for (const QXmlStreamAttribute &a : xmlAttrs)
                attrs.append({a.name(), a.value()});
            run->startElement(r.name(), attrs);
        }
        if (run->cause.isEmpty() && r.hasError())
            run->cause = QStringLiteral("XML error at line %1: %2").arg(r.lineNumber()).arg(r.errorString());
    }
    QString cause = run->cause;
    if (cause.isEmpty() && !run->rootSeen)
        cause = QStringLiteral("empty diagram file");
    // A diagram that loads saves back: one the writer would spell beyond the bytes a
    // file may have (numbers, colours and fonts written in full, quotes as "&quot;") is
    // refused here, not when it is saved.
    if (cause.isEmpty() && run->writtenBound > MaxBytes) {
        const qint64 written = writeDiagram(run->scratch, run->diagramExtra, run->loaded).size();
        if (written > MaxBytes)
            cause = QStringLiteral("the diagram would be written with %1 bytes, more than the %2 a diagram file may "
                                   "have")
                        .arg(written)
                        .arg(MaxBytes);
    }
    if (!cause.isEmpty()) {
        if (error)
            *error = cause;
        return false;
    }
    diagram.clear();
    diagram.setColor(run->scratch.color());
    diagram.setExtraAttributes(run->diagramExtra);
    QList<DiagramControl *> objects;
    objects.reserve(qsizetype(run->loaded.size()));
    for (auto &o : run->loaded)
        objects << o.release();
    diagram.addAll(objects);
    return true;
}

bool DiagramFile::loadFromFile(Diagram &diagram, const QString &fileName, const DiagramRegistry &registry,
                               QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return false;
    }
    if (file.size() > MaxBytes) {
        if (error)
            *error = tooLargeCause(file.size());
        return false;
    }
    return load(diagram, file.readAll(), registry, error);
}

QString DiagramFile::tooLargeCause(qint64 bytes)
{
    return QStringLiteral("the diagram file has %1 bytes, more than the %2 a diagram file may have")
        .arg(bytes)
        .arg(MaxBytes);
}
