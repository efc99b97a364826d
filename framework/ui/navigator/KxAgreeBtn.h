#pragma once

// KxnAgreeBtn: the approval ("覆核") button of document forms. It shows whether the
// current document of its query is approved ("覆 核 >>" while it is not, "解覆核>>" once
// it is), and a click approves the document (writes the approver's name and the time of
// the click into SCRUTINY and SCRDATE, and ESCRUTINY with isHasEngScrutiny) or undoes
// the approval (clears them). Before that it checks the user's approval letters ("S"
// approve, "K" undo) in the process ProcId, that the document is browsed, that its date
// lies after the closing date, and for undoing (setting "UNCHECKABLE", on by default)
// that the user is the approver.
//
// One statement writes every column, and only while the document is still in the state
// the form shows: a document another user approved or undid meanwhile is not changed;
// the user is told and the document is read again. SCRDATE is written where the table
// has the column (looked up once per table).

#include "framework/data/query/KXQuery.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "platform/vcl/DataSource.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class KxnMsgObj;

class KxnAgreeBtn : public KxnCapsuleBtn
{
    Q_OBJECT
    Q_PROPERTY(kx::DataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString ProcId MEMBER ProcId)
    Q_PROPERTY(bool isHasEngScrutiny READ isHasEngScrutiny WRITE SetHasEngScrutiny)
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObjObject)
    Q_PROPERTY(int ClsDateType MEMBER ClsDateType)
    Q_PROPERTY(QString DateFieldName MEMBER DateFieldName)

public:
    enum KxnAgreeBtnClsDateType { kxabClsDate, kxabAccClsDate };
    Q_ENUM(KxnAgreeBtnClsDateType)
    // The state shown: 0 not approved, 1 approved.
    enum KxnAgreeBtnMode { NotApproved = 0, Approved = 1 };

    explicit KxnAgreeBtn(QWidget *parent = nullptr);
    ~KxnAgreeBtn() override;

    kx::DataSource *DataSource() const { return m_source; }
    // A source whose data set is a framework query binds the button to it.
    void SetDataSource(kx::DataSource *source);
    KxnQuery *Query() const { return m_query; }
    bool isHasEngScrutiny() const { return m_engScrutiny; }
    void SetHasEngScrutiny(bool on);
    QObject *KxMsgObjObject() const;
    int AgreeMode() const { return m_mode; }
    // The approval columns written by a click, in order.
    QStringList Columns() const;

    QString ProcId;
    int ClsDateType = kxabClsDate;
    QString DateFieldName = QStringLiteral("SDATE");
    std::function<void(QObject *sender)> AfterSignAction, AfterUnSignAction;
    std::function<void(int agreeMode, QString &caption)> OnAgreeStateChange;

    // Shows the current document's state.
    void RefreshState();
    // The click: approves or undoes the approval (see above). Refused letters raise.
    void Click();

    // Forgets which tables have SCRDATE (tests and a changed database).
    static void ForgetTableColumns();

private:
    bool beforeClosingDate() const;
    bool hasScrDate(const QString &table) const;
    void sign(bool approve);

    KxnMsgObj *m_msgObj = nullptr;
    QPointer<kx::DataSource> m_source;
    QPointer<KxnQuery> m_query;
    bool m_engScrutiny = false;
    int m_mode = NotApproved;
};
