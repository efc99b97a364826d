/*
 * Reads and writes templates as XML with the root element KxReport. Its Version and report
 * properties are attributes, followed by a Variables element and Page elements whose children are
 * views named by their kind. A value an attribute cannot carry (lines, bytes, or text with
 * characters XML cannot hold) becomes a child element marked Type="Lines", "Data" or "Text".
 * Unknown names go to KeptProperties and are written back after the known ones. viewSpans locates
 * each view's bytes without parsing, and readView reads one such element alone.
 */
#include "platform/report/model/ReportFile.h"

#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"
#include "platform/vcl/XmlText.h"

#include <QLocale>
#include <QMetaProperty>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

namespace kx {

namespace {

// This text is both written and compared for the Escaped attribute.
const QString kTrue = QStringLiteral("true");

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

// Lists and byte arrays never go into attributes.
bool isList(const QVariant &v) { return v.metaType().id() == QMetaType::QStringList; }
bool isData(const QVariant &v) { return v.metaType().id() == QMetaType::QByteArray; }

QString unescapeText(const QString &text)
{
    // An unescape failure reports only the first 40 characters of the text.
    QString out;
    if (!XmlText::unescape(text, &out))
        throw ReportError(QStringLiteral("bad escape in '%1'").arg(text.left(40)));
    return out;
}

// Writes a text as element content. A carriage return is written as a character
// reference (a reader would turn a literal one into a line feed).
void writeContent(QXmlStreamWriter &w, const QString &text)
{
    // For example, "a\rb" is written as the characters "a", the reference &#13; and then the
    // characters "b".
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r')
            continue;
        if (i > start)
            w.writeCharacters(text.mid(start, i - start));
        w.writeEntityReference(QStringLiteral("#13"));
        start = i + 1;
    }
    if (start < text.size())
        w.writeCharacters(text.mid(start));
}

// A text element: <name>text</name>, or <name Escaped="true">escaped</name> with
// the extra attributes (Type) in front.
void writeTextElement(QXmlStreamWriter &w, const QString &name, const QString &text, const QString &type = QString())
{
    w.writeStartElement(name);
    if (!type.isEmpty())
        w.writeAttribute(QStringLiteral("Type"), type);
    // Text that XML cannot carry is escaped and marked, and readText undoes this on load.
    if (XmlText::carries(text)) {
        writeContent(w, text);
    } else {
        w.writeAttribute(QStringLiteral("Escaped"), kTrue);
        writeContent(w, XmlText::escape(text));
    }
    w.writeEndElement();
}

// Writes named values: texts XML carries as attributes, then the others (texts with
// characters XML cannot carry, lines, data) as child elements.
void writeValues(QXmlStreamWriter &w, const QList<QPair<QString, QVariant>> &props)
{
    // Attributes are written first, because QXmlStreamWriter accepts attributes only before an
    // element's first child.
    for (const auto &p : props)
        if (!isList(p.second) && !isData(p.second) && XmlText::carries(scalarText(p.second)))
            w.writeAttribute(p.first, scalarText(p.second));
    for (const auto &p : props) {
        if (isList(p.second)) {
            const QStringList lines = p.second.toStringList();
            // An empty list, or empty data, is not written at all.
            if (lines.isEmpty())
                continue;
            w.writeStartElement(p.first);
            w.writeAttribute(QStringLiteral("Type"), QStringLiteral("Lines"));
            for (const QString &l : lines)
                writeTextElement(w, QStringLiteral("Line"), l);
            w.writeEndElement();
        } else if (isData(p.second)) {
            const QByteArray data = p.second.toByteArray();
            if (data.isEmpty())
                continue;
            w.writeStartElement(p.first);
            w.writeAttribute(QStringLiteral("Type"), QStringLiteral("Data"));
            // Bytes are written as base64, which is plain ASCII.
            w.writeCharacters(QString::fromLatin1(data.toBase64()));
            w.writeEndElement();
        } else if (!XmlText::carries(scalarText(p.second))) {
            writeTextElement(w, p.first, scalarText(p.second), QStringLiteral("Text"));
        }
    }
}

// Writes the stored properties of an object and then the properties it keeps.
void writeObject(QXmlStreamWriter &w, const QObject &o, const KeptProperties &kept, const QString &element)
{
    // The element is left open so the caller can add children, such as a page's views, before
    // ending it.
    w.writeStartElement(element);
    QList<QPair<QString, QVariant>> props;
    const QMetaObject *mo = o.metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        QMetaProperty p = mo->property(i);
        // Read-only, non-stored and objectName properties are left out; setValue keeps rather than
        // sets objectName on load.
        if (!p.isStored() || !p.isWritable() || qstrcmp(p.name(), "objectName") == 0)
            continue;
        props.append({QString::fromLatin1(p.name()), p.read(&o)});
    }
    // Kept entries follow the known properties, in their stored order.
    for (const KeptProperties::Entry &e : kept.entries())
        props.append({e.name, e.value});
    writeValues(w, props);
}

[[noreturn]] void fail(const QXmlStreamReader &r, const QString &what)
{
    throw ReportError(QStringLiteral("line %1: %2").arg(r.lineNumber()).arg(what));
}

// A template using an object kind this build cannot print does not load: it would
// print wrong without a word.
[[noreturn]] void unknownKind(const QXmlStreamReader &r, const QString &kind)
{
    const QString name = r.attributes().value(QStringLiteral("Name")).toString();
    QString why;
    // Charts and OLE objects get a reason appended to the message.
    if (kind.compare(QLatin1String("Chart"), Qt::CaseInsensitive) == 0)
        why = QStringLiteral(" (charts are not drawn by this report engine)");
    else if (kind.compare(QLatin1String("OLE"), Qt::CaseInsensitive) == 0)
        why = QStringLiteral(" (OLE objects exist only on Windows)");
    fail(r, QStringLiteral("%1: object kind '%2' is not available%3").arg(name, kind, why));
}

// The published property of a name (case-insensitive), or -1.
int publishedProperty(const QMetaObject *mo, const QString &name)
{
    // The search includes inherited QObject properties, and case is ignored, so "fontsize" finds
    // FontSize.
    for (int i = 0; i < mo->propertyCount(); ++i)
        if (QString::fromLatin1(mo->property(i).name()).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Sets a published property, or keeps a value this build does not know. Of a report,
// only the template's own properties are read: a report component's properties (its
// template name, its drill-down settings) belong to the form that holds it.
void setValue(QObject &o, KeptProperties &kept, const QString &name, const QVariant &value)
{
    // For a Report subclass, only Report's own properties are matched, and any others are kept. A
    // base class's properties come first in a subclass's meta-object, so index i means the same
    // property in o.metaObject().
    const QMetaObject *mo = qobject_cast<Report *>(&o) ? &Report::staticMetaObject : o.metaObject();
    const int i = publishedProperty(mo, name);
    if (i < 0 || qstrcmp(o.metaObject()->property(i).name(), "objectName") == 0) {
        kept.set(name, value);
        return;
    }
    if (auto *v = qobject_cast<ReportView *>(&o)) {
        // Views convert through setProp; a rejected value throws an error naming the view.
        if (!v->setProp(name, value))
            throw ReportError(QStringLiteral("%1: bad value of %2").arg(v->name(), name));
        return;
    }
    QVariant val = value;
    const QMetaProperty p = o.metaObject()->property(i);
    // Attribute text is converted to the property's type ("12" to int, "true" to bool); text that
    // does not convert, such as "abc" for an int, throws.
    if (!val.convert(p.metaType()) || !p.write(&o, val))
        throw ReportError(QStringLiteral("bad value of %1").arg(name));
}

// The text of a text element, unescaped when it is marked so. Stops after the
// element's end.
QString readText(QXmlStreamReader &r)
{
    // The Escaped attribute is read first, because readElementText moves the reader past the
    // element.
    const bool escaped = r.attributes().value(QStringLiteral("Escaped")) == kTrue;
    const QString text = r.readElementText();
    return escaped ? unescapeText(text) : text;
}

// Reads a value element (Type="Lines", "Data" or "Text"). Stops after its end.
QVariant readValue(QXmlStreamReader &r)
{
    const QString type = r.attributes().value(QStringLiteral("Type")).toString();
    if (type == QStringLiteral("Lines")) {
        QStringList lines;
        // Each child must be a Line element, and each one contributes one line in document order.
        while (r.readNextStartElement()) {
            if (r.name() != QStringLiteral("Line"))
                fail(r, QStringLiteral("unexpected element %1").arg(r.name()));
            lines.append(readText(r));
        }
        return lines;
    }
    if (type == QStringLiteral("Data"))
        return QByteArray::fromBase64(r.readElementText().toLatin1());
    if (type == QStringLiteral("Text"))
        return readText(r);
    // An element with any other Type is rejected.
    fail(r, QStringLiteral("unexpected element %1").arg(r.name()));
}

bool isValueElement(const QXmlStreamReader &r)
{
    // Only the Type attribute separates a value element from a view or section element.
    const auto type = r.attributes().value(QStringLiteral("Type"));
    return type == QStringLiteral("Lines") || type == QStringLiteral("Data") || type == QStringLiteral("Text");
}

// Reads the attributes and child elements of the current element as named values.
// Stops after the element's end.
QList<QPair<QString, QVariant>> readValues(QXmlStreamReader &r)
{
    QList<QPair<QString, QVariant>> values;
    // Attributes are collected as strings, and setValue converts them later.
    for (const QXmlStreamAttribute &a : r.attributes())
        values.append({a.name().toString(), a.value().toString()});
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        values.append({name, readValue(r)});
    }
    return values;
}

void readObject(QXmlStreamReader &r, QObject &o, KeptProperties &kept)
{
    // Values are applied in file order, attributes before child elements.
    for (const auto &v : readValues(r))
        setValue(o, kept, v.first, v.second);
}

// The view read from the current element of r (its kind's name) into a new view of
// the page (or of none: then the caller owns it).
ReportView *readViewElement(Report &report, QXmlStreamReader &r, ReportPage *page)
{
    const QString kind = r.name().toString();
    // create() returns nullptr for a kind that is not registered.
    ReportView *v = ReportView::create(kind);
    if (!v)
        unknownKind(r, kind);
    // With no page, the unique_ptr deletes the view if reading throws; with a page, the page as
    // QObject parent owns the view.
    std::unique_ptr<ReportView> owned(page ? nullptr : v); // until it is read
    v->setParent(page);
    readObject(r, *v, v->keptProperties());
    if (auto *m = qobject_cast<MemoView *>(v)) {
        // The hook runs after every property is read, so it sees the stored DisplayFormat. The
        // resolved format is set last because setDisplayFormat overwrites it.
        QString fmt = m->displayFormat();
        report.formatMemo(m, fmt);
        m->setResolvedFormat(fmt);
    }
    // Ownership is released only after reading succeeds, and then passes to the caller.
    owned.release();
    return v;
}

} // namespace

ReportView *ReportFile::readView(Report &report, const QByteArray &element)
{
    QXmlStreamReader r(element);
    // The input is expected to be a single view element, such as a span that viewSpans found.
    if (!r.readNextStartElement())
        throw ReportError(QStringLiteral("no view element"));
    ReportView *v = readViewElement(report, r, nullptr);
    // QXmlStreamReader reports malformed XML through hasError rather than by throwing, so the view
    // is deleted here before the error is raised.
    if (r.hasError()) {
        delete v;
        throw ReportError(QStringLiteral("line %1: %2").arg(r.lineNumber()).arg(r.errorString()));
    }
    return v;
}

// Returns, for each Page, the byte range [begin, end) of each view element. Any truncated or
// unbalanced input gives an empty list.
QList<QList<ReportFile::Span>> ReportFile::viewSpans(const QByteArray &xml)
{
    // write() escapes "<" in every text and attribute value, so each "<" opens a tag,
    // which ends at the first ">" outside a quoted attribute value.
    QList<QList<Span>> pages;
    const char *d = xml.constData();
    const qsizetype n = xml.size();
    int depth = 0;
    bool inPage = false;
    qsizetype viewBegin = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] != '<')
            continue;
        qsizetype j = i + 1;
        // The loop scans to the closing '>', toggling the quoted state at each '"'.
        for (bool quoted = false; j < n && (quoted || d[j] != '>'); ++j)
            if (d[j] == '"')
                quoted = !quoted;
        // A tag with no closing '>' makes the whole result empty.
        if (j >= n)
            return {};
        const QByteArrayView tag(d + i + 1, j - i - 1);
        // Declarations and "<!" markup are skipped without changing depth.
        if (tag.startsWith('?') || tag.startsWith('!')) {
            i = j;
            continue;
        }
        if (tag.startsWith('/')) {
            // A closing tag that brings depth back to 2 ends the open view; the span ends just
            // past the '>'.
            if (--depth == 2 && viewBegin >= 0) {
                pages.last().append({viewBegin, j + 1});
                viewBegin = -1;
            }
            // More closing tags than opening ones make the result empty.
            if (depth < 0)
                return {};
            i = j;
            continue;
        }
        const bool empty = tag.endsWith('/');
        qsizetype nameEnd = 0;
        // A tag name ends at a space, '/' or newline.
        while (nameEnd < tag.size() && tag[nameEnd] != ' ' && tag[nameEnd] != '/' && tag[nameEnd] != '\n')
            ++nameEnd;
        const QByteArrayView name = tag.first(nameEnd);
        ++depth; // KxReport 1, Page 2, a view 3
        if (depth == 2) {
            // An element at depth 2 that is not a Page, such as Variables, clears inPage, so its
            // children give no spans.
            inPage = name == "Page";
            if (inPage)
                pages.append(QList<Span>());
        } else if (depth == 3 && inPage) {
            // A page's own value (Type="Lines", "Data" or "Text"), as read() tells them apart.
            const bool value = tag.contains(" Type=\"Lines\"") || tag.contains(" Type=\"Data\"")
                || tag.contains(" Type=\"Text\"");
            // For example, a `<Memo Name="m1" .../>` directly under a Page opens a span, while
            // `<Picture Type="Data">` under a Page is a page value and gives none.
            if (!value)
                viewBegin = i;
        }
        if (empty) {
            // A self-closing view ends at its own '/>', giving a span at once.
            if (--depth == 2 && viewBegin >= 0) {
                pages.last().append({viewBegin, j + 1});
                viewBegin = -1;
            }
        }
        i = j;
    }
    // Unless depth returns to 0, the result is empty.
    return depth == 0 ? pages : QList<QList<Span>>{};
}

void ReportFile::read(Report &report, const QByteArray &xml)
{
    report.clear();
    QXmlStreamReader r(xml);
    if (!r.readNextStartElement() || r.name() != QStringLiteral("KxReport"))
        throw ReportError(QStringLiteral("not a report template"));
    // A missing Version reads as 0 and is rejected; only versions 1 through kVersion load.
    const int version = r.attributes().value(QStringLiteral("Version")).toInt();
    if (version < 1 || version > kVersion)
        throw ReportError(QStringLiteral("template version %1 is not supported").arg(version));
    // Every other root attribute is set on the report or kept.
    for (const QXmlStreamAttribute &a : r.attributes())
        if (a.name() != QStringLiteral("Version"))
            setValue(report, report.keptProperties(), a.name().toString(), a.value().toString());
    while (r.readNextStartElement()) {
        // A value element directly under the root belongs to the report itself.
        if (isValueElement(r)) {
            const QString name = r.name().toString();
            setValue(report, report.keptProperties(), name, readValue(r));
        } else if (r.name() == QStringLiteral("Variables")) {
            while (r.readNextStartElement()) {
                if (r.name() != QStringLiteral("Variable"))
                    fail(r, QStringLiteral("unexpected element %1").arg(r.name()));
                QString name, value;
                // Only Name and Value are used and anything else is ignored; a missing Name gives
                // an empty name.
                for (const auto &v : readValues(r)) {
                    if (v.first == QStringLiteral("Name"))
                        name = v.second.toString();
                    else if (v.first == QStringLiteral("Value"))
                        value = v.second.toString();
                }
                // Variable names that differ only in case merge into one entry.
                report.setVariable(name, value);
            }
        } else if (r.name() == QStringLiteral("Page")) {
            ReportPage *page = report.addPage();
            for (const QXmlStreamAttribute &a : r.attributes())
                setValue(*page, page->keptProperties(), a.name().toString(), a.value().toString());
            while (r.readNextStartElement()) {
                const QString kind = r.name().toString();
                // Children of a Page are page values or views told apart by their Type attribute;
                // every other element is read as a view of the kind it names.
                if (isValueElement(r)) {
                    setValue(*page, page->keptProperties(), kind, readValue(r));
                    continue;
                }
                readViewElement(report, r, page);
            }
        } else {
            // Any other element directly under the root fails the load.
            fail(r, QStringLiteral("unexpected element %1").arg(r.name()));
        }
    }
    // readNextStartElement also returns false on a parse error, so a reader error is checked once
    // the loops end.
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
    QList<QPair<QString, QVariant>> props;
    // The template's own properties, whatever class of report holds it.
    const QMetaObject *mo = &Report::staticMetaObject;
    // Starting at Report's property offset leaves out QObject's objectName and any subclass
    // properties, matching what setValue accepts on load.
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
        props.append({QString::fromLatin1(mo->property(i).name()), mo->property(i).read(&report)});
    for (const KeptProperties::Entry &e : report.keptProperties().entries())
        props.append({e.name, e.value});
    writeValues(w, props);
    // The Variables element is written only when there are variables.
    if (!report.variables().isEmpty()) {
        w.writeStartElement(QStringLiteral("Variables"));
        for (const auto &v : report.variables()) {
            w.writeStartElement(QStringLiteral("Variable"));
            // Name and Value become attributes, or child elements when they need escaping.
            writeValues(w, {{QStringLiteral("Name"), v.first}, {QStringLiteral("Value"), v.second}});
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    for (ReportPage *page : report.pages()) {
        writeObject(w, *page, page->keptProperties(), QStringLiteral("Page"));
        for (ReportView *v : page->views()) {
            // A view's element is ended right after its properties, and a page's element after all
            // its views.
            writeObject(w, *v, v->keptProperties(), v->kind());
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    // A writer error throws rather than returning a partial template.
    if (w.hasError())
        throw ReportError(QStringLiteral("the template cannot be written"));
    return out;
}

} // namespace kx
