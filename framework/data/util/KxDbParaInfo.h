#pragma once

// KxnDbParaInfo: reads single values from parameter tables such as SYSCTRL (one row).
//
// Each table is read whole ("SELECT * FROM " + table) once and its query kept, by the
// upper-cased table name, until "SYSINFOCHANGED" (or ClearCache) drops every kept
// query, so a changed parameter is read again without a restart. A table without a row
// is never kept. Table names are checked (CheckSqlIdentifier) before they enter the
// statement.
//
// A requester may see and change every value read for it: it receives "ONREADPARA"
// with KxMsgArgPtr(KxnDBReadParaInfo *) and may write the record's Value.
//
// A host program creates the reader; the new reader becomes the global one (GetParaInt,
// GetParaStr) and is registered as "KxnDbParaInfo" = "System".

#include "framework/core/msg/KXMsgObj.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>

namespace kx {
class Query;
}

// The record sent with "ONREADPARA".
struct KxnDBReadParaInfo
{
    QString TableName;
    QString FieldName;
    QVariant Value;
};

class KxnDbParaInfo;
// OnReadPara(reader, table, value, field): the handler may change the value.
using KxnReadParaEvent = std::function<void(KxnDbParaInfo *reader, const QString &tableName, QVariant &value,
                                            const QString &fieldName)>;

class KxnDbParaInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
    Q_PROPERTY(bool CachedUpdates READ CachedUpdates WRITE SetCachedUpdates)

public:
    explicit KxnDbParaInfo(QObject *owner = nullptr);
    ~KxnDbParaInfo() override;

    QObject *KxMsgObj() const;
    // New queries are made with cached updates and a live result while on.
    bool CachedUpdates() const { return m_cachedUpdates; }
    void SetCachedUpdates(bool on) { m_cachedUpdates = on; }

    // The kept query of the table, or a new one opened on the default database of the
    // database utilities and put first in the cache. Raises kx::EDatabaseError for a
    // name that is not a table name, and what the database raises.
    kx::Query *GetParaQuery(const QString &tableName);
    // The number of kept queries.
    int CachedCount() const { return int(m_cache.size()); }
    void ClearCache();

    // The value of the field in the table's first row: 0 (an integer) without a row
    // (the table is then not kept) or without the field; a null gives an empty text for
    // a text field and stays 0 otherwise; a date is formatted with the platform's short
    // date format. OnReadPara, then the requester ("ONREADPARA"), may change it.
    void ReadPara(const QString &tableName, const QString &fieldName, QVariant &value, QObject *requester = nullptr);
    int ReadParaInt(const QString &tableName, const QString &fieldName, QObject *requester = nullptr);
    QString ReadParaStr(const QString &tableName, const QString &fieldName, QObject *requester = nullptr);

    KxnReadParaEvent OnReadPara;

    // "SYSINFOCHANGED" drops the kept queries and re-reads the global reader from the
    // environment's registry. Always 0.
    int DoMessage(QObject *sender, const QString &msg, const QVariant &arg);

    static void SetAsGlobal(KxnDbParaInfo *reader);

private:
    KxnMsgObj *m_msgObj = nullptr;
    bool m_cachedUpdates = false;
    QList<QPair<QString, kx::Query *>> m_cache;   // upper-cased table name, owned query
};

// The global reader; null when none exists.
KxnDbParaInfo *DbParaInfo();
// Through the global reader; 0 or empty without one.
int GetParaInt(const QString &tableName, const QString &fieldName, QObject *requester = nullptr);
QString GetParaStr(const QString &tableName, const QString &fieldName, QObject *requester = nullptr);
