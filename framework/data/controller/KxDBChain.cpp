/*
 * Ties a detail (slave) dataset to a master dataset. The slave's SQLWhere1 is set to a condition
 * built from the master's current values over the mapped field lists, and master events arrive as
 * messages through the KxnMsgObj. Those messages pass the master's appends, edits, deletes, posts
 * and cancels on to the detail. Data links on both sources apply the link again when the master's
 * record changes in browse state, copy extra fields to every detail row while the master is
 * edited, and fill the mapped, extra and init fields of a newly inserted detail row. Before the
 * master posts, checkSlave drops detail rows whose required field is blank and refuses a save on
 * incomplete typed rows. A serial field, when one is set, is renumbered after detail inserts and
 * deletes, while m_applying and m_syncingRows keep the chain from re-entering itself.
 */
#include "framework/data/controller/KxDBChain.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/text/KxTextUtil.h"
#include "framework/data/util/KXDButil.h"
#include "platform/sql/SqlError.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSetTypes.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QScopeGuard>
#include <QSqlQuery>

#include <utility>
#include <vector>

using kx::DataSetState;
using kx::EDatabaseError;

namespace {

// Empty and blank items are dropped, e.g. "A; ;B;" gives ["A","B"]; the case is kept as given.
QStringList splitNames(const QString &names)
{
    QStringList out;
    for (const QString &n : names.split(u';', Qt::SkipEmptyParts)) {
        const QString t = n.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

bool editing(const kx::DataSet *ds)
{
    // Null counts as not editing; only the Edit and Insert states count.
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

// Controls of a dataset stay quiet while the guard lives. done() lets them show the data
// on the normal path (what they read then may fail, and that failure travels); when the
// scope is left by an exception the destructor does it, and only logs its own failure.
struct ControlsOff {
    // The constructor disables controls at once, so the guard needs a non-null dataset.
    explicit ControlsOff(kx::DataSet *ds) : ds(ds) { ds->disableControls(); }
    ~ControlsOff()
    {
        if (ds)
            kx::RunCleanupQuietly("controls of a detail", [this] { ds->enableControls(); });
    }
    void done()
    {
        // std::exchange clears ds first, so if enableControls raises here the destructor does not
        // enable the controls a second time.
        kx::DataSet *d = std::exchange(ds, nullptr);
        if (d)
            d->enableControls();
    }
    ControlsOff(const ControlsOff &) = delete;
    ControlsOff &operator=(const ControlsOff &) = delete;
    kx::DataSet *ds;
};

} // namespace

KxnDBChain::KxnDBChain(QObject *owner)
    : QObject(owner), m_linkMaster(this), m_linkSlave(this)
{
    // Every message the chain receives goes to handleMsg.
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *sender, const QString &msg, const QVariant &arg,
                                          int &result) { handleMsg(sender, msg, arg, result); });
    // The master link reports activation, field changes (with the field) and whole-record or
    // dataset changes (with null); the slave link reports only changes, so the slave's own
    // activation triggers nothing here.
    m_linkMaster.OnActiveChanged = [this](QObject *, KxnDataLink *) { masterActiveChanged(); };
    m_linkMaster.OnRecordChanged = [this](QObject *, kx::Field *f) { masterRecordChanged(f); };
    m_linkMaster.OnDataSetChanged = [this](QObject *, KxnDataLink *) { masterRecordChanged(nullptr); };
    m_linkSlave.OnRecordChanged = [this](QObject *, kx::Field *f) { slaveRecordChanged(f); };
    m_linkSlave.OnDataSetChanged = [this](QObject *, KxnDataLink *) { slaveRecordChanged(nullptr); };
}

KxnDBChain::~KxnDBChain()
{
    // m_destroying keeps masterActiveChanged from applying the link while the sources are being
    // detached below.
    m_destroying = true;
    // The master is told to drop this chain (DELCHN); the slave's DBChain property is cleared only
    // while it still points at this chain, so a slave since bound to another chain keeps that
    // binding.
    if (kx::DataSet *master = GetMasterDataSet())
        SendKxnMsg(this, master, QString::fromLatin1(KxMsg::DELCHN), QVariant::fromValue<QObject *>(this));
    if (kx::DataSet *slave = GetSlaveDataSet(); slave && GetObjProp(slave, QStringLiteral("DBChain")) == this)
        SetObjProp(slave, QStringLiteral("DBChain"), nullptr);
    // Detaching both links ends the link callbacks before the object goes.
    m_linkMaster.setDataSource(nullptr);
    m_linkSlave.setDataSource(nullptr);
}

QObject *KxnDBChain::KxMsgObjObject() const
{
    return m_msgObj;
}

QString KxnDBChain::ImpossibleCondition()
{
    // The one condition used where no detail row is wanted; DoMstBefDel compares against it by
    // equality to tell that no usable link condition exists.
    return QStringLiteral("ERI='----------------'");
}

kx::DataSet *KxnDBChain::GetSlaveDataSet() const
{
    return m_sourceSlave ? m_sourceSlave->dataSet() : nullptr;
}

kx::DataSet *KxnDBChain::GetMasterDataSet() const
{
    return m_sourceMaster ? m_sourceMaster->dataSet() : nullptr;
}

// --- binding ------------------------------------------------------------------------------------

void KxnDBChain::Loaded()
{
    // Bindings skipped while loading are made now: registration with the master, the slave's
    // DBChain property, and a first ApplyLink when the chain is active and the master is open.
    m_loading = false;
    if (kx::DataSet *master = GetMasterDataSet())
        SendKxnMsg(this, master, QString::fromLatin1(KxMsg::ADDCHN), QVariant::fromValue<QObject *>(this));
    if (kx::DataSet *slave = GetSlaveDataSet())
        SetObjProp(slave, QStringLiteral("DBChain"), this);
    if (m_active && GetMasterDataSet() && GetMasterDataSet()->active())
        ApplyLink();
}

void KxnDBChain::SetDataSourceMaster(kx::DataSource *source)
{
    // Setting the same source again does nothing, so the master never gets a duplicate ADDCHN.
    if (source == m_sourceMaster)
        return;
    // The old master is told first, while m_sourceMaster still points at it.
    if (kx::DataSet *old = GetMasterDataSet())
        SendKxnMsg(this, old, QString::fromLatin1(KxMsg::DELCHN), QVariant::fromValue<QObject *>(this));
    m_sourceMaster = source;
    m_linkMaster.setDataSource(source);
    // While loading, registration waits for Loaded.
    if (!m_loading && GetMasterDataSet()) {
        SendKxnMsg(this, GetMasterDataSet(), QString::fromLatin1(KxMsg::ADDCHN), QVariant::fromValue<QObject *>(this));
        // masterActiveChanged applies the link at once for an open master, or forgets the last
        // condition for a closed one.
        masterActiveChanged();
    }
}

void KxnDBChain::SetDataSourceSlave(kx::DataSource *source)
{
    if (source == m_sourceSlave)
        return;
    m_sourceSlave = source;
    m_linkSlave.setDataSource(source);
    if (kx::DataSet *slave = GetSlaveDataSet()) {
        SetObjProp(slave, QStringLiteral("DBChain"), this);
        // The new slave gets the current condition at once unless the chain is loading or
        // inactive.
        if (m_active && !m_loading)
            ApplyLink();
    }
}

kx::Field *KxnDBChain::SlaveSerialFld() const
{
    // A stored field pointer is returned as it is; otherwise the remembered name is looked up in
    // the current slave each time, and with neither the result is null.
    if (m_slaveSerialFld || m_slaveSerialName.isEmpty())
        return m_slaveSerialFld;
    kx::DataSet *slave = GetSlaveDataSet();
    return slave ? slave->findField(m_slaveSerialName) : nullptr;
}

void KxnDBChain::SetSlaveSerialFld(kx::Field *field)
{
    m_slaveSerialFld = field;
    // The name is kept as well; a null field clears both.
    m_slaveSerialName = field ? field->fieldName() : QString();
}

void KxnDBChain::SetActive(bool on)
{
    if (on == m_active)
        return;
    m_active = on;
    // Forgetting the last condition makes the next ApplyLink write SQLWhere1 even under
    // kxdbcSmartApply.
    m_lastCondition.clear();
    // OnActiveChanged runs before the link is applied, so a handler sees the new m_active with the
    // old slave rows.
    if (OnActiveChanged)
        OnActiveChanged(this);
    if (!m_loading)
        ApplyLink();
}

void KxnDBChain::setSyncList(QStringList &list, const QString &names)
{
    // A sync list is stored upper-cased, e.g. "qty; price" gives ["QTY","PRICE"]; callers test it
    // against upper-cased names.
    list = splitNames(names.toUpper());
}

void KxnDBChain::masterActiveChanged()
{
    kx::DataSet *master = GetMasterDataSet();
    // Only an open master applies the link; a closed one forgets the condition so that the next
    // open writes it again.
    if (master && master->active()) {
        if (m_active && !m_destroying)
            ApplyLink();
    } else {
        m_lastCondition.clear();
    }
}

// --- the link condition -------------------------------------------------------------------------

void KxnDBChain::fieldMaps(QStringList &masters, QStringList &slaves) const
{
    // Asked for every detail row appended: the lists are split again only when a map changed.
    if (m_splitFrom.first != m_fldNamesMaster || m_splitFrom.second != m_fldNamesSlave
        || (m_splitMasters.isEmpty() && m_splitSlaves.isEmpty())) {
        // m_splitFrom remembers the texts the cache was split from; the cache is also rebuilt
        // while both cached lists are empty.
        m_splitMasters = splitNames(m_fldNamesMaster);
        m_splitSlaves = splitNames(m_fldNamesSlave);
        m_splitFrom = {m_fldNamesMaster, m_fldNamesSlave};
    }
    masters = m_splitMasters;
    slaves = m_splitSlaves;
    // Both lists must be non-empty and of equal size, and pairs are matched by position: "NR;DATE"
    // against "ORDNR" raises the count error.
    if (masters.isEmpty() || slaves.isEmpty())
        throw EDatabaseError(QStringLiteral("No Valid Field Map!"));
    if (masters.size() != slaves.size())
        throw EDatabaseError(QStringLiteral("The Source FieldCount does't equl the Destination FieldCount!"));
}

void KxnDBChain::ApplyLink()
{
    // Returns quietly while loading, while suspended, during a nested call inside an apply, or
    // without both field maps.
    if (m_loading || (m_options & kxdbcSuspend) || m_applying || m_fldNamesMaster.trimmed().isEmpty()
        || m_fldNamesSlave.trimmed().isEmpty())
        return;
    m_applying = true;
    // The guard resets m_applying on every exit, exceptions included.
    auto done = qScopeGuard([this] { m_applying = false; });
    kx::DataSet *slave = GetSlaveDataSet();
    kx::DataSet *master = GetMasterDataSet();
    if (!slave || !master || !master->active())
        return;
    // An inactive chain lifts the slave's restriction: SQLWhere1 becomes empty, with the controls
    // quiet during the change.
    if (!m_active) {
        ControlsOff off(slave);
        ApplyDataSetProp(slave, QStringLiteral("SQLWhere1"), QString());
        off.done();
        return;
    }
    kx::Field *lastMaster = nullptr;
    // lastMaster receives the last mapped master field found; the test below uses it to tell a
    // blank key.
    const QString condition = masterCondition(&lastMaster);
    // With kxdbcSmartApply the write is skipped only when the condition equals the last one and
    // the last master field exists and is not blank, so coming back to a record with the same key
    // does not read the detail again; without the option every call writes.
    if (!(m_options & kxdbcSmartApply) || condition != m_lastCondition || !lastMaster || IsFieldBlank(lastMaster)) {
        // A slave without a table name is not restricted, but DoAfterApply still runs.
        if (!GetDataSetTableName(slave).isEmpty()) {
            ControlsOff off(slave);
            ApplyDataSetProp(slave, QStringLiteral("SQLWhere1"), condition);
            off.done();
        }
        DoAfterApply();
    }
    // The condition is remembered even when nothing was written.
    m_lastCondition = condition;
}

QString KxnDBChain::masterCondition(kx::Field **lastMaster) const
{
    kx::DataSet *master = GetMasterDataSet();
    QStringList masters, slaves;
    fieldMaps(masters, slaves);
    QStringList terms;
    // A mapped master field missing from the master is skipped, and its slave column gets no term.
    for (qsizetype i = 0; master && i < masters.size(); ++i) {
        kx::Field *mf = master->findField(masters.at(i));
        if (!mf)
            continue;
        // Slave column names enter the SQL text, so each one is checked; master values are quoted
        // by ProcessQuote instead of being bound, e.g. NR 7 with slave column ORDNR gives
        // ORDNR='7', joined to the other terms by AND.
        CheckSqlIdentifier(slaves.at(i));
        terms << slaves.at(i) + QStringLiteral("='") + ProcessQuote(mf->asString()) + u'\'';
        if (lastMaster)
            *lastMaster = mf;
    }
    // No mapped master field, or no master record: select no detail row.
    return (terms.isEmpty() || !master || !HasRecords(master)) ? ImpossibleCondition()
                                                                : terms.join(QStringLiteral(" AND "));
}

void KxnDBChain::DoAfterApply()
{
    if (AfterApply)
        AfterApply(this);
}

// --- following the master -----------------------------------------------------------------------

bool KxnDBChain::syncing() const
{
    return m_active && (m_options & kxdbcSyncState);
}

void KxnDBChain::handleMsg(QObject *sender, const QString &msg, const QVariant &arg, int &result)
{
    result = 0;
    // The name is upper-cased once and compared with KxIsMsg; an unknown message leaves result 0.
    const QString m = KxMsgUpper(msg);
    const auto is = [&m](const char *name) { return KxIsMsg(m, name); };
    if (is(KxMsg::MSTAFTAPPEND)) {
        if (syncing())
            DoMstAftAppend();
    } else if (is(KxMsg::MSTAFTEDIT)) {
        if (syncing())
            DoMstAftEdit();
    } else if (is(KxMsg::MSTBEFDEL)) {
        if (syncing())
            DoMstBefDel();
    } else if (is(KxMsg::MSTBEFPOST)) {
        if (syncing())
            DoMstBefPost();
    } else if (is(KxMsg::SLAVEREALPOST)) {
        if (syncing())
            DoSlaveRealPost();
    } else if (is(KxMsg::MSTBEFCANCEL)) {
        if (syncing())
            DoMstBefCancel();
    } else if (is(KxMsg::SLVBEFINS) || is(KxMsg::SLVBEFDEL)) {
        if (m_active)
            rememberSerial();
    } else if (is(KxMsg::SLVAFTINS)) {
        if (m_active)
            renumberAfterInsert();
    } else if (is(KxMsg::SLVAFTDEL)) {
        if (m_active)
            renumberAfterDelete();
    } else if (is(KxMsg::MSTDEFAULTFILL)) {
        // While the master fills its defaults, extra fields are not copied to the detail (see
        // masterRecordChanged).
        m_defaultFill = true;
    } else if (is(KxMsg::MSTDEFAULTFILLEND)) {
        m_defaultFill = false;
    } else if (is(KxMsg::SETDATASTATE) || is(KxMsg::SETOPMASTER) || is(KxMsg::COMMITUPDATES)
               || is(KxMsg::BACKUPRECORDS) || is(KxMsg::CLONEFROMBACKUP) || is(KxMsg::REEDIT)) {
        // These messages go on to the slave's message object, whose answer becomes the result;
        // without one the result stays 0.
        if (kx::DataSet *slave = GetSlaveDataSet(); slave && FindKxnMsgObj(slave))
            result = FindKxnMsgObj(slave)->DoMsg(sender, m, arg);
    } else if (is(KxMsg::ACTIVE)) {
        // ACTIVE and INACTIVE go through SetActive, which applies the link again unless the chain
        // is loading.
        SetActive(true);
    } else if (is(KxMsg::INACTIVE)) {
        SetActive(false);
    }
}

void KxnDBChain::DoMstAftAppend()
{
    // The link is applied first, so the detail follows the new master record before it receives
    // APPEND.
    ApplyLink();
    if (kx::DataSet *slave = GetSlaveDataSet())
        SendKxnMsg(this, slave, QString::fromLatin1(KxMsg::APPEND));
}

void KxnDBChain::DoMstAftEdit()
{
    kx::DataSet *slave = GetSlaveDataSet();
    if (slave && slave->active())
        SendKxnMsg(this, slave, QString::fromLatin1(KxMsg::EDIT));
}

void KxnDBChain::DoMstBefDel()
{
    kx::DataSet *slave = GetSlaveDataSet();
    if (!slave || !slave->active())
        return;
    // The slave must hold the rows of the record being deleted, whatever was applied or
    // forgotten before (a save forgets the condition so that the rows are read again):
    // never delete through an unrestricted or empty link, nor through another record's.
    const QString condition = masterCondition(nullptr);
    if (condition == ImpossibleCondition())
        return;
    // When the slave carries another restriction, the condition is forgotten and applied again;
    // the deletes go on only if the slave then carries exactly this condition.
    if (GetStrPropValue(slave, QStringLiteral("SQLWhere1")) != condition) {
        m_lastCondition.clear();
        ApplyLink();
        if (!slave->active() || GetStrPropValue(slave, QStringLiteral("SQLWhere1")) != condition) {
            qWarning("%s: detail rows not deleted: the detail could not be restricted to the record deleted",
                     qPrintable(objectName()));
            return;
        }
    }
    // Deleting starts at the first row; each DELETE is expected to take one row off the count.
    slave->first();
    // Bounded by the row count: a refused delete must not loop for ever.
    for (int left = slave->recordCount(); left > 0 && !slave->isEmpty(); --left) {
        const int before = slave->recordCount();
        SendKxnMsg(this, slave, QString::fromLatin1(KxMsg::DELETE));
        // A delete that does not lower the count ends the loop, and the rows left are then found
        // by refuseIfDetailRowsLeft.
        if (slave->recordCount() >= before) {
            qWarning("%s: detail row not deleted; %d detail rows left", qPrintable(objectName()),
                     slave->recordCount());
            break;
        }
    }
    // A detail keeps its deletes pending: they are written here, with the master's
    // delete and inside its transaction.
    if (slave->cachedUpdates() && slave->updatesPending())
        SendKxnMsg(this, slave, QString::fromLatin1(KxMsg::POST));
    refuseIfDetailRowsLeft(slave, condition);
}

// Deleting the rows read leaves none of the record's unless another user added one after
// the reading: the document changed under the user, and its delete is refused whole
// (the caller's transaction rolls back; the form reads the record again).
void KxnDBChain::refuseIfDetailRowsLeft(kx::DataSet *slave, const QString &condition)
{
    kx::Database *db = GetDataSetDatabase(slave);
    const QString table = GetDataSetTableName(slave);
    if (!db || table.isEmpty())
        return;
    CheckSqlIdentifier(table);
    const QSqlDatabase connection = db->connection();
    // Only the table name is checked here; the condition comes from masterCondition with its
    // values quoted.
    const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(table, condition);
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        ThrowSqlError(connection, q, sql, QStringLiteral("Cannot check the detail rows left"));
    // No row found: the delete may go on.
    if (!q.next())
        return;
    // The query is finished before the message box, so the result set is not held open while the
    // user reads the box.
    q.finish();
    const QString reason =
        QStringLiteral("%1: delete refused, another user added detail rows to the record").arg(objectName());
    qWarning("%s", qPrintable(reason));
    // A failing message box is only logged, so the refusal is still raised.
    try {
        ShowKxnError(QStringLiteral("资料已被其他使用者修改 !"), QStringLiteral("删除无效 !"));
    } catch (const std::exception &e) {
        KxDebugWarning(reason + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    // The throw leaves DoMstBefDel and aborts the master's delete.
    throw kx::EUpdateAborted(reason);
}

void KxnDBChain::DoMstBefPost()
{
    checkSlave();
}

void KxnDBChain::DoSlaveRealPost()
{
    kx::DataSet *slave = GetSlaveDataSet();
    if (slave && slave->active()) {
        SendKxnMsg(this, slave, QString::fromLatin1(KxMsg::POST));
        // After the detail posts, the condition is forgotten so that the next apply reads the rows
        // again.
        m_lastCondition.clear();
    }
}

void KxnDBChain::DoMstBefCancel()
{
    kx::DataSet *slave = GetSlaveDataSet();
    if (slave && slave->active()) {
        // The condition is forgotten before CANCEL, so the next apply reads the detail rows again.
        m_lastCondition.clear();
        SendKxnMsg(this, slave, QString::fromLatin1(KxMsg::CANCEL));
    }
}

// --- detail check before the master posts -------------------------------------------------------

void KxnDBChain::checkSlave()
{
    kx::DataSet *slave = GetSlaveDataSet();
    if (!slave || !slave->active())
        throw EDatabaseError(QStringLiteral("明细资料未开启 !"));
    // A pending detail edit is posted first so that its values are checked too; a failing post
    // stops the master's post.
    if (editing(slave))
        slave->post();
    if (FindKxnMsgObj(slave)) {
        ControlsOff off(slave);
        // Two questions to every detail row: their texts are made once.
        const QString requiredFilled = QString::fromLatin1(KxMsg::CHKRQRFLD);
        const QString nonBlankChecked = QString::fromLatin1(KxMsg::CHKNONBLANKFLD);
        // Each row is asked once whether its required field is filled. A row added or
        // changed since it was read that holds values the user typed but not its required
        // field is no row left empty: it is not dropped without a word, the save is refused
        // on it (the row shown, its field named), before any row goes.
        const int count = slave->recordCount();
        // blank is indexed from 1 to match setRecNo: index 0 is unused and row n maps to blank[n].
        std::vector<bool> blank(size_t(count) + 1, false);
        for (int row = 1; row <= count; ++row) {
            slave->setRecNo(row);
            // A zero answer to CHKRQRFLD marks the row's required field as blank.
            blank[size_t(row)] = SendKxnMsg(this, slave, requiredFilled) == 0;
            // A new row with a typed quantity but no item number refuses the save here; a changed
            // row that the user never typed into is only marked for dropping.
            if (blank[size_t(row)] && slave->updateStatus() != kx::UpdateStatus::Unmodified && holdsTypedValues(slave))
                refuseRequiredBlank(slave);
        }
        // From the last row up, so a row dropped moves none of those still to be seen.
        for (int row = count; row >= 1 && row <= slave->recordCount(); --row) {
            slave->setRecNo(row);
            if (blank[size_t(row)]) {
                kx::Field *eri = slave->findField(QStringLiteral("ERI"));
                qInfo("%s: detail row %d (%s) dropped on save: its required field is blank",
                      qPrintable(objectName()), row, qPrintable(eri ? eri->asString() : QString()));
                const int before = slave->recordCount();
                SendKxnMsg(this, slave, QString::fromLatin1(KxMsg::DELETE));
                // A refused drop ends the walk: the rows above it are neither dropped nor checked.
                if (slave->recordCount() >= before)
                    break;
            } else {
                // Each row kept is asked CHKNONBLANKFLD.
                SendKxnMsg(this, slave, nonBlankChecked);
            }
        }
        // done() is reached only when no message raised; otherwise the destructor enables the
        // controls again.
        off.done();
    }
    // An empty detail is refused only with kxdbcChkSlaveEmpty; OnSlaveEmpty may allow the save
    // (isSaveAnyway) or silence the refusal by emptying the text.
    if (slave->isEmpty() && (m_options & kxdbcChkSlaveEmpty)) {
        bool isSaveAnyway = false;
        QString tMsg = QStringLiteral("明细资料不可空白 !");
        if (OnSlaveEmpty)
            OnSlaveEmpty(this, isSaveAnyway, tMsg);
        if (!isSaveAnyway && !tMsg.isEmpty())
            throw EDatabaseError(tMsg);
    }
}

bool KxnDBChain::holdsTypedValues(kx::DataSet *slave) const
{
    // Link fields are compared without case; the extra and init lists are compared with the
    // upper-cased name.
    const QStringList links = splitNames(m_fldNamesSlave);
    const kx::Field *serial = SlaveSerialFld();
    for (const kx::Field *f : slave->fields()) {
        // What the user may have typed: shown, writable data, other than the row's key,
        // stamp, link and serial number (the program fills those).
        if (f->fieldKind() != kx::FieldKind::Data || !f->visible() || f->readOnly())
            continue;
        const QString name = f->fieldName().toUpper();
        if (name == QLatin1String("ERI") || name == QLatin1String("LASTUPD") || links.contains(name, Qt::CaseInsensitive)
            || m_extraSlave.contains(name) || m_initSlave.contains(name)
            || (serial && serial->fieldName().compare(name, Qt::CaseInsensitive) == 0))
            continue;
        // The first field that IsFieldAsNew rejects counts as typed and ends the scan.
        if (!IsFieldAsNew(f))
            return true;
    }
    return false;
}

void KxnDBChain::refuseRequiredBlank(kx::DataSet *slave) const
{
    // The slave's RequiredField property names the field; without it only the generic text is
    // raised.
    const auto *required = qobject_cast<const kx::Field *>(GetObjProp(slave, QStringLiteral("RequiredField")));
    const QString name = required ? required->fieldName() : QString();
    qInfo("%s: detail row %d holds typed values but no %s: the save is refused", qPrintable(objectName()),
          slave->recNo(), qPrintable(name));
    // The generic 明细资料不完整 is reached when no field is named or CheckRequiredFields does not raise.
    if (!name.isEmpty())
        CheckRequiredFields(slave, name); // raises the field's "不可空白！"
    throw EDatabaseError(QStringLiteral("明细资料不完整 !"));
}

// --- synchronised fields ------------------------------------------------------------------------

void KxnDBChain::masterRecordChanged(kx::Field *field)
{
    kx::DataSet *master = GetMasterDataSet();
    if (!master)
        return;
    if (field) {
        // Extra fields are copied only outside default filling, while the master is edited but not
        // inserting, and only for names on the extra-master list.
        if (!m_defaultFill && editing(master) && !GetBoolPropDef(master, QStringLiteral("isInserting"), false)
            && m_extraMaster.contains(field->fieldName().toUpper()))
            syncExtraField(field);
    } else if (master->state() == DataSetState::Browse) {
        // A whole-record change in browse state, such as scrolling, applies the link again.
        ApplyLink();
    }
}

void KxnDBChain::syncExtraField(kx::Field *masterField)
{
    kx::DataSet *slave = GetSlaveDataSet();
    // m_syncingRows keeps the row walk from being re-entered by the changes it makes itself.
    if (!slave || !slave->active() || m_syncingRows)
        return;
    if (editing(slave)) {
        try {
            // A detail edit that cannot be posted is logged, and the sync goes on.
            slave->post();
        } catch (const std::exception &e) {
            qInfo("%s: open detail edit not posted before synchronising: %s", qPrintable(objectName()), e.what());
        }
    }
    m_syncingRows = true;
    // The three slave settings are saved and switched off for the row walk; the cleanup restores
    // them together with the bookmark and the controls, even if a row fails.
    const bool updating = GetBoolPropDef(slave, QStringLiteral("isUpdating"), false);
    const bool calc = slave->autoCalcFields();
    const bool lookups = GetBoolPropDef(slave, QStringLiteral("isActiveLookupQuery"), true);
    SetOrdPropValue(slave, QStringLiteral("isUpdating"), 0);
    slave->setAutoCalcFields(false);
    SetOrdPropValue(slave, QStringLiteral("isActiveLookupQuery"), 0);
    const auto mark = slave->bookmark();
    {
        auto restore = kx::Cleanup("detail rows after syncing", [&] {
            m_syncingRows = false;
            SetOrdPropValue(slave, QStringLiteral("isUpdating"), updating ? 1 : 0);
            slave->setAutoCalcFields(calc);
            SetOrdPropValue(slave, QStringLiteral("isActiveLookupQuery"), lookups ? 1 : 0);
            if (mark && slave->bookmarkValid(mark))
                slave->gotoBookmark(mark);
            slave->enableControls();
        });
        slave->disableControls();
        const QString name = masterField->fieldName().toUpper();
        // Each detail row gets the changed field and is posted at once, so no row is left in edit.
        for (slave->first(); !slave->eof(); slave->next()) {
            syncRow(m_extraMaster, m_extraSlave, name);
            if (editing(slave))
                slave->post();
        }
        restore.done();
    }
    // The detail is then put in edit to follow the master's edit.
    DoMstAftEdit();
}

void KxnDBChain::syncRow(const QStringList &masters, const QStringList &slaves, const QString &onlyField)
{
    kx::DataSet *master = GetMasterDataSet();
    kx::DataSet *slave = GetSlaveDataSet();
    if (!master || !slave)
        return;
    // Lists of different length are paired only up to the shorter one.
    const qsizetype n = qMin(masters.size(), slaves.size());
    for (qsizetype i = 0; i < n; ++i) {
        kx::Field *mf = master->findField(masters.at(i));
        // With onlyField, only the pair whose master name equals it is copied, and the loop stops
        // after that pair.
        if (!mf || (!onlyField.isEmpty() && masters.at(i) != onlyField))
            continue;
        kx::Field *sf = slave->findField(slaves.at(i));
        if (!sf)
            continue;
        // While the slave reports isUpdating the value is set directly; otherwise only a differing
        // value is written, which puts the row in edit and lifts read-only just for the write.
        if (GetBoolPropDef(slave, QStringLiteral("isUpdating"), false)) {
            sf->setValue(mf->value());
        } else if (sf->value() != mf->value()) {
            if (slave->state() == DataSetState::Browse)
                slave->edit();
            const bool ro = sf->readOnly();
            sf->setReadOnly(false);
            // The cleanup restores read-only even if setValue raises.
            auto back = kx::Cleanup("read-only of a detail field", [sf, ro] { sf->setReadOnly(ro); });
            sf->setValue(mf->value());
            back.done();
        }
        if (!onlyField.isEmpty())
            break;
    }
}

void KxnDBChain::slaveRecordChanged(kx::Field *field)
{
    kx::DataSet *slave = GetSlaveDataSet();
    kx::DataSet *master = GetMasterDataSet();
    // Only a whole-record change on a slave in Insert state, with an open master and no sync
    // running, fills the new row.
    if (field || m_syncingRows || !slave || !master || !master->active()
        || slave->state() != DataSetState::Insert)
        return;
    defaultFillSlave();
}

void KxnDBChain::defaultFillSlave()
{
    kx::DataSet *master = GetMasterDataSet();
    kx::DataSet *slave = GetSlaveDataSet();
    // With kxdbcDefaultFlds the link fields take the master's values; extra and init fields are
    // copied in each case.
    if (m_options & kxdbcDefaultFlds) {
        QStringList masters, slaves;
        fieldMaps(masters, slaves);
        for (qsizetype i = 0; i < masters.size(); ++i) {
            kx::Field *mf = master->findField(masters.at(i));
            kx::Field *sf = slave->findField(slaves.at(i));
            if (mf && sf && sf->value() != mf->value())
                sf->setValue(mf->value());
        }
    }
    syncRow(m_extraMaster, m_extraSlave, QString());
    syncRow(m_initMaster, m_initSlave, QString());
}

// --- serial numbers -----------------------------------------------------------------------------

kx::Field *KxnDBChain::slaveSerialField() const
{
    kx::DataSet *slave = GetSlaveDataSet();
    const kx::Field *serial = SlaveSerialFld();
    // A clone copies the serials of the rows it copies: nothing is renumbered meanwhile.
    if (!slave || !serial || GetBoolPropDef(slave, QStringLiteral("isCloning"), false))
        return nullptr;
    return slave->findField(serial->fieldName());
}

void KxnDBChain::rememberSerial()
{
    kx::DataSet *slave = GetSlaveDataSet();
    kx::Field *f = slaveSerialField();
    if (!f)
        return;
    // On an empty slave -1 is kept; the renumbering after the insert sets the real numbers.
    m_serial = (f && !slave->isEmpty()) ? f->asInteger() : -1;
}

void KxnDBChain::renumberAfterInsert()
{
    kx::DataSet *slave = GetSlaveDataSet();
    kx::Field *f = slaveSerialField();
    // m_serial is reset to -1 on every exit, so a stale serial never serves the next insert or
    // delete.
    auto reset = qScopeGuard([this] { m_serial = -1; });
    if (!f || m_syncingRows)
        return;
    m_syncingRows = true;
    auto off = qScopeGuard([this] { m_syncingRows = false; });
    // The new row first gets the remembered serial and is posted; then each row, in dataset order
    // from the first, gets its position from 0, e.g. 0,1,1,2 become 0,1,2,3.
    f->setValue(m_serial);
    slave->post();
    const auto mark = slave->bookmark();
    int n = 0;
    {
        ControlsOff quiet(slave);
        for (slave->first(); !slave->eof(); slave->next(), ++n) {
            // A null serial is renumbered even where asInteger already matches the position.
            if (f->asInteger() != n || f->isNull()) {
                slave->edit();
                f->setValue(n);
                slave->post();
            }
        }
        if (mark && slave->bookmarkValid(mark))
            slave->gotoBookmark(mark);
        quiet.done();
    }
    // The dataset is left in edit afterwards, on the bookmarked row when that bookmark is still
    // valid.
    slave->edit();
}

void KxnDBChain::renumberAfterDelete()
{
    kx::DataSet *slave = GetSlaveDataSet();
    kx::Field *f = slaveSerialField();
    auto reset = qScopeGuard([this] { m_serial = -1; });
    if (!f || slave->isEmpty() || m_syncingRows)
        return;
    const int state = GetOrdPropDef(slave, QStringLiteral("DataState"), 1);
    // Renumbering runs only in DataState 2 or 3, and only when the deleted row's serial is below
    // the current row's: after deleting serial 1 of 0,1,2,3, the current row 2 becomes 1 and the
    // next row becomes 2.
    if ((state != 2 && state != 3) || m_serial < 0 || m_serial >= f->asInteger())
        return;
    m_syncingRows = true;
    auto off = qScopeGuard([this] { m_syncingRows = false; });
    const auto mark = slave->bookmark();
    ControlsOff quiet(slave);
    int n = m_serial;
    // Numbering starts at the current row, not the first, so the rows before the deleted one keep
    // their numbers.
    for (; !slave->eof(); slave->next(), ++n) {
        if (f->asInteger() != n) {
            slave->edit();
            f->setValue(n);
            slave->post();
        }
    }
    if (mark && slave->bookmarkValid(mark))
        slave->gotoBookmark(mark);
    quiet.done();
}
