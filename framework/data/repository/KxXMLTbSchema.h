#pragma once

// KxnXMLTbSchema: the XML schema of one table, the definition "SCHEMA_" + table read
// by the framework's definition loader (KxXMLDefinition.h).
//
//   <CUSTOMER CP="客户主档"><CD>ISDEL=0</CD>
//    <FD><CODE DM="CUSTCODE"/><AREA DM="AREACODE"/></FD>       fields, DM names the domain
//    <IX><PK UNQ="Y">CODE</PK></IX>                            indexes (optional)
//    <DM><AREACODE><RT TB="AREA" FD="CODE"/></AREACODE></DM>   domains (optional)
//   </CUSTOMER>
//
// Special attribute names: "NA" the node's element name, "SL" the texts of the
// children of the node's child SL each followed by CR LF, "IT" the node's own text,
// "CD" (table only) the text of the table's child CD. "child/attr" is an attribute of
// a child element (split at the last "/", the attribute name cut at 80 characters).
// Element names are matched without regard to case.
//
// The dictionary shares schemas (std::shared_ptr): a schema lives as long as anyone
// holds it. The reference count is the dictionary's bookkeeping of GetSchema and
// ReleaseSchema calls; destroying a schema whose count is above 0 is reported in the
// debug log ("Schema still in use !"), never thrown.

#include "framework/data/query/KxQueryDictionary.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class KxnDD;

class KxnXMLTbSchema : public QObject, public KxnTableSchemaView
{
    Q_OBJECT
    Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)

public:
    explicit KxnXMLTbSchema(KxnDD *dictionary = nullptr);
    ~KxnXMLTbSchema() override;

    QString TableName() const { return m_tableName; }
    // Loads the schema of the table ("db..table" and "table,rest" give the table).
    // The same name again does nothing. Raises "%s schema not found !" when no
    // definition exists, leaving the schema as it was.
    void SetTableName(const QString &tableName);
    // Loads from a definition text instead of the repository.
    void LoadFromText(const QString &tableName, const QString &text);

    bool IsLoaded() const { return !m_table.isNull(); }
    QDomElement NdTable() const { return m_table; }
    QList<QDomElement> NdFields() const;    // empty without FD
    QList<QDomElement> NdIndexes() const;   // empty without IX
    QList<QDomElement> NdDomains() const;   // empty without DM
    bool HasIndexes() const;
    bool HasDomains() const;

    QDomElement GetFieldNode(const QString &fieldName) const;
    QDomElement GetDomainNode(const QString &domainName) const;
    QDomElement GetNodeDomainNode(const QDomElement &node) const;
    QDomElement GetFieldDomainNode(const QString &fieldName) const;

    static QString GetNodeAttr(const QDomElement &node, const QString &name);
    static QString GetNodeAttrList(const QDomElement &node, const QString &name);
    static QString GetNodeAttrText(const QDomElement &node, const QString &name);
    QString GetFieldAttr(const QString &fieldName, const QString &name) const;
    QString GetTableAttr(const QString &name) const;

    // Tells the owning dictionary that one user is done (an unforced release).
    void Release();

    // The dictionary's count of users and the released-by-force mark.
    int RefCount() const { return m_refCount; }
    void SetRefCount(int count) { m_refCount = count; }
    bool ReleasedByForce() const { return m_releasedByForce; }
    void SetReleasedByForce(bool on) { m_releasedByForce = on; }

    // KxnTableSchemaView
    QString SchemaTableName() const override { return m_tableName; }
    QStringList SchemaFieldNames() const override;
    QString SchemaFieldAttr(const QString &fieldName, const QString &attrName) const override;

    // The table part of a schema name: cut before ",", after the first "..".
    static QString NormalizeTableName(const QString &tableName);

private:
    void setDocument(const QString &tableName, const QDomDocument &document);

    QPointer<KxnDD> m_dictionary;
    QString m_tableName;
    QDomDocument m_document;
    QDomElement m_table;
    int m_refCount = 0;
    bool m_releasedByForce = false;
};
