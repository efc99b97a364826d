#include "platform/report/model/ReportFile.h"

#include "platform/report/model/AddInView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"

#include <QLocale>
#include <QMetaProperty>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace kx {

namespace {

QString scalarText(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return v.toString();
    }
}

bool isList(const QVariant &v) { return v.metaType().id() == QMetaType::QStringList; }
bool isData(const QVariant &v) { return v.metaType().id() == QMetaType::QByteArray; }

// Writes the stored properties of an object: scalars as attributes, then lists and
// data as child elements. Dynamic properties follow the static ones.
void writeObject(QXmlStreamWriter &w, const QObject &o, const QString &element)
{
    w.writeStartElement(element);
    QList<QPair<QString, QVariant>> props;
    const QMetaObject *mo = o.metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        QMetaProperty p = mo->property(i);
        if (!p.isStored() || !p.isWritable() || qstrcmp(p.name(), "objectName") == 0)
            continue;
        props.append({QString::fromLatin1(p.name()), p.read(&o)});
    }
    for (const QByteArray &n : o.dynamicPropertyNames())
        props.append({QString::fromLatin1(n), o.property(n.constData())});
    for (const auto &p : props)
        if (!isList(p.second) && !isData(p.second))
            w.writeAttribute(p.first, scalarText(p.second));
    for (const auto &p : props) {
        if (isList(p.second)) {
            const QStringList lines = p.second.toStringList();
            if (lines.isEmpty())
                continue;
            w.writeStartElement(p.first);
            w.writeAttribute(QStringLiteral("Type"), QStringLiteral("Lines"));
            for (const QString &l : lines)
                w.writeTextElement(QStringLiteral("Line"), l);
            w.writeEndElement();
        } else if (isData(p.second)) {
            const QByteArray data = p.second.toByteArray();
            if (data.isEmpty())
                continue;
            w.writeStartElement(p.first);
            w.writeAttribute(QStringLiteral("Type"), QStringLiteral("Data"));
            w.writeCharacters(QString::fromLatin1(data.toBase64()));
            w.writeEndElement();
        }
    }
}

[[noreturn]] void fail(const QXmlStreamReader &r, const QString &what)
{
    throw ReportError(QStringLiteral("line %1: %2").arg(r.lineNumber()).arg(what));
}

void setValue(QObject &o, const QString &name, const QVariant &value)
{
    if (auto *v = qobject_cast<ReportView *>(&o)) {
        if (v->setProp(name, value))
            return;
        if (v->metaObject()->indexOfProperty(name.toLatin1().constData()) >= 0)
            throw ReportError(QStringLiteral("%1: bad value of %2").arg(v->name(), name));
    } else {
        const int i = o.metaObject()->indexOfProperty(name.toLatin1().constData());
        if (i >= 0) {
            QVariant val = value;
            if (!val.convert(o.metaObject()->property(i).metaType()))
                throw ReportError(QStringLiteral("bad value of %1").arg(name));
            o.metaObject()->property(i).write(&o, val);
            return;
        }
    }
    o.setProperty(name.toLatin1().constData(), value); // kept as a dynamic property
}

// Reads the attributes and child elements of the current element into an object.
// Stops after the element's end.
void readObject(QXmlStreamReader &r, QObject &o)
{
    for (const QXmlStreamAttribute &a : r.attributes())
        setValue(o, a.name().toString(), a.value().toString());
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        const QString type = r.attributes().value(QStringLiteral("Type")).toString();
        if (type == QStringLiteral("Lines")) {
            QStringList lines;
            while (r.readNextStartElement()) {
                if (r.name() != QStringLiteral("Line"))
                    fail(r, QStringLiteral("unexpected element %1").arg(r.name()));
                lines.append(r.readElementText());
            }
            setValue(o, name, lines);
        } else if (type == QStringLiteral("Data")) {
            setValue(o, name, QByteArray::fromBase64(r.readElementText().toLatin1()));
        } else {
            fail(r, QStringLiteral("unexpected element %1").arg(name));
        }
    }
}

} // namespace

void ReportFile::read(Report &report, const QByteArray &xml)
{
    report.clear();
    QXmlStreamReader r(xml);
    if (!r.readNextStartElement() || r.name() != QStringLiteral("KxReport"))
        throw ReportError(QStringLiteral("not a report template"));
    const int version = r.attributes().value(QStringLiteral("Version")).toInt();
    if (version < 1 || version > kVersion)
        throw ReportError(QStringLiteral("template version %1 is not supported").arg(version));
    for (const QXmlStreamAttribute &a : r.attributes())
        if (a.name() != QStringLiteral("Version"))
            setValue(report, a.name().toString(), a.value().toString());
    while (r.readNextStartElement()) {
        if (r.name() == QStringLiteral("Variables")) {
            while (r.readNextStartElement()) {
                if (r.name() != QStringLiteral("Variable"))
                    fail(r, QStringLiteral("unexpected element %1").arg(r.name()));
                const QString name = r.attributes().value(QStringLiteral("Name")).toString();
                report.setVariable(name, r.attributes().value(QStringLiteral("Value")).toString());
                r.skipCurrentElement();
            }
        } else if (r.name() == QStringLiteral("Page")) {
            ReportPage *page = report.addPage();
            for (const QXmlStreamAttribute &a : r.attributes())
                setValue(*page, a.name().toString(), a.value().toString());
            while (r.readNextStartElement()) {
                const QString kind = r.name().toString();
                ReportView *v = ReportView::create(kind);
                if (!v)
                    v = new AddInView(kind);
                v->setParent(page);
                readObject(r, *v);
                if (auto *m = qobject_cast<MemoView *>(v)) {
                    QString fmt = m->displayFormat();
                    report.formatMemo(m, fmt);
                    m->setResolvedFormat(fmt);
                }
            }
        } else {
            fail(r, QStringLiteral("unexpected element %1").arg(r.name()));
        }
    }
    if (r.hasError())
        throw ReportError(QStringLiteral("line %1: %2").arg(r.lineNumber()).arg(r.errorString()));
}

QByteArray ReportFile::write(const Report &report)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("KxReport"));
    w.writeAttribute(QStringLiteral("Version"), QString::number(kVersion));
    const QMetaObject *mo = report.metaObject();
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
        w.writeAttribute(QString::fromLatin1(mo->property(i).name()), scalarText(mo->property(i).read(&report)));
    if (!report.variables().isEmpty()) {
        w.writeStartElement(QStringLiteral("Variables"));
        for (const auto &v : report.variables()) {
            w.writeStartElement(QStringLiteral("Variable"));
            w.writeAttribute(QStringLiteral("Name"), v.first);
            w.writeAttribute(QStringLiteral("Value"), v.second);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    for (ReportPage *page : report.pages()) {
        writeObject(w, *page, QStringLiteral("Page"));
        for (ReportView *v : page->views()) {
            writeObject(w, *v, v->kind());
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

} // namespace kx
