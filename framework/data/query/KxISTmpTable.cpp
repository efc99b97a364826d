/*
 * Keeps a table of scratch rows shaped like a reference table of the main database, and counts the
 * users of the shared scratch connections it lives on. createTempTable reads the reference
 * structure, names the table once through nameTempTable (which also acquires the connection),
 * derives indexes with TempStructureOf and creates the table unless it already exists. Cached
 * updates go through the update resolver, whose target is set on first use and reset after every
 * structure change. AlterTempField rebuilds the table inside one transaction, and the destructor
 * unhooks validators, closes, drops the table and releases the connection, in that order.
 */
#include "framework/data/query/KxISTmpTable.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/query/ExQuery.h"
#include "framework/data/query/KxQueryDictionary.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/util/KXLookupItem.h"
#include "framework/data/util/KXTable.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlStatement.h"
#include "platform/sql/SqlStructure.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/UpdateResolver.h"

#include <QHash>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

using kx::Field;
using kx::FieldType;

namespace {

// Connection name of the private file database; the in-memory one takes its name from
// SqlConnection.
const QString kScratchConnection = QStringLiteral("KxScratch");

// Use count of one scratch connection, keyed by connection name in scratchUses.
struct ScratchUse
{
    int users = 0;
    // False when the connection was already open before the first acquire; it is then never closed
    // here.
    bool ownedByUs = false;
};

// Function-local static, so the table exists on first use from any translation unit.
QHash<QString, ScratchUse> &scratchUses()
{
    static QHash<QString, ScratchUse> uses;
    return uses;
}

// Validates before quoting and throws SqlError otherwise, so callers can also use it only to check
// a name.
QString quotedName(const QString &name)
{
    if (!SqlStructure::isValidIdentifier(name))
        throw SqlError(QStringLiteral("Not a valid identifier: %1").arg(name));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

void runStatement(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!KxSql::exec(db, q, sql))
        ThrowSqlError(db, q, sql);
}

// The declaration of a field type of the dataset layer on the scratch engine.
QString declarationOf(FieldType type, int size)
{
    // Unknown types fall back to plain VARCHAR; a non-positive size gives the type without a
    // length.
    switch (type) {
    case FieldType::String:
        return size > 0 ? QStringLiteral("VARCHAR(%1)").arg(size) : QStringLiteral("VARCHAR");
    case FieldType::FixedChar:
        return size > 0 ? QStringLiteral("CHAR(%1)").arg(size) : QStringLiteral("CHAR");
    case FieldType::Memo: return QStringLiteral("TEXT");
    case FieldType::Smallint: return QStringLiteral("SMALLINT");
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc: return QStringLiteral("INT");
    case FieldType::LargeInt: return QStringLiteral("BIGINT");
    case FieldType::Float: return QStringLiteral("FLOAT");
    case FieldType::Currency: return QStringLiteral("DECIMAL(19,4)");
    // The size is the scale, capped at 17 and defaulting to 4: size 20 gives DECIMAL(18,17), size
    // 0 gives DECIMAL(18,4).
    case FieldType::BCD: return QStringLiteral("DECIMAL(18,%1)").arg(size > 0 ? qMin(size, 17) : 4); // size: the scale
    case FieldType::Boolean: return QStringLiteral("BIT");
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: return QStringLiteral("DATETIME");
    case FieldType::Bytes: return QStringLiteral("BLOB");
    default: break;
    }
    return QStringLiteral("VARCHAR");
}

// The type letter AddDataSetField takes for a field type.
QString letterOf(FieldType type)
{
    // Integer kinds share "L", floating and decimal kinds "D", date and time kinds "E"; anything
    // else, such as strings and bytes, is "C".
    switch (type) {
    case FieldType::Smallint: return QStringLiteral("N");
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt:
    case FieldType::AutoInc: return QStringLiteral("L");
    case FieldType::Float:
    case FieldType::BCD:
    case FieldType::Currency: return QStringLiteral("D");
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: return QStringLiteral("E");
    case FieldType::Memo: return QStringLiteral("M");
    default: return QStringLiteral("C");
    }
}

// A reference with a kx::Database is connected on demand; otherwise the named Qt connection is
// fetched with open set to true.
QSqlDatabase referenceConnection(kx::Query *ref)
{
    if (kx::Database *d = ref->database()) {
        if (!d->connected())
            d->open();
        return d->connection();
    }
    return QSqlDatabase::database(ref->databaseName(), true);
}

// True when the reference has a database object or a Qt connection of its name is registered;
// nothing is opened here.
bool referenceDatabaseExists(kx::Query *ref)
{
    return ref->database() || QSqlDatabase::contains(ref->databaseName());
}

QString referenceTableName(kx::Query *ref)
{
    return ref->property("TableName").toString().trimmed();
}

} // namespace

// ======================================================================================
// Scratch connections
// ======================================================================================

QString KxAcquireScratchConnection(bool inMemory)
{
    const QString name = inMemory ? SqlConnection::memoryConnectionName() : kScratchConnection;
    ScratchUse &use = scratchUses()[name];
    // Only the first user decides whether the connection is opened here; later acquires just add
    // to the count.
    if (use.users == 0) {
        if (QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen()) {
            use.ownedByUs = false;
        } else {
            if (inMemory)
                SqlConnection::openMemory(name);
            else
                SqlConnection::openScratch(name);
            use.ownedByUs = true;
        }
    }
    ++use.users;
    return name;
}

void KxReleaseScratchConnection(const QString &connectionName)
{
    auto &uses = scratchUses();
    const auto it = uses.find(connectionName);
    // Unknown names and names with no users are ignored, so an extra release cannot drive the
    // count negative.
    if (it == uses.end() || it->users <= 0)
        return;
    // Erasing the entry at zero lets the next acquire check again whether someone else holds the
    // connection open.
    if (--it->users == 0) {
        if (it->ownedByUs)
            SqlConnection::close(connectionName);
        uses.erase(it);
    }
}

// ======================================================================================
// KxnISTmpTable
// ======================================================================================

KxnISTmpTable::KxnISTmpTable(QObject *owner)
    : kx::Table(owner)
    , m_resolver(std::make_unique<kx::UpdateResolver>())
{
    // The message object routes every message to the virtual HandleMsg, so a subclass override
    // sees them too.
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &arg, int &result) {
        HandleMsg(msg, arg, result);
    });
    m_eri = new KxnERI(this);
    m_internalRef = new KxnTable(this);
    m_internalRef->setObjectName(QStringLiteral("ReferTable"));
    // Cached updates are written to the scratch table by its key.
    OnUpdateRecord = [this](kx::DataSet &ds, kx::UpdateKind kind, kx::UpdateAction &action) {
        // The target is bound lazily to the current connection, table and key fields; resetting
        // the resolver makes the next update bind afresh.
        if (!m_resolver->hasTarget())
            m_resolver->setTarget(connection(), tableName(), updateKeyFields());
        m_resolver->apply(ds, kind);
        action = kx::UpdateAction::Applied;
    };
}

KxnISTmpTable::~KxnISTmpTable()
{
    // Fields may outlive this component, so their validators, which capture this, are cleared
    // first; dead pointers are skipped.
    for (const auto &f : std::as_const(m_hookedFields))
        if (f)
            f->OnValidate = nullptr;
    m_lookupItems.clear();
    try {
        close();
    } catch (const std::exception &e) {
        qWarning("%s: closing the temporary table failed: %s", qPrintable(objectName()), e.what());
    }
    m_resolver->reset();
    // The table is dropped only when it was named, which is also when a connection was acquired.
    if (!m_tempName.isEmpty() && !m_connectionName.isEmpty()) {
        try {
            deleteTable();
        } catch (const std::exception &e) {
            qWarning("%s: the temporary table %s was not deleted: %s", qPrintable(objectName()),
                     qPrintable(m_tempName), e.what());
        }
    }
    // Released last because closing and dropping the table still use the connection.
    releaseConnection();
}

void KxnISTmpTable::releaseConnection()
{
    if (m_connectionName.isEmpty())
        return;
    KxReleaseScratchConnection(m_connectionName);
    m_connectionName.clear();
}

QString KxnISTmpTable::ReferDataBaseName() const
{
    return m_referDataBaseName;
}

void KxnISTmpTable::SetReferDataBaseName(const QString &name)
{
    m_referDataBaseName = name;
    m_internalRef->setDatabaseName(name);
}

QString KxnISTmpTable::ReferTableName() const
{
    return m_internalRef->TableName();
}

void KxnISTmpTable::SetReferTableName(const QString &name)
{
    // Trimmed and upper-cased before storing: " product " is kept as "PRODUCT".
    m_internalRef->SetTableName(name.trimmed().toUpper());
}

QObject *KxnISTmpTable::RequiredFieldObject() const
{
    return m_requiredField.data();
}

void KxnISTmpTable::SetRequiredFieldObject(QObject *field)
{
    m_requiredField = qobject_cast<Field *>(field);
}

QObject *KxnISTmpTable::ReferTableObject() const
{
    return m_referTable.data();
}

void KxnISTmpTable::SetReferTableObject(QObject *table)
{
    m_referTable = qobject_cast<kx::Query *>(table);
}

// The written value is ignored; any write rebuilds LookupDefs from the lookup fields.
void KxnISTmpTable::SetReGenSQLLookups(bool)
{
    QStringList defs;
    BuildLookupItems(this, defs);
    m_lookupDefs = defs;
}

void KxnISTmpTable::SetActiveLookupQuery(bool on)
{
    if (on == m_activeLookupQuery)
        return;
    m_activeLookupQuery = on;
    // While loading, the rebuild is left to loaded().
    if (!isLoading())
        rebuildLookups();
}

QString KxnISTmpTable::TempTableName() const
{
    if (m_tempName.isEmpty())
        return {};
    // Only the in-memory database gets the connection name as a prefix, joined with a space.
    if (m_connectionName == SqlConnection::memoryConnectionName())
        return QStringLiteral("%1 %2").arg(SqlConnection::memoryConnectionName(), m_tempName);
    return m_tempName;
}

QList<KxnLookupItem *> KxnISTmpTable::LookupItems() const
{
    QList<KxnLookupItem *> out;
    for (const auto &i : m_lookupItems)
        out << i.get();
    return out;
}

// --- creation ---------------------------------------------------------------------------

kx::Query *KxnISTmpTable::effectiveReference()
{
    // The fallback is stored, so after the first creation ReferTable reads the internal table.
    if (!m_referTable)
        m_referTable = m_internalRef;
    return m_referTable;
}

void KxnISTmpTable::resolveTableNr()
{
    // An explicit TableNr of 0 or more is kept; only the default -1 is resolved.
    if (m_tableNr >= 0)
        return;
    KxnQueryDictionary *dict = KxQueryDictionary();
    const QString name = m_internalRef->TableName();
    if (!dict || name.isEmpty() || !dict->IsAvailable())
        return;
    // A name the dictionary does not know leaves -1, so new records then get no ERI.
    const int nr = dict->TableNrOfName(name);
    if (nr >= 0)
        m_tableNr = nr;
}

void KxnISTmpTable::nameTempTable()
{
    // Named once per component: unique in the process, and the scratch databases
    // belong to the process, so no other program can take the name.
    if (!m_tempName.isEmpty())
        return;
    m_connectionName = KxAcquireScratchConnection(isUsedMemery);
    // "KX_" followed by the 32 upper-case hex digits of a random UUID, a valid identifier for
    // quotedName.
    m_tempName = QStringLiteral("KX_") + QUuid::createUuid().toString(QUuid::Id128).toUpper();
    setDatabaseName(m_connectionName);
    setTableName(m_tempName);
}

TableDefs KxnISTmpTable::TempStructureOf(const TableDefs &reference) const
{
    TableDefs defs;
    defs.fields = reference.fields;
    // With all indexes, the first reference index becomes the unnamed primary key and the rest are
    // copied as non-primary.
    if (isCreateAllIndex) {
        for (qsizetype i = 0; i < reference.indexes.size(); ++i) {
            SqlIndexDef idx = reference.indexes.at(i);
            // Only non-unique indexes with no descending flag are forced: an index on (A, B) with
            // no flags gets {true, true}. The test runs before index 0 is made unique.
            if (isForceDescendIndex && !idx.unique && !idx.descending.contains(true))
                for (qsizetype k = 0; k < idx.fields.size(); ++k) {
                    if (idx.descending.size() <= k)
                        idx.descending.append(true);
                    else
                        idx.descending[k] = true;
                }
            idx.primary = i == 0;
            if (idx.primary) {
                idx.unique = true;
                idx.name.clear();
            }
            defs.indexes << idx;
        }
    } else {
        // Without all indexes, only the first primary index is kept, unnamed; a reference without
        // one gives a table without indexes.
        for (const SqlIndexDef &idx : reference.indexes)
            if (idx.primary) {
                SqlIndexDef pk = idx;
                pk.name.clear();
                defs.indexes << pk;
                break;
            }
    }
    return defs;
}

bool KxnISTmpTable::createTempTable(bool checkAlias)
{
    kx::Query *ref = effectiveReference();
    close();
    resolveTableNr();
    const QString refTable = referenceTableName(ref);
    // Only the property path checks the alias and table and shows a message on failure;
    // CreateTempTableFrom skips the checks, so failures surface from SqlStructure::read.
    if (checkAlias) {
        if (!referenceDatabaseExists(ref)) {
            ShowKxnMessage(QStringLiteral("\"%1\" Not Exist Alias!").arg(ref->databaseName()));
            return false;
        }
        if (refTable.isEmpty() || !SqlStructure::exists(referenceConnection(ref), refTable)) {
            ShowKxnMessage(QStringLiteral("\"%1\" Not Exist Table Name on %2!").arg(refTable, ReferDataBaseName()));
            return false;
        }
    }
    const TableDefs reference = SqlStructure::read(referenceConnection(ref), refTable);
    nameTempTable();
    setTableDefs(TempStructureOf(reference));
    // An existing table of the same name is kept as it is, and BeforeCreate fires only when a
    // table is actually created.
    if (!exists()) {
        if (BeforeCreate)
            BeforeCreate(*this);
        createTable();
    }
    // The structure may have changed, so cached updates must bind to the table again.
    m_resolver->reset();
    m_created = true;
    return true;
}

void KxnISTmpTable::SetCreateTempTable(bool on)
{
    // The result of createTempTable is not passed on; a refused alias only shows its message.
    if (on)
        createTempTable(true);
}

void KxnISTmpTable::CreateTempTableFrom(kx::Query *refTable)
{
    close();
    m_created = false;
    if (refTable)
        m_referTable = refTable;
    // A table made earlier from another reference would keep its old structure.
    if (!m_tempName.isEmpty())
        deleteTable();
    // The name is kept from before, so the table is created again under the same name and
    // connection.
    createTempTable(false);
    open();
}

// --- structure change ---------------------------------------------------------------------

void KxnISTmpTable::applyPendingUpdates()
{
    // Nothing to do without cached updates or with none pending.
    if (!cachedUpdates() || !updatesPending())
        return;
    QSqlDatabase db = connection();
    if (!db.transaction())
        ThrowSqlError(db, db.lastError(), QStringLiteral("BEGIN TRANSACTION"));
    try {
        applyUpdates();
        if (!db.commit())
            ThrowSqlError(db, db.lastError(), QStringLiteral("COMMIT TRANSACTION"));
    } catch (...) {
        db.rollback(); // every row stays pending
        throw;
    }
    // The cache is cleared only after the commit has succeeded.
    commitUpdates();
}

void KxnISTmpTable::AlterTempField(const QString &fieldName, FieldType dataType, int size, bool required, bool setField)
{
    if (!active())
        return;
    const QString name = fieldName.trimmed().toUpper();
    quotedName(name); // refuses a name that is not an identifier before anything changes
    checkBrowseMode();
    applyPendingUpdates();

    TableDefs defs = tableDefs();
    // Captured before the edit, so the copy moves only columns that exist in the old table; a new
    // column starts with its default.
    const QStringList oldColumns = [&defs] {
        QStringList names;
        for (const SqlFieldDef &f : defs.fields)
            names << f.name;
        return names;
    }();
    SqlFieldDef def = SqlFieldDef::fromDeclaration(name, declarationOf(dataType, size));
    def.required = required;
    bool found = false;
    for (SqlFieldDef &f : defs.fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0) {
            def.name = f.name;
            f = def; // in place: the column keeps its position
            found = true;
        }
    // An unknown name is appended, so it becomes the last column.
    if (!found)
        defs.fields << def;

    close();
    m_resolver->reset();
    QSqlDatabase db = connection();
    const SqlEngine engine = KxSql::engineOf(db);
    const QString table = tableName();
    // A working table is built beside the original and renamed over it once the rows are copied.
    const QString rebuilt = table + QStringLiteral("_R");
    TableDefs bare = defs; // the indexes follow once the table has its name again
    bare.indexes.clear();
    if (const SqlIndexDef *pk = defs.primaryKey())
        bare.indexes << *pk;
    QStringList columns;
    for (const QString &c : oldColumns)
        columns << quotedName(c);
    if (!db.transaction())
        ThrowSqlError(db, db.lastError(), QStringLiteral("BEGIN TRANSACTION"));
    try {
        // Dropped first in case an earlier rebuild left a table of that name.
        SqlStructure::drop(db, rebuilt);
        runStatement(db, SqlStructure::createTableSql(engine, rebuilt, bare));
        runStatement(db, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                             .arg(quotedName(rebuilt), columns.join(u','), quotedName(table)));
        runStatement(db, QStringLiteral("DROP TABLE %1").arg(quotedName(table)));
        runStatement(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quotedName(rebuilt), quotedName(table)));
        // The indexes are created on the final name, after the rename, from the full edited
        // structure.
        for (const QString &sql : SqlStructure::createIndexSql(engine, table, defs))
            runStatement(db, sql);
        if (!db.commit())
            ThrowSqlError(db, db.lastError(), QStringLiteral("COMMIT TRANSACTION"));
    } catch (...) {
        // The rollback restores the old table and rows, and tableDefs is still the old structure
        // because it is set only after commit.
        db.rollback();
        open();
        throw;
    }
    setTableDefs(defs);

    if (setField) {
        // A persistent field that exists takes the new size and display width; otherwise one is
        // added with the type letter from letterOf.
        if (Field *f = findField(name)) {
            f->setSize(size);
            f->setDisplayWidth(size);
        } else {
            AddDataSetField(this, name, letterOf(dataType), size);
        }
    }
    open();
}

// --- set-up -----------------------------------------------------------------------------------

void KxnISTmpTable::loaded()
{
    // Names already set win; only empty ones are copied from an external reference table.
    if (m_referTable && m_referTable != m_internalRef) {
        if (ReferDataBaseName().isEmpty())
            SetReferDataBaseName(m_referTable->databaseName());
        if (ReferTableName().isEmpty())
            SetReferTableName(referenceTableName(m_referTable));
    }
    applyDomains();
    rebuildLookups();
    kx::Table::loaded();
}

void KxnISTmpTable::applyDomains()
{
    KxApplyFieldDomains(fields(), m_domains, [this](Field *f) { hookFieldValidation(f); }, true);
}

void KxnISTmpTable::hookFieldValidation(Field *f)
{
    // Only data fields without a validator are hooked, so a handler set by the form is never
    // replaced and repeated calls do not stack.
    if (!f || f->fieldKind() != kx::FieldKind::Data || f->OnValidate)
        return;
    // Fields freed since the last hook are pruned so the list does not grow across reopens.
    m_hookedFields.removeIf([](const QPointer<Field> &p) { return p.isNull(); });
    m_hookedFields << QPointer<Field>(f);
    f->OnValidate = [this](Field &field) {
        // Validation stays quiet while doOnNewRecord blanks and fills the record.
        if (!isInitialing() && OnFldValidate)
            OnFldValidate(*this, field, field.fieldName());
    };
}

void KxnISTmpTable::rebuildLookups()
{
    KxRebuildLookupItems(this, m_lookupDefs, m_lookupQuery, m_lookupItems);
}

void KxRebuildLookupItems(kx::DataSet *dataSet, const QStringList &definitions, QPointer<ExtQuery> &lookupQuery,
                          std::vector<std::unique_ptr<KxnLookupItem>> &items)
{
    // Old items go before anything else, so empty definitions leave no items and create no query.
    items.clear();
    if (definitions.isEmpty())
        return;
    // The lookup query is made once, owned by the dataset, and shared by every item of later
    // rebuilds.
    if (!lookupQuery) {
        lookupQuery = new ExtQuery(dataSet);
        lookupQuery->setObjectName(dataSet->objectName() + QStringLiteral("LookupQuery"));
        lookupQuery->setSessionName(GetDefaultSessionName());
        lookupQuery->setDatabaseName(GetDefaultAliasName());
    }
    for (const QString &def : definitions)
        items.push_back(std::make_unique<KxnLookupItem>(dataSet, def, lookupQuery));
}

// --- messages ----------------------------------------------------------------------------------

void KxnISTmpTable::HandleMsg(const QString &msg, const QVariant &arg, int &result)
{
    Q_UNUSED(arg);
    result = 0;
    if (msg.compare(QLatin1String(KxMsg::CHKRQRFLD), Qt::CaseInsensitive) == 0) {
        Field *f = m_requiredField ? findField(m_requiredField->fieldName()) : nullptr;
        // Answers 0 only when a required field is set and blank; with no required field the check
        // passes with 1.
        result = (m_requiredField && IsFieldBlank(f)) ? 0 : 1;
    }
}

// --- dataset hooks -------------------------------------------------------------------------------

void KxnISTmpTable::doAfterOpen()
{
    for (Field *f : fields())
        hookFieldValidation(f);
    applyDomains(); // fields made at open get their formats too
    kx::Table::doAfterOpen();
}

void KxnISTmpTable::doOnNewRecord()
{
    // The scope guard lowers the counter even when blanking throws, so isInitialing cannot stay
    // stuck at True.
    ++m_initialing;
    {
        auto end = qScopeGuard([this] { --m_initialing; });
        BlankCurrentRecord(this);
        // An ERI is set only when TableNr is above 0 and the record has a field named ERI.
        if (m_tableNr > 0)
            if (Field *eri = findField(QStringLiteral("ERI"))) {
                m_eri->SetTableNr(m_tableNr);
                eri->setValue(m_eri->GetNewERI());
            }
    }
    kx::Table::doOnNewRecord();
}

void KxnISTmpTable::doOnCalcFields()
{
    // Lookup fields are filled only while the lookup query is active.
    if (m_activeLookupQuery)
        for (const auto &item : m_lookupItems)
            item->Refresh();
    kx::Table::doOnCalcFields();
}
