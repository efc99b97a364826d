/*
 * Assembles a query's SQL from stored select, from, where and order-by parts, rebuilding it
 * whenever a part is set and once more after loading, and drives record work through string
 * commands that reach HandleMsg via its message object. The command handlers doPost, doCancel,
 * doDelete, doAppend, doEdit and doReEdit wrap each dataset call in before and after
 * notifications. Flags such as isRealPost, isUpdating and isCloning are raised around these calls
 * and cleared by scope guards. Dataset hooks notify chains, snapshot field values into m_oldValues
 * after insert or edit, and fill new records with a generated ERI. A child query holds a backup of
 * the current row or result, and CheckUniqueFields compares against m_oldValues when DataState is
 * Edit.
 */
#include "framework/data/query/KxAdoQuery.h"

#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/util/KXDButil.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QCoreApplication>
#include <QScopeGuard>

using kx::DataSetState;
using kx::EDatabaseError;
using kx::Field;

namespace {

// Field name looked up by AssignNewERI, backupRecords, doAfterInsert and doAfterOpen; a dataset
// without this field gets no generated value and is written without key fields.
const QString kERI = QStringLiteral("ERI");

} // namespace

KxnAdoQry::KxnAdoQry(QObject *owner)
    : ExtADOQuery(owner)
    , KxQueryLinks(this)
{
    // Every message delivered to the message object goes to HandleMsg, which sets result itself.
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &arg, int &result) {
        HandleMsg(msg, arg, result);
    });
    m_eri = new KxnERI(this);
    // Posts and deletes write the row at once to the table of SQLFrom.
    setRequestLive(true);
}

KxnAdoQry::~KxnAdoQry()
{
    // doAfterOpen installs an OnValidate handler that captures this only when a unique list is
    // set, so only then are the handlers on all fields cleared before the query goes away.
    if (!Validate_UniqueFlds.isEmpty())
        for (Field *f : fields())
            f->OnValidate = nullptr;
}

QObject *KxnAdoQry::ERIGeneratorObject() const
{
    return m_eri;
}

void KxnAdoQry::SetConnection(const QString &connectionName)
{
    // Example: with isRPS on and a repository whose GetConnection is empty, a given name is
    // replaced by the driver's database name; an empty given name stays empty whatever the
    // repository holds.
    QString name = connectionName;
    if (!name.isEmpty() && isRPS)
        if (KxnRepository *rps = Repository()) {
            QString own = rps->GetConnection();
            if (own.isEmpty())
                own = rps->DBDriver()->GetDatabaseName();
            if (!own.isEmpty())
                name = own;
        }
    setDatabaseName(name);
}

// --- SQL parts --------------------------------------------------------------------------------

QString KxnAdoQry::UpperAsciiLetters(const QString &text)
{
    // Subtracting 0x20 maps 'a'..'z' onto 'A'..'Z'; every other character, including non-ASCII
    // letters, keeps its case.
    QString out = text;
    for (QChar &c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 0x20);
    return out;
}

QString KxnAdoQry::DoubleToSingleQuotes(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Worked example: NAME="O'Neil" becomes NAME='O''Neil': the opening double quote switches to
    // Double and emits a single quote, the inner single quote is doubled, and the closing double
    // quote emits a single quote and returns to Plain. Text inside single quotes is copied
    // unchanged, so A='x"y' stays as it is.
    enum { Plain, Single, Double } state = Plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (state) {
        case Plain:
            if (c == u'\'') {
                state = Single;
                out += c;
            } else if (c == u'"') {
                state = Double;
                out += u'\'';
            } else {
                out += c;
            }
            break;
        case Single:
            out += c;
            if (c == u'\'') {
                // A doubled single quote is copied whole and keeps the literal open; a lone one
                // closes it.
                if (i + 1 < text.size() && text.at(i + 1) == u'\'')
                    out += text.at(++i); // '' inside a literal
                else
                    state = Plain;
            }
            break;
        case Double:
            if (c == u'"') {
                // Example: "a""b" becomes 'a"b'.
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    out += u'"'; // "" inside a literal is one double quote
                    ++i;
                } else {
                    state = Plain;
                    out += u'\'';
                }
            } else if (c == u'\'') {
                out += QStringLiteral("''");
            } else {
                out += c;
            }
            break;
        }
    }
    return out;
}

void KxnAdoQry::setPart(QString &store, const QString &value, const char *item, const QString &reported)
{
    // reported is the caller's text, so for the upper-cased parts OnSQLChanged sees the value as
    // given rather than the stored one.
    store = value;
    BuildSQL();
    if (OnSQLChanged)
        OnSQLChanged(*this, QString::fromLatin1(item), reported);
}

// These four parts store upper-cased ASCII letters but report the original text to OnSQLChanged.
void KxnAdoQry::SetSQLSelect(const QString &v) { setPart(m_select, UpperAsciiLetters(v), "SQLSelect", v); }
void KxnAdoQry::SetSQLFrom(const QString &v) { setPart(m_from, UpperAsciiLetters(v), "SQLFrom", v); }
void KxnAdoQry::SetSQLOrderBy0(const QString &v) { setPart(m_orderBy0, UpperAsciiLetters(v), "SQLOrderBy0", v); }
void KxnAdoQry::SetSQLOrderBy(const QString &v) { setPart(m_orderBy, UpperAsciiLetters(v), "SQLOrderBy", v); }
void KxnAdoQry::SetSQLWhere0(const QString &v)
{
    // Where0 is checked and stored as given, with no quote rewriting.
    KxCheckWherePart(QStringLiteral("SQLWhere0"), v);
    setPart(m_where0, v, "SQLWhere0", v);
}

// Both the check and the event see the rewritten text, not the caller's.
#define KX_ADO_QUOTED_SETTER(Name, store)                                                                              \
    void KxnAdoQry::Set##Name(const QString &v)                                                                        \
    {                                                                                                                  \
        const QString text = DoubleToSingleQuotes(v);                                                                  \
        KxCheckWherePart(QStringLiteral(#Name), text);                                                                 \
        setPart(store, text, #Name, text);                                                                             \
    }
KX_ADO_QUOTED_SETTER(SQLWhere, m_where)
KX_ADO_QUOTED_SETTER(SQLWhere1, m_where1)
KX_ADO_QUOTED_SETTER(SQLWhere2, m_where2)
KX_ADO_QUOTED_SETTER(SQLWhere3, m_where3)
KX_ADO_QUOTED_SETTER(SQLWhereP, m_whereP)
#undef KX_ADO_QUOTED_SETTER

void KxnAdoQry::SetSQLWhereC(const QString &v)
{
    // Only SQLWhereC and SQLWherePerm skip an unchanged value, so setting the same text again
    // neither rebuilds the SQL nor fires OnSQLChanged.
    if (v == m_whereC)
        return;
    KxCheckWherePart(QStringLiteral("SQLWhereC"), v);
    setPart(m_whereC, v, "SQLWhereC", v);
}

void KxnAdoQry::SetSQLWherePerm(const QString &v)
{
    if (v == m_wherePerm)
        return;
    KxCheckWherePart(QStringLiteral("SQLWherePerm"), v);
    setPart(m_wherePerm, v, "SQLWHEREPERM", v);
}

QString KxnAdoQry::BuildSQL()
{
    // Returns an empty string and leaves the SQL untouched while Select or From is empty or while
    // the query is loading; loaded calls this again afterwards.
    if (m_select.isEmpty() || m_from.isEmpty() || isLoading())
        return {};
    QString text = QStringLiteral("SELECT ") + m_select + QStringLiteral(" FROM ") + m_from;
    // Where parts are joined in the fixed order Where0, Where, 1 to 3, P, C, Perm, and macros are
    // expanded for the engine of the current connection only in the where clause.
    const QString where =
        KxJoinWhereParts({m_where0, m_where, m_where1, m_where2, m_where3, m_whereP, m_whereC, m_wherePerm});
    if (!where.isEmpty())
        text += QStringLiteral(" WHERE ") + ExpandSQLMacros(where, KxSql::engineOf(connection()));
    // Order-by merging also receives the From text.
    const QString order = KxMergeOrderBy(m_orderBy0, m_orderBy, m_from);
    if (!order.isEmpty())
        text += QStringLiteral(" ORDER BY ") + order;
    setSql({text});
    return text;
}

void KxnAdoQry::loaded()
{
    // During loading, part setters build nothing, so the SQL is assembled here once all parts are
    // in; the update and cloning flags are reset because loaded values may have set them.
    ExtADOQuery::loaded();
    BuildSQL();
    isUpdating = false;
    isCloning = false;
}

bool KxnAdoQry::Exists()
{
    // m_exists is cleared first, so an exception from close or open answers false. A TableName
    // that is not an identifier answers false without touching the query.
    m_exists = false;
    try {
        if (!IsSqlIdentifier(TableName.trimmed()))
            return false;
        // The query is closed and reopened on the probe text, so afterwards it no longer runs the
        // SQL built from the parts.
        close();
        setSqlText(QStringLiteral("Select * from ") + TableName.trimmed());
        open();
        m_exists = true;
    } catch (...) {
        m_exists = false;
    }
    return m_exists;
}

// --- commands -------------------------------------------------------------------------------------

void KxnAdoQry::HandleMsg(const QString &command, const QVariant &arg, int &result)
{
    // Every command answers 0 except CHKRQRFLD and QRYUPDABORTED, which set result; unknown names
    // also answer 0.
    result = 0;
    const auto is = [&command](const char *name) { return KxMsg::is(command, name); };
    if (is(KxMsg::AUTOOPEN)) {
        // m_busy keeps a nested AUTOOPEN, which processEvents can deliver, from opening again, and
        // the guard clears it even when open throws.
        if (isAutoOpen && !active() && !m_busy) {
            m_busy = true;
            auto guard = qScopeGuard([this] { m_busy = false; });
            disableControls();
            // As with the append message, controls are enabled again however the open ends.
            auto enable = kx::Cleanup("controls after auto-open", [this] { enableControls(); });
            QCoreApplication::processEvents();
            open();
            enable.done();
        }
    } else if (is(KxMsg::POST)) {
        doPost();
    } else if (is(KxMsg::CANCEL)) {
        doCancel();
    } else if (is(KxMsg::DELETE)) {
        doDelete();
    } else if (is(KxMsg::APPEND)) {
        doAppend();
    } else if (is(KxMsg::EDIT)) {
        doEdit();
    } else if (is(KxMsg::REEDIT)) {
        doReEdit();
    } else if (is(KxMsg::CLONE)) {
        // isCloning stays true while the backup is taken and both notifications are sent, so an
        // insert in that span leaves m_oldValues untouched.
        isCloning = true;
        auto guard = qScopeGuard([this] { isCloning = false; });
        backupRecords();
        notify(KxMsg::BACKUPRECORDS);
        // Cloning from the backup copies no fields in this query.
        notify(KxMsg::CLONEFROMBACKUP);
    } else if (is(KxMsg::CLONEEDITINGRECORD)) {
        isCloning = true;
        // While set, doAppend inserts instead of appending; the guard clears both flags.
        isCloneEditing = true;
        auto guard = qScopeGuard([this] {
            isCloning = false;
            isCloneEditing = false;
        });
        // Each CLONEEDITINGRECORD replaces the previous snapshot with the current record's fields,
        // which BackupFields exposes.
        m_backupFields = std::make_unique<KxnFields>();
        m_backupFields->LoadFromDataSet(this);
        // The copies themselves copy nothing here.
    } else if (is(KxMsg::ADDCHN) || is(KxMsg::DELCHN)) {
        // ADDCHN adds the chain object passed in arg, and DELCHN removes it.
        link(m_chains, arg.value<QObject *>(), is(KxMsg::ADDCHN));
    } else if (is(KxMsg::ACTIVECHNS) || is(KxMsg::INACTIVECHNS)) {
        // Both commands become ACTIVE or INACTIVE messages to every chain.
        sendToChains(QString::fromLatin1(is(KxMsg::ACTIVECHNS) ? KxMsg::ACTIVE : KxMsg::INACTIVE));
    } else if (is(KxMsg::COMMITUPDATES)) {
        forward(command, arg);
    } else if (is(KxMsg::SETDATASTATE)) {
        // CheckUniqueFields treats the stored value as edit state only when it equals
        // DataSetState::Edit.
        m_dataState = arg.toInt();
        forward(command, arg);
    } else if (is(KxMsg::SETOPMASTER)) {
        // Op-master state decides whether doPost runs the blank and unique checks, whether
        // backupRecords reads only the current row, and whether a re-edit keeps the old snapshot.
        m_isOpMaster = arg.toBool();
        forward(command, arg);
    } else if (is(KxMsg::BACKUPRECORDS)) {
        backupRecords();
        forward(command, arg);
    } else if (is(KxMsg::CLONEFROMBACKUP)) {
        forward(command, arg);
    } else if (is(KxMsg::CHKNONBLANKFLD)) {
        if (!Validate_BlankFlds.isEmpty())
            CheckRequiredFields(this, Validate_BlankFlds);
    } else if (is(KxMsg::CHKRQRFLD)) {
        const Field *required = RequiredField();
        Field *f = required ? findField(required->fieldName()) : nullptr;
        // Answers 0 when the required field exists here and is blank, and 1 otherwise, including
        // when no required field is set or this query has no field of that name.
        result = (f && IsFieldBlank(f)) ? 0 : 1;
    } else if (is(KxMsg::QRYUPDABORTED)) {
        result = m_isUpdateAborted ? 1 : 0;
    }
    // AddClient, DelClient, BLANKRECORD, FIREREALPOST and BFREALPOST are not commands here.
}

// --- new records ------------------------------------------------------------------------------

QString KxnAdoQry::tableName() const
{
    // The name is cut at the first space, so an alias written after the table name is dropped.
    return FromClauseTableName(m_from).section(u' ', 0, 0);
}

void KxnAdoQry::AssignNewERI()
{
    KxnRepository *rps = Repository();
    // The table number is looked up only for bank 1 with a repository and a negative TableNr, and
    // is stored, so later calls reuse it.
    if (TableNr < 0 && rps && TableBankNr == 1) {
        const QString table = GetDataSetTableName(this).section(u' ', 0, 0);
        if (!rps->HasTable(table))
            throw EDatabaseError(
                QStringLiteral("资料表 %1 不在 K_TBL 中，无法产生新的 ERI").arg(table.isEmpty() ? QStringLiteral("?") : table));
        TableNr = rps->GetTableNr(table);
    }
    Field *eri = findField(kERI);
    // No value is written when TableNr stays negative or the dataset has no ERI field.
    if (TableNr < 0 || !eri)
        return;
    m_eri->SetTableBankNr(TableBankNr);
    m_eri->SetTableNr(TableNr);
    eri->setValue(m_eri->GetNewERI());
}

void KxnAdoQry::defaultFill()
{
    // Initialing is on while the record is blanked and given an ERI, so CheckUniqueFields returns
    // at once; the cleanup turns it off and sends the end message however that step ends.
    SetInitialing(true);
    notify(KxMsg::MSTDEFAULTFILL);
    {
        auto end = kx::Cleanup("end of default fill", [this] {
            SetInitialing(false);
            notify(KxMsg::MSTDEFAULTFILLEND);
        });
        BlankCurrentRecord(this);
        // A TableNr of -2 skips ERI assignment entirely, while other negative values let
        // AssignNewERI try the repository.
        if (TableNr != -2)
            AssignNewERI();
        end.done();
    }
    // The user hook runs only once initialing is off, inside its own fill and end messages, so
    // listeners see a second fill cycle when BeforeOnNewRecord is set.
    if (!isInitialing() && BeforeOnNewRecord) {
        notify(KxMsg::MSTDEFAULTFILL);
        auto end = kx::Cleanup("end of default fill", [this] { notify(KxMsg::MSTDEFAULTFILLEND); });
        BeforeOnNewRecord(*this);
        end.done();
    }
}

// --- record life cycle --------------------------------------------------------------------------

void KxnAdoQry::doPost()
{
    isRealPost = true;
    // The guard clears both flags even when a check or the post throws; a check that throws stops
    // the call before MSTBEFPOST is sent.
    auto end = qScopeGuard([this] {
        isUpdating = false;
        isRealPost = false;
    });
    if (m_isOpMaster) {
        if (!Validate_BlankFlds.isEmpty())
            CheckRequiredFields(this, Validate_BlankFlds);
        if (!Validate_UniqueFlds.isEmpty())
            CheckUniqueFields();
    }
    notify(KxMsg::MSTBEFPOST);
    isUpdating = true;
    // post runs only in Edit or Insert state, but the before and after messages are sent either
    // way.
    if (state() == DataSetState::Edit || state() == DataSetState::Insert)
        post();
    isUpdating = false;
    notify(KxMsg::MSTAFTPOST);
}

void KxnAdoQry::doCancel()
{
    isRealPost = true;
    auto end = qScopeGuard([this] {
        isUpdating = false;
        isRealPost = false;
    });
    notify(KxMsg::MSTBEFCANCEL);
    // cancel runs only on an active dataset; both messages are sent regardless.
    if (active())
        cancel();
    notify(KxMsg::MSTAFTCANCEL);
}

void KxnAdoQry::doDelete()
{
    isRealPost = true;
    auto end = qScopeGuard([this] { isRealPost = false; });
    notify(KxMsg::MSTBEFDEL);
    // Unlike append and edit, the after message is not sent when deleteRecord throws.
    deleteRecord();
    notify(KxMsg::MSTAFTDEL);
}

void KxnAdoQry::doEdit()
{
    // Nothing happens on an inactive dataset or one already editing or inserting; an empty dataset
    // is appended to instead, with the append messages.
    if (!active() || state() == DataSetState::Insert || state() == DataSetState::Edit)
        return;
    if (isEmpty()) {
        doAppend();
        return;
    }
    notify(KxMsg::MSTBEFEDIT);
    auto end = kx::Cleanup("after-edit message", [this] { notify(KxMsg::MSTAFTEDIT); });
    edit();
    end.done();
}

void KxnAdoQry::doReEdit()
{
    if (!active())
        return;
    // Unlike doEdit, REEDIT is sent even when the dataset was already editing. m_reEditing lets
    // doAfterEdit keep an op master's earlier snapshot, so the values taken when editing began
    // survive.
    m_reEditing = true;
    auto end = qScopeGuard([this] { m_reEditing = false; });
    if (state() != DataSetState::Insert && state() != DataSetState::Edit) {
        if (isEmpty())
            append();
        else
            edit();
    }
    notify(KxMsg::REEDIT);
}

void KxnAdoQry::doAppend()
{
    notify(KxMsg::MSTBEFAPPEND);
    // Sent however the append ends; when the append failed, a failure of the message is
    // only logged (the append's is the one reported).
    auto end = kx::Cleanup("after-append message", [this] { notify(KxMsg::MSTAFTAPPEND); });
    if (isCloneEditing)
        insert();
    else
        append();
    end.done();
}

void KxnAdoQry::backupRecords()
{
    // The backup query is created once and held in a QPointer, so if it has been deleted a new one
    // is made on the next call.
    if (!m_backupQuery) {
        m_backupQuery = new KxnAdoQry(this);
        m_backupQuery->setObjectName(objectName() + QStringLiteral("Backup"));
        m_backupQuery->isRPS = false; // it takes this query's connection as it is
    }
    KxnAdoQry *b = m_backupQuery;
    b->close();
    b->setDatabaseName(databaseName());
    Field *eri = findField(kERI);
    if (m_isOpMaster && eri) {
        b->SetSQLSelect(m_select);
        b->SetSQLFrom(m_from);
        // The where part is set first so that the rebuilt SQL contains the BACKUP_ERI parameter
        // filled on the next line.
        b->SetSQLWhere(QStringLiteral("ERI=:BACKUP_ERI"));
        b->paramByName(QStringLiteral("BACKUP_ERI")).setAsString(eri->asString());
    } else {
        b->setSql(sql());
        // Parameters are copied by position, up to the shorter of the two lists.
        for (int i = 0; i < params().count() && i < b->params().count(); ++i)
            b->params()[i] = params()[i];
    }
    b->open();
}

// --- dataset hooks ------------------------------------------------------------------------------

QString KxnAdoQry::updateTableName() const
{
    return tableName();
}

void KxnAdoQry::doBeforeDelete()
{
    // Chains hear of each slave delete and insert before or after the base handler runs, matching
    // the hook's timing.
    notifyChain(KxMsg::SLVBEFDEL);
    ExtADOQuery::doBeforeDelete();
}

void KxnAdoQry::doAfterDelete()
{
    notifyChain(KxMsg::SLVAFTDEL);
    ExtADOQuery::doAfterDelete();
}

void KxnAdoQry::doBeforeInsert()
{
    notifyChain(KxMsg::SLVBEFINS);
    ExtADOQuery::doBeforeInsert();
}

void KxnAdoQry::doAfterInsert()
{
    // A non-empty ERI is written back as a string value before the chains are told.
    if (Field *eri = findField(kERI); eri && !eri->asString().isEmpty())
        eri->setValue(eri->asString());
    notifyChain(KxMsg::SLVAFTINS);
    // Outside a clone, the inserted values become the baseline that CheckUniqueFields compares
    // against in edit state.
    if (!isCloning)
        m_oldValues.LoadFromDataSet(this);
    ExtADOQuery::doAfterInsert();
}

void KxnAdoQry::doAfterEdit()
{
    // The snapshot taken here is the edit-state baseline for the unique check; a re-edit of an op
    // master keeps the earlier one.
    if (!(m_reEditing && m_isOpMaster))
        m_oldValues.LoadFromDataSet(this);
    ExtADOQuery::doAfterEdit();
}

void KxnAdoQry::doAfterOpen()
{
    isCloning = false;
    // Rows are written by their ERI when they have one.
    setUpdateKeyFields(findField(kERI) ? QStringList{kERI} : QStringList{});
    // The last field of the unique list checks the list when its value changes.
    const QStringList unique = Validate_UniqueFlds.split(u';', Qt::SkipEmptyParts);
    // Example: "CODE;NAME;" hooks NAME only, and only when NAME has no handler yet, so reopening
    // does not replace an existing handler.
    if (!unique.isEmpty())
        if (Field *f = findField(unique.last().trimmed()); f && !f->OnValidate)
            f->OnValidate = [this](Field &) { CheckUniqueFields(); };
    ExtADOQuery::doAfterOpen();
}

void KxnAdoQry::doOnNewRecord()
{
    // Each new record is default-filled before the base new-record handling runs.
    defaultFill();
    ExtADOQuery::doOnNewRecord();
}

// --- unique check -----------------------------------------------------------------------------------

void KxnAdoQry::CheckUniqueFields()
{
    try {
        // Skipped while initialing, with an empty From, or with an empty unique list.
        if (isInitialing() || m_from.isEmpty() || Validate_UniqueFlds.trimmed().isEmpty())
            return;
        // The check gets a separate, unopened query on the same connection as its probe.
        ExtADOQuery probe;
        probe.setDatabaseName(databaseName());
        KxCheckUniqueFields(*this, Validate_UniqueFlds, tableName(), m_dataState == int(DataSetState::Edit),
                            m_oldValues, probe);
    } catch (...) {
        // Any exception first fires OnValidateUniqueError with false and is then rethrown.
        if (OnValidateUniqueError)
            OnValidateUniqueError(*this, false);
        throw;
    }
}
