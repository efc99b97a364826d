#pragma once

// KxnDBCursor: the key cursor of a document form.
//
// A document form's master dataset (the client) holds one record at a time. In
// own-query mode the cursor runs a light, read-only query over the client's FROM
// clause that selects only the record keys (ERI, plus optional display columns)
// with the client's filters and order; moving in the cursor reloads the client
// with the condition "<alias>.ERI='<key>'". In client mode the cursor moves the
// client itself.
//
// On its first open the cursor takes over the client's filter and order parts,
// leaving the client with its record condition; later part changes of the client
// reach the cursor through the part messages ("KxnQuery.SQLWhere0", ...): the
// filters and the order are moved, SQLWhere2 and SQLWhereC are copied. A client
// whose FROM clause joins tables with commas keeps its where parts (they hold the
// join conditions) and the cursor copies them; such a client with a SQLWhere of its
// own is refused, since the record condition replaces that part.
//
// A FROM clause with an alias or joins ("CUSTOMER C LEFT JOIN AREA A ON ...") is
// kept whole; keys and order columns are qualified with the alias. Keys read
// back are checked (16 characters of 0-9 and A-Z) before they enter the client's
// condition. The cursor leaves its client ("DelClient") when it is destroyed.

#include "platform/sql/SqlWriteMark.h"
#include "platform/vcl/DataSource.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <utility>

class ExtQuery;
class KxnMsgObj;
class KxnQuery;

namespace kx {
class DataSet;
class DataSource;
} // namespace kx

class KxnDBCursor : public QObject
{
    Q_OBJECT
public:
    explicit KxnDBCursor(QObject *owner = nullptr);
    ~KxnDBCursor() override;

    KxnMsgObj *KxMsgObj() const { return m_msgObj; }
    KxnQuery *OwnQuery() const { return m_query; }
    kx::DataSet *Client() const { return m_client; }
    kx::DataSet *Current() const { return m_current; }
    kx::DataSource *DataSource() const { return m_source; }

    void SetClient(kx::DataSet *dataSet);
    // True: the own query is current; False: the client (when there is one).
    bool SetOwnQueryMode(bool flag);
    bool OwnQueryMode() const { return m_ownMode; }

    void Open();
    // Closes and opens again, then goes to key: "." the current record, ">" the last row.
    void Reopen(const QString &key);
    // After the record `key` was saved (inserted: a new record), shows it as Reopen(key)
    // would, the client reading the record saved again in every case. The list is read
    // again unless placing the key into the kept list gives exactly what a fresh read
    // would: nobody wrote on the connection between the list's reading and saveStart (the
    // mark taken as the save began), since then the connection changed only the rows the
    // save's statements reported (a trigger or foreign-key action that changed other rows
    // may have changed other records of the list), no other connection committed since the
    // list was read (the mark is taken as the placing begins and checked again after it:
    // a commit while the list's data sources hear of the placed row reads the list again),
    // the list has an order, and the engine orders
    // the record strictly between its neighbours (no tie). Then an edited record that
    // keeps its place has its row read again, a new record gets a row where the order
    // puts it, and a new record the list's conditions leave out leaves the list as it is
    // (standing on its first row, as a list read again would). Anything else (client
    // mode, SQL Server, a record that left its place or the list) re-opens as Reopen(key).
    void RelocatePosted(const QString &key, bool inserted, const SqlWriteMark &saveStart);
    void First();
    void Prior();
    void Next();
    void Last();
    bool LocateERI(const QString &eri);
    bool Bof() const;
    bool Eof() const;
    QString GetClientERI() const;
    QString GetCurrentERI() const;
    // The ERI of the row after the current one (empty at the end); the position stays.
    QString GetNextERI();
    // True detaches the reloading of the client on scrolling, False attaches it.
    void SetFetch(bool flag);
    // The next scroll step reads the record again even on the same key.
    void ForgetLoadedERI() { m_lastERI.clear(); }
    void SetSelectFields(const QStringList &list, const QString &key);
    void RestoreQuery();

    // The client's table and the name that qualifies its columns (its alias when the
    // FROM clause gives one, else the table).
    QString ClientTable() const { return m_tableName; }
    QString ClientAlias() const;
    QString LastLoadedERI() const { return m_lastERI; }
    // True while the client is being reloaded with the record of the current key.
    bool IsLoading() const { return m_loading; }
    // True for an ERI fit to enter a condition (16 characters of 0-9 and A-Z).
    static bool IsValidERI(const QString &eri);

private:
    // The rows of the keys among `keys` (up to three, repeated to fill) that meet the
    // cursor's conditions, in the cursor's order, each with its row of the cursor's
    // columns and, when ranked, its rank in that order (equal ranks: a tie).
    struct ProbedRow {
        QString key;
        QVariantList values;
        qint64 rank = 0;
    };
    QList<ProbedRow> orderedRows(const QStringList &keys, bool ranked);
    QString listOrder() const;
    // The engine's reading of `key` beside the list's rows `before` and `after` (-1 or
    // past the end: no such neighbour): whether the key meets the list's conditions (its
    // row then), and whether it sorts strictly between the two (both still listed, no tie).
    struct Between {
        bool listed = false;
        bool strict = false;
        QVariantList values;
    };
    Between between(int before, const QString &key, int after);
    // Takes the mark the placing starts from (m_placingMark): true when no other
    // connection committed since the list was read and this one changed, since the save
    // began, only the rows its statements reported.
    bool quietBeforePlacing(const SqlWriteMark &saveStart);
    bool mayPlaceSavedKey(const SqlWriteMark &saveStart) const;
    // Places the saved key as RelocatePosted says; false (the list untouched) when it
    // cannot say exactly.
    bool placeSavedKey(const QString &key, bool inserted, const SqlWriteMark &saveStart);
    void handleMsg(QObject *sender, const QString &msg, const QVariant &arg, int &result);
    void movePart(const QString &part);
    void takeOverParts();
    void scrollStep();
    void afterOpen();
    QString qualifiedERI() const;
    bool fromHasAliasOrJoin() const;
    // True for a client whose FROM clause joins with commas: its where parts hold the
    // join conditions, so they are copied to the cursor and stay with the client.
    bool clientKeepsWhereParts() const;

    KxnMsgObj *m_msgObj = nullptr;
    KxnQuery *m_query = nullptr;
    QPointer<ExtQuery> m_probe, m_rankProbe; // compare rows of the list (RelocatePosted)
    kx::DataSource *m_source = nullptr;
    QPointer<kx::DataSet> m_current;
    QPointer<kx::DataSet> m_client;
    bool m_ownMode = true;
    bool m_attached = true;
    bool m_loading = false;
    bool m_syncing = false;
    bool m_destroying = false;
    QString m_tableName, m_logicalName, m_selectList, m_lastERI;
    SqlWriteMark m_listMark;    // taken as the list was last read
    SqlWriteMark m_placingMark; // taken as a saved key's placing began (RelocatePosted)
};
