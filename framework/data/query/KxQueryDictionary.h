#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// A table schema as the framework queries read it: the field nodes of the schema
// and their attributes. The repository layer's XML table schema implements it.
class KxnTableSchemaView
{
public:
    virtual ~KxnTableSchemaView() = default;
    // Logical name of the table the schema describes.
    virtual QString SchemaTableName() const = 0;
    // Node names of the schema's field nodes (the children of FD), in document order.
    virtual QStringList SchemaFieldNames() const = 0;
    // An attribute of a field node ("CG", "DM", ...); empty when the field or the
    // attribute is missing.
    virtual QString SchemaFieldAttr(const QString &fieldName, const QString &attrName) const = 0;
};

// What a framework query asks of the repository and the data dictionary. The
// repository layer installs one instance with KxSetQueryDictionary once its
// dictionary exists; while none is installed every answer is "no dictionary"
// (not available, no names, no numbers, no schemas).
class KxnQueryDictionary
{
public:
    virtual ~KxnQueryDictionary() = default;
    // True while the global repository is active and the dictionary is loaded
    // (loading it first when it is not).
    virtual bool IsAvailable() = 0;
    // Dictionary name of a table number (K_TBL/P_TBL WEIGHT); empty when unknown.
    virtual QString TableNameOfNr(int tableNr) = 0;
    // The table's "NR" attribute; -1 when unknown.
    virtual int TableNrOfName(const QString &tableName) = 0;
    // Table name of the table an ERI belongs to; empty when unknown.
    virtual QString TableNameOfERI(const QString &eri) = 0;
    // Short caption (dictionary suffixes cut off) of the ERI's table; empty when unknown.
    virtual QString ShortTableCaptionOfERI(const QString &eri) = 0;
    // The schema of a table, shared with the dictionary's cache; null when it cannot
    // be loaded. The caller keeps it as long as it holds the pointer.
    virtual std::shared_ptr<const KxnTableSchemaView> TableSchema(const QString &tableName) = 0;
};

// The installed dictionary, or null (no repository: "no dictionary").
KxnQueryDictionary *KxQueryDictionary();
// Installs (or with null removes) the dictionary; the caller keeps ownership and
// removes it before destroying it.
void KxSetQueryDictionary(KxnQueryDictionary *dictionary);
