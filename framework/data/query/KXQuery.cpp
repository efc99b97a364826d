/*
 * Implements KxnQuery, a cached-updates query whose SQL is assembled from separate select, from,
 * where and order-by parts. It loads dictionary schema, field domains, validation hooks and
 * lookups, and writes each pending row itself in updateRecord. Those writes guard against lost
 * updates by checking the row's LASTUPD stamp and the values each column was read with. HandleMsg
 * is a string-command handler that drives edit, append, post, cancel, delete, clone and client or
 * chain registration, and notifies clients and chains around each step. An operating master
 * (m_isOpMaster) takes edit and save locks from the concurrency controller and gives them back
 * after saving, cancelling, deleting or committing. Free functions hold the reusable parts: the
 * where-part check, order-by merging, domain formatting and the unique-value probe.
 */
#include "framework/data/query/KXQuery.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/text/KxNumKind.h"
#include "framework/core/text/KxTextUtil.h"
#include "framework/data/controller/KxConcurCtl.h"
#include "framework/data/controller/KxVchrRelCtl.h"
#include "framework/data/query/KxQueryDictionary.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/util/KXLookupItem.h"
#include "platform/sql/SqlDialect.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/DelphiFormat.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QStringEncoder>

#include <utility>

using kx::DataSetState;
using kx::EDatabaseError;
using kx::Field;
using kx::FieldKind;
using kx::FieldType;
using kx::UpdateAction;
using kx::UpdateKind;

namespace {

// LASTUPD carries a row's save stamp and ERI its record key; both are always left out of clones
// and take part in the update checks.
const QString kLastUpd = QStringLiteral("LASTUPD");
const QString kERI = QStringLiteral("ERI");

// Wraps the query as a QVariant so it can travel as a notification argument.
QVariant objArg(QObject *o)
{
    return QVariant::fromValue<QObject *>(o);
}

// Numeric kind of a domain name: 1..10 for the known names, 0 for any other.
int domainKind(const QString &domain)
{
    static const char *const names[] = {"QUANTITY", "PRICE",   "AMOUNT",  "TOTAL",    "TAX",
                                        "PERCENT",  "RATE",    "MEASURE", "INVPRICE", "INVAMOUNT"};
    // The position in the list plus one is the kind: " price" trims and upper-cases to "PRICE" and
    // gives 2, while "WEIGHT" gives 0.
    const QString d = domain.trimmed().toUpper();
    for (int i = 0; i < 10; ++i)
        if (d == QLatin1String(names[i]))
            return i + 1;
    return 0;
}

bool isZeroWhenNull(const Field *f)
{
    // Numeric types for which a null source clones as 0 rather than null (see cloneFromBackup).
    switch (f->dataType()) {
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::Float:
    case FieldType::Currency:
        return true;
    default:
        return false;
    }
}

// Text cut to a byte width of code page 936 without leaving half a character.
QString cutToBytes(const QString &text, int width)
{
    // Width 0 or less means no limit; at two bytes a character at most, 5 characters into width 10
    // always fit without encoding.
    if (width <= 0 || text.size() * 2 <= width) // at most two bytes a character: fits
        return text;
    // Text no longer than the width in characters fits when every character is ASCII, because each
    // then takes one byte.
    if (text.size() <= width) {
        // Plain ASCII is one byte a character: it fits without encoding.
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            return text;
    }
    QStringEncoder enc("GBK");
    // Without a GBK codec the cut is made by character count instead of by bytes.
    if (!enc.isValid())
        return text.left(width);
    const QByteArray bytes = enc.encode(text);
    if (bytes.size() <= width)
        return text;
    QStringDecoder dec("GBK");
    // Example: width 5 and "AB" followed by two Chinese characters encode to 6 bytes; the first 5
    // bytes end inside the second Chinese character, and that is what TrimBrokenDBCS is given.
    return dec.decode(TrimBrokenDBCS(bytes.left(width)));
}

// Bytes from..from+count-1 (0-based) of a text in code page 936, trimmed.
QString bytesAt(const QString &text, int from, int count)
{
    QStringEncoder enc("GBK");
    QStringDecoder dec("GBK");
    // Without the codec the offsets count characters rather than bytes.
    if (!enc.isValid() || !dec.isValid())
        return text.mid(from, count).trimmed();
    const QByteArray bytes = enc.encode(text);
    // Offsets are bytes of the GBK encoding; takeEditLock reads the lock holder's user, computer
    // and time at fixed byte positions this way.
    QByteArray part = bytes.mid(from, count);
    return QString(dec.decode(part)).trimmed();
}

int shareMode()
{
    // No SysInfo means share mode 0, the lock-record mode that takeEditLock and takeSaveLock treat
    // specially.
    return SysInfo() ? SysInfo()->ShareMode : 0;
}

// Text fields: their values pass the code-page translation between the record and the
// database.
bool isTextField(const Field *f)
{
    switch (f->dataType()) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Memo:
        return true;
    default:
        return false;
    }
}

// The test that a column still holds the value its record was read with, the value
// bound to :param: "COL IS NULL" for a null. SQLite keeps dates as text of several
// forms ("2024-01-01", "... 10:00:00.000") that read as the same time, and decimals
// rounded to their scale on reading, so those compare as what they read as. SQL
// Server compares long text and bytes only once cast to a comparable type.
QString realPostOldValueTest(const Field *f, const QString &param, bool isNull, SqlEngine engine)
{
    const QString col = f->fieldName();
    const QString p = u':' + param;
    // A null old value becomes an IS NULL test with no parameter, so updateRecord binds parameters
    // only for non-null old values.
    if (isNull)
        return col + QStringLiteral(" IS NULL");
    if (engine == SqlEngine::SqlServer) {
        switch (f->dataType()) {
        case FieldType::Memo: return QStringLiteral("CAST(%1 AS NVARCHAR(MAX))=%2").arg(col, p);
        case FieldType::Bytes: return QStringLiteral("CAST(%1 AS VARBINARY(MAX))=%2").arg(col, p);
        default: return col + u'=' + p;
        }
    }
    switch (f->dataType()) {
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: return QStringLiteral("(%1=%2 OR julianday(%1)=julianday(%2))").arg(col, p);
    // The second arg fills the scale: a BCD field of size 2 and parameter OLD$PRICE give
    // "ROUND(PRICE,2)=ROUND(:OLD$PRICE,2)"; a negative size becomes scale 0.
    case FieldType::BCD: return QStringLiteral("ROUND(%1,%3)=ROUND(%2,%3)").arg(col, p).arg(qMax(0, f->size()));
    default: return col + u'=' + p;
    }
}

// Splits an order-by item into (table, column) for the duplicate test.
struct OrderKey
{
    QString table, column;
    bool operator==(const OrderKey &o) const
    {
        // Two order items name the same column when table and column both match without regard to
        // case.
        return table.compare(o.table, Qt::CaseInsensitive) == 0 && column.compare(o.column, Qt::CaseInsensitive) == 0;
    }
};

} // namespace

// ======================================================================================
// SQL assembly
// ======================================================================================

QString KxJoinWhereParts(const QStringList &parts)
{
    // Example: {"A=1 OR B=2", " ", "C=3"} gives "(A=1 OR B=2) AND (C=3)"; the parentheses keep
    // each part's OR inside that part.
    QStringList out;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty())
            out << QLatin1Char('(') + p.trimmed() + QLatin1Char(')');
    return out.join(QStringLiteral(" AND "));
}

void KxCheckWherePart(const QString &item, const QString &text)
{
    // Throws EDatabaseError naming the item, the first 120 characters of the text and the reason.
    const auto refuse = [&](const char *why) {
        throw EDatabaseError(QStringLiteral("%1 \"%2\": %3").arg(item, text.left(120), QString::fromLatin1(why)));
    };
    const qsizetype n = text.size();
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // A literal or a quoted name, read as SQL Server reads it: a doubled closing
            // mark inside stands for one ("]]" inside brackets too).
            const qsizetype end = SqlDialect::quotedEnd(text, i);
            // A negative end means the literal or name never closes; otherwise the scan resumes at
            // the returned position, past the quoted content.
            if (end < 0)
                refuse("the quotes do not balance");
            i = end;
            continue;
        }
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // A ")" that comes before its "(", as in "A) OR (B", refuses at once instead of
            // waiting for the end of the text.
            if (--depth < 0)
                refuse("the parentheses do not balance");
        } else if (c == u';') {
            refuse("a where part holds no \";\" outside a literal");
        } else if (c == u'-' && i + 1 < n && text.at(i + 1) == u'-') {
            refuse("a where part holds no \"--\" outside a literal");
        } else if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
            refuse("a where part holds no \"/*\" outside a literal");
        }
        ++i;
    }
    // A "(" still open at the end, as in "(A=1", refuses here.
    if (depth != 0)
        refuse("the parentheses do not balance");
}

QString KxMergeOrderBy(const QString &orderBy0, const QString &orderBy, const QString &fromText)
{
    // A from clause of one table, with or without alias, resolves "ALIAS.X" to "TABLE.X".
    QString table = fromText.trimmed(), alias;
    const QString first = FromClauseTableName(fromText);
    // One table means no comma, a table name of at most two words and a from text of at most three
    // words, as in "ITEM" or "ITEM AS T"; otherwise the whole from text serves as the table key.
    const bool oneTable = !fromText.contains(u',') && first.size() > 0
                          && FromClauseTableName(fromText).split(u' ').size() <= 2
                          && fromText.simplified().toUpper().split(u' ').size() <= 3;
    if (oneTable) {
        const QStringList t = first.split(u' ', Qt::SkipEmptyParts);
        table = t.value(0);
        alias = t.value(1);
    }
    const auto keyOf = [&](const QString &item) {
        QString body = item.simplified();
        const QString up = body.toUpper();
        // The direction is stripped, so "CODE" and "CODE DESC" share a key; the first one met
        // wins, so SQLOrderBy0's direction overrides SQLOrderBy's.
        if (up.endsWith(QLatin1String(" DESC")))
            body.chop(5);
        else if (up.endsWith(QLatin1String(" ASC")))
            body.chop(4);
        body = body.trimmed();
        OrderKey k;
        const qsizetype dot = body.indexOf(u'.');
        if (dot < 0) {
            k.table = table;
            k.column = body;
        } else {
            k.table = body.left(dot).trimmed();
            k.column = body.mid(dot + 1).trimmed();
            // Example: from "ITEM T" makes "T.CODE" key as ("ITEM", "CODE"), the same as a bare
            // "CODE", so the later one of the two is dropped.
            if (!alias.isEmpty() && k.table.compare(alias, Qt::CaseInsensitive) == 0)
                k.table = table;
        }
        return k;
    };
    QStringList items;
    QList<OrderKey> keys;
    // Items are split at the commas between them only: a comma inside a function's
    // parentheses, a literal or a quoted name belongs to its item.
    for (const QString &raw : SqlDialect::splitList(orderBy0 + u',' + orderBy)) {
        const QString item = raw.trimmed();
        // An empty orderBy0 or orderBy leaves an empty item at the joining comma, and that item is
        // skipped here.
        if (item.isEmpty())
            continue;
        const OrderKey k = keyOf(item);
        if (keys.contains(k))
            continue;
        keys << k;
        items << item;
    }
    return items.join(u',');
}

int KxDomainNumKind(const QString &domain)
{
    return domainKind(domain);
}

QString KxDomainOf(const QStringList &domains, const QString &fieldName)
{
    for (const QString &line : domains) {
        const qsizetype eq = line.indexOf(u'=');
        // Lines read "FIELD=DOMAIN"; eq > 0 ignores lines that start with "=", and the first
        // matching line wins.
        if (eq > 0 && line.left(eq).trimmed().compare(fieldName, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

void KxApplyFieldDomains(const QList<Field *> &fields, const QStringList &domains,
                         const std::function<void(Field *)> &hookValidation, bool subjCodeMask)
{
    for (Field *f : fields) {
        const QString domain = KxDomainOf(domains, f->fieldName());
        if (!domain.isEmpty()) {
            // Only fields that have a domain get the validation hook.
            if (hookValidation)
                hookValidation(f);
            // With subjCodeMask a SUBJCODE field gets an edit mask instead of a number format.
            if (subjCodeMask && domain.compare(QLatin1String("SUBJCODE"), Qt::CaseInsensitive) == 0) {
                f->setEditMask(QStringLiteral("AAAA.aaa"));
            } else {
                const int kind = domainKind(domain);
                if (kind > 0 && f->isNumeric())
                    f->setDisplayFormat(NumKindFormat(kind));
            }
        }
        // Runs for every numeric field, with or without a domain, after any domain format was set.
        if (f->isNumeric())
            f->setDisplayFormat(ResolveNumFormat(f->displayFormat()));
    }
}

// ======================================================================================
// KxnQuery
// ======================================================================================

KxnQuery::KxnQuery(QObject *owner)
    : ExtQuery(owner)
    , KxQueryLinks(this)
{
    // With cached updates, posted rows stay pending until realPost or doDelete applies them
    // through OnUpdateRecord.
    setCachedUpdates(true);
    // Every command sent to the message object arrives at HandleMsg with its result passed by
    // reference.
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &arg, int &result) {
        HandleMsg(msg, arg, result);
    });
    m_eri = new KxnERI(this);
    setSessionName(GetDefaultSessionName());
}

KxnQuery::~KxnQuery()
{
    // Fields owned elsewhere must not call back into a query that is gone.
    for (const auto &f : std::as_const(m_hookedFields))
        if (f)
            f->OnValidate = nullptr;
    kx::RunCleanupQuietly("locks and schema of a query given back while leaving", [this] {
        for (auto &lock : {&m_editLock, &m_saveLock})
            if (*lock)
                releaseLock(*lock);
        m_lookupItems.clear();
        releaseSchema();
    });
}

void KxnQuery::setDatabaseName(const QString &name)
{
    // An empty name stays empty; any other name is replaced by the default alias name.
    ExtQuery::setDatabaseName(name.isEmpty() ? name : GetDefaultAliasName());
}

QString KxnQuery::DomainOf(const QString &fieldName) const
{
    return KxDomainOf(m_domains, fieldName);
}

// The flag is ignored: each call rebuilds the definitions, which rebuildLookups turns into lookup
// items.
void KxnQuery::SetReGenSQLLookups(bool)
{
    QStringList defs;
    BuildLookupItems(this, defs);
    m_lookupDefs = defs;
}

// --- SQL parts ----------------------------------------------------------------------------

void KxnQuery::setPart(QString &store, const QString &value, bool upper, const char *item, const char *clientMsg)
{
    // An unchanged value rebuilds nothing and sends neither the change event nor the client
    // message.
    if (store == value)
        return;
    // The select, from and order-by parts are stored upper-cased; where parts keep their case,
    // since upper-casing would change the literals inside them.
    store = upper ? value.toUpper() : value;
    // The SQL is rebuilt before the event and the message go out, so listeners already see the new
    // text.
    BuildSQL();
    if (OnSQLChanged)
        OnSQLChanged(*this, QString::fromLatin1(item), value);
    if (clientMsg)
        notifyClients(clientMsg);
}

void KxnQuery::SetSQLSelect(const QString &v) { setPart(m_select, v, true, "SQLSelect", nullptr); }
void KxnQuery::SetSQLFrom(const QString &v) { setPart(m_from, v, true, "SQLFrom", KxMsg::KXNQUERY_SQLFROM); }
void KxnQuery::setWherePart(QString &store, const QString &value, const char *item, const char *clientMsg)
{
    // Only a changed value is checked; a refused value throws before setPart runs, so the stored
    // part stays as it was.
    if (store != value)
        KxCheckWherePart(QString::fromLatin1(item), value);
    setPart(store, value, false, item, clientMsg);
}

void KxnQuery::SetSQLWhere0(const QString &v) { setWherePart(m_where0, v, "SQLWhere0", KxMsg::KXNQUERY_SQLWHERE0); }
void KxnQuery::SetSQLWhere(const QString &v) { setWherePart(m_where, v, "SQLWhere", KxMsg::KXNQUERY_SQLWHERE); }
void KxnQuery::SetSQLWhere1(const QString &v) { setWherePart(m_where1, v, "SQLWhere1", KxMsg::KXNQUERY_SQLWHERE1); }
void KxnQuery::SetSQLWhere2(const QString &v) { setWherePart(m_where2, v, "SQLWhere2", KxMsg::KXNQUERY_SQLWHERE2); }
void KxnQuery::SetSQLWhere3(const QString &v) { setWherePart(m_where3, v, "SQLWhere3", KxMsg::KXNQUERY_SQLWHERE3); }
void KxnQuery::SetSQLWhereC(const QString &v) { setWherePart(m_whereC, v, "SQLWhereC", KxMsg::KXNQUERY_SQLWHEREC); }
void KxnQuery::SetSQLWhereP(const QString &v) { setWherePart(m_whereP, v, "SQLWhereP", KxMsg::KXNQUERY_SQLWHEREP); }
void KxnQuery::SetSQLWherePerm(const QString &v)
{
    if (m_wherePerm != v)
        KxCheckWherePart(QStringLiteral("SQLWherePerm"), v);
    // This part sends no client message.
    setPart(m_wherePerm, v, false, "SQLWHEREPERM", nullptr);
}
void KxnQuery::SetSQLOrderBy0(const QString &v) { setPart(m_orderBy0, v, true, "SQLOrderBy0", KxMsg::KXNQUERY_SQLORDERBY0); }
void KxnQuery::SetSQLOrderBy(const QString &v) { setPart(m_orderBy, v, true, "SQLOrderBy", KxMsg::KXNQUERY_SQLORDERBY); }

QString KxnQuery::BuildSQL()
{
    // Until both select and from are set nothing is built and the current SQL stays; while
    // loading, building waits for loaded().
    if (m_select.isEmpty() || m_from.isEmpty() || (isLoading() && !m_inLoaded))
        return {};
    // The whole statement becomes a single SQL line.
    const QString text = AssembleSQL(m_select, QString());
    setSql({text});
    return text;
}

QString KxnQuery::AssembleSQL(const QString &select, const QString &condition) const
{
    // Example: select "CODE,NAME", from "ITEM", where "CODE>'A'" and condition "X=1" give "SELECT
    // CODE,NAME FROM ITEM WHERE (CODE>'A') AND (X=1)".
    QString text = QStringLiteral("SELECT ") + select + QStringLiteral(" FROM ") + m_from;
    QString where =
        KxJoinWhereParts({m_where0, m_where, m_where1, m_where2, m_where3, m_whereP, m_whereC, m_wherePerm});
    // Macros are expanded for the stored where parts only, using the connection's engine; the
    // condition argument is appended unexpanded.
    if (!where.isEmpty())
        where = ExpandSQLMacros(where, KxSql::engineOf(connection()));
    if (!condition.isEmpty())
        where = where.isEmpty() ? condition : where + QStringLiteral(" AND (") + condition + u')';
    if (!where.isEmpty())
        text += QStringLiteral(" WHERE ") + where;
    // The merged order is worked out again only when one of its parts changed.
    if (m_merged.orderBy0 != m_orderBy0 || m_merged.orderBy != m_orderBy || m_merged.from != m_from || !m_merged.valid) {
        // The cache records the three inputs and the merged result, and marks the cache valid.
        m_merged = {m_orderBy0, m_orderBy, m_from, KxMergeOrderBy(m_orderBy0, m_orderBy, m_from), true};
    }
    if (!m_merged.order.isEmpty())
        text += QStringLiteral(" ORDER BY ") + m_merged.order;
    return text;
}

QString KxnQuery::GetLgTableName()
{
    // With no logical name set, the data set's own table name is used.
    return m_logicalTableName.isEmpty() ? GetDataSetTableName(this) : m_logicalTableName;
}

bool KxnQuery::IsFldPermDenied(const QString &fieldName) const
{
    // Only fields on the permission list are checked, and only when a handler is set; the handler
    // starts from "has permission" and may clear it.
    if (!m_permCtlFlds.contains(fieldName, Qt::CaseInsensitive) || !OnQueryPermCtl)
        return false;
    bool has = true;
    OnQueryPermCtl(fieldName, has);
    return !has;
}

// --- table number and logical name ----------------------------------------------------------

void KxnQuery::SetTableNr(int nr)
{
    if (nr == m_tableNr)
        return;
    m_tableNr = nr;
    // A negative number, or a call made while SetLogicalTableName runs, only stores the number.
    if (nr < 0 || m_settingLgName)
        return;
    KxnQueryDictionary *dict = KxQueryDictionary();
    if (!dict || !dict->IsAvailable())
        return;
    // The table changes, so the old schema is dropped; ApplyDictionary loads the new table's
    // schema when auto-load is on.
    releaseSchema();
    QString name = dict->TableNameOfNr(nr);
    if (name.isEmpty())
        name = GetLgTableName();
    // While this flag is set, SetLogicalTableName keeps m_tableNr instead of resetting and
    // resolving it again; the guard clears the flag even on a throw.
    m_settingTableNr = true;
    auto guard = qScopeGuard([this] { m_settingTableNr = false; });
    SetLogicalTableName(name);
    ApplyDictionary();
}

void KxnQuery::SetLogicalTableName(const QString &name)
{
    m_logicalTableName = name;
    // Clients are told of every name change, including one made through SetTableNr.
    notifyClients(KxMsg::SETLGTABLENAME, name);
    if (m_settingTableNr)
        return;
    m_settingLgName = true;
    auto guard = qScopeGuard([this] { m_settingLgName = false; });
    // The number stays -1 when no dictionary is available or the name is empty.
    m_tableNr = -1;
    KxnQueryDictionary *dict = KxQueryDictionary();
    if (!dict || !dict->IsAvailable())
        return;
    // A schema of another table is dropped; the comparison ignores case.
    if (m_schema && m_schema->SchemaTableName().compare(name, Qt::CaseInsensitive) != 0)
        releaseSchema();
    // While loading with auto-load on, the schema is loaded here, before ApplyDictionary runs.
    if (isLoading() && (SchemaOptions & kxqrySchAutoLoad) && !m_schema)
        m_schema = dict->TableSchema(GetLgTableName());
    if (!name.isEmpty())
        m_tableNr = dict->TableNrOfName(name);
}

void KxnQuery::releaseSchema()
{
    m_schema.reset();
}

// --- dictionary set-up ----------------------------------------------------------------------

void KxnQuery::loaded()
{
    // The text is built before the base opens a query made Active while loading.
    m_inLoaded = true;
    auto guard = qScopeGuard([this] { m_inLoaded = false; });
    BuildSQL();
    ExtQuery::loaded();
    // Both flags are cleared after the base class has finished its loading.
    isUpdating = false;
    isCloning = false;
    ApplyDictionary();
}

void KxnQuery::ApplyDictionary()
{
    KxnQueryDictionary *dict = KxQueryDictionary();
    // The schema is loaded at most once; on failure the reason is logged and the query continues
    // with no schema.
    if ((SchemaOptions & kxqrySchAutoLoad) && !m_schema && dict && dict->IsAvailable()) {
        try {
            m_schema = dict->TableSchema(GetLgTableName());
        } catch (const std::exception &e) {
            qWarning("%s: schema of %s not loaded: %s", qPrintable(objectName()), qPrintable(GetLgTableName()), e.what());
            m_schema.reset();
        }
    }
    if (m_schema) {
        // Fields whose CG attribute is "Y" join the permission list; names already there, compared
        // without case, are not added again.
        for (const QString &name : m_schema->SchemaFieldNames())
            if (m_schema->SchemaFieldAttr(name, QStringLiteral("CG")) == QLatin1String("Y")
                && !m_permCtlFlds.contains(name, Qt::CaseInsensitive))
                m_permCtlFlds << name;
    }
    // Field sizes follow the schema only above field-size level 1, which this system never sets.
    applyDomains();
    // Unique fields are listed separated by ";", and names that match no field are skipped.
    if (!Validate_UniqueFlds.isEmpty())
        for (const QString &name : Validate_UniqueFlds.split(u';', Qt::SkipEmptyParts))
            if (Field *f = findField(name.trimmed()))
                hookFieldValidation(f);
    rebuildLookups();
    // Rows are written by updateRecord only when the query is not live and no handler is set yet;
    // a handler set by the caller stays.
    if (!requestLive() && !OnUpdateRecord)
        OnUpdateRecord = [this](kx::DataSet &ds, UpdateKind kind, UpdateAction &action) { updateRecord(ds, kind, action); };
}

void KxnQuery::applyDomains()
{
    KxApplyFieldDomains(fields(), m_domains, [this](Field *f) { hookFieldValidation(f); });
}

void KxnQuery::hookFieldValidation(Field *f)
{
    // Only data fields are hooked, so calculated and lookup fields never get the handler.
    if (!f || f->fieldKind() != FieldKind::Data)
        return;
    // A field already hooked is not wrapped a second time.
    for (const auto &p : std::as_const(m_hookedFields))
        if (p == f)
            return;
    if (f->OnValidate)
        return; // the field's own handler stays
    // Stored as a QPointer so the destructor skips fields already deleted.
    m_hookedFields << QPointer<Field>(f);
    f->OnValidate = [this](Field &field) {
        // The list is split on each validation, so a later change to Validate_UniqueFlds applies
        // at once; a unique field validates through checkUnique, which calls OnFldValidate itself.
        if (!Validate_UniqueFlds.isEmpty()
            && Validate_UniqueFlds.split(u';', Qt::SkipEmptyParts).contains(field.fieldName(), Qt::CaseInsensitive)) {
            checkUnique(true);
            return;
        }
        // During a default fill the form's validation is not called.
        if (!isInitialing() && OnFldValidate)
            OnFldValidate(*this, field, field.fieldName());
    };
}

// --- lookups ------------------------------------------------------------------------------------

void KxnQuery::rebuildLookups()
{
    // Old items go on every call; with no definitions none are built.
    m_lookupItems.clear();
    if (m_lookupDefs.isEmpty())
        return;
    // One lookup query, owned by this query and on the default alias, is shared by every lookup
    // item.
    if (!m_lookupQuery) {
        m_lookupQuery = new ExtQuery(this);
        m_lookupQuery->setObjectName(objectName() + QStringLiteral("LookupQuery"));
        m_lookupQuery->setDatabaseName(GetDefaultAliasName());
    }
    for (const QString &def : std::as_const(m_lookupDefs))
        m_lookupItems.push_back(std::make_unique<KxnLookupItem>(this, def, m_lookupQuery));
}

QList<KxnLookupItem *> KxnQuery::LookupItems() const
{
    QList<KxnLookupItem *> out;
    for (const auto &i : m_lookupItems)
        out << i.get();
    return out;
}

void KxnQuery::RefreshLookups()
{
    // Inserts and deletes made outside doAppend turn refreshing off until their after-hook turns
    // it back on.
    if (!isActiveLookupQuery)
        return;
    for (const auto &item : m_lookupItems)
        item->Refresh();
}

void KxnQuery::fillSourceRecordFields()
{
    if (SrcERIFldName.isEmpty())
        return;
    Field *cap = findField(SrcERIFldName4TblCap);
    Field *code = findField(SrcERIFldName4Code);
    Field *src = findField(SrcERIFldName);
    // The caption and code fields must be calculated fields, because they receive calculated
    // values, and the source ERI field must exist.
    if (!cap || !code || !src || cap->fieldKind() == FieldKind::Data || code->fieldKind() == FieldKind::Data)
        return;
    const QString eri = src->asString().trimmed();
    if (eri.isEmpty())
        return;
    KxnQueryDictionary *dict = KxQueryDictionary();
    // With no dictionary the caption is set empty.
    cap->setCalculatedValue(dict ? dict->ShortTableCaptionOfERI(eri) : QString());
    code->setCalculatedValue(
        GetERIFieldValue(eri, SrcERIFldName4SrcCode.isEmpty() ? QStringLiteral("CODE") : SrcERIFldName4SrcCode));
}

// --- clients ----------------------------------------------------------------------------------

QList<QObject *> KxnQuery::Clients() const
{
    QList<QObject *> out;
    // Objects that no longer exist are left out.
    for (const auto &p : m_clients)
        if (p)
            out << p.data();
    return out;
}

// --- command handler --------------------------------------------------------------------------

void KxnQuery::HandleMsg(const QString &command, const QVariant &arg, int &result)
{
    // The result is 0 unless a command sets it; only CHKRQRFLD and QRYUPDABORTED set it.
    result = 0;
    // The command is upper-cased before the comparisons.
    const QString cmd = KxMsgUpper(command);
    const auto is = [&cmd](const char *name) { return KxIsMsg(cmd, name); };
    const auto registration = [&is] {
        return is(KxMsg::ADDCLIENT) || is(KxMsg::DELCLIENT) || is(KxMsg::ADDCHN) || is(KxMsg::DELCHN);
    };
    // While the component loads its SQL text is not built yet: a command would find no data.
    if (isLoading() && !registration())
        KxDebugWarning(QStringLiteral("%1: command \"%2\" before Loaded()").arg(KxObjectPath(this), command));
    // The two questions a chain asks every detail row before a save come first.
    if (is(KxMsg::CHKRQRFLD)) {
        const Field *required = RequiredField();
        Field *f = required ? findField(required->fieldName()) : nullptr;
        // Example: a required field that is blank gives 0; a filled one, or no required field at
        // all, gives 1.
        result = (f && IsFieldBlank(f)) ? 0 : 1;
    } else if (is(KxMsg::CHKNONBLANKFLD)) {
        if (!Validate_BlankFlds.isEmpty())
            CheckRequiredFields(this, Validate_BlankFlds);
    } else if (is(KxMsg::AUTOOPEN)) {
        // m_busy stops a second AUTOOPEN that arrives through processEvents from opening the query
        // again.
        if (isAutoOpen && !active() && !m_busy) {
            m_busy = true;
            auto guard = qScopeGuard([this] { m_busy = false; });
            // Controls stay off while events run and the query opens; the cleanup turns them back
            // on however open ends.
            disableControls();
            auto enable = kx::Cleanup("controls after auto-open", [this] { enableControls(); });
            QCoreApplication::processEvents();
            open();
            enable.done();
        }
    } else if (is(KxMsg::POST)) {
        realPost();
    } else if (is(KxMsg::CANCEL)) {
        doCancel();
    } else if (is(KxMsg::DELETE)) {
        doDelete();
    } else if (is(KxMsg::APPEND)) {
        doAppend();
    } else if (is(KxMsg::CLONE)) {
        // The query backs itself up, tells clients and chains to do the same, then copies the
        // backup into new records and tells them to do the same.
        isCloning = true;
        auto guard = qScopeGuard([this] { isCloning = false; });
        backupRecords();
        notify(KxMsg::BACKUPRECORDS);
        cloneFromBackup();
        notify(KxMsg::CLONEFROMBACKUP);
    } else if (is(KxMsg::CLONEEDITINGRECORD)) {
        isCloning = true;
        isCloneEditing = true;
        auto guard = qScopeGuard([this] {
            isCloning = false;
            isCloneEditing = false;
        });
        // The current record is kept as a field snapshot; the argument is the number of copies, so
        // 3 appends three records.
        m_backupFields = std::make_unique<KxnFields>();
        m_backupFields->LoadFromDataSet(this);
        const int n = arg.toInt();
        for (int i = 0; i < n; ++i)
            cloneSnapshot();
    } else if (is(KxMsg::EDIT)) {
        doEdit();
    } else if (is(KxMsg::REEDIT)) {
        doReEdit();
    } else if (registration()) {
        // CLIENT commands act on m_clients and CHN commands on m_chains; the ADD forms add the
        // object and the DEL forms remove it.
        auto &list = (is(KxMsg::ADDCLIENT) || is(KxMsg::DELCLIENT)) ? m_clients : m_chains;
        link(list, arg.value<QObject *>(), is(KxMsg::ADDCLIENT) || is(KxMsg::ADDCHN));
    } else if (is(KxMsg::ACTIVECHNS) || is(KxMsg::INACTIVECHNS)) {
        // ACTIVECHNS sends ACTIVE to the chains and INACTIVECHNS sends INACTIVE.
        sendToChains(QString::fromLatin1(is(KxMsg::ACTIVECHNS) ? KxMsg::ACTIVE : KxMsg::INACTIVE));
    } else if (is(KxMsg::COMMITUPDATES)) {
        // The document's transaction committed: what each of its data sets wrote counts as
        // written, a detail's rows as much as the master's (else they would go out again
        // with the next save).
        if (active() && cachedUpdates())
            commitUpdates();
        // Only the operating master holds locks, so only it gives them back.
        if (m_isOpMaster) {
            releaseEditLock();
            releaseSaveLock();
        }
        forward(command, arg);
    } else if (is(KxMsg::SETDATASTATE)) {
        // The stored state changes how updateRecord writes (a modify counts as an insert) and how
        // checkUnique checks (editing or not).
        m_dataState = arg.toInt();
        forward(command, arg);
    } else if (is(KxMsg::SETOPMASTER)) {
        m_isOpMaster = arg.toBool();
        forward(command, arg);
    } else if (is(KxMsg::BACKUPRECORDS)) {
        backupRecords();
        forward(command, arg);
    } else if (is(KxMsg::CLONEFROMBACKUP)) {
        cloneFromBackup();
        forward(command, arg);
    } else if (is(KxMsg::BLANKRECORD)) {
        // Blanks the record and assigns a new ERI, but BeforeOnNewRecord does not run.
        defaultFill(false);
    } else if (is(KxMsg::QRYUPDABORTED)) {
        result = m_isUpdateAborted ? 1 : 0;
    } else if (is(KxMsg::FIREREALPOST)) {
        // DoBeforeRealPost does nothing until this flag is on.
        isFireRealPost = arg.toBool();
        forward(QString::fromLatin1(KxMsg::FIREREALPOST), arg);
    } else if (is(KxMsg::BFREALPOST)) {
        DoBeforeRealPost();
        forward(command, arg);
    } else {
        // Unknown commands are logged and their result stays 0.
        KxDebugWarning(QStringLiteral("%1: unknown command \"%2\" ignored").arg(KxObjectPath(this), command));
    }
}

// --- new records ------------------------------------------------------------------------------

void KxnQuery::AssignNewERI()
{
    // The table number is resolved from the logical name only when it is not known yet.
    if (m_tableNr < 0) {
        KxnQueryDictionary *dict = KxQueryDictionary();
        const QString name = GetLgTableName();
        if (dict && dict->IsAvailable() && !name.isEmpty()) {
            const int nr = dict->TableNrOfName(name);
            if (nr >= 0)
                m_tableNr = nr;
        }
    }
    Field *eri = nullptr;
    // While open, the cached ERI field is used; when closed, the field is looked up by name.
    if (active()) {
        refreshKeyFields();
        eri = m_keyEri;
    } else {
        eri = findField(kERI);
    }
    // With no table number or no ERI field, no ERI is assigned.
    if (m_tableNr < 0 || !eri)
        return;
    // The generator is set to this table's number before it makes the new ERI.
    m_eri->SetTableNr(m_tableNr);
    eri->setValue(m_eri->GetNewERI());
}

void KxnQuery::defaultFill(bool enteringInsert)
{
    // While initialising, field validation and the unique check do nothing, so blanking does not
    // trigger them.
    SetInitialing(true);
    notify(KxMsg::MSTDEFAULTFILL);
    {
        auto end = kx::Cleanup("end of default fill", [this] {
            SetInitialing(false);
            notify(KxMsg::MSTDEFAULTFILLEND);
        });
        BlankCurrentRecord(this);
        // Table number -2 skips ERI assignment.
        if (m_tableNr != -2)
            AssignNewERI();
        end.done();
    }
    // isInitialing was cleared by the cleanup above, so BeforeOnNewRecord runs only on entering
    // insert, wrapped in the same default-fill messages.
    if (enteringInsert && !isInitialing() && BeforeOnNewRecord) {
        notify(KxMsg::MSTDEFAULTFILL);
        auto end = kx::Cleanup("end of default fill", [this] { notify(KxMsg::MSTDEFAULTFILLEND); });
        BeforeOnNewRecord(*this);
        end.done();
    }
}

void KxnQuery::doAppend()
{
    notify(KxMsg::MSTBEFAPPEND);
    isAppend = true;
    m_isInserting = true;
    {
        // After the append its after-message goes out (the chains open the new record's
        // details); when the append failed it goes out too, and its own failure is only
        // logged: the append's failure is the one the user hears of.
        auto end = kx::Cleanup("after-append message", [this] {
            m_isInserting = false;
            notify(KxMsg::MSTAFTAPPEND);
        });
        // A master clears its SQLWhere field directly, without SetSQLWhere, so the SQL is not
        // rebuilt and no message goes out.
        if (m_isOpMaster)
            m_where.clear();
        // A clone-edit inserts at the current position; otherwise the new record is appended.
        if (isCloneEditing)
            insert();
        else
            append();
        RefreshLookups();
        end.done();
    }
    isAppend = false;
}

void KxnQuery::doEdit()
{
    // A closed query, or one already inserting or editing, is left as it is.
    if (!active() || state() == DataSetState::Insert || state() == DataSetState::Edit)
        return;
    // An empty data set has nothing to edit, so a new record is appended instead.
    if (isEmpty()) {
        doAppend();
        return;
    }
    // A master takes its edit lock before any message; if the lock is refused, the throw comes
    // before editing begins.
    if (m_isOpMaster)
        takeEditLock();
    notify(KxMsg::MSTBEFEDIT);
    auto end = kx::Cleanup("after-edit message", [this] { notify(KxMsg::MSTAFTEDIT); });
    edit();
    end.done();
}

void KxnQuery::doReEdit()
{
    if (!active())
        return;
    // This flag keeps doAfterEdit from reloading a master's old values, so later checks compare
    // with the values from the first edit.
    m_reEditing = true;
    auto end = qScopeGuard([this] { m_reEditing = false; });
    if (state() != DataSetState::Insert && state() != DataSetState::Edit) {
        if (isEmpty())
            append();
        else
            edit();
    }
    // REEDIT is sent even when the query was already editing.
    notify(KxMsg::REEDIT);
}

// --- dataset hooks ------------------------------------------------------------------------------

void KxnQuery::doAfterOpen()
{
    isCloning = false;
    // Pointers to fields that are gone are pruned before every field of the new layout is hooked.
    m_hookedFields.removeIf([](const QPointer<Field> &p) { return p.isNull(); });
    for (Field *f : fields())
        hookFieldValidation(f);
    applyDomains();
    notify(KxMsg::AFTEROPEN, objArg(this));
    ExtQuery::doAfterOpen();
}

void KxnQuery::doBeforeInsert()
{
    // Inserts not made by doAppend suspend lookup refreshes, and doAfterInsert resumes them with
    // one refresh.
    if (!isAppend)
        isActiveLookupQuery = false;
    notifyChain(KxMsg::SLVBEFINS);
    ExtQuery::doBeforeInsert();
}

void KxnQuery::doAfterInsert()
{
    notifyChain(KxMsg::SLVAFTINS);
    // The new record's values become the old values used by the unique check; a clone keeps the
    // snapshot it already has.
    if (!isCloning)
        m_oldValues.LoadFromDataSet(this);
    if (!isAppend && !isActiveLookupQuery) {
        isActiveLookupQuery = true;
        RefreshLookups();
    }
    ExtQuery::doAfterInsert();
}

void KxnQuery::doBeforeDelete()
{
    if (!isAppend)
        isActiveLookupQuery = false;
    notifyChain(KxMsg::SLVBEFDEL);
    ExtQuery::doBeforeDelete();
}

void KxnQuery::doAfterDelete()
{
    notifyChain(KxMsg::SLVAFTDEL);
    if (!isAppend && !isActiveLookupQuery) {
        isActiveLookupQuery = true;
        RefreshLookups();
    }
    ExtQuery::doAfterDelete();
}

void KxnQuery::doAfterEdit()
{
    // Except during a master's re-edit, the record's values at the start of the edit become its
    // old values.
    if (!(m_reEditing && m_isOpMaster))
        m_oldValues.LoadFromDataSet(this);
    ExtQuery::doAfterEdit();
}

void KxnQuery::doBeforePost()
{
    // Without cached updates the stamp is set when posting; with cached updates, updateRecord sets
    // it when writing.
    if (!cachedUpdates())
        if (Field *f = findField(kLastUpd))
            f->setValue(Clock::stamp());
    ExtQuery::doBeforePost();
}

void KxnQuery::refreshKeyFields()
{
    // The ERI and LASTUPD fields of the layout, looked up again when the layout changes
    // (names cannot change while the query is open; closing forgets them).
    if (m_keyLayout != fields()) {
        m_keyLayout = fields();
        m_keyEri = findField(kERI);
        m_keyLastUpd = findField(kLastUpd);
    }
}

void KxnQuery::doAfterClose()
{
    m_keyLayout.clear();
    m_keyEri = m_keyLastUpd = nullptr;
    // The cached insert statement belongs to the closed layout, so it is forgotten together with
    // the key fields.
    m_insertSql.clear();
    m_insertList.clear();
    m_insertFields.clear();
    isCloning = false;
    m_oldValues.Clear();
    ExtQuery::doAfterClose();
}

void KxnQuery::doAfterScroll()
{
    notify(KxMsg::AFTERSCROLL);
    ExtQuery::doAfterScroll();
}

void KxnQuery::doOnNewRecord()
{
    defaultFill(true);
    ExtQuery::doOnNewRecord();
}

void KxnQuery::doOnCalcFields()
{
    // Source-record captions are not filled while shifting.
    if (!isShifting)
        fillSourceRecordFields();
    // Lookups do not refresh while doAppend is inserting.
    if (isActiveLookupQuery && !m_isInserting)
        RefreshLookups();
    ExtQuery::doOnCalcFields(); // the form's calculation last
}

// --- real post ----------------------------------------------------------------------------------

void KxnQuery::DoBeforeRealPost()
{
    // Runs only after FIREREALPOST has enabled it.
    if (!isFireRealPost)
        return;
    if (BeforeRealPost)
        BeforeRealPost(*this);
    // A detail runs BeforeRealPost, but only the master checks required and unique fields.
    if (!m_isOpMaster)
        return;
    if (!Validate_BlankFlds.isEmpty())
        CheckRequiredFields(this, Validate_BlankFlds);
    if (!Validate_UniqueFlds.isEmpty())
        checkUnique(false);
}

void KxnQuery::realPost()
{
    // Whether this post was aborted is this post's: a post that fails before it writes
    // (a detail left empty, a required field) must not read as the abort of an earlier one.
    m_isUpdateAborted = false;
    DoBeforeRealPost();
    if (!requestLive() && !OnUpdateRecord)
        OnUpdateRecord = [this](kx::DataSet &ds, UpdateKind kind, UpdateAction &action) { updateRecord(ds, kind, action); };
    isRealPost = true;
    // Details return to this record after the save.
    const Bookmark mark = bookmark();
    // However the save ends: the save lock is given back (a failure to give it back is logged).
    auto end = kx::Cleanup("end of save", [this] {
        isUpdating = false;
        isRealPost = false;
        if (m_isOpMaster)
            releaseSaveLock();
    });
    // Nothing is written (not even a detail) outside the caller's transaction.
    if (ChkTransaction) {
        kx::Database *db = GetDataSetDatabase(this);
        if (!db || !db->inTransaction())
            throw EDatabaseError(QStringLiteral("事务异常中断，请重新保存"));
    }
    // The save lock is taken after the transaction check, so a refused save takes no lock.
    if (m_isOpMaster)
        takeSaveLock();
    notify(KxMsg::MSTBEFPOST);
    // This data set's own rows go out before its details' ("SlaveRealPost"): a new record
    // is written before the rows that refer to it, as a foreign key wants. (Details go
    // first only when a record is deleted, which is not a save.)
    isUpdating = true;
    // One stamp per save: every row that updateRecord writes during this save binds this same
    // value.
    m_lastUpdStamp = Clock::stamp();
    if (cachedUpdates()) {
        // Rows written by an earlier attempt whose transaction was rolled back go out again.
        clearAppliedMarks();
        applyUpdates();
    } else {
        post();
    }
    isUpdating = false;
    // Sent after this data set's own rows, so details write after their master.
    notify(KxMsg::SLAVEREALPOST);
    notify(KxMsg::MSTAFTPOST);
    isRealPost = false;
    isShifting = false;
    if (m_isOpMaster)
        releaseEditLock();
    if (AfterRealPost)
        AfterRealPost(*this);
    // A detail turns calculated fields and lookup refreshes back on and returns to the record it
    // was on.
    if (!m_isOpMaster) {
        setAutoCalcFields(true);
        isActiveLookupQuery = true;
        if (mark && bookmarkValid(mark))
            gotoBookmark(mark);
    }
}

QVariant KxnQuery::roundedByDomain(Field *f, const QVariant &value) const
{
    // Null or invalid values are passed on unrounded.
    if (value.isNull() || !value.isValid())
        return value;
    const QString domain = DomainOf(f->fieldName());
    // A field with no domain is rounded to 9 decimals in mode 0.
    if (domain.isEmpty())
        return RoundValue(9, 0, value.toDouble());
    int kind = domainKind(domain);
    // A domain that is not one of the known names rounds as an amount.
    if (kind == 0)
        kind = KxNumKind::Amount;
    return RoundValue(NumKindDecimals(kind), NumKindRoundMode(kind), value.toDouble());
}

void KxnQuery::abortUpdate(bool rowGone)
{
    // Set before the box, so QRYUPDABORTED reports the abort even when showing the box throws.
    m_isUpdateAborted = true;
    const QString reason =
        QStringLiteral("%1: post aborted, the record was changed or deleted by another user").arg(objectName());
    // The box only tells the user. However boxes are shown (without a user interface
    // an error box raises its text), the post ends the same way: silently aborted, the
    // abort telling whoever decides (a detail's as much as the master's) what it is.
    try {
        ShowKxnError(rowGone ? QStringLiteral("资料已被删除 !") : QStringLiteral("资料已被其他使用者修改 !"),
                     QStringLiteral("修改无效 !"));
    } catch (const std::exception &e) {
        KxDebugWarning(reason + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    throw kx::EUpdateAborted(reason);
}

void KxnQuery::updateRecord(kx::DataSet &, UpdateKind kind, UpdateAction &action)
{
    isUpdating = true;
    m_isUpdateAborted = false;
    auto end = qScopeGuard([this] { isUpdating = false; });
    // With no from clause there is no table, so nothing is written and the row counts as applied.
    if (m_from.isEmpty()) {
        action = UpdateAction::Applied;
        return;
    }
    // A record still marked as inserting by SETDATASTATE is written as an insert even when the
    // data set reports a modify.
    if (kind == UpdateKind::Modify && m_dataState == int(DataSetState::Insert))
        kind = UpdateKind::Insert;
    if (m_updateTableFrom != m_from || m_updateTable.isEmpty()) {
        // The first word of the from clause's table name, worked out again only when the from text
        // changes.
        m_updateTable = FromClauseTableName(m_from).section(u' ', 0, 0);
        m_updateTableFrom = m_from;
    }
    const QString table = m_updateTable;
    QList<Field *> list;
    QString sql;
    refreshKeyFields();
    Field *eri = m_keyEri;
    Field *lastUpd = m_keyLastUpd;
    switch (kind) {
    case UpdateKind::Insert:
        // Every insert of a layout has the same statement: built once.
        if (m_insertSql.isEmpty() || m_insertTable != table || m_insertFields != fields()) {
            BuildInsertSQL(this, table, list, sql);
            m_insertSql = sql;
            m_insertTable = table;
            m_insertList = list;
            m_insertFields = fields();
        } else {
            sql = m_insertSql;
            list = m_insertList;
        }
        break;
    case UpdateKind::Delete:
        BuildDeleteSQL(this, table, list, sql);
        break;
    case UpdateKind::Modify:
        BuildUpdateSQL(this, table, list, sql);
        // Before a master's modify, an ERI that is no longer in the table aborts the update as
        // deleted.
        if (m_isOpMaster && eri && !IsValueInTable(table, kERI, eri->oldValue().toString(), false))
            abortUpdate(true);
        break;
    }
    if (sql.isEmpty()) {
        // A modify or delete with an empty statement counts as applied; an insert with none
        // refuses the save.
        if (kind == UpdateKind::Insert)
            throw EDatabaseError(QStringLiteral("Invalide insert SQL"));
        action = UpdateAction::Applied;
        return;
    }
    // Lost updates: the row must still carry the stamp the record was read with, and
    // each column a modify writes the value it was read with (the stamp changes only
    // once a second; two saves within one must not let a third editor overwrite the
    // second). The names of these parameters hold "$", which no field name does.
    const QVariant oldStamp = lastUpd ? lastUpd->oldValue() : QVariant();
    if (lastUpd && kind != UpdateKind::Insert)
        sql += oldStamp.isNull() ? QStringLiteral(" AND LASTUPD IS NULL") : QStringLiteral(" AND LASTUPD=:OLD_LASTUPD");
    QList<Field *> oldChecked;
    QVariantList oldValues;
    QList<FieldType> oldTypes;
    if (kind == UpdateKind::Modify) {
        const SqlEngine engine = KxSql::engineOf(connection());
        for (Field *f : std::as_const(list)) {
            // LASTUPD already has its own test above.
            if (f == lastUpd)
                continue;
            // Each column is compared with the value it was read with. Text passes the
            // code-page translation as the field's own value does. On the embedded engine
            // any other value is bound as the record holds it from the reading, with the
            // type the engine gave it (an INTEGER beyond 32 bits, a date kept as other
            // text, a Boolean kept as 'T'): a value the field's type would read differently
            // (or not at all) still compares equal to itself.
            const bool asRead = engine != SqlEngine::SqlServer && !isTextField(f);
            const QVariant old = asRead ? f->rawOldValue() : f->oldValue();
            const bool isNull = !old.isValid() || old.isNull();
            sql += QStringLiteral(" AND ")
                   + realPostOldValueTest(f, QStringLiteral("OLD$") + f->fieldName(), isNull, engine);
            // A null old value has its IS NULL test and no parameter.
            if (!isNull) {
                oldChecked << f;
                oldValues << old;
                oldTypes << (asRead ? FieldType::Unknown : f->dataType());
            }
        }
    }
    if (!m_updateQuery) {
        m_updateQuery = new ExtQuery(this);
        m_updateQuery->setObjectName(objectName() + QStringLiteral("UpdateQuery"));
    }
    ExtQuery *q = m_updateQuery;
    // The update query follows this query's database.
    if (q->databaseName() != databaseName())
        q->setDatabaseName(databaseName());
    if (q->sqlText() != sql)
        q->setSqlText(sql);
    if (lastUpd && kind != UpdateKind::Delete)
        lastUpd->setCalculatedValue(m_lastUpdStamp); // the record carries its new stamp
    // The parameter of each field is found by name once per statement and field list;
    // later rows bind by position.
    kx::Params &params = q->params();
    if (m_bindSql != sql || m_bindFields != list) {
        m_bindSql = sql;
        m_bindFields = list;
        m_bindParams.clear();
        for (Field *f : std::as_const(list))
            m_bindParams.append(params.indexOf(f->fieldName()));
        m_bindOldEri = params.indexOf(QLatin1String(OLD_ERI_PARAM));
        m_bindOldStamp = params.indexOf(QStringLiteral("OLD_LASTUPD"));
        m_bindOldValues.clear();
        for (Field *f : std::as_const(oldChecked))
            m_bindOldValues.append(params.indexOf(QStringLiteral("OLD$") + f->fieldName()));
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
        Field *f = list.at(i);
        kx::Param &p = params.paramAt(m_bindParams.at(i), f->fieldName());
        p.dataType = f->dataType();
        QVariant v = f->value();
        // LASTUPD is bound as text with the save's stamp, not with the field's value.
        if (f == lastUpd) {
            p.dataType = FieldType::String;
            v = m_lastUpdStamp;
        } else if ((f->dataType() == FieldType::String || f->dataType() == FieldType::FixedChar) && !f->readOnly()
                   && v.isValid() && !v.isNull()) {
            // A text field's value is null exactly when the field is, and its text is the value's.
            const QString text = v.toString();
            // Trailing spaces go, then the text is cut to the field's byte width: size 4 and
            // "ABCDE " become "ABCDE", which is 5 bytes, and are cut to "ABCD".
            const QString written = cutToBytes(TrimRightChar(text, u' '), f->size());
            // The record holds what the row holds, as a reading would give it: a later
            // save compares its old values with the row.
            if (written.size() != text.size())
                f->setCalculatedValue(written.isEmpty() ? written : translate(written, true));
            v = written;
        } else if (f->dataType() == FieldType::Memo) {
            // Memo fields bind null or their text.
            v = f->isNull() ? QVariant() : QVariant(f->asString());
        } else if (f->dataType() == FieldType::Float) {
            const QVariant rounded = roundedByDomain(f, v);
            // A float is rounded by its domain; when rounding changed it, the record gets the
            // rounded value too.
            if (!rounded.isNull() && rounded.toDouble() != v.toDouble())
                f->setCalculatedValue(rounded);
            v = rounded;
        }
        p.setValue(v);
    }
    if (m_bindOldEri >= 0) {
        kx::Param &p = params.paramAt(m_bindOldEri, QLatin1String(OLD_ERI_PARAM));
        p.dataType = FieldType::String;
        p.setValue(eri ? eri->oldValue() : QVariant());
    }
    if (m_bindOldStamp >= 0) {
        kx::Param &p = params.paramAt(m_bindOldStamp, QStringLiteral("OLD_LASTUPD"));
        p.dataType = FieldType::String;
        p.setValue(oldStamp);
    }
    for (qsizetype i = 0; i < oldChecked.size(); ++i) {
        kx::Param &p = params.paramAt(m_bindOldValues.at(i), QStringLiteral("OLD$") + oldChecked.at(i)->fieldName());
        p.dataType = oldTypes.at(i);
        p.setValue(oldValues.at(i));
    }
    const int rows = q->execSQL();
    // A detail row deleted earlier in the same save (a required-field sweep, a master
    // delete) is written again when the pending rows go out once more: the row being
    // gone is what the delete wants.
    const bool alreadyGone = kind == UpdateKind::Delete && rows == 0 && !m_isOpMaster && eri
                             && !IsValueInTable(table, kERI, eri->oldValue().toString(), false);
    if (kind == UpdateKind::Insert) {
        // A row the database did not add (a trigger that ignores it, a conflict rule that
        // drops it) is no saved row: the whole save is refused.
        if (rows >= 0 && rows != 1)
            refuseUnwritten(kind, table, rows);
    } else if (rows != 1 && !alreadyGone) {
        // The row still as it was read, and not written: the database itself passed the
        // statement over. Otherwise deleted or changed by another user meanwhile: which of
        // the two, the row tells.
        if (rows == 0 && rowStillAsRead(table, sql, *q))
            refuseUnwritten(kind, table, rows);
        // With no ERI field, or an ERI missing from the table, the record counts as deleted;
        // otherwise as changed by another user.
        abortUpdate(!eri || !IsValueInTable(table, kERI, eri->oldValue().toString(), false));
    }
    // Relations are written only after the row itself was written.
    writeRelations(kind);
    action = UpdateAction::Applied;
}

bool KxnQuery::rowStillAsRead(const QString &table, const QString &statement, kx::Query &written)
{
    // The statement's own condition (the record's key, stamp and values as read), asked
    // with the same values.
    const qsizetype where = statement.indexOf(QStringLiteral(" WHERE "));
    // Without a WHERE there is no condition to ask, so the row does not count as unchanged.
    if (where < 0)
        return false;
    if (!m_probeQuery) {
        m_probeQuery = new ExtQuery(this);
        m_probeQuery->setObjectName(objectName() + QStringLiteral("ProbeQuery"));
    }
    ExtQuery *probe = m_probeQuery;
    probe->close();
    if (probe->databaseName() != databaseName())
        probe->setDatabaseName(databaseName());
    // Example: "UPDATE ITEM SET ... WHERE ERI=:OLD_ERI AND LASTUPD=:OLD_LASTUPD" becomes "SELECT
    // COUNT(*) FROM ITEM WHERE ERI=:OLD_ERI AND LASTUPD=:OLD_LASTUPD".
    probe->setSqlText(QStringLiteral("SELECT COUNT(*) FROM ") + table + statement.mid(where));
    // Parameters are copied by name, so the SET clause's parameters, which the probe lacks, are
    // ignored.
    for (kx::Param &p : probe->params())
        if (const kx::Param *value = written.params().findParam(p.name)) {
            p.dataType = value->dataType;
            p.value = value->value;
        }
    probe->open();
    const bool found = !probe->isEmpty() && probe->field(0)->asInteger() > 0;
    probe->close();
    return found;
}

void KxnQuery::refuseUnwritten(UpdateKind kind, const QString &table, int rows)
{
    const Field *eri = m_keyEri;
    // An insert names its new ERI; an update or delete names the ERI the row was read with.
    const QString record = eri ? (kind == UpdateKind::Insert ? eri->asString() : eri->oldValue().toString()) : QString();
    const char *what = kind == UpdateKind::Insert ? "insert" : kind == UpdateKind::Delete ? "delete" : "update";
    qWarning("%s: the %s of %s %s wrote %d rows: the database passed it over (a trigger or a conflict rule); "
             "the save is refused",
             qPrintable(objectName()), what, qPrintable(table), qPrintable(record), rows);
    throw EDatabaseError(QStringLiteral("数据库未接受这笔资料，未能储存 !"));
}

void KxnQuery::writeRelations(UpdateKind kind)
{
    KxnVchrRelCtl *rel = KxVchrRelCtl();
    // Runs only when relation building is on and a relation controller exists.
    if (!isCreateVchrRel || !rel)
        return;
    Field *eri = findField(kERI);
    Field *src = findField(QStringLiteral("SRCERI"));
    if (!eri || !src)
        return;
    // Updates and deletes drop the relation to the old source, unless the old source was blank.
    if (kind != UpdateKind::Insert) {
        const QString oldSrc = src->oldValue().toString().trimmed();
        if (!oldSrc.isEmpty())
            rel->DelRel(eri->oldValue().toString(), oldSrc);
    }
    if (kind != UpdateKind::Delete) {
        const QString newSrc = src->asString().trimmed();
        if (newSrc.isEmpty())
            return;
        QString source = newSrc, target = eri->asString();
        // The handler may change either end; an end left empty, or a relation that already exists,
        // adds nothing.
        if (OnBuildVchrRel)
            OnBuildVchrRel(source, target);
        if (!source.isEmpty() && !target.isEmpty() && !rel->RelExists(target, source))
            rel->AddRel(target, source);
    }
}

// --- cancel and delete ----------------------------------------------------------------------------

void KxnQuery::doCancel()
{
    isRealPost = true;
    isShifting = false;
    auto end = qScopeGuard([this] {
        isUpdating = false;
        isRealPost = false;
    });
    try {
        notify(KxMsg::MSTBEFCANCEL);
        isUpdating = true;
        if (active()) {
            // A master reverts its current record; a detail with cached updates drops all its
            // pending changes.
            if (m_isOpMaster)
                revertRecord();
            else if (cachedUpdates())
                cancelUpdates();
            else
                cancel();
        }
        isUpdating = false;
        notify(KxMsg::MSTAFTCANCEL);
    } catch (...) {
        // Locks are released on failure as well, and then the failure is passed on.
        if (m_isOpMaster) {
            releaseEditLock();
            releaseSaveLock();
        }
        throw;
    }
    if (m_isOpMaster) {
        releaseEditLock();
        releaseSaveLock();
    }
}

void KxnQuery::doDelete()
{
    isRealPost = true;
    auto end = qScopeGuard([this] {
        isUpdating = false;
        isRealPost = false;
    });
    try {
        // The edit lock comes first; a refusal throws before anything is deleted.
        if (m_isOpMaster)
            takeEditLock();
        notify(KxMsg::MSTBEFDEL);
        deleteRecord();
        isUpdating = true;
        m_lastUpdStamp = Clock::stamp();
        // A master's delete is written at once (the controller commits it); a detail's
        // stays pending with its other changes, written by the master's save inside the
        // document's transaction, and undone by a cancel.
        if (cachedUpdates() && m_isOpMaster) {
            clearAppliedMarks();
            applyUpdates();
        }
        isUpdating = false;
        notify(KxMsg::MSTAFTDEL);
    } catch (...) {
        // On failure only the edit lock is given back.
        if (m_isOpMaster)
            releaseEditLock();
        throw;
    }
    if (m_isOpMaster)
        releaseEditLock();
}

// --- backup and clone -----------------------------------------------------------------------------

void KxnQuery::backupRecords()
{
    if (!m_backupQuery) {
        // The backup is a child KxnQuery without cached updates, created once and reused.
        m_backupQuery = new KxnQuery(this);
        m_backupQuery->setObjectName(objectName() + QStringLiteral("Backup"));
        m_backupQuery->setCachedUpdates(false);
    }
    KxnQuery *b = m_backupQuery;
    b->close();
    b->setDatabaseName(databaseName());
    Field *eri = findField(kERI);
    // A master with an ERI field reads back only the current record, by its ERI.
    if (m_isOpMaster && eri) {
        b->SetSQLSelect(m_select);
        b->SetSQLFrom(m_from);
        b->SetSQLWhere(QStringLiteral("ERI=:BACKUP_ERI"));
        b->paramByName(QStringLiteral("BACKUP_ERI")).setAsString(eri->asString());
    } else {
        // Otherwise the same SQL is used, with parameters copied by position up to the smaller of
        // the two counts.
        b->setSql(sql());
        for (int i = 0; i < params().count() && i < b->params().count(); ++i)
            b->params()[i] = params()[i];
    }
    b->open();
}

QStringList KxnQuery::noCloneFields(bool snapshot)
{
    // ERI and LASTUPD are always excluded, even when the dictionary is not available.
    QStringList out{kERI, kLastUpd};
    KxnQueryDictionary *dict = KxQueryDictionary();
    if (!dict || !dict->IsAvailable())
        return out;
    if (m_tableNr < 0) {
        const int nr = dict->TableNrOfName(GetLgTableName());
        if (nr >= 0)
            m_tableNr = nr;
    }
    const QString sql = QStringLiteral("SELECT P.NAME FROM P_TBLFLD P,P_TBL T,P_LNK L,P_SYM S WHERE T.NAME=:TBL AND "
                                       "T.ERI=P.TBLERI AND P.DATATYPE<>:DT AND L.GRPERI=P.ERI AND L.ITMERI=S.ERI AND "
                                       "S.NAME='DataAttr_NOCLONE'");
    try {
        // Values bind by position: the from text goes to :TBL, and snapshot chooses the value
        // bound to :DT; names are upper-cased to match the lookups.
        if (auto q = OpenDBSQL(sql, {m_from, snapshot ? QStringLiteral("X") : QStringLiteral("XX")}))
            for (q->first(); !q->eof(); q->next())
                out << q->field(0)->asString().trimmed().toUpper();
    } catch (const std::exception &e) {
        // A failure is logged, and the query clones with the default exclusions.
        qWarning("%s: fields not to be cloned not read: %s", qPrintable(objectName()), e.what());
    }
    return out;
}

void KxnQuery::cloneFromBackup()
{
    // Without an open backup there is nothing to copy.
    if (!m_backupQuery || !m_backupQuery->active())
        return;
    bool doIt = true;
    // BeforeClone can cancel the whole clone by clearing doIt.
    if (BeforeClone)
        BeforeClone(*this, doIt);
    if (!doIt)
        return;
    auto end = qScopeGuard([this] { isCloning = false; });
    const QStringList noClone = noCloneFields(false);
    KxnQuery *b = m_backupQuery;
    // A detail's controls hear of its copied rows once, at the end: told of each row, a
    // grid would lay out all of them again every time. The first row is copied while they
    // listen (the chain fills a new row's link fields as it hears of it); the link values
    // it got are those of every row after it.
    bool quiet = false;
    auto loud = kx::Cleanup("controls after a clone", [this, &quiet] {
        if (std::exchange(quiet, false))
            enableControls();
    });
    const QStringList links = detailLinkFields();
    QVariantList linkValues;
    bool firstRecord = true;
    for (b->first(); !b->eof(); b->next()) {
        isCloning = true;
        // A master appends one new record for each backup row; clearing the where part keeps the
        // new records visible.
        if (m_isOpMaster) {
            m_where.clear();
            doAppend();
        } else if (firstRecord && (state() == DataSetState::Insert || state() == DataSetState::Edit)) {
            // The blank row the chain gave the new record takes the first copy: a clone
            // holds the rows of its source and no other.
        } else if (firstRecord && !isEmpty()) {
            edit();
        } else {
            append();
        }
        // Link fields the new record got from its chain stay as filled.
        if (firstRecord)
            for (const QString &l : links)
                linkValues << findField(l)->value();
        for (Field *source : b->fields()) {
            Field *target = findField(source->fieldName());
            if (!target || target->fieldKind() != FieldKind::Data)
                continue;
            // A field is copied when it is not excluded; OnFldClone may change that decision for
            // each field.
            bool copy = !noClone.contains(source->fieldName().toUpper());
            if (OnFldClone)
                OnFldClone(*this, *source, *target, copy);
            if (!copy)
                continue;
            try {
                // A null numeric source writes 0 into the target.
                if (source->isNull() && isZeroWhenNull(target))
                    target->setValue(0);
                else
                    target->setValue(source->value());
            } catch (const std::exception &) {
                // A field that refuses the value keeps its own.
            }
        }
        // The chain's link values overwrite whatever the copy put into the link fields.
        for (int i = 0; i < links.size(); ++i)
            findField(links.at(i))->setValue(linkValues.at(i));
        // Each detail row is posted; after the first post, controls stay off until the loop ends.
        if (!m_isOpMaster) {
            post();
            if (!quiet) {
                disableControls();
                quiet = true;
            }
        }
        isCloning = false;
        firstRecord = false;
    }
    loud.done();
    if (AfterClone)
        AfterClone(*this);
}

QStringList KxnQuery::detailLinkFields() const
{
    // Masters, and details with no chain, have no link fields.
    if (m_isOpMaster || !m_dbChain)
        return {};
    QStringList out;
    const QString names = GetStrPropValue(m_dbChain, QStringLiteral("DetailFields"));
    // The chain's DetailFields property lists names separated by ";"; when it is empty, MASTERI is
    // used; only existing data fields count.
    const QStringList candidates =
        names.isEmpty() ? QStringList{QStringLiteral("MASTERI")} : names.split(u';', Qt::SkipEmptyParts);
    for (const QString &c : candidates)
        if (Field *f = findField(c.trimmed()); f && f->fieldKind() == FieldKind::Data)
            out << f->fieldName();
    return out;
}

void KxnQuery::cloneSnapshot()
{
    if (!m_backupFields)
        return;
    bool doIt = true;
    if (BeforeClone)
        BeforeClone(*this, doIt);
    if (!doIt)
        return;
    const QStringList noClone = noCloneFields(true);
    isCloning = true;
    isCloneEditing = true;
    // The copy is appended first, so its link values are the ones the chain gave it.
    doAppend();
    const QStringList links = detailLinkFields();
    QVariantList linkValues;
    for (const QString &l : links)
        linkValues << findField(l)->value();
    for (int i = 0; i < m_backupFields->Count(); ++i) {
        KxnField *saved = m_backupFields->GetField(i);
        Field *target = findField(m_backupFields->GetName(i));
        if (!saved || !target || target->fieldKind() != FieldKind::Data)
            continue;
        bool copy = !noClone.contains(target->fieldName().toUpper());
        if (OnKxnFldClone)
            OnKxnFldClone(*this, *saved, *target, copy);
        if (!copy)
            continue;
        try {
            target->setValue(saved->Value);
        } catch (const std::exception &) {
            // A field that refuses the value keeps its own.
        }
    }
    for (int i = 0; i < links.size(); ++i)
        findField(links.at(i))->setValue(linkValues.at(i));
    // Each snapshot copy is posted at once; CLONEEDITINGRECORD calls this once for each copy.
    post();
    isCloning = false;
    isCloneEditing = false;
    if (AfterCloneFields)
        AfterCloneFields(*this);
}

// --- unique check -----------------------------------------------------------------------------------

void KxnQuery::CheckUniqueFields()
{
    checkUnique(false);
}

void KxnQuery::checkUnique(bool fromFieldChange)
{
    try {
        // Skipped during a default fill, with no from clause, or with no unique fields listed.
        if (isInitialing() || m_from.isEmpty() || Validate_UniqueFlds.trimmed().isEmpty())
            return;
        // A local probe query on the same database, discarded when the check ends.
        ExtQuery probe;
        probe.setDatabaseName(databaseName());
        const QList<Field *> list =
            KxCheckUniqueFields(*this, Validate_UniqueFlds, FromClauseTableName(m_from).section(u' ', 0, 0),
                                m_dataState == int(DataSetState::Edit), m_oldValues, probe);
        // Only a check triggered by a field change outside a real post calls OnFldValidate, once
        // for each unique field.
        if (fromFieldChange && !isRealPost && OnFldValidate) {
            for (Field *f : list)
                OnFldValidate(*this, *f, f->fieldName());
        }
    } catch (...) {
        // The handler hears of any failure before it is passed on.
        if (OnValidateUniqueError)
            OnValidateUniqueError(*this, false);
        throw;
    }
}

QList<Field *> KxCheckUniqueFields(kx::DataSet &dataSet, const QString &uniqueFlds, const QString &table,
                                   bool editing, const KxnFields &oldValues, kx::Query &probe)
{
    QList<Field *> list;
    // Names that match no field are ignored; with none left, nothing is checked.
    for (const QString &name : uniqueFlds.split(u';', Qt::SkipEmptyParts))
        if (Field *f = dataSet.findField(name.trimmed()))
            list << f;
    if (list.isEmpty())
        return {};
    if (editing) {
        bool unchanged = true;
        for (Field *f : std::as_const(list)) {
            const int idx = oldValues.IndexOf(f->fieldName());
            // An edited record whose unique values all equal its old values is not probed, so its
            // own row is not reported as a duplicate.
            if (idx < 0 || oldValues.GetValue(idx) != f->value()) {
                unchanged = false;
                break;
            }
        }
        if (unchanged)
            return {};
    }
    // The table and field names go into the SQL text as they are, so each is checked as an
    // identifier first.
    CheckSqlIdentifier(table);
    QStringList names, conds;
    for (Field *f : std::as_const(list)) {
        const QString n = f->fieldName().toUpper();
        CheckSqlIdentifier(n);
        names << n;
        // Example: unique fields "CODE;NAME" on ITEM give "SELECT CODE,NAME FROM ITEM WHERE
        // CODE=:U0 AND NAME=:U1".
        conds << n + QStringLiteral("=:U") + QString::number(conds.size());
    }
    probe.close();
    probe.setSqlText(QStringLiteral("SELECT ") + names.join(u',') + QStringLiteral(" FROM ") + table
                     + QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND ")));
    for (int i = 0; i < list.size(); ++i) {
        // Parameters are bound by position in field order, matching U0, U1 and so on.
        probe.params()[i].dataType = list.at(i)->dataType();
        probe.params()[i].setValue(list.at(i)->value());
    }
    probe.open();
    if (!probe.isEmpty()) {
        QStringList labels;
        for (Field *f : std::as_const(list))
            labels << f->displayLabel();
        // Any matching row refuses, with the field labels joined by "+".
        throw EDatabaseError(labels.join(u'+') + QStringLiteral(" 已存在 !"));
    }
    return list;
}

// --- record locks ----------------------------------------------------------------------------------

bool KxnQuery::HoldsEditLock() const
{
    // In share mode 0 a lock record is held; in other modes only the key is.
    return m_editLock != nullptr || !m_editLockKey.isEmpty();
}

void KxnQuery::takeEditLock()
{
    KxnConcurController *ctl = KxnConcurCtl();
    if (!ctl)
        return;
    // A lock is asked for when none is held and the controller is active, or when the last reply
    // was "-998".
    if (!((!HoldsEditLock() && ctl->Active()) || m_lastLockReply == QLatin1String("-998")))
        return;
    // The lock key is "E:" followed by the current record's ERI.
    const QString key = QStringLiteral("E:") + GetRecordERI(this);
    ctl->SetBusy(true);
    // The controller is marked busy during the request, and the guard clears the mark even if the
    // controller was deleted meanwhile.
    auto unbusy = qScopeGuard([ctl = QPointer<KxnConcurController>(ctl)] {
        if (ctl)
            ctl->SetBusy(false);
    });
    const QString holderText = QStringLiteral("这笔资料正被修改中 !&&修 改 人:%s&位    置:%s&开始时间:%s");
    if (shareMode() == 0) {
        std::unique_ptr<KxnConcurLockRec> lock = ctl->RequestLock(key, 1);
        if (lock) {
            m_editLock = std::move(lock);
            m_editLockKey = key;
            return;
        }
        // A refused lock with no connection reports the network; otherwise the message names the
        // holder's user, computer and time.
        if (!ctl->IsConnected())
            throw EDatabaseError(QStringLiteral("网路忙碌中, 请稍候再试一次..."));
        throw EDatabaseError(Format(holderText, {ctl->HolderUser, ctl->HolderComputer, ctl->HolderTime}));
    }
    // "-1" marks a lock as asked for; releaseEditLock releases only in that state.
    m_lockState = QStringLiteral("-1");
    QString reply;
    RequestConcurLock(ctl, key, 0, reply);
    m_lastLockReply = reply;
    QString holder;
    // A reply of the form "status##holder" is split: the status goes to m_lastLockReply and the
    // rest is the holder.
    const qsizetype sep = reply.indexOf(QLatin1String("##"));
    if (sep >= 0) {
        holder = reply.mid(sep + 2).trimmed();
        m_lastLockReply = reply.left(sep).trimmed();
    }
    if (m_lastLockReply == QLatin1String("-998"))
        throw EDatabaseError(Format(holderText, {bytesAt(holder, 80, 20), bytesAt(holder, 47, 20), bytesAt(holder, 0, 13)}));
    m_editLockKey = key;
}

void KxnQuery::takeSaveLock()
{
    KxnConcurController *ctl = KxnConcurCtl();
    // A save lock is taken only in share mode 0, with an active controller, and when none is held
    // yet; its key is "S:" plus the table name.
    if (shareMode() != 0 || !ctl || !ctl->Active() || m_saveLock)
        return;
    std::unique_ptr<KxnConcurLockRec> lock = ctl->RequestLock(QStringLiteral("S:") + GetDataSetTableName(this), 1);
    if (!lock)
        throw EDatabaseError(QStringLiteral("网路忙碌中, 请稍候再存..."));
    m_saveLock = std::move(lock);
}

void KxnQuery::releaseLock(std::unique_ptr<KxnConcurLockRec> &lock)
{
    ReleaseConcurLockRec(lock, objectName());
}

void KxnQuery::releaseEditLock()
{
    const QString key = m_editLockKey;
    // The key is cleared first, so HoldsEditLock reads false whatever the release does.
    m_editLockKey.clear();
    if (shareMode() == 0) {
        releaseLock(m_editLock);
        return;
    }
    KxnConcurController *ctl = KxnConcurCtl();
    // Other modes release only a key that was asked for and only while the state reads "-1"; the
    // reply then becomes the new state.
    if (!ctl || key.isEmpty() || m_lockState != QLatin1String("-1"))
        return;
    try {
        QString reply;
        ReleaseConcurLock(ctl, key, m_lastLockReply, reply);
        m_lockState = reply;
    } catch (const std::exception &e) {
        // A failed release is logged and not thrown.
        qWarning("%s: lock release failed: %s", qPrintable(objectName()), e.what());
    }
}

void KxnQuery::releaseSaveLock()
{
    releaseLock(m_saveLock);
}

// ======================================================================================
// Unit routines
// ======================================================================================

QString GetERIFieldValue(const QString &eri, const QString &fieldName)
{
    KxnQueryDictionary *dict = KxQueryDictionary();
    // With no dictionary, or a blank ERI, the result is empty.
    if (!dict || !dict->IsAvailable() || eri.trimmed().isEmpty())
        return {};
    const QString table = dict->TableNameOfERI(eri);
    // The table and field names are put into the SQL text, so both must be identifiers.
    if (table.isEmpty() || !IsSqlIdentifier(table) || !IsSqlIdentifier(fieldName))
        return {};
    if (auto schema = dict->TableSchema(table)) {
        const QStringList columns = schema->SchemaFieldNames();
        // A schema that lists columns must contain the field; without a schema, or with an empty
        // column list, the query runs anyway.
        if (!columns.isEmpty() && !columns.contains(fieldName, Qt::CaseInsensitive))
            return {};
    }
    return GetDBSQLStr(QStringLiteral("SELECT %1 FROM %2 WHERE ERI=:ERI").arg(fieldName, table), {eri});
}

QString GetSQLResultStr(const QString &sql, const QVariantList &values)
{
    return GetDBSQLStr(sql, values);
}

int GetSQLResultInt(const QString &sql, const QVariantList &values)
{
    return GetDBSQLInt(sql, values);
}
