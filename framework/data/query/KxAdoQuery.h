#pragma once

// KxnAdoQry: the lighter twin of KxnQuery on the ADO query base.
//
// Same design: SQL assembled from named parts (where parts joined as "(a) AND (b)",
// macros expanded, order-by parts merged), string commands through its message
// object, master-slave notifications, a private ERI generator for new records. It
// differs in that it
//  - writes each record at once (a live query: a plain post or delete writes the row
//    to the table of SQLFrom by its ERI), without cached updates, LASTUPD stamps or
//    record locks;
//  - has no clients (notifications go to the chains only) and sets up nothing from
//    the dictionary;
//  - takes the repository's connection while isRPS is on;
//  - carries the published BDE names (SessionName, DatabaseName, TableName,
//    EngineVersion, RequestLive, AutoDisplayLabels, CopyOnAppend, MaxRowCount) only so
//    that forms written for the BDE query load; they do nothing. The connection is
//    Connection (the name of a kx::Database or Qt SQL connection).
//
// Part setters: SQLSelect, SQLFrom, SQLOrderBy0 and SQLOrderBy store their text with
// the letters a-z upper-cased; SQLWhere, SQLWhere1-3 and SQLWhereP turn double-quoted
// literals into single-quoted ones (text already inside single quotes is left alone,
// so NOTE LIKE '%"%' stays valid); SQLWhere0 stores as given. Only SQLWhereC and
// SQLWherePerm skip an unchanged value; every other setter rebuilds the text and fires
// OnSQLChanged each time.
//
// Message arguments are those of KxnQuery (KxMsgNames.h): SETDATASTATE an int,
// SetOpMaster a bool. "AddClient", "DelClient", "BLANKRECORD", "FIREREALPOST" and
// "BFREALPOST" are not commands here: they do nothing and answer 0.

#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/query/ExQuery.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/query/KxQueryLinks.h"
#include "framework/data/util/KXFields.h"

#include <QList>
#include <QPointer>

#include <memory>

class KxnERI;

class KxnAdoQry : public ExtADOQuery, public KxQueryLinks
{
    Q_OBJECT
    Q_PROPERTY(QString Connection READ Connection WRITE SetConnection)
    Q_PROPERTY(int TableBankNr MEMBER TableBankNr)
    Q_PROPERTY(int TableNr MEMBER TableNr)
    Q_PROPERTY(QObject *ERIGenerator READ ERIGeneratorObject)
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
    Q_PROPERTY(int DataState READ DataState WRITE SetDataState)
    Q_PROPERTY(QObject *DBChain READ DBChain WRITE SetDBChain)
    Q_PROPERTY(bool isAutoOpen MEMBER isAutoOpen)
    Q_PROPERTY(bool isInitialing READ isInitialing WRITE SetInitialing)
    Q_PROPERTY(bool isUpdating MEMBER isUpdating)
    Q_PROPERTY(bool isCloning MEMBER isCloning)
    Q_PROPERTY(bool isCloneEditing MEMBER isCloneEditing)
    Q_PROPERTY(bool isRealPost MEMBER isRealPost)
    Q_PROPERTY(bool isShifting MEMBER isShifting)
    Q_PROPERTY(bool isFalseState MEMBER isFalseState)
    Q_PROPERTY(bool isOpMaster READ isOpMaster WRITE SetOpMaster)
    Q_PROPERTY(bool isUpdateAborted READ isUpdateAborted)
    Q_PROPERTY(QString SQLWherePerm READ SQLWherePerm WRITE SetSQLWherePerm)
    Q_PROPERTY(QString SQLWhereC READ SQLWhereC WRITE SetSQLWhereC)
    Q_PROPERTY(bool isRPS MEMBER isRPS)
    Q_PROPERTY(QString SQLSelect READ SQLSelect WRITE SetSQLSelect)
    Q_PROPERTY(QString SQLFrom READ SQLFrom WRITE SetSQLFrom)
    Q_PROPERTY(QString SQLWhere0 READ SQLWhere0 WRITE SetSQLWhere0)
    Q_PROPERTY(QString SQLWhere READ SQLWhere WRITE SetSQLWhere)
    Q_PROPERTY(QString SQLWhere1 READ SQLWhere1 WRITE SetSQLWhere1)
    Q_PROPERTY(QString SQLWhere2 READ SQLWhere2 WRITE SetSQLWhere2)
    Q_PROPERTY(QString SQLWhere3 READ SQLWhere3 WRITE SetSQLWhere3)
    Q_PROPERTY(QString SQLWhereP READ SQLWhereP WRITE SetSQLWhereP)
    Q_PROPERTY(QString SQLOrderBy0 READ SQLOrderBy0 WRITE SetSQLOrderBy0)
    Q_PROPERTY(QString SQLOrderBy READ SQLOrderBy WRITE SetSQLOrderBy)
    Q_PROPERTY(QObject *RequiredField READ RequiredFieldObject WRITE SetRequiredFieldObject)
    Q_PROPERTY(QString Validate_BlankFlds MEMBER Validate_BlankFlds)
    Q_PROPERTY(QString Validate_UniqueFlds MEMBER Validate_UniqueFlds)
    // BDE look-alikes: stored, no effect (Exists reads TableName).
    Q_PROPERTY(QString SessionName MEMBER SessionName)
    Q_PROPERTY(QString DatabaseName MEMBER DatabaseName)
    Q_PROPERTY(QString TableName MEMBER TableName)
    Q_PROPERTY(QString EngineVersion MEMBER EngineVersion)
    Q_PROPERTY(bool RequestLive MEMBER RequestLive)
    Q_PROPERTY(bool AutoDisplayLabels MEMBER AutoDisplayLabels)
    Q_PROPERTY(bool CopyOnAppend MEMBER CopyOnAppend)
    Q_PROPERTY(bool Exists READ Exists WRITE SetExists)
    Q_PROPERTY(int MaxRowCount MEMBER MaxRowCount)

public:
    explicit KxnAdoQry(QObject *owner = nullptr);
    ~KxnAdoQry() override;

    // --- connection --------------------------------------------------------------------
    QString Connection() const { return databaseName(); }
    // A non-empty connection given while a repository exists and isRPS is on is
    // replaced by the repository's connection; otherwise the given one is taken.
    void SetConnection(const QString &connectionName);
    bool isRPS = true;

    // --- identifiers -------------------------------------------------------------------
    int TableBankNr = 1;
    int TableNr = -1;
    KxnERI *ERIGenerator() const { return m_eri; }
    QObject *ERIGeneratorObject() const;
    KxnMsgObj *KxMsgObj() const { return m_msgObj; }

    // --- state and flags ---------------------------------------------------------------
    // DataState, DBChain, isInitialing, isOpMaster, isUpdateAborted, RequiredField and
    // Chains come from KxQueryLinks.
    bool isAutoOpen = false;
    bool isUpdating = false;
    bool isCloning = false;
    bool isCloneEditing = false;
    bool isRealPost = false;
    bool isShifting = false;
    bool isFalseState = false;

    // --- SQL parts ---------------------------------------------------------------------
    QString SQLSelect() const { return m_select; }
    void SetSQLSelect(const QString &v);
    QString SQLFrom() const { return m_from; }
    void SetSQLFrom(const QString &v);
    QString SQLWhere0() const { return m_where0; }
    void SetSQLWhere0(const QString &v);
    QString SQLWhere() const { return m_where; }
    void SetSQLWhere(const QString &v);
    QString SQLWhere1() const { return m_where1; }
    void SetSQLWhere1(const QString &v);
    QString SQLWhere2() const { return m_where2; }
    void SetSQLWhere2(const QString &v);
    QString SQLWhere3() const { return m_where3; }
    void SetSQLWhere3(const QString &v);
    QString SQLWhereP() const { return m_whereP; }
    void SetSQLWhereP(const QString &v);
    QString SQLWhereC() const { return m_whereC; }
    void SetSQLWhereC(const QString &v);
    QString SQLWherePerm() const { return m_wherePerm; }
    void SetSQLWherePerm(const QString &v);
    QString SQLOrderBy0() const { return m_orderBy0; }
    void SetSQLOrderBy0(const QString &v);
    QString SQLOrderBy() const { return m_orderBy; }
    void SetSQLOrderBy(const QString &v);

    QString Validate_BlankFlds;
    QString Validate_UniqueFlds;

    // --- BDE look-alikes -----------------------------------------------------------------
    QString SessionName, DatabaseName, TableName, EngineVersion;
    bool RequestLive = false;
    bool AutoDisplayLabels = false;
    bool CopyOnAppend = false;
    int MaxRowCount = 0;
    // Sets the SQL text to "Select * from <TableName>" and opens it on the current
    // connection: True when that works, False on any error (also for a TableName that
    // is not a plain identifier). The answer is also stored.
    bool Exists();
    void SetExists(bool value) { m_exists = value; }

    // --- events --------------------------------------------------------------------------
    Event BeforeOnNewRecord;
    KxnDBValidateEvent OnValidateUniqueError;
    KxnDBCopyFldEvent OnFldClone;
    KxnDBCopyKxnFldEvent OnKxnFldClone;
    Event AfterClone, AfterCloneFields;
    KxnDBSQLChangeEvent OnSQLChanged;

    // --- snapshots -----------------------------------------------------------------------
    KxnFields &OldValues() { return m_oldValues; }
    KxnFields *BackupFields() const { return m_backupFields.get(); }

    // --- operations ----------------------------------------------------------------------
    QString BuildSQL();
    void loaded() override;
    void Loaded() { loaded(); }
    void HandleMsg(const QString &command, const QVariant &arg, int &result) override;
    // A negative TableNr is taken from K_TBL (bank 1 with a repository); raises a message
    // naming the table when K_TBL does not list it.
    virtual void AssignNewERI();
    // The unique check of Validate_UniqueFlds (raises "<labels> 已存在 !").
    void CheckUniqueFields();

    // The where-part rewrite: double-quoted literals outside single-quoted text become
    // single-quoted (a single quote inside one is doubled).
    static QString DoubleToSingleQuotes(const QString &text);
    // Upper-cases the letters a-z only.
    static QString UpperAsciiLetters(const QString &text);

    // The table rows are written to: the first table of SQLFrom.
    QString updateTableName() const override;

protected:
    void doAfterOpen() override;
    void doBeforeInsert() override;
    void doAfterInsert() override;
    void doBeforeDelete() override;
    void doAfterDelete() override;
    void doAfterEdit() override;
    void doOnNewRecord() override;

private:
    void setPart(QString &store, const QString &value, const char *item, const QString &reported);
    void defaultFill();
    void doPost();
    void doCancel();
    void doDelete();
    void doAppend();
    void doEdit();
    void doReEdit();
    void backupRecords();
    QString tableName() const;

    KxnMsgObj *m_msgObj = nullptr;
    KxnERI *m_eri = nullptr;
    KxnFields m_oldValues;
    std::unique_ptr<KxnFields> m_backupFields;
    QPointer<KxnAdoQry> m_backupQuery;
    bool m_reEditing = false;
    bool m_busy = false;
    bool m_exists = false;
    QString m_select, m_from, m_where0, m_where, m_where1, m_where2, m_where3, m_whereP, m_whereC, m_wherePerm;
    QString m_orderBy0, m_orderBy;
};
