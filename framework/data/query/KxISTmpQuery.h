#pragma once

// KxnISTmpQuery: a query over the local scratch tables.
//
// It assembles its SQL from the same named parts as the framework query
// (SQLSelect, SQLFrom, the six where parts, SQLOrderBy0, SQLOrderBy), formats
// its numeric fields by field domain, fills lookup fields for display and
// reports field validation through OnFldValidate. It owns a KxnISTmpTable and
// forwards the table settings to it; once the table exists (isCreateTempTable
// written True) the query runs on the table's scratch database and SQLFrom is
// the temporary table's name.
//
//   KxnISTmpQuery q;  q.SetReferDataBaseName("TOVIN");  q.SetReferTableName("PRODUCT");
//   q.SetCreateTempTable(true);  q.SetSQLSelect("*");  q.open();
//
// The select, from and order parts are stored upper-cased, the where parts as
// given; each non-empty where part is wrapped in parentheses before they are
// joined with " AND ", so a part holding OR never escapes the others. Every
// write of a part fires OnSQLPartChanged, also when the value did not change.

#include "framework/data/query/ExQuery.h"
#include "framework/data/query/KxISTmpTable.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class KxnMsgObj;
class KxnLookupItem;

using KxnTmpSQLPartEvent = std::function<void(QObject *sender, const QString &partName, const QString &value)>;

class KxnISTmpQuery : public ExtQuery
{
    Q_OBJECT
    Q_PROPERTY(bool isCreateTempTable READ isCreateTempTable WRITE SetCreateTempTable)
    Q_PROPERTY(bool isCreateAllIndex READ isCreateAllIndex WRITE SetCreateAllIndex)
    Q_PROPERTY(int TableNr READ TableNr WRITE SetTableNr)
    Q_PROPERTY(QStringList Domains READ Domains WRITE SetDomains)
    Q_PROPERTY(QStringList LookupDefs READ LookupDefs WRITE SetLookupDefs)
    Q_PROPERTY(bool isReGenSQLLookups READ isReGenSQLLookups WRITE SetReGenSQLLookups)
    Q_PROPERTY(bool isActiveLookupQuery READ isActiveLookupQuery WRITE SetActiveLookupQuery)
    Q_PROPERTY(bool isUsedMemery READ isUsedMemery WRITE SetUsedMemery)
    Q_PROPERTY(QString ReferDataBaseName READ ReferDataBaseName WRITE SetReferDataBaseName)
    Q_PROPERTY(QString ReferTableName READ ReferTableName WRITE SetReferTableName)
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
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)

public:
    explicit KxnISTmpQuery(QObject *owner = nullptr);
    ~KxnISTmpQuery() override;

    // --- settings of the owned temporary table ------------------------------------------
    bool isCreateTempTable() const { return false; }
    void SetCreateTempTable(bool on);
    bool isCreateAllIndex() const { return m_table->isCreateAllIndex; }
    void SetCreateAllIndex(bool on) { m_table->isCreateAllIndex = on; }
    int TableNr() const { return m_table->TableNr(); }
    void SetTableNr(int nr) { m_table->SetTableNr(nr); }
    QStringList Domains() const { return m_table->Domains(); }
    void SetDomains(const QStringList &lines) { m_table->SetDomains(lines); }
    QStringList LookupDefs() const { return m_lookupDefs; }
    void SetLookupDefs(const QStringList &defs) { m_lookupDefs = defs; }
    bool isReGenSQLLookups() const { return false; }
    void SetReGenSQLLookups(bool); // regenerates LookupDefs from the lookup fields
    bool isActiveLookupQuery() const { return m_table->isActiveLookupQuery(); }
    void SetActiveLookupQuery(bool on) { m_table->SetActiveLookupQuery(on); }
    bool isUsedMemery() const { return m_table->isUsedMemery; }
    void SetUsedMemery(bool on) { m_table->isUsedMemery = on; }
    QString ReferDataBaseName() const { return m_table->ReferDataBaseName(); }
    void SetReferDataBaseName(const QString &name) { m_table->SetReferDataBaseName(name); }
    QString ReferTableName() const { return m_table->ReferTableName(); }
    void SetReferTableName(const QString &name) { m_table->SetReferTableName(name); }
    KxnISTmpTable *TempTable() const { return m_table; }
    KxnMsgObj *KxMsgObj() const { return m_msgObj; }

    // --- SQL parts --------------------------------------------------------------------
    QString SQLSelect() const { return m_select; }
    void SetSQLSelect(const QString &v) { setPart(m_select, v, true, "SQLSelect"); }
    QString SQLFrom() const { return m_from; }
    void SetSQLFrom(const QString &v) { setPart(m_from, v, true, "SQLFrom"); }
    QString SQLWhere0() const { return m_where0; }
    void SetSQLWhere0(const QString &v) { setWherePart(m_where0, v, "SQLWhere0"); }
    QString SQLWhere() const { return m_where; }
    void SetSQLWhere(const QString &v) { setWherePart(m_where, v, "SQLWhere"); }
    QString SQLWhere1() const { return m_where1; }
    void SetSQLWhere1(const QString &v) { setWherePart(m_where1, v, "SQLWhere1"); }
    QString SQLWhere2() const { return m_where2; }
    void SetSQLWhere2(const QString &v) { setWherePart(m_where2, v, "SQLWhere2"); }
    QString SQLWhere3() const { return m_where3; }
    void SetSQLWhere3(const QString &v) { setWherePart(m_where3, v, "SQLWhere3"); }
    QString SQLWhereP() const { return m_whereP; }
    void SetSQLWhereP(const QString &v) { setWherePart(m_whereP, v, "SQLWhereP"); }
    QString SQLOrderBy0() const { return m_orderBy0; }
    void SetSQLOrderBy0(const QString &v) { setPart(m_orderBy0, v, true, "SQLOrderBy0"); }
    QString SQLOrderBy() const { return m_orderBy; }
    void SetSQLOrderBy(const QString &v) { setPart(m_orderBy, v, true, "SQLOrderBy"); }

    // --- events -----------------------------------------------------------------------
    KxnTmpDBValidateExEvent OnFldValidate;
    // Fired after every write of a part with its name and the value as given.
    KxnTmpSQLPartEvent OnSQLPartChanged;

    // --- operations -------------------------------------------------------------------
    // Builds the SQL text from the parts and returns it (empty, and the text left
    // alone, while select or from is empty or the component is loading).
    QString BuildSQL();
    // The order-by list of two parts: items trimmed, empty ones dropped, an item
    // repeated with the same text listed once at its first place.
    static QString MergeOrderBy(const QString &orderBy0, const QString &orderBy);
    void loaded() override;
    void Loaded() { loaded(); }
    // "CHKRQRFLD" goes to the owned table's message object; other names are ignored.
    virtual void HandleMsg(const QString &msg, const QVariant &arg, int &result);
    QList<KxnLookupItem *> LookupItems() const;

protected:
    void doAfterOpen() override;
    void doOnCalcFields() override;

private:
    void setPart(QString &store, const QString &value, bool upper, const char *partName);
    void setWherePart(QString &store, const QString &value, const char *partName);
    void applyDomains();
    void hookFieldValidation(kx::Field *f);
    void rebuildLookups();

    KxnISTmpTable *m_table = nullptr;
    KxnMsgObj *m_msgObj = nullptr;
    QPointer<ExtQuery> m_lookupQuery;
    std::vector<std::unique_ptr<KxnLookupItem>> m_lookupItems;
    QList<QPointer<kx::Field>> m_hookedFields;
    QStringList m_lookupDefs;
    bool m_inLoaded = false;
    QString m_select, m_from, m_where0, m_where, m_where1, m_where2, m_where3, m_whereP;
    QString m_orderBy0, m_orderBy;
};
