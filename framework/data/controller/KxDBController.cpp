#include "framework/data/controller/KxDBController.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/util/KxnTransaction.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QScopeGuard>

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
    m_prcName = prcName;
    m_pm = pm;
    static const QString letters = QStringLiteral("AUDR");
    if (!pm.isEmpty() && std::none_of(letters.begin(), letters.end(), [&pm](QChar c) { return pm.contains(c); }))
        SetUseCursorIndicator(false);
}

void KxnDBController::OpenData(bool isReopenCursor)
{
    if (!GetDataSet())
        return;
    if (isReopenCursor || !m_cursor->Current() || !m_cursor->Current()->active())
        m_cursor->Open();
}

// --- data-link handlers -------------------------------------------------------------------------

void KxnDBController::linkActiveChanged()
{
    kx::DataSet *ds = GetDataSet();
    if (m_destroying || !ds)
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
    const QString cmd = msg.toUpper();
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
    if (m_busy) {
        qWarning("%s: command %s refused while %s", qPrintable(objectName()), qPrintable(cmd),
                 "another command runs");
        return;
    }
    m_busy = true;
    auto done = qScopeGuard([this] { m_busy = false; });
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
            m_cursor->LocateERI(arg.toString());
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
        checkPermitted(QStringLiteral("S"));
    } else if (is("BATCHENGLECT")) {
        checkPermitted(QStringLiteral("K"));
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
    } else if (is("SETLAYOUT")) {
        setLayout(arg.toString());
    } else if (is(KxMsg::DBCTL_SETFETCH)) {
        m_cursor->SetFetch(arg.toBool());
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
    const QString word = letter == QLatin1String("A")   ? QStringLiteral("新增")
                         : letter == QLatin1String("U") ? QStringLiteral("修改")
                                                        : QStringLiteral("删除");
    throw EDatabaseError(QStringLiteral("您无") + word + QStringLiteral("的权限，请洽系统管理者！"));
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
    auto finally = qScopeGuard([this, ds, clone] {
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
}

void KxnDBController::doEdit()
{
    if (!IsDataSetReady())
        return;
    checkPermitted(QStringLiteral("U"));
    kx::DataSet *ds = GetDataSet();
    auto finally = qScopeGuard([this, ds] {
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

void KxnDBController::doPost()
{
    if (!IsDataSetReady())
        return;
    kx::DataSet *ds = GetDataSet();
    m_isUpdateAborted = false;
    const QString p = GetCurrentERI();
    const int s = GetOrdPropDef(ds, QStringLiteral("DataState"), 1);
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
        modulesOn();
        throw;
    }
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_DOPOST));
    bool aborted = false;
    {
        KxnTransaction trans(GetDataSetDatabase(ds));
        try {
            if (editing(ds)) {
                SetOrdPropValue(ds, QStringLiteral("isFalseState"), 1);
                auto back = qScopeGuard([ds] { SetOrdPropValue(ds, QStringLiteral("isFalseState"), 0); });
                ds->post();
            }
            kx::Field *editor = ds->findField(QStringLiteral("EDITORCODE"));
            if (!editing(ds) && editor && editor->asString().isEmpty() && SysInfo()) {
                SetOrdPropValue(ds, QStringLiteral("isFalseState"), 1);
                auto back = qScopeGuard([ds] { SetOrdPropValue(ds, QStringLiteral("isFalseState"), 0); });
                ds->edit();
                editor->setAsString(SysInfo()->LoginUserId);
                ds->post();
            }
            const bool fire = GetBoolPropDef(ds, QStringLiteral("isFireRealPost"), true);
            SetOrdPropValue(ds, QStringLiteral("isFireRealPost"), 0);
            {
                auto restore = qScopeGuard([ds, fire] { SetOrdPropValue(ds, QStringLiteral("isFireRealPost"), fire ? 1 : 0); });
                sendData(KxMsg::POST);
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
            SetOrdPropValue(ds, QStringLiteral("isFalseState"), 0);
            try {
                trans.Rollback();
            } catch (const std::exception &e) {
                qWarning("%s: rollback failed: %s", qPrintable(objectName()), e.what());
            }
            sendData(KxMsg::REEDIT);
            modulesOn();
            throw;
        }
    }
    setDataState(1);
    m_eri = p;
    modulesOn();
    releaseRecInUseFields();
    if (aborted) {
        // The record is gone or changed: show what the database holds.
        m_cursor->Reopen(p);
        return;
    }
    if (s == 3)
        m_cursor->OwnQuery()->SetSQLWhere(QString());
    if (OnFinishPost)
        OnFinishPost(this, s == 3);
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_FINISHPOST));
    m_cursor->Reopen(p);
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
    if (isCheckRecInUse && CheckDelRefs) {
        const QString refusal = CheckDelRefs(ds, GetDataSetTableName(ds));
        if (!refusal.isEmpty())
            throw EDatabaseError(refusal);
    }
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_BEFDELETE));
    if (BefDelete)
        BefDelete(this);
    const QString next = m_cursor->GetNextERI();
    {
        KxnTransaction trans(GetDataSetDatabase(ds));
        try {
            sendData(KxMsg::DELETE);
            trans.Commit();
            sendData(KxMsg::COMMITUPDATES);
        } catch (...) {
            try {
                trans.Rollback();
            } catch (const std::exception &e) {
                qWarning("%s: rollback failed: %s", qPrintable(objectName()), e.what());
            }
            sendData(KxMsg::CANCEL);
            throw;
        }
    }
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_DODELETE));
    m_cursor->Reopen(next);
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_FINISHDELETE));
    if (OnFinishDelete)
        OnFinishDelete(this);
}

void KxnDBController::doRefresh()
{
    if (!IsDataSetReady())
        return;
    m_cursor->ForgetLoadedERI();
    m_cursor->Reopen(QStringLiteral("."));
    NotifyClients(QString::fromLatin1(KxMsg::DBCTL_DOREFRESH));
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
