#pragma once

// KxnDD: the data dictionary. It maps table names to table numbers and back, gives each
// table's dictionary record (P_TBL) and captions, finds field identifiers (P_TBLFLD),
// default processes and foreign references, and keeps a cache of the XML table schemas
// shared with their users.
//
// It is empty until the repository reports "RPS.ACTIVE"; every activation reloads it.
// The new dictionary becomes the global one ("KxnDD" = "System" in the registry),
// registers as a repository client, and installs the dictionary view the framework
// queries read (KxQueryDictionary.h); destruction undoes all three.
//
// Table and field names match without regard to case; ERIs are compared exactly.

#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/repository/KxDDERIs.h"
#include "framework/data/repository/KxXMLTbSchema.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class KxnRepositoryQueryDictionary;

// One row of P_TBL.
struct KxnDDTblInfo
{
    QString ERI;
    int NR = 0;     // WEIGHT
    QString NA;     // NAME
    QString TB;     // TBLNAME, or NAME when empty
    QString CP;     // CAPTION
    QString CD;     // CONDITION
};

class KxnDD : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
    Q_PROPERTY(bool isKeepSchemaCache READ KeepSchemaCache WRITE SetKeepSchemaCache)
    Q_PROPERTY(bool isUpperCaseNames READ UpperCaseNames WRITE SetUpperCaseNames)

public:
    explicit KxnDD(QObject *owner = nullptr);
    ~KxnDD() override;

    QObject *KxMsgObj() const;
    KxnDDERIs *ERIs() const { return m_eris; }

    // Reads P_SYM and P_TBL through the global repository (nothing without one).
    void Load();
    bool IsLoaded() const { return !m_byNr.isEmpty(); }
    QList<KxnDDTblInfo> Tables() const;

    // Attr "ERI", "NR", "NA", "TB", "CP", "CD"; another attribute gives "". An unknown
    // table gives 0 for "NR" and "" for the rest.
    QVariant GetTblAttr(const QString &tableName, const QString &attr) const;
    QVariant GetTblAttrByNr(int tableNr, const QString &attr) const;
    QString GetTblERI(const QString &tableName) const;
    QString GetTblERIByNr(int tableNr) const;
    int GetTblNrByTblERI(const QString &tblERI) const;
    QString GetTblNameByTblERI(const QString &tblERI) const;
    // A column of the table's P_TBL row; the column name must be a plain name.
    QString GetTblColumn(const QString &tblERI, const QString &column);
    // The table's default process: the first item linked under P_TBLDEFPRC.
    QString GetTblDefPrc(const QString &tblERI);

    QString GetTblERIOfRecERI(const QString &recERI) const;
    QString GetTblNameOfRecERI(const QString &recERI) const;
    QString GetTblCapOfRecERI(const QString &recERI) const;
    QString GetDefPrcOfRecERI(const QString &recERI);

    QString GetFldERIByTblERI(const QString &tblERI, const QString &fieldName);
    QString GetFldERI(const QString &tableName, const QString &fieldName);
    QString GetFldColumn(const QString &fldERI, const QString &column);

    // The table's schema, counted as one more user. Raises "%s schema not found !".
    std::shared_ptr<KxnXMLTbSchema> GetSchema(const QString &tableName);
    // One user fewer (only with the keep-schema-cache flag off, or forced). At zero
    // the dictionary drops the schema; users that still hold it keep it alive.
    void ReleaseSchema(const QString &tableName, bool force);
    // Drops every cached schema (counts set to 0); users that hold one keep it.
    void ClearSchemas();
    int CachedSchemaCount() const { return int(m_schemas.size()); }
    // The cache key of a schema name: cut before ",", upper-cased when the flag is on.
    QString SchemaKey(const QString &tableName) const;

    // The foreign reference of a field through its domain's RT element (TB, FD).
    // Reserved is always cleared. Raises when the table has no schema.
    bool GetFldReferTo(const QString &tableName, const QString &fieldName, QString &reserved,
                       QString &referTable, QString &referField);

    // The caption without its first dictionary suffix: 主档, 副档, 档, else 主资料表,
    // 副资料表, 资料表; cut at the suffix's first occurrence.
    static QString StripCaptionSuffix(const QString &caption);
    // StripCaptionSuffix of the record's table caption; empty without a repository.
    static QString GetShortTblCapOfRecERI(const QString &recERI);

    bool KeepSchemaCache() const { return m_keepSchemaCache; }
    void SetKeepSchemaCache(bool on) { m_keepSchemaCache = on; }
    bool UpperCaseNames() const { return m_upperCaseNames; }
    void SetUpperCaseNames(bool on) { m_upperCaseNames = on; }

    static void SetAsGlobal(KxnDD *dictionary);
    // "SYSINFOCHANGED" re-reads the global dictionary; "RPS.ACTIVE" loads. Always 0.
    int DoMessage(QObject *sender, const QString &msg, const QVariant &arg);

    // A user that got a schema through the query view is done with it.
    void releaseHeldSchema(const KxnXMLTbSchema *schema);

private:
    const KxnDDTblInfo *byName(const QString &tableName) const;
    const KxnDDTblInfo *byNr(int tableNr) const;
    static QVariant attrOf(const KxnDDTblInfo *info, const QString &attr);

    KxnMsgObj *m_msgObj = nullptr;
    KxnDDERIs *m_eris = nullptr;
    QList<std::shared_ptr<KxnDDTblInfo>> m_tables;             // WEIGHT order
    QHash<QString, std::shared_ptr<KxnDDTblInfo>> m_byName;   // upper-cased NAME
    QHash<int, std::shared_ptr<KxnDDTblInfo>> m_byNr;
    QHash<QString, std::shared_ptr<KxnDDTblInfo>> m_byERI;    // first row of each ERI
    QHash<QString, std::shared_ptr<KxnXMLTbSchema>> m_schemas;
    bool m_keepSchemaCache = true;
    bool m_upperCaseNames = true;
    std::unique_ptr<KxnRepositoryQueryDictionary> m_queryView;
};

// The global dictionary; null when none exists.
KxnDD *DD();
