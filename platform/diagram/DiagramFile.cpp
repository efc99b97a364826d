#include "platform/diagram/DiagramFile.h"

#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramBlock.h"
#include "platform/diagram/DiagramRegistry.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QMetaEnum>
#include <QPointF>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <map>
#include <memory>
#include <vector>

namespace {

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

bool textToPoints(const QString &text, QList<QPointF> *out)
{
    out->clear();
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const qsizetype comma = part.indexOf(QLatin1Char(','));
        bool okX = false, okY = false;
        const double x = part.left(comma).toDouble(&okX);
        const double y = part.mid(comma + 1).toDouble(&okY);
        if (comma < 0 || !okX || !okY)
            return false;
        out->append(QPointF(x, y));
    }
    return true;
}

// Writes the stored properties of object as attributes; with a prototype (a new
// object of the same class) only those whose value differs from the prototype's.
void writeProperties(QXmlStreamWriter &w, const QObject &object, const QObject *prototype)
{
    const QMetaObject *mo = object.metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (!DiagramFile::isSaved(p) || qstrcmp(p.name(), "objectName") == 0)
            continue;
        const QString text = DiagramFile::valueToText(p.read(&object), p);
        if (prototype && text == DiagramFile::valueToText(p.read(prototype), p))
            continue;
        w.writeAttribute(QString::fromLatin1(p.name()), text);
    }
    // Properties that are not part of the class (kept from a file that had them).
    for (const QByteArray &name : object.dynamicPropertyNames()) {
        if (name.startsWith("_q_"))
            continue;
        w.writeAttribute(QString::fromLatin1(name), object.property(name.constData()).toString());
    }
}

// Property indexes by class and attribute name, looked up once per file.
using PropertyIndex = QHash<const QMetaObject *, QHash<QString, int>>;

// Applies the attributes of the current element to object; false with the cause in
// *error when a value does not fit its property.
bool readProperties(const QXmlStreamAttributes &attrs, QObject &object, QString *error, PropertyIndex &cache)
{
    const QMetaObject *mo = object.metaObject();
    QHash<QString, int> &indexes = cache[mo];
    for (const QXmlStreamAttribute &a : attrs) {
        const QStringView attrName = a.name();
        if (attrName == QLatin1String("class"))
            continue;
        const QString key = attrName.toString();
        auto it = indexes.constFind(key);
        if (it == indexes.constEnd())
            it = indexes.insert(key, mo->indexOfProperty(key.toLatin1().constData()));
        const int index = it.value();
        if (index < 0) {
            object.setProperty(key.toLatin1().constData(), a.value().toString());
            continue;
        }
        const QMetaProperty p = mo->property(index);
        if (!DiagramFile::isSaved(p))
            continue;
        bool ok = false;
        const QVariant v = DiagramFile::textToValue(a.value().toString(), p, &ok);
        if (!ok || !p.write(&object, v)) {
            *error = QStringLiteral("bad value \"%1\" for property %2 of %3")
                         .arg(a.value().toString(), key, QString::fromLatin1(mo->className()));
            return false;
        }
    }
    return true;
}

} // namespace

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
        return value.value<QFont>().toString();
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
        const QMetaEnum e = p.enumerator();
        const QByteArray keys = text.toLatin1();
        const int v = e.isFlag() ? (keys.isEmpty() ? 0 : e.keysToValue(keys.constData(), &good))
                                 : e.keyToValue(keys.constData(), &good);
        return QVariant(p.metaType(), &v);
    }
    switch (p.metaType().id()) {
    case QMetaType::QColor: {
        const QColor c = QColor::fromString(text);
        good = c.isValid() || text.isEmpty();
        return c;
    }
    case QMetaType::QFont: {
        QFont f;
        good = f.fromString(text);
        return f;
    }
    case QMetaType::Bool:
        good = text == QLatin1String("true") || text == QLatin1String("false");
        return text == QLatin1String("true");
    case QMetaType::Double:
        return text.toDouble(&good);
    case QMetaType::Int:
        return text.toInt(&good);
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

QByteArray DiagramFile::save(const Diagram &diagram)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("KxDiagram"));
    w.writeAttribute(QStringLiteral("version"), QString::number(FormatVersion));
    w.writeStartElement(QStringLiteral("Diagram"));
    writeProperties(w, diagram, nullptr);
    w.writeEndElement();
    // One new object per class tells which values are the class's own defaults.
    std::map<const QMetaObject *, std::unique_ptr<QObject>> prototypes;
    for (const DiagramControl *o : diagram.objects()) {
        const QObject *prototype = nullptr;
        if (!o->isPlaceholder()) {
            auto it = prototypes.find(o->metaObject());
            if (it == prototypes.end())
                it = prototypes.emplace(o->metaObject(), std::unique_ptr<QObject>(o->metaObject()->newInstance())).first;
            prototype = it->second.get();
        }
        w.writeStartElement(QStringLiteral("Object"));
        w.writeAttribute(QStringLiteral("class"), o->diagramClassName());
        writeProperties(w, *o, prototype);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool DiagramFile::saveToFile(const Diagram &diagram, const QString &fileName, QString *error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(save(diagram)) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

bool DiagramFile::load(Diagram &diagram, const QByteArray &data, const DiagramRegistry &registry, QString *error)
{
    QString cause;
    QXmlStreamReader r(data);
    std::vector<std::unique_ptr<DiagramControl>> loaded;
    Diagram scratch;   // the diagram's own properties, applied only when all went well
    PropertyIndex propertyIndex;
    bool rootSeen = false;
    while (!r.atEnd() && cause.isEmpty()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = r.name();
        if (!rootSeen) {
            if (name != QLatin1String("KxDiagram")) {
                cause = QStringLiteral("not a diagram file (root element %1)").arg(name.toString());
                break;
            }
            bool ok = false;
            const int version = r.attributes().value(QLatin1String("version")).toInt(&ok);
            if (!ok || version < 1 || version > FormatVersion) {
                cause = QStringLiteral("diagram format version %1 is not supported (this program reads 1 to %2)")
                            .arg(r.attributes().value(QLatin1String("version")).toString())
                            .arg(FormatVersion);
                break;
            }
            rootSeen = true;
        } else if (name == QLatin1String("Diagram")) {
            scratch.setColor(diagram.color());
            readProperties(r.attributes(), scratch, &cause, propertyIndex);
        } else if (name == QLatin1String("Object")) {
            const QString cls = r.attributes().value(QLatin1String("class")).toString();
            std::unique_ptr<DiagramControl> o(registry.create(cls));
            if (!o) {
                auto placeholder = std::make_unique<DiagramBlock>();
                placeholder->setPlaceholderClass(cls.isEmpty() ? QStringLiteral("Unknown") : cls);
                o = std::move(placeholder);
            }
            readProperties(r.attributes(), *o, &cause, propertyIndex);
            loaded.push_back(std::move(o));
        }
    }
    if (cause.isEmpty() && r.hasError())
        cause = QStringLiteral("XML error at line %1: %2").arg(r.lineNumber()).arg(r.errorString());
    if (cause.isEmpty() && !rootSeen)
        cause = QStringLiteral("empty diagram file");
    if (!cause.isEmpty()) {
        if (error)
            *error = cause;
        return false;
    }
    diagram.clear();
    diagram.setColor(scratch.color());
    QList<DiagramControl *> objects;
    objects.reserve(qsizetype(loaded.size()));
    for (auto &o : loaded)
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
    return load(diagram, file.readAll(), registry, error);
}
