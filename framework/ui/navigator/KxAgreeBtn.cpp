/*
 * A navigator button that approves a document, or undoes its approval, by writing the user into
 * its SCRUTINY column (with SCRDATE and, when enabled, ESCRUTINY) in one guarded UPDATE. It
 * registers as a client of the dataset's KxnQuery, and AFTEROPEN and AFTERSCROLL messages re-read
 * SCRUTINY to set mode and caption: empty means not approved and a click approves, otherwise a
 * click undoes. A click checks the process id, an active query, the closing date, the S or K
 * right, browse mode and, for an undo, the approver, then writes and re-reads the query keeping
 * its position.
 */
#include "framework/ui/navigator/KxAgreeBtn.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/TColor.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlRecord>

namespace {

const QString kAgreeBtnCaption = QStringLiteral("覆 核 >>");
const QString kAgreeBtnUndoCaption = QStringLiteral("解覆核>>");

// Which tables have SCRDATE, by connection and table; only answers that were read.
QHash<QString, bool> &agreeScrDateColumns()
{
    // Keyed by connection name and upper-case table, for example "main|ORDERS"; shared by every
    // button and emptied by ForgetTableColumns.
    static QHash<QString, bool> columns;
    return columns;
}

} // namespace

KxnAgreeBtn::KxnAgreeBtn(QWidget *parent)
    : KxnCapsuleBtn(parent)
{
    // Answers 0 to every message; only the two dataset messages refresh the state.
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &result) {
        result = 0;
        const QString name = KxMsgUpper(msg);
        if (KxIsMsg(name, KxMsg::AFTEROPEN) || KxIsMsg(name, KxMsg::AFTERSCROLL))
            RefreshState();
    });
    setText(kAgreeBtnCaption);
    setColor(KxEnv::tcolor(clWhite));
    setColorBorder(KxEnv::tcolor(7776367));
    setColorBorderHigh(KxEnv::tcolor(4227327));
    setColorFontHigh(KxEnv::tcolor(4227327));
    setFontColor(KxEnv::tcolor(clGreen));
    setCursor(Qt::PointingHandCursor);
    QFont f = KxEnv::frameworkFont();
    f.setPointSize(9);
    setFont(f);
    setFixedSize(65, 18);
    // Click may throw (a missing right raises KxnRuntimeError); the exception goes to the
    // application handler instead of leaving the signal.
    connect(this, &QAbstractButton::clicked, this, [this] {
        try {
            Click();
        } catch (...) {
            KxnHandleAppException(this, std::current_exception());
        }
    });
}

KxnAgreeBtn::~KxnAgreeBtn()
{
    if (m_query)
        SendKxnMsg(this, m_query, QLatin1String(KxMsg::DELCLIENT), QVariant::fromValue<QObject *>(this));
}

QObject *KxnAgreeBtn::KxMsgObjObject() const
{
    return m_msgObj;
}

void KxnAgreeBtn::SetDataSource(kx::DataSource *source)
{
    // A null source sends DELCLIENT and clears both pointers; a source without a dataset is
    // ignored and the old ones stay.
    if (!source) {
        if (m_query)
            SendKxnMsg(this, m_query, QLatin1String(KxMsg::DELCLIENT), QVariant::fromValue<QObject *>(this));
        m_source = nullptr;
        m_query = nullptr;
        return;
    }
    if (!source->dataSet())
        return;
    m_source = source;
    // Only a different KxnQuery is registered anew; another kind of dataset changes m_source but
    // keeps m_query.
    if (auto *query = qobject_cast<KxnQuery *>(source->dataSet()); query && query != m_query) {
        if (m_query)
            SendKxnMsg(this, m_query, QLatin1String(KxMsg::DELCLIENT), QVariant::fromValue<QObject *>(this));
        m_query = query;
        SendKxnMsg(this, query, QLatin1String(KxMsg::ADDCLIENT), QVariant::fromValue<QObject *>(this));
    }
    RefreshState();
}

void KxnAgreeBtn::SetHasEngScrutiny(bool on)
{
    m_engScrutiny = on;
}

QStringList KxnAgreeBtn::Columns() const
{
    QStringList columns{QStringLiteral("SCRUTINY"), QStringLiteral("SCRDATE")};
    if (m_engScrutiny)
        columns << QStringLiteral("ESCRUTINY");
    return columns;
}

void KxnAgreeBtn::ForgetTableColumns()
{
    agreeScrDateColumns().clear();
}

void KxnAgreeBtn::RefreshState()
{
    // No active query or no SCRUTINY field counts as approved, so the caption then offers the
    // undo.
    kx::Field *field = m_query && m_query->active() ? m_query->findField(QStringLiteral("SCRUTINY")) : nullptr;
    m_mode = field && field->asString().trimmed().isEmpty() ? NotApproved : Approved;
    QString caption = m_mode == NotApproved ? kAgreeBtnCaption : kAgreeBtnUndoCaption;
    if (OnAgreeStateChange)
        OnAgreeStateChange(m_mode, caption);
    setText(caption);
}

bool KxnAgreeBtn::beforeClosingDate() const
{
    kx::Field *dateField = m_query->findField(DateFieldName);
    const KxnSystemInfo *sys = SysInfo();
    if (!dateField || !sys || dateField->isNull())
        return false;
    // ClsDateType picks the accounting closing date or the general one; an unset closing date or
    // an empty date field blocks nothing.
    const QDateTime closing = ClsDateType == kxabAccClsDate ? sys->AccClsDate : sys->ClsDate;
    if (!closing.isValid())
        return false;
    // Only the date parts are compared, so a document dated on the closing day itself is blocked
    // too.
    return dateField->asDateTime().date() <= closing.date();
}

bool KxnAgreeBtn::hasScrDate(const QString &table) const
{
    kx::Database *db = GetDataSetDatabase(m_query);
    if (!db)
        return false;
    const QSqlDatabase connection = db->connection();
    const QString key = connection.connectionName() + u'|' + table.toUpper();
    QHash<QString, bool> &known = agreeScrDateColumns();
    if (auto it = known.constFind(key); it != known.constEnd())
        return *it;
    const QSqlRecord record = connection.record(table);
    // A table whose columns could not be read is asked again at the next click.
    if (record.isEmpty())
        return false;
    // A yes and a no are both cached, so each connection and table is read once until
    // ForgetTableColumns.
    const bool has = record.contains(QStringLiteral("SCRDATE"));
    known.insert(key, has);
    return has;
}

void KxnAgreeBtn::Click()
{
    if (ProcId.trimmed().isEmpty() || !m_query || !m_query->active())
        return;
    if (beforeClosingDate()) {
        ShowKxnWarning(QStringLiteral("不可 覆核/解覆核 关帐日期前单据!"), QString());
        return;
    }
    sign(m_mode == NotApproved);
}

void KxnAgreeBtn::sign(bool approve)
{
    // S is the approve right and K the undo right, both checked under ProcId; a missing one throws
    // to the click handler.
    if (!IsPrcPermitted(ProcId, approve ? QStringLiteral("S") : QStringLiteral("K")))
        throw KxnRuntimeError(approve ? QStringLiteral("您无覆核权限!") : QStringLiteral("您无解覆核权限!"));
    if (m_query->state() == kx::DataSetState::Edit || m_query->state() == kx::DataSetState::Insert) {
        ShowKxnWarning(approve ? QStringLiteral("请于浏览模式下再执行覆核!") : QStringLiteral("请于浏览模式下再执行解覆核!"));
        return;
    }
    // The table text may carry an alias after a space; only the first word is kept and checked
    // before it goes into the SQL text.
    const QString table = GetDataSetTableName(m_query).section(u' ', 0, 0, QString::SectionSkipEmpty);
    CheckSqlIdentifier(table);
    const QString eri = GetRecordERI(m_query);
    const QString user = SysInfo() ? SysInfo()->LoginUserName : QString();
    kx::Field *scrutiny = m_query->findField(QStringLiteral("SCRUTINY"));
    const QString shown = scrutiny ? scrutiny->asString() : QString();
    // With "UNCHECKABLE" (on unless the settings say otherwise) only the approver undoes.
    const bool approverOnly = !Profile() || Profile()->GetSysInfoBool(QStringLiteral("UNCHECKABLE"), true);
    if (!approve && approverOnly
        && !HasDBSQLRows(QStringLiteral("SELECT ERI FROM %1 WHERE SCRUTINY=:USERNAME AND ERI=:ERI").arg(table),
                         {user, eri})) {
        ShowKxnWarning(QStringLiteral("只有覆核人才可解覆核"));
        return;
    }

    // Every column in one statement, only while the document is as the form shows it.
    QStringList sets;
    QVariantList values;
    for (const QString &column : Columns()) {
        // SCRDATE is left out when the table lacks it or its columns could not be read.
        if (column == QLatin1String("SCRDATE") && !hasScrDate(table))
            continue;
        sets << QStringLiteral("%1=:%1").arg(column);
        // An undo writes empty strings to every column; an approve writes the user, and into
        // SCRDATE the current clock time as text.
        if (!approve)
            values << QString();
        else if (column == QLatin1String("SCRDATE"))
            values << Clock::now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        else
            values << user;
    }
    // The WHERE part matches the SCRUTINY the form showed, so a change by someone else since the
    // last read updates no row.
    const QString unchanged = shown.trimmed().isEmpty() ? QStringLiteral("(SCRUTINY IS NULL OR SCRUTINY='')")
                                                        : QStringLiteral("SCRUTINY=:SHOWN");
    // Example: approve with ESCRUTINY on table ORDERS gives "UPDATE ORDERS SET
    // SCRUTINY=:SCRUTINY,SCRDATE=:SCRDATE,ESCRUTINY=:ESCRUTINY WHERE ERI=:ERI AND (SCRUTINY IS
    // NULL OR SCRUTINY='')" with values user, time, user, ERI.
    QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE ERI=:ERI AND %3").arg(table, sets.join(u','), unchanged);
    // Values follow the placeholders' order: the SET columns, then ERI, then the shown SCRUTINY
    // only when it was not empty.
    values << eri;
    if (!shown.trimmed().isEmpty())
        values << shown;
    const int changed = ExecDBSQL(sql, values);
    // The re-read comes before the count check, so the form shows the current state even when no
    // row changed.
    RefreshQueryKeepPos(m_query);
    RefreshState();
    // Zero rows means the record changed under the form; the after-action hooks run only when
    // exactly one row was written.
    if (changed != 1) {
        ShowKxnWarning(QStringLiteral("单据已被他人覆核或解覆核，已重新读取单据！"));
        return;
    }
    if (approve && AfterSignAction)
        AfterSignAction(this);
    if (!approve && AfterUnSignAction)
        AfterUnSignAction(this);
}
