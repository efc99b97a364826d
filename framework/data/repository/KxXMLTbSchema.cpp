/*
 * Wraps the XML schema of one table. The definition text is read through the definition loader and
 * parsed into a DOM document, and its root element is kept as the table node. The FD, IX and DM
 * sections are looked up under that node without regard to case. SetTableName normalises the name
 * and reloads only for a different table. A failed read or parse raises before setDocument runs,
 * so the previous schema stays. The dictionary sets the reference count and the forced-release
 * mark; Release gives one user back to the dictionary.
 */
#include "framework/data/repository/KxXMLTbSchema.h"

#include "framework/core/xml/KxXMLUtil.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KxRepositoryCore.h"
#include "framework/data/repository/KxXMLDefinition.h"
#include "platform/vcl/DataSetTypes.h"

namespace {

QDomElement childNamed(const QDomElement &node, const QString &name)
{
    return GetXMLChildElement(node, name, Qt::CaseInsensitive);
}

QList<QDomElement> childElements(const QDomElement &node)
{
    QList<QDomElement> list;
    // Collects only element children; text, comments and CDATA under the node are skipped.
    for (QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        list.append(e);
    return list;
}

// A plain attribute, or "child/attr".
QString attributeOrPath(const QDomElement &node, const QString &name)
{
    return GetXMLNodeAttr(node, name, Qt::CaseInsensitive);
}

} // namespace

KxnXMLTbSchema::KxnXMLTbSchema(KxnDD *dictionary)
    : m_dictionary(dictionary)
{
}

KxnXMLTbSchema::~KxnXMLTbSchema()
{
    // Being destroyed while the count is above 0 is only logged.
    if (m_refCount > 0)
        KxRepositoryDebugLog(QStringLiteral("Schema still in use ! (%1, %2 users)").arg(m_tableName).arg(m_refCount));
}

QString KxnXMLTbSchema::NormalizeTableName(const QString &tableName)
{
    // "db..CUSTOMER, x" keeps "db..CUSTOMER" before the comma, and the first ".." then leaves
    // "CUSTOMER". With "a..b..c" only the first ".." is cut, giving "b..c".
    QString name = tableName.section(QLatin1Char(','), 0, 0).trimmed();
    const int dots = name.indexOf(QLatin1String(".."));
    if (dots >= 0)
        name = name.mid(dots + 2);
    return name.trimmed();
}

void KxnXMLTbSchema::SetTableName(const QString &tableName)
{
    const QString name = NormalizeTableName(tableName);
    // Skipped only when a schema is loaded, so an unloaded object always reads; "customer" after
    // "CUSTOMER" does nothing.
    if (IsLoaded() && name.compare(m_tableName, Qt::CaseInsensitive) == 0)
        return;
    const QString text = KxReadXMLDefinitionText(QStringLiteral("SCHEMA_") + name);
    // An empty or blank text raises before the document is touched.
    if (text.trimmed().isEmpty())
        throw kx::EDatabaseError(QStringLiteral("%1 schema not found !").arg(name));
    LoadFromText(name, text);
}

void KxnXMLTbSchema::LoadFromText(const QString &tableName, const QString &text)
{
    const QString name = NormalizeTableName(tableName);
    if (text.trimmed().isEmpty())
        throw kx::EDatabaseError(QStringLiteral("%1 schema not found !").arg(name));
    QDomDocument doc;
    QString error;
    // A text that parses but has no root element also counts as not found; the parser's error, if
    // any, is added to the message.
    if (!KxParseXMLDefinition(text, doc, &error) || doc.documentElement().isNull())
        throw kx::EDatabaseError(QStringLiteral("%1 schema not found ! %2").arg(name, error));
    setDocument(name, doc);
}

void KxnXMLTbSchema::setDocument(const QString &tableName, const QDomDocument &document)
{
    m_tableName = tableName;
    m_document = document;
    // Taking the root element here is what makes IsLoaded true.
    m_table = m_document.documentElement();
}

QList<QDomElement> KxnXMLTbSchema::NdFields() const { return childElements(childNamed(m_table, QStringLiteral("FD"))); }
QList<QDomElement> KxnXMLTbSchema::NdIndexes() const { return childElements(childNamed(m_table, QStringLiteral("IX"))); }
QList<QDomElement> KxnXMLTbSchema::NdDomains() const { return childElements(childNamed(m_table, QStringLiteral("DM"))); }
bool KxnXMLTbSchema::HasIndexes() const { return !childNamed(m_table, QStringLiteral("IX")).isNull(); }
bool KxnXMLTbSchema::HasDomains() const { return !childNamed(m_table, QStringLiteral("DM")).isNull(); }

QDomElement KxnXMLTbSchema::GetFieldNode(const QString &fieldName) const
{
    // Looks up the FD section first, then the child named after the trimmed field name. A missing
    // piece gives a null element, for which GetNodeAttr returns empty.
    return childNamed(childNamed(m_table, QStringLiteral("FD")), fieldName.trimmed());
}

QDomElement KxnXMLTbSchema::GetDomainNode(const QString &domainName) const
{
    return childNamed(childNamed(m_table, QStringLiteral("DM")), domainName.trimmed());
}

QDomElement KxnXMLTbSchema::GetNodeDomainNode(const QDomElement &node) const
{
    // The node's DM attribute names the domain, which is then looked up under the table's DM
    // section.
    return GetDomainNode(GetNodeAttr(node, QStringLiteral("DM")));
}

QDomElement KxnXMLTbSchema::GetFieldDomainNode(const QString &fieldName) const
{
    return GetNodeDomainNode(GetFieldNode(fieldName));
}

QString KxnXMLTbSchema::GetNodeAttr(const QDomElement &node, const QString &name)
{
    if (node.isNull())
        return {};
    // "NA" is matched exactly, with case, and gives the element name instead of an attribute.
    if (name == QLatin1String("NA"))
        return node.tagName();
    return attributeOrPath(node, name);
}

QString KxnXMLTbSchema::GetNodeAttrList(const QDomElement &node, const QString &name)
{
    if (node.isNull())
        return {};
    if (name == QLatin1String("SL")) {
        QString text;
        // Children A and B of SL give "A\r\nB\r\n"; without an SL child the result is empty.
        for (const QDomElement &item : childElements(childNamed(node, QStringLiteral("SL"))))
            text += item.text() + QStringLiteral("\r\n");
        return text;
    }
    return GetNodeAttr(node, name);
}

QString KxnXMLTbSchema::GetNodeAttrText(const QDomElement &node, const QString &name)
{
    if (node.isNull())
        return {};
    // "IT" is the element's text, which QDomElement::text joins from all its descendants.
    if (name == QLatin1String("IT"))
        return node.text();
    return attributeOrPath(node, name);
}

QString KxnXMLTbSchema::GetFieldAttr(const QString &fieldName, const QString &name) const
{
    return GetNodeAttr(GetFieldNode(fieldName), name);
}

QString KxnXMLTbSchema::GetTableAttr(const QString &name) const
{
    if (m_table.isNull())
        return {};
    // "CD" is the only table attribute read from a child element's text instead of an attribute.
    if (name == QLatin1String("CD"))
        return childNamed(m_table, QStringLiteral("CD")).text();
    return GetNodeAttr(m_table, name);
}

void KxnXMLTbSchema::Release()
{
    // Only the dictionary this schema was made for is told, and only while it is still the one
    // DD() returns; the release is unforced.
    if (m_dictionary && m_dictionary == DD())
        m_dictionary->ReleaseSchema(m_tableName, false);
}

QStringList KxnXMLTbSchema::SchemaFieldNames() const
{
    QStringList names;
    // Tag names as written in the schema, in document order.
    for (const QDomElement &e : NdFields())
        names.append(e.tagName());
    return names;
}

QString KxnXMLTbSchema::SchemaFieldAttr(const QString &fieldName, const QString &attrName) const
{
    return GetFieldAttr(fieldName, attrName);
}
