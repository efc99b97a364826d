#include "framework/data/controller/KxDBController.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/text/KxTextUtil.h"
#include "framework/data/controller/KXQueryRefChecks.h"
#include "framework/data/controller/KxConcurCtl.h"
#include "framework/data/controller/KxDBChain.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/query/KxQueryLinks.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/rights/KxRowRestriction.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/util/KxnTransaction.h"
#include "platform/sql/SqlDialect.h"
#include "platform/sql/SqlStatement.h"
#include "platform/sql/SqlStructure.h"
#include "platform/sql/SqlWriteMark.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QScopeGuard>
#include <QScopedValueRollback>

#include <optional>

using kx::DataSetState;
using kx::EDatabaseError;

namespace {

// The process-rights object's check by default (it allows everything while no rights
// object exists); a host or a test may install another.
KxnPrcPermissionCheck &permissionCheck()
{
    static KxnPrcPermissionCheck check = &IsPrcPermitted;
    return check;
}

// The refusal an exception in flight carries: an update refused because its row changed
// or went, in any data set of the document. Empty for any other exception.
std::optional<kx::EUpdateAborted> refusedUpdate(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const kx::EUpdateAborted &refused) {
        return refused;
    } catch (...) {
    }
    return std::nullopt;
}

// Tells the user of a refused save that nobody told yet (without a user interface the
// box raises its text: the log has it).
void tellRefusal(const QString &reason, const QString &who)
{
    qWarning("%s: save refused: %s", qPrintable(who), qPrintable(reason));
    try {
        ShowKxnError(QStringLiteral("资料已被删除 !"), QStringLiteral("修改无效 !"));
    } catch (const std::exception &) {
    }
}

bool editing(const kx::DataSet *ds)
{
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

// The first component, among the field's owners and their owners, whose published Field is the field.
QObject *controlOfField(kx::Field *field)
{
    for (QObject *owner = field->parent(); owner; owner = owner->parent()) {
        const auto children = owner->findChildren<QObject *>();
        for (QObject *c : children)
            if (c != field && c->property("Field").value<QObject *>() == field)
                return c;
    }
    return nullptr;
}


// The dictionary's modify check marks the referred-to fields and their controls
// read-only itself. The controller marks them with their earlier states remembered
// (and gives those back when the edit ends), so the marks are undone here and only
// the names are handed on.
QStringList dictionaryModifyRefs(kx::DataSet *ds, const QString &table, const KxnRecInUseEvent &onCheck)
{
    struct Before {
        QPointer<QObject> object;
        bool isField;
        bool readOnly;
    };
    std::vector<Before> before;
    for (kx::Field *f : ds->fields())
        before.push_back({f, true, f->readOnly()});
    // The check marks the control found among each owner of a field and that owner's
    // own components.
    QSet<QObject *> seen;
    for (kx::Field *f : ds->fields())
        for (QObject *owner = f->parent(); owner; owner = owner->parent()) {
            if (seen.contains(owner))
                break;
            seen.insert(owner);
            QObjectList candidates = owner->children();
            candidates.prepend(owner);
            for (QObject *o : std::as_const(candidates)) {
                auto *bound = qobject_cast<kx::Field *>(o->property("Field").value<QObject *>());
                if (bound && bound->dataSet() == ds)
                    before.push_back({o, false, o->property("ReadOnly").toBool()});
            }
        }
    auto restore = kx::Cleanup("read-only marks after the reference check", [&before] {
        for (const Before &b : before) {
            if (!b.object)
                continue;
            if (b.isField)
                static_cast<kx::Field *>(b.object.data())->setReadOnly(b.readOnly);
            else
                b.object->setProperty("ReadOnly", b.readOnly);
        }
    });
    QString names;
    ::CheckModifyRefs(ds, table, names, onCheck);
    restore.done();
    return names.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

void SetKxDBCtlPermissionCheck(KxnPrcPermissionCheck check)
{
    permissionCheck() = std::move(check);
}

KxnDBController::KxnDBController(QObject *owner) : QObject(owner), m_link(this)
{
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *sender, const QString &msg, const QVariant &arg,
                                          int &result) { HandleMsg(sender, msg, arg, result); });
    m_cursor = new KxnDBCursor(this);
    m_link.OnActiveChanged = [this](QObject *, KxnDataLink *) { linkActiveChanged(); };
    m_link.OnEditingChanged = [this](QObject *, KxnDataLink *) { linkEditingChanged(); };
    m_link.OnDataSetChanged = [this](QObject *, KxnDataLink *) { linkDataChanged(); };
    m_link.OnRecordChanged = [this](QObject *, kx::Field *f) { linkRecordChanged(f); };
    // The dictionary's reference checks by default; a host may install its own.
    CheckModifyRefs = [this](kx::DataSet *ds, const QString &table) {
        return dictionaryModifyRefs(ds, table, OnCheckRecInUse);
    };
    CheckDelRefs = [this](kx::DataSet *ds, const QString &table) {
        QString caption;
        ::CheckDeleteRefs(GetRecordERI(ds), table, caption, OnCheckRecInUse);
        return caption;
    };
}

KxnDBController::~KxnDBController()
{
    m_destroying = true;
    m_link.setDataSource(nullptr);
}

QObject *KxnDBController::KxMsgObjObject() const
{
    return m_msgObj;
}

QObject *KxnDBController::KxDataMsgObjObject() const
{
    return m_dataMsgObj;
}

kx::DataSet *KxnDBController::GetDataSet() const
{
    return m_link.dataSet();
}

bool KxnDBController::IsDataSetReady() const
{
    return m_link.active() && m_dataMsgObj;
}

QString KxnDBController::GetCurrentERI() const
{
    return GetRecordERI(GetDataSet());
}

QList<QObject *> KxnDBController::Clients() const
{
    QList<QObject *> out;
    for (const auto &c : m_clients)
        if (c)
            out << c.data();
    return out;
}

// --- binding ------------------------------------------------------------------------------------

void KxnDBController::SetDataSource(kx::DataSource *source)
{
    m_dataSource = source;
    m_link.setDataSource(source);
    m_dataMsgObj = nullptr;
    if (kx::DataSet *ds = GetDataSet()) {
        m_dataMsgObj = FindKxnMsgObj(ds);
        if (!m_dataMsgObj) {
            m_link.setDataSource(nullptr);
            m_dataSource = nullptr;
            return;
        }
        SetOrdPropValue(ds, QStringLiteral("isOpMaster"), 1);
        if (!m_loading && m_cursor->Client())
            bind();
    }
}

void KxnDBController::bind()
{
    m_cursor->SetClient(GetDataSet());
    m_cursor->SetOwnQueryMode(m_useCursorIndicator);
}

void KxnDBController::Loaded()
{
    m_loading = false;
    DoBaseTypeChanged();
    if (GetDataSet())
        bind();
}

void KxnDBController::SetUseCursorIndicator(bool on)
{
    if (on == m_useCursorIndicator)
        return;
    m_useCursorIndicator = on;
    m_cursor->SetOwnQueryMode(on);
}

void KxnDBController::SetBaseType(int type)
{
    m_baseType = type;
    if (!m_loading)
        DoBaseTypeChanged();
}

void KxnDBController::DoBaseTypeChanged()
{
    if (OnBaseTypeChanged)
        OnBaseTypeChanged(this);
}

void KxnDBController::SetProcess(const QString &prcName, const QString &pm)
{
    const bool otherProcess = prcName != m_prcName;
    m_prcName = prcName;
    m_pm = pm;
    static const QString letters = QStringLiteral("AUDR");
    if (!pm.isEmpty() && std::none_of(letters.begin(), letters.end(), [&pm](QChar c) { return pm.contains(c); }))
        SetUseCursorIndicator(false);
    // The rows the user may see follow the rights of the process.
    if (otherProcess && IsDataSetReady())
        RefreshRowRestrictions();
}

void KxnDBController::OpenData(bool isReopenCursor)
{
    if (!parent() || !GetDataSet())
        return;
    // The staff and editor lists in force from this opening on.
    m_staffLists.reset();
    applyDataFilters();
    if (isReopenCursor || !m_cursor->Current() || !m_cursor->Current()->active())
        m_cursor->Open();
    OpenOwnedDataSets(parent(), GetDataSet());
}

// --- data-link handlers -------------------------------------------------------------------------

void KxnDBController::linkActiveChanged()
{
    kx::DataSet *ds = GetDataSet();
    if (m_destroying || !ds)
        return;
    // The cursor closes the dataset to load the next record: only its opening is told.
    if (m_cursor->IsLoading() && !ds->active())
        return;
    if (!m_dataMsgObj) {
        m_dataMsgObj = FindKxnMsgObj(ds);
        SetOrdPropValue(ds, QStringLiteral("isOpMaster"), 1);
    }
    if (OnActiveChanged)
        OnActiveChanged(this, &m_link);
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_ACTIVECHANGED));
    linkDataChanged();
    linkEditingChanged();
    linkRecordChanged(nullptr);
}

void KxnDBController::linkEditingChanged()
{
    if (m_destroying || !GetDataSet())
        return;
    if (OnEditChanged)
        OnEditChanged(this, &m_link);
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_EDITINGCHANGED));
}

void KxnDBController::linkDataChanged()
{
    if (m_destroying || !GetDataSet())
        return;
    if (OnDataChanged)
        OnDataChanged(this, &m_link);
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_DATACHANGED));
}

void KxnDBController::linkRecordChanged(kx::Field *field)
{
    if (m_destroying || !GetDataSet())
        return;
    if (OnRecordChanged)
        OnRecordChanged(this, field);
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_RECORDCHANGED), QVariant::fromValue<QObject *>(field));
}

// --- clients ------------------------------------------------------------------------------------

void KxnDBController::NotifyClients(const QString &msg, const QVariant &arg)
{
    QString m = msg;
    if (OnNotifyClient)
        OnNotifyClient(this, m);
    const auto clients = m_clients; // a client may leave while hearing it
    for (const auto &c : clients)
        if (c && c->Owner())
            c->DoMsg(this, m, arg);
}

// --- commands -----------------------------------------------------------------------------------

void KxnDBController::HandleMsg(QObject *sender, const QString &msg, const QVariant &arg, int &result)
{
    result = 0;
    const QString cmd = KxMsgUpper(msg);
    const auto is = [&cmd](const char *name) { return KxIsMsg(cmd, name); };
    if (is(KxMsg::ADDCLIENT) || is(KxMsg::DELCLIENT)) {
        QObject *client = arg.value<QObject *>();
        KxnMsgObj *obj = qobject_cast<KxnMsgObj *>(client);
        if (!obj && client) {
            obj = qobject_cast<KxnMsgObj *>(GetObjProp(client, QStringLiteral("KxMsgObj")));
            if (!obj) {
                const auto owned = client->findChildren<KxnMsgObj *>(Qt::FindDirectChildrenOnly);
                obj = owned.isEmpty() ? nullptr : owned.last();
            }
        }
        const bool add = is(KxMsg::ADDCLIENT);
        m_clients.removeIf([](const QPointer<KxnMsgObj> &p) { return p.isNull(); });
        const bool known = obj && m_clients.contains(obj);
        if (add && obj && !known)
            m_clients << QPointer<KxnMsgObj>(obj);
        else if (!add && known)
            m_clients.removeAll(obj);
        return;
    }
    // While a command runs only its own helper (the transfer reader driving this controller's
    // APPEND, EDIT and POST) may send more; anything else is refused.
    if (m_busy && !(m_busyGuest && sender == m_busyGuest)) {
        qWarning("%s: command %s refused while %s", qPrintable(objectName()), qPrintable(cmd),
                 "another command runs");
        return;
    }
    QScopedValueRollback<bool> busy(m_busy, true);
    // A controller whose loading has not ended binds no key cursor: commands find no record.
    if (m_loading || (GetDataSet() && !m_cursor->Client()))
        KxDebugWarning(QStringLiteral("%1: command \"%2\" before Loaded(): the key cursor is not bound")
                           .arg(KxObjectPath(this), msg));
    const bool ready = IsDataSetReady();
    if (is("FORMACTIVED")) {
        if (isAutoOpen)
            OpenData(true);
    } else if (is("FIRST")) {
        if (ready)
            m_cursor->First();
    } else if (is("LAST")) {
        if (ready)
            m_cursor->Last();
    } else if (is("PREV")) {
        if (ready)
            m_cursor->Prior();
    } else if (is("NEXT")) {
        if (ready)
            m_cursor->Next();
    } else if (is("LOCATE")) {
        if (ready)
            result = LocateRecord(arg.toString()) ? 1 : 0;
    } else if (is(KxMsg::POST)) {
        doPost();
    } else if (is(KxMsg::CANCEL)) {
        doCancel();
    } else if (is(KxMsg::APPEND)) {
        doAppend(false);
    } else if (is(KxMsg::CLONE)) {
        doAppend(true);
    } else if (is(KxMsg::EDIT)) {
        doEdit();
    } else if (is(KxMsg::DELETE) || is("BATCHDELETE")) {
        doDelete();
    } else if (is("BATCHSCRUTINY")) {
        doApproval(true);
    } else if (is("BATCHENGLECT")) {
        doApproval(false);
    } else if (is("REFRESH")) {
        doRefresh();
    } else if (is("FIND")) {
        NotifyClients(QString::fromLatin1(KxMsg::DBCTL_DOFIND));
    } else if (is("BROWSE")) {
        NotifyClients(QString::fromLatin1(KxMsg::DBCTL_DOBROWSE));
    } else if (is("FINDMODE")) {
        NotifyClients(QString::fromLatin1(KxMsg::DBCTL_FINDMODE));
    } else if (is("BROWSEMODE")) {
        NotifyClients(QString::fromLatin1(KxMsg::DBCTL_BROWSEMODE));
    } else if (is("CATCH")) {
        NotifyClients(QString::fromLatin1(KxMsg::DBCTL_DOCATCH), arg);
    } else if (is("ASSIGNRECORD")) {
        NotifyClients(QString::fromLatin1(KxMsg::DBCTL_ASSIGNRECORD), arg);
    } else if (is("ASSIGNRANGE")) {
        NotifyClients(QString::fromLatin1(KxMsg::DBCTL_ASSIGNRANGE), arg);
    } else if (is("DBPAGECHANGING")) {
        NotifyClients(QString::fromLatin1(KxMsg::DBCTL_DBPAGECHANGING), arg);
    } else if (is("ACTIVEDPAGE")) {
        NotifyClients(QString::fromLatin1(KxMsg::DBCTL_ACTIVEDPAGE), arg);
    } else if (is("ACTIVEIPAGE")) {
        NotifyClients(QString::fromLatin1(KxMsg::DBCTL_ACTIVEIPAGE), arg);
    } else if (is("ACTIVEBPAGE")) {
        NotifyClients(QString::fromLatin1(KxMsg::DBCTL_ACTIVEBPAGE), arg);
    } else if (handleTransferCommand(cmd, arg)) {
    } else if (is("SETLAYOUT")) {
        setLayout(arg.toString());
    } else if (is(KxMsg::DBCTL_SETFETCH)) {
        m_cursor->SetFetch(arg.toBool());
    } else {
        KxDebugWarning(QStringLiteral("%1: unknown command \"%2\" ignored").arg(KxObjectPath(this), msg));
    }
    Q_UNUSED(sender);
}

void KxnDBController::checkPermitted(const QString &letter) const
{
    const KxnPrcPermissionCheck &check = permissionCheck();
    if (m_prcName.isEmpty() || !check || check(m_prcName, letter))
        return;
    if (letter == QLatin1String("S"))
        throw EDatabaseError(QStringLiteral("您无覆核权限!"));
    if (letter == QLatin1String("K"))
        throw EDatabaseError(QStringLiteral("您无解覆核权限!"));
    throw EDatabaseError(PrcRefusalText(letter));
}

void KxnDBController::sendData(const char *msg)
{
    if (m_dataMsgObj)
        m_dataMsgObj->DoMsg(this, QString::fromLatin1(msg));
}

void KxnDBController::setDataState(int state)
{
    SetOrdPropValue(GetDataSet(), QStringLiteral("DataState"), state);
}

void KxnDBController::doAppend(bool clone)
{
    if (!IsDataSetReady())
        return;
    checkPermitted(QStringLiteral("A"));
    kx::DataSet *ds = GetDataSet();
    setDataState(3);
    // The clients hear of the new record, or the state goes back to browsing when none
    // came; when the append failed, a failure of that is logged and the append's reported.
    auto finally = kx::Cleanup("end of append", [this, ds, clone] {
        if (ds->state() == DataSetState::Insert) {
            NotifyClients(QString::fromLatin1(clone ? KxMsg::DBCTL_DOCLONE : KxMsg::DBCTL_DOAPPEND));
        } else {
            setDataState(1);
            if (!clone)
                releaseRecInUseFields();
        }
    });
    m_eri = GetCurrentERI();
    if (clone ? BefClone : BefAppend)
        (clone ? BefClone : BefAppend)(this);
    sendData(clone ? KxMsg::CLONE : KxMsg::APPEND);
    finally.done();
}

void KxnDBController::doEdit()
{
    if (!IsDataSetReady())
        return;
    checkPermitted(QStringLiteral("U"));
    kx::DataSet *ds = GetDataSet();
    auto finally = kx::Cleanup("end of edit", [this, ds] {
        if (ds->state() == DataSetState::Edit) {
            NotifyClients(QString::fromLatin1(KxMsg::DBCTL_DOEDIT));
        } else {
            setDataState(1);
            releaseRecInUseFields();
        }
    });
    if (isCheckRecInUse && CheckModifyRefs) {
        releaseRecInUseFields();
        m_inUse = CheckModifyRefs(ds, GetDataSetTableName(ds));
        for (const QString &name : std::as_const(m_inUse))
            setInUseReadOnly(name);
    }
    ApplyRecInUseFields();
    m_eri = GetCurrentERI();
    setDataState(2);
    if (BefEdit)
        BefEdit(this);
    sendData(KxMsg::EDIT);
    finally.done();
}

void KxnDBController::ApplyRecInUseFields()
{
    if (!AfterSetRecInUseFld)
        return;
    AfterSetRecInUseFld(this, m_inUse);
    for (const QString &name : std::as_const(m_inUse))
        setInUseReadOnly(name);
}

void KxnDBController::setInUseReadOnly(const QString &fieldName)
{
    kx::Field *f = GetDataSet() ? GetDataSet()->findField(fieldName) : nullptr;
    if (!f)
        return;
    for (const SavedReadOnly &s : m_savedReadOnly)
        if (s.field == f)
            return; // already held; its first remembered state counts
    SavedReadOnly saved;
    saved.field = f;
    saved.fieldReadOnly = f->readOnly();
    if (QObject *c = controlOfField(f)) {
        saved.control = c;
        saved.controlReadOnly = c->property("ReadOnly").toBool();
        c->setProperty("ReadOnly", true);
    }
    f->setReadOnly(true);
    m_savedReadOnly.push_back(saved);
}

void KxnDBController::releaseRecInUseFields()
{
    // Each field and control gets back the read-only state it had before.
    for (const SavedReadOnly &s : m_savedReadOnly) {
        if (s.field)
            s.field->setReadOnly(s.fieldReadOnly);
        if (s.control)
            s.control->setProperty("ReadOnly", s.controlReadOnly);
    }
    m_savedReadOnly.clear();
    m_inUse.clear();
}

void KxnDBController::StoreTypedInput()
{
    kx::DataSet *master = GetDataSet();
    if (!master)
        return;
    // The master and its details, each once (a chain's slave may have chains of its own).
    QList<kx::DataSet *> sets{master};
    for (qsizetype i = 0; i < sets.size(); ++i) {
        const auto *links = dynamic_cast<const KxQueryLinks *>(sets.at(i));
        if (!links)
            continue;
        for (QObject *c : links->Chains()) {
            const auto *chain = qobject_cast<const KxnDBChain *>(c);
            kx::DataSet *slave = chain ? chain->GetSlaveDataSet() : nullptr;
            if (slave && !sets.contains(slave))
                sets.append(slave);
        }
    }
    for (kx::DataSet *ds : std::as_const(sets))
        ds->storeTypedInput();
}

void KxnDBController::doPost()
{
    if (!IsDataSetReady())
        return;
    kx::DataSet *ds = GetDataSet();
    // What is being typed is part of the document, whoever asked for the save (the
    // navigator, the form's code, a tool button that takes no focus).
    StoreTypedInput();
    m_isUpdateAborted = false;
    const QString p = GetCurrentERI();
    const int s = GetOrdPropDef(ds, QStringLiteral("DataState"), 1);
    // What the connection had seen written as the save began: the key cursor places the
    // saved record into its list only when nothing else was written since it read it.
    auto *query = qobject_cast<kx::Query *>(ds);
    const SqlWriteMark saveStart = query ? KxSql::writeMark(query->connection()) : SqlWriteMark();
    QObject *module = parent();
    if (module) {
        DisableAutoCalcFields(module);
        DisableLookupQueries(module);
    }
    const auto modulesOn = [module] {
        if (module) {
            EnableAutoCalcFields(module);
            EnableLookupQueries(module);
        }
    };
    try {
        if (BefPost)
            BefPost(this);
        sendData(KxMsg::BFREALPOST);
    } catch (...) {
        kx::RunCleanupQuietly("lookups after a refused save", modulesOn);
        throw;
    }
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_DOPOST));
    bool aborted = false;
    {
        KxnTransaction trans(GetDataSetDatabase(ds));
        try {
            if (editing(ds)) {
                SetOrdPropValue(ds, QStringLiteral("isFalseState"), 1);
                auto back = kx::Cleanup("end of the false state", [ds] { SetOrdPropValue(ds, QStringLiteral("isFalseState"), 0); });
                ds->post();
                back.done();
            }
            kx::Field *editor = ds->findField(QStringLiteral("EDITORCODE"));
            if (!editing(ds) && editor && editor->asString().isEmpty() && SysInfo()) {
                SetOrdPropValue(ds, QStringLiteral("isFalseState"), 1);
                auto back = kx::Cleanup("end of the false state", [ds] { SetOrdPropValue(ds, QStringLiteral("isFalseState"), 0); });
                ds->edit();
                editor->setAsString(SysInfo()->LoginUserId);
                ds->post();
                back.done();
            }
            const bool fire = GetBoolPropDef(ds, QStringLiteral("isFireRealPost"), true);
            SetOrdPropValue(ds, QStringLiteral("isFireRealPost"), 0);
            {
                auto restore = kx::Cleanup("real-post switch after the save", [ds, fire] {
                    SetOrdPropValue(ds, QStringLiteral("isFireRealPost"), fire ? 1 : 0);
                });
                sendData(KxMsg::POST);
                restore.done();
            }
            aborted = m_isUpdateAborted = GetBoolPropDef(ds, QStringLiteral("isUpdateAborted"), false);
            if (aborted) {
                trans.Rollback();
                sendData(KxMsg::CANCEL);
            } else {
                trans.Commit();
                sendData(KxMsg::COMMITUPDATES);
            }
        } catch (...) {
            kx::RunCleanupQuietly("end of the false state", [ds] { SetOrdPropValue(ds, QStringLiteral("isFalseState"), 0); });
            try {
                trans.Rollback();
            } catch (const std::exception &e) {
                qWarning("%s: rollback failed: %s", qPrintable(objectName()), e.what());
            }
            // A row of the document (the master's or a detail's) that vanished or changed
            // behind our back refuses the save: that is the abort path, not a failure (a
            // retry would meet the same row), whatever ended the post (the query's box
            // raises its text when there is no user interface).
            const std::optional<kx::EUpdateAborted> refused = refusedUpdate(std::current_exception());
            if (!refused && !GetBoolPropDef(ds, QStringLiteral("isUpdateAborted"), false)) {
                // The save's failure is the one reported; going back to editing may fail
                // too (the connection is gone), which is only logged.
                kx::RunCleanupQuietly("editing again after a failed save", [&] {
                    sendData(KxMsg::REEDIT);
                    trisShifting = false;
                    modulesOn();
                });
                throw;
            }
            if (refused && !refused->reported())
                tellRefusal(refused->reason(), objectName());
            aborted = m_isUpdateAborted = true;
            sendData(KxMsg::CANCEL);
        }
    }
    setDataState(1);
    trisShifting = false;
    m_eri = p;
    modulesOn();
    releaseRecInUseFields();
    // The post ran silenced (isFalseState): the clients hear now that editing has ended.
    linkEditingChanged();
    if (aborted) {
        // The record is gone or changed: read again what the database holds.
        m_cursor->ForgetLoadedERI();
        m_cursor->Reopen(p);
        return;
    }
    if (s == 3)
        m_cursor->OwnQuery()->SetSQLWhere(QString());
    if (OnFinishPost)
        OnFinishPost(this, s == 3);
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_FINISHPOST));
    m_cursor->RelocatePosted(p, s == 3, saveStart);
}

void KxnDBController::doCancel()
{
    if (!IsDataSetReady())
        return;
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_BEFCANCEL));
    if (BefCancel)
        BefCancel(this);
    sendData(KxMsg::CANCEL);
    setDataState(1);
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_DOCANCEL));
    releaseRecInUseFields();
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_FINISHCANCEL));
    if (OnFinishCancel)
        OnFinishCancel(this);
}

void KxnDBController::doDelete()
{
    if (!IsDataSetReady())
        return;
    checkPermitted(QStringLiteral("D"));
    kx::DataSet *ds = GetDataSet();
    if (ds->isEmpty())
        return;
    const QString table = GetDataSetTableName(ds);
    const int shareMode = SysInfo() ? SysInfo()->ShareMode : 0;
    // Records other tables still use are not deleted.
    if (isCheckRecInUse && shareMode >= 0 && shareMode <= 2 && CheckDelRefs) {
        const QString caption = CheckDelRefs(ds, table);
        if (!caption.isEmpty()) {
            ShowKxnError(QStringLiteral("资料已被 ") + caption + QStringLiteral(" 使用，不得删除！"),
                         QStringLiteral("删除控管"));
            return;
        }
    }
    // The save lock of the table, once for the whole delete.
    std::unique_ptr<KxnConcurLockRec> lock;
    KxnConcurController *lockCtl = KxnConcurCtl();
    if (shareMode == 0 && lockCtl && lockCtl->Active()) {
        lock = lockCtl->RequestLock(QStringLiteral("S:") + table, 1);
        if (!lock)
            throw EDatabaseError(QStringLiteral("网路忙碌中, 请稍候再删..."));
    }
    auto release = kx::Cleanup("save lock after a delete", [this, &lock] { ReleaseConcurLockRec(lock, objectName()); });
    const QString doomed = GetCurrentERI();
    const QString next = m_cursor->GetNextERI();
    {
        KxnTransaction trans(GetDataSetDatabase(ds));
        try {
            NotifyClients(QString::fromLatin1(KxMsg::DBCTL_BEFDELETE));
            if (BefDelete)
                BefDelete(this);
            sendData(KxMsg::DELETE);
            trans.Commit();
            sendData(KxMsg::COMMITUPDATES);
            NotifyClients(QString::fromLatin1(KxMsg::DBCTL_DODELETE));
        } catch (...) {
            try {
                trans.Rollback();
            } catch (const std::exception &e) {
                qWarning("%s: rollback failed: %s", qPrintable(objectName()), e.what());
            }
            kx::RunCleanupQuietly("cancel after a failed delete", [this] { sendData(KxMsg::CANCEL); });
            // The record is still there: show it again as the database holds it.
            try {
                m_cursor->ForgetLoadedERI();
                m_cursor->Reopen(doomed);
            } catch (const std::exception &e) {
                qWarning("%s: record not shown again after a failed delete: %s", qPrintable(objectName()), e.what());
            }
            throw;
        }
    }
    release.dismiss();
    ReleaseConcurLockRec(lock, objectName());
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_FINISHDELETE));
    // The key set changed: the cursor opens again on the record that followed, or on
    // the last row when the deleted one was the last (or the host asks for the last).
    const bool toLast = (SysInfo() && SysInfo()->isLastAfterDelete) || next.isEmpty();
    m_cursor->Reopen(toLast ? QStringLiteral(">") : next);
    if (OnFinishDelete)
        OnFinishDelete(this);
}

void KxnDBController::doRefresh()
{
    // The box shows while the record is read again and goes in every case.
    ShowKxnProgress(QStringLiteral("读取更新资料中..."), SysInfo() ? SysInfo()->System : QString());
    auto close = kx::Cleanup("progress box of a refresh", [] { CloseKxnProgress(); });
    // The box is painted by the event loop, which may also close the form and free this
    // controller with it (a close that was waiting, a lost database): then nothing is read.
    const QPointer<KxnDBController> self(this);
    QCoreApplication::processEvents();
    if (!self || !IsDataSetReady())
        return;
    // The rows the user may see are read anew too (another program may have changed his
    // lists): the list and the record take them, and every window of the form after them.
    // A record being edited keeps its query, and the lists held until it is saved.
    QString at = QStringLiteral(".");
    kx::DataSet *ds = GetDataSet();
    if (ds->state() == DataSetState::Browse) {
        if (const QString current = m_cursor->GetCurrentERI(); !current.isEmpty())
            at = current;   // a changed restriction closes the list: its record is taken first
        m_staffLists.reset();
        applyDataFilters();
    }
    m_cursor->ForgetLoadedERI();
    m_cursor->Reopen(at);
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_DOREFRESH));
    close.done();
}

void KxnDBController::setLayout(const QString &text)
{
    kx::DataSet *ds = GetDataSet();
    if (!ds)
        return;
    const QStringList names = text.split(u'\n', Qt::SkipEmptyParts);
    QStringList trimmed;
    for (const QString &n : names)
        trimmed << n.trimmed();
    for (kx::Field *f : ds->fields())
        f->setVisible(trimmed.contains(f->fieldName(), Qt::CaseInsensitive));
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_LAYOUTCHANGED));
}

// --- batch approval -----------------------------------------------------------------------------

void KxnDBController::doApproval(bool approve)
{
    checkPermitted(approve ? QStringLiteral("S") : QStringLiteral("K"));
    if (!IsDataSetReady())
        return;
    auto *q = qobject_cast<KxnQuery *>(GetDataSet());
    if (!q)
        return;
    const QString eri = GetCurrentERI();
    if (eri.isEmpty())
        return;
    // The table is the first name of the FROM clause (an alias or a join would make
    // the statement invalid).
    const QString table = FromClauseTableName(q->SQLFrom()).section(u' ', 0, 0);
    CheckSqlIdentifier(table);
    const KxnSystemInfo *sys = SysInfo();
    // Undone, both columns hold an empty text (not NULL).
    const QString name = approve && sys ? sys->LoginUserName : QStringLiteral("");
    const QString eName = approve && sys ? sys->LoginUserEName : QStringLiteral("");
    // Both columns in one transaction: never a half-approved record.
    QString sql = QStringLiteral("UPDATE %1 SET SCRUTINY=:NAME WHERE ERI=:ERI").arg(table);
    QVariantList values{name, eri};
    if (q->findField(QStringLiteral("ESCRUTINY"))) {
        sql += QStringLiteral(";UPDATE %1 SET ESCRUTINY=:ENAME WHERE ERI=:ERI2").arg(table);
        values << eName << eri;
    }
    ExecDBSQL(sql, values);
    // Show what was written.
    m_cursor->ForgetLoadedERI();
    m_cursor->Reopen(QStringLiteral("."));
}

// --- data filters -------------------------------------------------------------------------------

void KxnDBController::BuildDataFilter(QString &text)
{
    kx::DataSet *ds = GetDataSet();
    auto *q = qobject_cast<KxnQuery *>(ds);
    const QString from = q ? q->SQLFrom() : QString();
    // With "PERMISSION" on, the lists the form holds; asked while it is off, as they are now.
    const KxStaffLists &held = staffLists();
    text = held.on ? KxRowRestriction::dataFilter(held, ds, from) : KxRowRestriction::dataFilter(ds, from);
}

const KxStaffLists &KxnDBController::staffLists()
{
    if (!m_staffLists)
        m_staffLists = KxRowRestriction::readStaffLists();
    return *m_staffLists;
}

QStringList KxnDBController::RowConditions(const QString &from)
{
    kx::DataSet *ds = GetDataSet();
    if (!ds)
        return {};
    auto *q = qobject_cast<KxnQuery *>(ds);
    const QString own = q ? q->SQLFrom() : QString();
    KxRowRestrictionSource source;
    source.processName = m_prcName;
    source.table = GetLogicalTableName(ds);
    source.from = from.trimmed().isEmpty() ? own : from;
    source.dataSet = ds;
    QString filter;
    if (staffLists().on) {
        // The data set's own rows through the (overridable) filter; another listing of the
        // table qualified for its FROM. Both from the lists the form holds.
        if (KxRowRestriction::qualifierOf(source.from).compare(KxRowRestriction::qualifierOf(own), Qt::CaseInsensitive)
            == 0)
            BuildDataFilter(filter);
        else
            filter = KxRowRestriction::dataFilter(staffLists(), ds, source.from);
    }
    source.dataFilter = filter;
    source.dateFilter = isFltByDt
                        && (KxRowRestriction::hasColumn(m_cursor->OwnQuery(), QStringLiteral("SDATE"))
                            || KxRowRestriction::hasColumn(ds, QStringLiteral("SDATE")));
    return KxRowRestriction::conditions(source);
}

QString KxnDBController::RowRestriction(const QString &from, QString *error)
{
    if (error)
        error->clear();
    try {
        return KxJoinWhereParts(RowConditions(from));
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return KxRowRestriction::noRows();
    }
}

bool KxnDBController::applyDataFilters()
{
    kx::DataSet *ds = GetDataSet();
    auto *client = qobject_cast<KxnQuery *>(ds);
    KxnQuery *keys = m_cursor->OwnQuery();
    const QString clientFrom = client ? client->SQLFrom() : QString();
    // Before its first opening the key list reads through the record's FROM.
    const QString keysFrom = keys->SQLFrom().trimmed().isEmpty() ? clientFrom : keys->SQLFrom();
    const QString previousError = m_filterError;
    m_filterError.clear();
    QString keysPart = RowRestriction(keysFrom, &m_filterError);
    QString clientPart = keysPart;
    if (m_filterError.isEmpty() && KxRowRestriction::qualifierOf(keysFrom).compare(
                                       KxRowRestriction::qualifierOf(clientFrom), Qt::CaseInsensitive) != 0)
        clientPart = RowRestriction(clientFrom, &m_filterError);
    if (!m_filterError.isEmpty()) {
        // Fail closed: a filter that cannot be built shows no row, and says why.
        keysPart = clientPart = KxRowRestriction::noRows();
        qWarning("%s: data filter not built, no row shown: %s", qPrintable(objectName()), qPrintable(m_filterError));
    }
    const bool changed = keys->SQLWherePerm() != keysPart || (client && client->SQLWherePerm() != clientPart);
    keys->SetSQLWherePerm(keysPart);
    if (client)
        client->SetSQLWherePerm(clientPart);
    // Told once, not again by every later opening that fails alike.
    if (!m_filterError.isEmpty() && m_filterError != previousError)
        ShowKxnWarning(QStringLiteral("资料权限条件无法建立，不显示任何资料！&") + m_filterError);
    return changed;
}

void KxnDBController::RefreshRowRestrictions()
{
    kx::DataSet *ds = GetDataSet();
    if (!ds || !parent())
        return;
    // A record being edited keeps its query: the next opening takes the new restriction.
    if (ds->active() && ds->state() != DataSetState::Browse)
        return;
    // A changed restriction closes the list and the record it is written into: whether
    // the list was open, and on which record, is taken before.
    kx::DataSet *list = m_cursor->Current();
    const bool listOpen = list && list->active();
    const QString at = listOpen ? m_cursor->GetCurrentERI() : QString();
    const bool changed = applyDataFilters();
    if (changed && listOpen) {
        m_cursor->ForgetLoadedERI();
        m_cursor->Reopen(at.isEmpty() ? QStringLiteral(".") : at);
    }
}

// --- relation view ------------------------------------------------------------------------------

bool KxnDBController::VchrRelCall(QObject *sender, const QString &mainERI)
{
    if (!IsDataSetReady())
        return false;
    bool isDoDefault = true;
    if (OnVchrRelCall)
        OnVchrRelCall(sender, mainERI, isDoDefault);
    if (!isDoDefault)
        return false;
    return LocateRecord(mainERI);
}

bool KxnDBController::LocateRecord(const QString &eri)
{
    // Without a bound key list there is nothing to show a record in (a warning said so).
    kx::DataSet *list = m_cursor->Current();
    if (!IsDataSetReady() || !m_cursor->Client() || !list || !list->active())
        return false;
    // Showing a record by its identifier is a query.
    const KxnPrcPermissionCheck &check = permissionCheck();
    if (!m_prcName.isEmpty() && check && !check(m_prcName, QStringLiteral("I"))) {
        ShowPrcRefusal(QStringLiteral("I"));
        return false;
    }
    const auto notShown = [this, &eri] {
        tellNotShown(eri);
        return false;
    };
    // The list may still hold the key of a record another program deleted since: the
    // record read back must be the one asked for, else the form goes back to the record
    // it showed and the user is told.
    const QString before = m_cursor->GetCurrentERI();
    const auto shownOrBack = [this, &eri, &before, &notShown] {
        if (m_cursor->GetClientERI().trimmed().compare(eri.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
        if (!before.isEmpty())
            m_cursor->LocateERI(before);
        return notShown();
    };
    if (m_cursor->LocateERI(eri))
        return shownOrBack();
    // The search controls narrow the list through SQLWhere, the active query scheme's part
    // joined in; without the search the list holds the scheme's rows.
    const QString search = GetStrPropDef(list, QStringLiteral("SQLWhere"), QString());
    const QString scheme = GetStrPropDef(list, QStringLiteral("SQLWherePub"), QString());
    if (search.trimmed().isEmpty() || search.trimmed() == scheme.trimmed())
        return notShown();
    // The wider list is read without loading any record on the way; when it does not hold
    // the record either, the search comes back on the record shown before.
    bool found = false;
    {
        m_cursor->SetFetch(true);
        auto fetchBack = qScopeGuard([this] { m_cursor->SetFetch(false); });
        const auto readWith = [list](const QString &where) {
            SetStrPropValue(list, QStringLiteral("SQLWhere"), where);
            list->open();
        };
        try {
            readWith(scheme);
            found = m_cursor->LocateERI(eri);
            if (!found) {
                readWith(search);
                m_cursor->LocateERI(before);
            }
        } catch (...) {
            if (GetStrPropDef(list, QStringLiteral("SQLWhere"), QString()) != search)
                SetStrPropValue(list, QStringLiteral("SQLWhere"), search);
            throw;
        }
    }
    if (!found)
        return notShown();
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_SEARCHDROPPED));
    m_cursor->Reopen(eri);
    return shownOrBack();
}

void KxnDBController::tellNotShown(const QString &eri)
{
    // Why the list cannot hold the record: it is outside the rows the user may see, or
    // outside what the form lists (its query scheme, its own conditions), or gone.
    QString text = QStringLiteral("找不到此单据！");
    QString title;
    try {
        const QString table =
            FromClauseTableName(GetStrPropDef(GetDataSet(), QStringLiteral("SQLFrom"), QString())).section(u' ', 0, 0);
        const QString sql = QStringLiteral("SELECT ERI FROM %1 WHERE ERI=:ERI").arg(table);
        if (IsSqlIdentifier(table) && HasDBSQLRows(sql, {eri})) {
            QString error;
            const QString restriction = RowRestriction(table, &error);
            if (!error.isEmpty()
                || (!restriction.isEmpty() && !HasDBSQLRows(sql + QStringLiteral(" AND (%1)").arg(restriction), {eri}))) {
                text = KxRowRestriction::recordRefusal();
                title = PrcRefusalTitle();
            } else {
                text = QStringLiteral("此单据不在本作业目前的资料范围内，无法显示！");
            }
        }
    } catch (const std::exception &e) {
        qWarning("%s: why record %s is not shown was not read: %s", qPrintable(objectName()), qPrintable(eri), e.what());
    }
    ShowKxnError(text, title, 0, 0);
}

// ======================================================================================
// Unit routines
// ======================================================================================

QStringList ExtractCalls(const QString &name, QString &text, QList<QPair<qsizetype, qsizetype>> *spans)
{
    QStringList calls;
    if (spans)
        spans->clear();
    if (name.isEmpty())
        return calls;
    const auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(name, from);
        if (at < 0)
            break;
        qsizetype open = at + name.size();
        while (open < text.size() && text.at(open).isSpace())
            ++open;
        const bool wordStart = at == 0 || !isWordChar(text.at(at - 1));
        if (!wordStart || open >= text.size() || text.at(open) != u'(') {
            from = at + name.size(); // a longer word or a name without a call
            continue;
        }
        const qsizetype close = text.indexOf(u')', open + 1);
        if (close < 0)
            break;
        const QString call = text.mid(at, close - at + 1);
        calls << call;
        qsizetype end = text.indexOf(u':', open + 1);
        if (end < 0 || end > close)
            end = close;
        const QString first = text.mid(open + 1, end - open - 1);
        text.replace(at, close - at + 1, first);
        if (spans)
            spans->append({at, first.size()});
        from = at + first.size();
    }
    return calls;
}
