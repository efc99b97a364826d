/*
 * Drives a client data set from a separate key list. In own-query mode a read-only query reads
 * only the ERI column, using the client's FROM, where and order parts, and each scroll of that
 * list rewrites the client's SQLWhere to the one record under the cursor. The cursor registers
 * with the client through ADDCLIENT and DELCLIENT messages; when the client reports a part
 * changing, the cursor moves that part onto its own query and reopens. With own mode off, the
 * client itself is the current data set and is only navigated. m_attached gates the scroll
 * callback, m_syncing and m_loading stop re-entry while the cursor writes the client, and
 * m_lastERI holds the key last loaded, so a repeated key only locates. After a save,
 * RelocatePosted tries to put the saved row into the loaded list by asking the engine where it
 * ranks, guarded by connection write marks, and otherwise reads the list again.
 */
#include "framework/data/controller/KxDbCursor.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "platform/sql/SqlWriteMark.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QRegularExpression>
#include <QScopeGuard>

namespace {

// Column the key list reads and the client is filtered by; it is qualified with the client's alias
// where the FROM clause needs it (see qualifiedERI).
const QString kERI = QStringLiteral("ERI");

// SQL parts by name; SQLWhereP is not published, so a framework query answers it directly.
QString partOf(QObject *ds, const QString &part)
{
    if (auto *q = qobject_cast<KxnQuery *>(ds); q && part.compare(QLatin1String("SQLWhereP"), Qt::CaseInsensitive) == 0)
        return q->SQLWhereP();
    // Every other part, and SQLWhereP on a data set that is not a framework query, is read as the
    // string property of that name.
    return GetStrPropValue(ds, part);
}

// Write counterpart of partOf, with the same SQLWhereP routing.
void setPartOf(QObject *ds, const QString &part, const QString &value)
{
    if (auto *q = qobject_cast<KxnQuery *>(ds); q && part.compare(QLatin1String("SQLWhereP"), Qt::CaseInsensitive) == 0) {
        q->SetSQLWhereP(value);
        return;
    }
    SetStrPropValue(ds, part, value);
}

bool isPart(const QString &part, const char *name)
{
    // Part names match case-insensitively, so "sqlwhere0" and "SQLWhere0" are the same part.
    return part.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// True when a FROM clause joins tables with a comma ("ORDERS O, CUSTOMER C"): a comma
// outside parentheses, literals and quoted names.
bool cursorFromIsCommaJoin(const QString &from)
{
    int depth = 0;
    for (qsizetype i = 0; i < from.size(); ++i) {
        const QChar c = from.at(i);
        // A quoted name or literal is skipped whole by jumping to its closing character, so
        // "ORDERS [A,B]" finds no comma join; an unterminated quote answers false.
        if (c == u'\'' || c == u'"' || c == u'[' || c == u'`') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            const qsizetype end = from.indexOf(close, i + 1);
            if (end < 0)
                return false;
            // The loop's ++i then moves past the closing character.
            i = end;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // A comma inside parentheses, as in "ORDERS O JOIN (SELECT A,B FROM X) Y ...", is at
            // depth 1 and is not counted.
            --depth;
        } else if (c == u',' && depth == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

KxnDBCursor::KxnDBCursor(QObject *owner) : QObject(owner)
{
    // Messages sent to the cursor arrive through this object and go to handleMsg.
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *sender, const QString &msg, const QVariant &arg,
                                          int &result) { handleMsg(sender, msg, arg, result); });
    m_query = new KxnQuery(this);
    m_query->setObjectName(QStringLiteral("KxnDBCursorQuery"));
    // The list only reads keys; it is never edited through the cursor.
    m_query->setCachedUpdates(false);
    m_query->setReadOnly(true);
    m_query->isActiveLookupQuery = false;
    m_query->Loaded();
    // The list equals a fresh read as long as nobody writes after this mark (RelocatePosted).
    m_query->BeforeOpen = [this](kx::DataSet &) { m_listMark = KxSql::writeMark(m_query->connection()); };
    m_query->AfterOpen = [this](kx::DataSet &) { afterOpen(); };
    m_query->AfterScroll = [this](kx::DataSet &) {
        // While m_attached is false (during Open, Reopen, placing and key peeking), scrolling the
        // list does not load a client record.
        if (m_attached)
            scrollStep();
    };
    m_source = new kx::DataSource(this);
    m_source->setAutoEdit(false);
    // Own-query mode is the starting view until SetClient or SetOwnQueryMode says otherwise.
    m_current = m_query;
    m_source->setDataSet(m_query);
}

KxnDBCursor::~KxnDBCursor()
{
    // Tells SetClient, if reached while the destructor runs, that the DELCLIENT below is the only
    // one sent.
    m_destroying = true;
    // The query is a child and is destroyed after this body; with the callbacks cleared, nothing
    // in it can call back into the cursor.
    m_query->BeforeOpen = nullptr;
    m_query->AfterOpen = nullptr;
    m_query->AfterScroll = nullptr;
    if (m_client)
        SendKxnMsg(this, m_client, QString::fromLatin1(KxMsg::DELCLIENT), QVariant::fromValue<QObject *>(this));
}

bool KxnDBCursor::IsValidERI(const QString &eri)
{
    // Exactly sixteen digits or upper-case letters; lower case, spaces or any other length fail.
    // Because of this, a valid key can never close the quoted literal in scrollStep.
    static const QRegularExpression re(QStringLiteral("^[0-9A-Z]{16}$"));
    return re.match(eri).hasMatch();
}

// --- binding ------------------------------------------------------------------------------------

void KxnDBCursor::SetClient(kx::DataSet *dataSet)
{
    // Forgetting the loaded key makes the next scrollStep rewrite the client's condition even if
    // the key is unchanged.
    m_lastERI.clear();
    if (dataSet != m_client) {
        if (m_client && !m_destroying)
            SendKxnMsg(this, m_client, QString::fromLatin1(KxMsg::DELCLIENT), QVariant::fromValue<QObject *>(this));
        m_client = dataSet;
        if (dataSet) {
            // The table name, which may include an alias as in "CUSTOMER C", feeds ClientAlias and
            // qualifiedERI.
            m_tableName = GetDataSetTableName(dataSet);
            m_logicalName = GetLogicalTableName(dataSet);
            if (!m_logicalName.isEmpty())
                m_query->SetLogicalTableName(m_logicalName);
            // The own query reads through the client's connection.
            const QString db = GetStrPropValue(dataSet, QStringLiteral("DatabaseName"));
            if (!db.isEmpty())
                m_query->setDatabaseName(db);
            // Registering as a client makes the data set send its part changes here (handleMsg).
            SendKxnMsg(this, dataSet, QString::fromLatin1(KxMsg::ADDCLIENT), QVariant::fromValue<QObject *>(this));
        }
    }
    // Without a client, own mode keeps an emptied own query as current, while the other mode has
    // nothing to navigate.
    if (!dataSet) {
        if (m_ownMode)
            ClearSQLParts(m_query);
        m_current = m_ownMode ? static_cast<kx::DataSet *>(m_query) : nullptr;
        m_tableName.clear();
    } else if (!m_ownMode) {
        m_current = dataSet;
        m_source->setDataSet(dataSet);
    }
}

bool KxnDBCursor::SetOwnQueryMode(bool flag)
{
    m_ownMode = flag;
    // Turning own mode off without a client leaves m_current unchanged, so the result can still be
    // true.
    if (flag)
        m_current = m_query;
    else if (m_client)
        m_current = m_client;
    m_source->setDataSet(m_current);
    return m_current == m_query;
}

QString KxnDBCursor::ClientAlias() const
{
    // "CUSTOMER C" -> "C"; "CUSTOMER" -> "CUSTOMER".
    const QStringList words = m_tableName.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    // The last word is the alias, so "CUSTOMER AS C" also gives "C".
    QString alias = words.last();
    if (words.size() >= 3 && words.at(words.size() - 2).compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0)
        alias = words.last();
    return alias;
}

bool KxnDBCursor::fromHasAliasOrJoin() const
{
    if (!m_client)
        return false;
    const QString from = partOf(m_client, QStringLiteral("SQLFrom")).simplified();
    // Example: table "CUSTOMER" with FROM "CUSTOMER  C" (simplified to "CUSTOMER C") differs, so
    // the answer is true; a plain "CUSTOMER" for both gives false.
    return m_tableName.contains(u' ') || from.compare(m_tableName, Qt::CaseInsensitive) != 0;
}

QString KxnDBCursor::qualifiedERI() const
{
    // With table "CUSTOMER C" this gives "C.ERI". If the table has no alias but the FROM joins,
    // the alias is the table name itself, giving "CUSTOMER.ERI".
    return fromHasAliasOrJoin() ? ClientAlias() + u'.' + kERI : kERI;
}

// --- moving SQL parts ---------------------------------------------------------------------------

void KxnDBCursor::handleMsg(QObject *sender, const QString &msg, const QVariant &arg, int &result)
{
    result = 0;
    // m_syncing is set only while movePart or takeOverParts write parts themselves; messages
    // arriving then are not acted on.
    if (!m_ownMode || m_syncing)
        return;
    const QString prefix = QString::fromLatin1(KxMsg::KXNQUERY_PREFIX);
    if (msg.startsWith(prefix, Qt::CaseInsensitive)) {
        const QString part = msg.mid(prefix.size());
        // These parts always move to the key list; SQLWhere1 moves only for a comma join, where
        // the client keeps it too.
        for (const char *name : {"SQLWhere0", "SQLWhere2", "SQLWhereP", "SQLWhereC", "SQLOrderBy"})
            if (isPart(part, name)) {
                movePart(QString::fromLatin1(name));
                return;
            }
        if (isPart(part, "SQLWhere1") && clientKeepsWhereParts())
            movePart(QStringLiteral("SQLWhere1"));
    } else if (msg.compare(QLatin1String(KxMsg::SETLGTABLENAME), Qt::CaseInsensitive) == 0) {
        // Only the bound client may rename the logical table of the own query.
        if (sender && sender == m_client.data())
            m_query->SetLogicalTableName(arg.toString());
    }
}

void KxnDBCursor::movePart(const QString &part)
{
    if (!m_client)
        return;
    m_syncing = true;
    // The guard also covers the Open below, so messages raised by that reopening are ignored as
    // well.
    auto done = qScopeGuard([this] { m_syncing = false; });
    const QString v = partOf(m_client, part);
    // isPart compares whole names, so only the exact SQLWhere and SQLFrom stay off the own query;
    // SQLWhere0 is copied.
    if (!isPart(part, "SQLWhere") && !isPart(part, "SQLFrom"))
        setPartOf(m_query, part, v);
    // SQLWhere2, SQLWhere3 and SQLWhereC, and for a comma join every SQLWhere part, stay on the
    // client as well; any other moved part is removed there. For example, SQLOrderBy moves and is
    // cleared on the client.
    const bool copied = isPart(part, "SQLWhere2") || isPart(part, "SQLWhere3") || isPart(part, "SQLWhereC")
                        || (clientKeepsWhereParts() && part.startsWith(QLatin1String("SQLWhere"), Qt::CaseInsensitive));
    if (!copied)
        setPartOf(m_client, part, QString());
    Open();
}

bool KxnDBCursor::clientKeepsWhereParts() const
{
    return m_client && cursorFromIsCommaJoin(partOf(m_client, QStringLiteral("SQLFrom")));
}

void KxnDBCursor::takeOverParts()
{
    // Runs once per filled own query: a query with a FROM already set has taken the parts, and
    // RestoreQuery or ClearSQLParts decide when that ends.
    if (!m_ownMode || !m_client || !m_query->SQLFrom().isEmpty())
        return;
    // A comma join keeps its join conditions in the where parts: the client keeps every
    // one of them (the cursor copies them), except SQLWhere, which the record condition
    // replaces; a join condition there would be lost, so such a client is refused.
    const bool keepWhere = clientKeepsWhereParts();
    if (keepWhere && !partOf(m_client, QStringLiteral("SQLWhere")).trimmed().isEmpty())
        throw kx::EDatabaseError(
            QStringLiteral("%1: the key cursor cannot take over a comma join whose SQLWhere is set (\"%2\"): "
                           "the record condition replaces SQLWhere; write the join in SQLWhere0 or as JOIN ... ON")
                .arg(KxObjectPath(m_client), partOf(m_client, QStringLiteral("SQLWhere")).left(120)));
    m_query->SetSQLFrom(partOf(m_client, QStringLiteral("SQLFrom")));
    // The list starts as the key column alone; SetSelectFields can widen it later.
    m_selectList = qualifiedERI();
    m_query->SetSQLSelect(m_selectList);
    QList<const char *> taken{"SQLWhere0", "SQLWhere2", "SQLWhereP", "SQLWhereC", "SQLOrderBy"};
    if (keepWhere)
        taken << "SQLWhere1";
    for (const char *name : std::as_const(taken)) {
        const QString part = QString::fromLatin1(name);
        // Parts already set on the own query, for example by movePart, win over the client's.
        if (partOf(m_query, part).isEmpty())
            setPartOf(m_query, part, partOf(m_client, part));
    }
    m_syncing = true;
    auto done = qScopeGuard([this] { m_syncing = false; });
    for (const char *name : {"SQLWhere0", "SQLWhere", "SQLWhere1", "SQLWhereP", "SQLOrderBy0", "SQLOrderBy"}) {
        const QString part = QString::fromLatin1(name);
        // A comma join keeps all its where parts on the client; only the order parts are cleared
        // there. Otherwise all six listed parts are emptied.
        if (!keepWhere || !part.startsWith(QLatin1String("SQLWhere")))
            setPartOf(m_client, part, QString());
    }
}

// --- opening and scrolling ----------------------------------------------------------------------

void KxnDBCursor::Open()
{
    // May throw for a comma join with SQLWhere set; nothing is closed then.
    takeOverParts();
    if (!m_current)
        return;
    m_current->close();
    // Scrolls during opening do not load client records; the guard turns loading back on even if
    // open() throws.
    m_attached = false;
    m_lastERI.clear();
    {
        auto attach = qScopeGuard([this] { m_attached = true; });
        auto *q = qobject_cast<kx::Query *>(m_current.data());
        // A query with no SQL text (no parts taken yet) is left closed rather than opened with an
        // empty statement.
        if (!q || !q->sqlText().trimmed().isEmpty())
            m_current->open();
    }
    // One explicit load for the row the list opened on, since AfterScroll was not acted on.
    scrollStep();
}

void KxnDBCursor::scrollStep()
{
    // m_loading stops a re-entry while the client reopens under the new condition.
    if (!m_ownMode || !m_client || m_loading)
        return;
    kx::Field *f = m_query->active() ? m_query->findField(kERI) : nullptr;
    if (!f)
        return;
    QString e = f->asString().trimmed();
    if (!e.isEmpty() && !IsValidERI(e)) {
        qWarning("%s: key '%s' read back is not a record identifier; no record loaded", qPrintable(objectName()),
                 qPrintable(e.left(40)));
        // An empty key still writes a condition ("ERI=''"), so the client no longer shows the
        // previous record.
        e.clear();
    }
    // A new key, or an empty one, rewrites the client's condition, e.g.
    // "C.ERI='0123456789ABCDEF'". The same key only locates it in the client when the client is
    // open.
    if (e.compare(m_lastERI, Qt::CaseInsensitive) != 0 || e.isEmpty()) {
        m_lastERI = e;
        m_loading = true;
        auto done = qScopeGuard([this] { m_loading = false; });
        ApplyDataSetProp(m_client, QStringLiteral("SQLWhere"), qualifiedERI() + QStringLiteral("='") + e + u'\'');
    } else if (m_client->active()) {
        m_client->locate(kERI, e);
    }
}

void KxnDBCursor::afterOpen()
{
    if (!m_ownMode)
        return;
    m_lastERI.clear();
    for (kx::Field *f : m_query->fields()) {
        kx::Field *cf = m_client ? m_client->findField(f->fieldName()) : nullptr;
        if (cf) {
            // Labels and formats come from the client's field of the same name, so the list looks
            // like the client's columns.
            f->setDisplayLabel(cf->displayLabel());
            f->setEditMask(cf->editMask());
            if (f->isNumeric())
                f->setDisplayFormat(cf->displayFormat());
        }
        if (f->fieldName().compare(kERI, Qt::CaseInsensitive) == 0)
            f->setVisible(false);
    }
}

void KxnDBCursor::Reopen(const QString &key)
{
    if (!m_current)
        return;
    QString k = key;
    // afterOpen clears m_lastERI when the list reopens; the saved value is restored below, so an
    // unchanged key does not reload the client.
    const QString loaded = m_lastERI;
    {
        m_attached = false;
        auto attach = qScopeGuard([this] { m_attached = true; });
        // "." means the key under the cursor before closing, read before close() empties it.
        if (k == QLatin1String("."))
            k = GetCurrentERI();
        m_current->close();
        takeOverParts();
        auto *q = qobject_cast<kx::Query *>(m_current.data());
        if (!q || !q->sqlText().trimmed().isEmpty())
            m_current->open();
        m_lastERI = loaded; // the record shown stays loaded unless the key moves
        // ">" means the last row; the key is cleared, so the code below reloads the client for
        // that row.
        if (k == QLatin1String(">")) {
            m_current->last();
            k.clear();
        }
    }
    if (!k.isEmpty() && LocateERI(k)) {
        // The client is reloaded only when the located key differs from the one it already shows.
        if (GetCurrentERI().compare(m_lastERI, Qt::CaseInsensitive) != 0)
            scrollStep();
        return;
    }
    // No key, or one no longer in the list: the client loads whatever row the list stands on.
    m_lastERI.clear();
    scrollStep();
}

QList<KxnDBCursor::ProbedRow> KxnDBCursor::orderedRows(const QStringList &keys, bool ranked)
{
    QString select = m_query->SQLSelect();
    if (ranked)
        select += QStringLiteral(",RANK() OVER (ORDER BY ") + listOrder() + u')';
    const QString sql = m_query->AssembleSQL(select, qualifiedERI() + QStringLiteral(" IN (:K1,:K2,:K3)"));
    // One probe for each statement, so that each stays prepared.
    QPointer<ExtQuery> &probe = ranked ? m_rankProbe : m_probe;
    if (!probe) {
        probe = new ExtQuery(this);
        probe->setObjectName(QLatin1String(ranked ? "KxnDBCursorRankProbe" : "KxnDBCursorProbe"));
    }
    if (probe->databaseName() != m_query->databaseName())
        probe->setDatabaseName(m_query->databaseName());
    probe->close();
    if (probe->sqlText() != sql)
        probe->setSqlText(sql);
    for (int i = 0; i < 3; ++i)
        probe->paramByName(QStringLiteral("K%1").arg(i + 1)).setAsString(keys.value(i, keys.value(0)));
    probe->open();
    QList<ProbedRow> out;
    kx::Field *eri = probe->findField(kERI);
    if (!eri)
        return out;
    const int columns = m_query->fieldCount();
    for (int row = 0; row < probe->rowCount(); ++row) {
        ProbedRow r;
        r.key = probe->valueAt(row, eri).toString().trimmed();
        r.values = probe->loadedValues(row);
        if (ranked) {
            // The rank sits at index columns, the first column after the list's; it is cut off so
            // values match a list row.
            r.rank = r.values.value(columns).toLongLong();
            r.values.resize(columns);
        }
        out.append(std::move(r));
    }
    probe->close();
    return out;
}

QString KxnDBCursor::listOrder() const
{
    return KxMergeOrderBy(m_query->SQLOrderBy0(), m_query->SQLOrderBy(), m_query->SQLFrom());
}

// Keys are the row before (if before is not negative), the key itself, and the row after (if
// inside the list). For example before=4, after=6 probes three keys; before=-1 with after past the
// end probes the key alone.
KxnDBCursor::Between KxnDBCursor::between(int before, const QString &key, int after)
{
    kx::Field *eri = m_query->findField(kERI);
    QStringList keys;
    if (before >= 0)
        keys << m_query->valueAt(before, eri).toString().trimmed();
    keys << key;
    if (after >= 0 && after < m_query->rowCount())
        keys << m_query->valueAt(after, eri).toString().trimmed();
    const QList<ProbedRow> rows = orderedRows(keys, true);
    Between b;
    for (const ProbedRow &r : rows)
        if (r.key.compare(key, Qt::CaseInsensitive) == 0) {
            b.listed = true;
            b.values = r.values;
        }
    // Every neighbour still there and in the list, in this order, without a tie (equal
    // ranks: the engine may read them either way).
    b.strict = b.listed && rows.size() == keys.size();
    for (int i = 0; b.strict && i < keys.size(); ++i)
        b.strict = rows.at(i).key.compare(keys.at(i), Qt::CaseInsensitive) == 0
                   && (i == 0 || rows.at(i).rank > rows.at(i - 1).rank);
    return b;
}

bool KxnDBCursor::quietBeforePlacing(const SqlWriteMark &saveStart)
{
    // The mark is kept so RelocatePosted can check afterwards that nothing else was written while
    // placing.
    m_placingMark = KxSql::writeMark(m_query->connection());
    return m_placingMark.othersQuietSince(m_listMark) && m_placingMark.onlyReportedRowsSince(saveStart);
}

bool KxnDBCursor::placeSavedKey(const QString &key, bool inserted, const SqlWriteMark &saveStart)
{
    kx::Field *eri = m_query->findField(kERI);
    const int count = m_query->rowCount();
    const int columns = m_query->fieldCount();
    if (!inserted) {
        // An edited record keeps its row only where the order still puts it.
        const int at = m_query->currentRow();
        // The current row must still hold the saved key; otherwise the list is read again.
        if (at < 0 || m_query->valueAt(at, eri).toString().trimmed().compare(key, Qt::CaseInsensitive) != 0)
            return false;
        // Row 0 has no row before and the last row none after; only the existing neighbours are
        // probed.
        Between b = between(at - 1, key, at + 1);
        if (!b.strict || b.values.size() != columns || !quietBeforePlacing(saveStart))
            return false;
        m_query->replaceLoadedRow(at, std::move(b.values));
        return true;
    }
    // A new record most often goes last; else where the order puts it among the rows
    // (compared two at a time by the engine, in the list's order), strictly between its
    // two neighbours.
    Between b = between(count - 1, key, -1);
    if (!b.listed) {
        // The list's conditions leave it out: the list stays as it is and, as a list read
        // again would, stands on its first row.
        if (!quietBeforePlacing(saveStart))
            return false;
        m_query->first();
        return true;
    }
    int at = count;
    if (!b.strict) {
        // Binary search for the first row the key precedes, e.g. with 8 rows it compares with row
        // 4, then row 2 or 6, and so on. Each step is an unranked two-key probe, whose first row
        // is the one ordered first.
        int lo = 0, hi = count;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            const QString other = m_query->valueAt(mid, eri).toString().trimmed();
            const QList<ProbedRow> rows = orderedRows({key, other}, false);
            // A neighbour that vanished, or one already holding the key, makes the place unknown.
            if (rows.size() != 2 || other.compare(key, Qt::CaseInsensitive) == 0)
                return false;
            if (rows.first().key.compare(key, Qt::CaseInsensitive) == 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        // The found place is confirmed with ranks against both neighbours; lo-1 = -1 or lo = count
        // simply drops that side.
        b = between(lo - 1, key, lo);
        if (!b.strict)
            return false;
        at = lo;
    }
    if (b.values.size() != columns || !quietBeforePlacing(saveStart))
        return false;
    std::vector<QVariantList> made;
    made.push_back(std::move(b.values));
    m_query->insertLoadedRows(at, std::move(made));
    // Record numbers count from 1, so row at is record at+1.
    m_query->setRecNo(at + 1);
    return true;
}

bool KxnDBCursor::mayPlaceSavedKey(const SqlWriteMark &saveStart) const
{
    if (!m_ownMode || m_current != m_query || !m_query->active() || !m_query->findField(kERI)
        || m_query->state() != kx::DataSetState::Browse)
        return false;
    // Without an order the engine gives rows as it likes: nothing to place by.
    const QString order = listOrder();
    if (order.isEmpty())
        return false;
    for (const QString &item : order.split(u',')) {
        bool number = false;
        // The first word of each order item is tried as a number, e.g. "2 DESC" gives 2 and
        // refuses placing.
        item.section(u' ', 0, 0).toInt(&number);
        if (number)
            return false; // an order by column position
    }
    // Nobody wrote on this connection between the list's reading and the save's start,
    // and since then the connection changed only the rows its statements reported (no
    // trigger or foreign-key action of the save changed another row the list may hold).
    return m_listMark.valid() && saveStart.valid() && m_listMark.connection == saveStart.connection
           && m_listMark.ownChanges == saveStart.ownChanges
           && KxSql::writeMark(m_query->connection()).onlyReportedRowsSince(saveStart);
}

void KxnDBCursor::RelocatePosted(const QString &key, bool inserted, const SqlWriteMark &saveStart)
{
    bool placed = false;
    if (IsValidERI(key) && mayPlaceSavedKey(saveStart)) {
        // Inserting or replacing rows and moving the record must not load client records one by
        // one.
        m_attached = false;
        auto attach = qScopeGuard([this] { m_attached = true; });
        try {
            placed = placeSavedKey(key, inserted, saveStart);
        } catch (const std::exception &e) {
            qWarning("%s: the record saved is not placed in the list, which is read again: %s",
                     qPrintable(objectName()), e.what());
            placed = false;
        }
        // The list is what a reading gave as the placing began (m_placingMark), as long as
        // nobody wrote while the list's data sources heard of the placed row: what was
        // written meanwhile is not in the list, and a mark taken now would hide it.
        if (placed && KxSql::writeMark(m_query->connection()).sameAs(m_placingMark))
            m_listMark = m_placingMark;
        else
            placed = false;
    }
    // The client reads the record saved again, whatever the list did: what the database
    // holds now (its details through their chains) is what the form shows.
    m_lastERI.clear();
    if (!placed) {
        // Reopen sees the cleared m_lastERI and so reloads the client too.
        Reopen(key);
        return;
    }
    scrollStep();
}

void KxnDBCursor::First()
{
    // Moves go through AfterScroll, which loads the client when attached.
    if (m_current)
        m_current->first();
}

void KxnDBCursor::Prior()
{
    if (m_current)
        m_current->prior();
}

void KxnDBCursor::Next()
{
    if (m_current)
        m_current->next();
}

void KxnDBCursor::Last()
{
    if (m_current)
        m_current->last();
}

bool KxnDBCursor::LocateERI(const QString &eri)
{
    // False without a current data set, when it is closed or when it has no ERI field.
    return m_current && m_current->active() && m_current->findField(kERI) && m_current->locate(kERI, eri);
}

bool KxnDBCursor::Bof() const
{
    // With no current data set, both Bof and Eof answer true, so loops over the list end at once.
    return !m_current || m_current->bof();
}

bool KxnDBCursor::Eof() const
{
    return !m_current || m_current->eof();
}

QString KxnDBCursor::GetClientERI() const
{
    kx::Field *f = (m_client && m_client->active()) ? m_client->findField(kERI) : nullptr;
    // Returns the raw field text, not trimmed, or an empty string when the client is unbound,
    // closed or has no ERI.
    return f ? f->asString() : QString();
}

QString KxnDBCursor::GetCurrentERI() const
{
    kx::Field *f = (m_current && m_current->active()) ? m_current->findField(kERI) : nullptr;
    return f ? f->asString() : QString();
}

QString KxnDBCursor::GetNextERI()
{
    if (!m_current || !m_current->active())
        return {};
    QString out;
    m_current->disableControls();
    // The peek moves the list; with m_attached false, the client is not loaded for the row passed
    // over.
    m_attached = false;
    {
        // Turning the controls back on tells the data sources (detail lists read again):
        // on the normal path its failure is this call's; while another failure unwinds,
        // it is logged and the first failure goes on.
        auto back = kx::Cleanup("controls back on after reading the next key", [this] {
            m_attached = true;
            m_current->enableControls();
        });
        const auto mark = m_current->bookmark();
        m_current->next();
        // At the last row next() reaches eof and the answer stays empty.
        if (!m_current->eof())
            out = GetCurrentERI();
        // Without a valid bookmark the list stays on the row next() moved to.
        if (mark && m_current->bookmarkValid(mark))
            m_current->gotoBookmark(mark);
        back.done();
    }
    return out;
}

void KxnDBCursor::SetFetch(bool flag)
{
    // The sense is inverted: SetFetch(true) stops scrolls from loading client records; false
    // resumes.
    m_attached = !flag;
}

void KxnDBCursor::SetSelectFields(const QStringList &list, const QString &key)
{
    QStringList items = list;
    if (items.isEmpty())
        items = (m_ownMode ? m_selectList : partOf(m_client, QStringLiteral("SQLSelect"))).split(u',', Qt::SkipEmptyParts);
    for (QString &i : items)
        i = i.trimmed();
    // Outside own mode only column visibility changes; no SQL is written.
    if (!m_ownMode) {
        if (m_current)
            for (kx::Field *f : m_current->fields())
                f->setVisible(items.contains(f->fieldName(), Qt::CaseInsensitive));
        return;
    }
    bool hasERI = false, qualified = false;
    for (const QString &i : std::as_const(items)) {
        if (i.compare(kERI, Qt::CaseInsensitive) == 0 || i.contains(QLatin1String(".ERI"), Qt::CaseInsensitive))
            hasERI = true;
        if (i.contains(u'.'))
            qualified = true;
    }
    // The key column is always kept. E.g. ["NAME","C.CITY"] has a qualified item, so it becomes
    // "C.ERI,NAME,C.CITY".
    if (!hasERI)
        items.prepend((qualified || fromHasAliasOrJoin()) ? ClientAlias() + u'.' + kERI : kERI);
    const QString select = items.join(u',');
    // The same select on an open list needs no reopening.
    if (m_query->SQLSelect().compare(select, Qt::CaseInsensitive) == 0 && m_query->active())
        return;
    QString k = key;
    m_attached = false;
    m_query->disableControls();
    auto back = kx::Cleanup("controls back on after choosing the list's fields", [this] {
        m_attached = true;
        m_query->enableControls();
    });
    // "." keeps the client's record current in the reopened list.
    if (k == QLatin1String("."))
        k = GetClientERI();
    m_query->close();
    m_selectList = select;
    m_query->SetSQLSelect(select);
    const QString alias = ClientAlias();
    // Order items are qualified with the alias, so they stay unambiguous under the changed select.
    m_query->SetSQLOrderBy(QualifyFieldList(alias, m_query->SQLOrderBy()));
    m_query->SetSQLOrderBy0(QualifyFieldList(alias, m_query->SQLOrderBy0()));
    m_query->open();
    if (!k.isEmpty())
        LocateERI(k);
    back.done();
}

void KxnDBCursor::RestoreQuery()
{
    auto *q = qobject_cast<KxnQuery *>(m_current.data());
    if (!q)
        return;
    q->close();
    // The whole FROM clause of the client, joins included.
    q->SetSQLFrom(m_client ? partOf(m_client, QStringLiteral("SQLFrom")) : m_tableName);
    q->SetSQLSelect(m_ownMode ? m_selectList : partOf(m_client, QStringLiteral("SQLSelect")));
    const QString order0 = q->SQLOrderBy0();
    const qsizetype dot = order0.indexOf(u'.');
    const QString prefix = dot < 0 ? QString() : order0.left(dot).trimmed();
    // An order whose qualifier is neither the alias nor the table is dropped. E.g. "X.NAME" with
    // table "CUSTOMER C" goes; an unqualified "NAME" has an empty prefix and also goes whenever a
    // table name is set. The query is left closed.
    if (!order0.isEmpty() && prefix.compare(ClientAlias(), Qt::CaseInsensitive) != 0
        && prefix.compare(m_tableName.section(u' ', 0, 0), Qt::CaseInsensitive) != 0)
        q->SetSQLOrderBy0(QString());
}
