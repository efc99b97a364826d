/*
 * Builds the extra WHERE conditions that hide rows from the logged-in user. conditions gathers
 * them in order: the process's warehouse right ("G", with "L" and "F"), the staff and editor lists
 * from STAFFER when the profile's PERMISSION is on, and the document-date bound. where joins them
 * and turns any exception into error text and the noRows() result. recordAllowed applies the same
 * conditions to one record of a table by counting it. The helpers parse STAFFER lists into quoted
 * literals and check columns in the data set or in the database.
 */
#include "framework/data/rights/KxRowRestriction.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/text/KxTextUtil.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxPD.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/repository/KxXMLTbSchema.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/rights/KxWarehouseRight.h"
#include "framework/data/util/KXDButil.h"
#include "platform/sql/SqlDialect.h"
#include "platform/sql/SqlStatement.h"
#include "platform/sql/SqlStructure.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Database.h"

#include <QRegularExpression>

#include <algorithm>

using kx::EDatabaseError;

namespace {

// The domain name that marks a field as holding a warehouse code.
const QString kRowWarehouseDomain = QStringLiteral("GWNCODE");

// Returns an empty pointer when there is no data dictionary or no table name, or when the schema
// lookup throws.
std::shared_ptr<KxnXMLTbSchema> rowSchemaOf(const QString &table)
{
    if (!DD() || table.trimmed().isEmpty())
        return {};
    try {
        return DD()->GetSchema(table.trimmed());
    } catch (const std::exception &) {
        return {};   // a table without schema names no warehouse field of its own
    }
}

QString loginUser()
{
    return SysInfo() ? SysInfo()->LoginUserId : QString();
}

// The codes of a staff or editor list as STAFFER holds it: SQL list text such as
// 'S01','S02' (quotes doubled inside a code) or bare codes S01,S02. Raises on text
// that is not such a list, so that a broken list never becomes part of a statement.
QStringList parseCodeList(const QString &text)
{
    // A bare code is letters, digits, underscore, dot or hyphen, with Unicode letters counting.
    static const QRegularExpression bare(QStringLiteral("^[\\w.\\-]+$"), QRegularExpression::UseUnicodePropertiesOption);
    const auto broken = [&text](const char *why) {
        return EDatabaseError(QStringLiteral("STAFFER list \"%1\": %2").arg(text.left(80), QString::fromLatin1(why)));
    };
    QStringList codes;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Each pass reads one code, either quoted or bare, and then expects a comma or the end. So
    // "'S01','O''B'" gives S01 and O'B, and "S01, S02" gives S01 and S02.
    while (true) {
        while (i < n && text.at(i).isSpace())
            ++i;
        QString code;
        if (i < n && text.at(i) == u'\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text.at(i) == u'\'') {
                    // A doubled quote inside quotes is one quote in the code, not the end of it.
                    if (i + 1 < n && text.at(i + 1) == u'\'') {
                        code += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                code += text.at(i++);
            }
            if (!closed)
                throw broken("unterminated quote");
        } else {
            // A bare code runs to the next comma. A trailing comma therefore gives an empty code,
            // which fails the bare pattern.
            const qsizetype start = i;
            while (i < n && text.at(i) != u',')
                ++i;
            code = text.mid(start, i - start).trimmed();
            if (!bare.match(code).hasMatch())
                throw broken("not a code");
        }
        // Quoted text holding only spaces counts as empty.
        if (code.trimmed().isEmpty())
            throw broken("empty code");
        codes << code;
        while (i < n && text.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        // Text after a closing quote, as in "'A'B", is refused.
        if (text.at(i) != u',')
            throw broken("text after a code");
        ++i;
    }
    return codes;
}

// The codes as a literal list for IN (...), each quoted through the one literal helper.
QString codeLiterals(const QStringList &codes)
{
    QStringList out;
    for (const QString &c : codes)
        out << u'\'' + ProcessQuote(c) + u'\'';
    return out.join(u',');
}

// True when the first table of the FROM text has the column in the database (the
// default database when none is given).
bool tableHasColumn(kx::Database *db, const QString &from, const QString &column)
{
    // A null database falls back to the default one. Without either, the answer is false.
    if (!db)
        db = GetDefaultDatabase();
    // Only the first word of the first FROM table is read. A name that is not an identifier never
    // reaches the structure query.
    const QString table = FromClauseTableName(from).section(u' ', 0, 0);
    if (!db || !IsSqlIdentifier(table))
        return false;
    const QList<SqlFieldDef> columns = SqlStructure::readFields(db->connection(), table);
    return std::any_of(columns.begin(), columns.end(),
                       [&column](const SqlFieldDef &c) { return c.name.compare(column, Qt::CaseInsensitive) == 0; });
}

} // namespace

// Returns the alias of the first FROM table, or the table name when there is no alias. "GOODS G
// LEFT JOIN X ON ..." gives "G", "GOODS AS G" gives "G", "GOODS" gives "GOODS", and empty text
// gives an empty string.
QString KxRowRestriction::qualifierOf(const QString &from)
{
    static const QStringList stop = {QStringLiteral("LEFT"), QStringLiteral("RIGHT"), QStringLiteral("INNER"),
                                     QStringLiteral("OUTER"), QStringLiteral("FULL"), QStringLiteral("CROSS"),
                                     QStringLiteral("JOIN"), QStringLiteral("WHERE"), QStringLiteral("ON")};
    const QString first = from.section(u',', 0, 0).simplified();
    QStringList words = first.split(u' ', Qt::SkipEmptyParts);
    // Join and WHERE keywords end the table part, so "GOODS LEFT JOIN ..." does not take LEFT as
    // an alias.
    for (qsizetype i = 1; i < words.size(); ++i)
        if (stop.contains(words.at(i), Qt::CaseInsensitive)) {
            words = words.mid(0, i);
            break;
        }
    if (words.size() >= 3 && words.at(1).compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0)
        return words.at(2);
    return words.size() >= 2 ? words.at(1) : words.value(0);
}

bool KxRowRestriction::hasColumn(kx::DataSet *dataSet, const QString &column)
{
    // A null data set has no column. A field already in the data set answers true.
    if (!dataSet || dataSet->findField(column))
        return dataSet != nullptr;
    auto *q = qobject_cast<KxnQuery *>(dataSet);
    // Only a closed KxnQuery with FROM text is checked against the database structure. An open
    // data set without the field has no such column.
    if (!q || dataSet->active() || q->SQLFrom().trimmed().isEmpty())
        return false;
    return tableHasColumn(GetDataSetDatabase(dataSet), q->SQLFrom(), column);
}

// The profile's PERMISSION switch turns the staff and editor filter on. It is off without a
// profile.
bool KxRowRestriction::permissionOn()
{
    return Profile() && Profile()->GetSysInfoBool(QStringLiteral("PERMISSION"), false);
}

namespace {

// Reads both lists from the user's STAFFER row. on only records the switch and does not stop the
// reads.
KxStaffLists readLists(bool on)
{
    KxStaffLists lists;
    lists.on = on;
    const QString user = loginUser();
    lists.staffs = GetDBSQLStr(QStringLiteral("SELECT STAFFS FROM STAFFER WHERE CODE=:CODE"), {user});
    lists.editors = GetDBSQLStr(QStringLiteral("SELECT EDITORS FROM STAFFER WHERE CODE=:CODE"), {user});
    return lists;
}

} // namespace

// With the switch off the lists are default-constructed, and no STAFFER query runs.
KxStaffLists KxRowRestriction::readStaffLists()
{
    return permissionOn() ? readLists(true) : KxStaffLists();
}

QString KxRowRestriction::dataFilter(kx::DataSet *dataSet, const QString &from, kx::Database *database)
{
    return dataFilter(readLists(permissionOn()), dataSet, from, database);
}

// Builds the filter from the lists' texts alone; lists.on is not read here. Each list applies only
// when it is non-empty and its column exists. For example, staffs "'S01','S02'" with the qualifier
// "A" give " A.STAFF IN ('S01','S02') ".
QString KxRowRestriction::dataFilter(const KxStaffLists &lists, kx::DataSet *dataSet, const QString &from,
                                     kx::Database *database)
{
    const QString &staffs = lists.staffs;
    const QString &editors = lists.editors;
    // The qualifier is checked before it becomes part of the statement text.
    const QString qualifier = from.trimmed().isEmpty() ? QString() : qualifierOf(from);
    if (!qualifier.isEmpty())
        CheckSqlIdentifier(qualifier);
    const QString prefix = qualifier.isEmpty() ? QString() : qualifier + u'.';
    // The column test uses the data set when one is given, otherwise the first table of the FROM
    // text in the database.
    const auto has = [&](const QString &column) {
        return dataSet ? hasColumn(dataSet, column) : tableHasColumn(database, from, column);
    };
    QString staffPart, editorPart;
    if (!staffs.trimmed().isEmpty() && has(QStringLiteral("STAFF")))
        staffPart = QStringLiteral(" %1STAFF IN (%2) ").arg(prefix, codeLiterals(parseCodeList(staffs)));
    if (!editors.trimmed().isEmpty() && has(QStringLiteral("EDITORCODE")))
        editorPart = QStringLiteral(" (%1EDITORCODE IN (%2) OR %1EDITORCODE IS NULL) ")
                         .arg(prefix, codeLiterals(parseCodeList(editors)));
    // When both parts exist they are joined with AND, otherwise the one that exists is returned,
    // possibly empty.
    if (!staffPart.isEmpty() && !editorPart.isEmpty())
        return staffPart + QStringLiteral(" AND ") + editorPart;
    return staffPart.isEmpty() ? editorPart : staffPart;
}

// Gathers the warehouse-code fields in upper case. It takes query domain lines "FIELD=GWNCODE" and
// schema fields whose DM attribute is GWNCODE. Duplicates from the two sources are removed.
QStringList KxRowRestriction::warehouseFields(kx::DataSet *dataSet, const QString &table)
{
    QStringList out;
    if (auto *q = qobject_cast<KxnQuery *>(dataSet))
        for (const QString &line : q->Domains())
            if (line.section(u'=', 1).trimmed().compare(kRowWarehouseDomain, Qt::CaseInsensitive) == 0)
                out << line.section(u'=', 0, 0).trimmed().toUpper();
    if (const std::shared_ptr<KxnXMLTbSchema> schema = rowSchemaOf(table))
        for (const QDomElement &node : schema->NdFields())
            if (KxnXMLTbSchema::GetNodeAttr(node, QStringLiteral("DM")).trimmed().compare(kRowWarehouseDomain,
                                                                                         Qt::CaseInsensitive)
                == 0)
                out << node.tagName().toUpper();
    out.removeDuplicates();
    return out;
}

QStringList KxRowRestriction::warehouseConditions(const KxRowRestrictionInput &in)
{
    QStringList out;
    // No condition applies unless "G" is denied. It also needs a master data set, a user without
    // the warehouse exemption, and a FROM table other than GODOWN itself.
    if (!in.deniedG || !in.isOpMaster || in.warehouseExempt
        || in.fromTable.compare(QLatin1String("GODOWN"), Qt::CaseInsensitive) == 0)
        return out;
    // The user id is quoted once and reused in every condition.
    const QString user = u'\'' + ProcessQuote(in.user) + u'\'';
    const QString q = in.qualifier.isEmpty() ? QString() : in.qualifier + u'.';
    // Each warehouse field must name a warehouse the user is staffed on. For user U1, qualifier
    // "A" and field "GWN": EXISTS(... GS.STAFF='U1' AND GD.CODE=A.GWN).
    for (const QString &f : in.warehouseFields) {
        CheckSqlIdentifier(f);
        out << QStringLiteral("EXISTS(SELECT GD.ERI FROM GWNSTAFF GS,GODOWN GD WHERE GD.ERI=GS.MASTERI AND "
                              "GS.STAFF=%1 AND GD.CODE=%2)")
                   .arg(user, q + f);
    }
    // A denied "L" limits rows to the user's own EDITORCODE or none. A denied "F" limits them to
    // STAFF equal to the user, and only when the user id is not blank.
    if (in.hasEditorCode && in.deniedL)
        out << QStringLiteral("%1EDITORCODE IN (%2) OR %1EDITORCODE IS NULL").arg(q, user);
    if (in.hasStaff && in.deniedF && !in.user.trimmed().isEmpty())
        out << QStringLiteral("%1STAFF IN (%2)").arg(q, user);
    return out;
}

QStringList KxRowRestriction::conditions(const KxRowRestrictionSource &source)
{
    QStringList out;
    const QString qualifier = source.from.trimmed().isEmpty() ? QString() : qualifierOf(source.from);
    if (!qualifier.isEmpty())
        CheckSqlIdentifier(qualifier);
    // The warehouse right of the process.
    const QString prc = source.processName;
    // The "L" and "F" letters are asked only when "G" is denied.
    if (!prc.isEmpty() && !IsPrcPermitted(prc, QStringLiteral("G"))) {
        KxRowRestrictionInput in;
        in.deniedG = true;
        in.deniedL = !IsPrcPermitted(prc, QStringLiteral("L"));
        in.deniedF = !IsPrcPermitted(prc, QStringLiteral("F"));
        in.fromTable = FromClauseTableName(source.from).section(u' ', 0, 0);
        in.qualifier = qualifier;
        in.user = loginUser();
        in.warehouseExempt = IsWarehouseExempt(in.user);
        in.warehouseFields = warehouseFields(source.dataSet, source.table);
        if (kx::DataSet *ds = source.dataSet) {
            // A data set counts as master unless its isOpMaster property says otherwise.
            in.isOpMaster = GetBoolPropDef(ds, QStringLiteral("isOpMaster"), true);
            in.hasEditorCode = ds->findField(QStringLiteral("EDITORCODE"));
            in.hasStaff = ds->findField(QStringLiteral("STAFF"));
        } else {
            // A listing without a data set: only a table with warehouse fields.
            in.isOpMaster = !in.warehouseFields.isEmpty();
            const std::shared_ptr<KxnXMLTbSchema> schema = rowSchemaOf(source.table);
            in.hasEditorCode = schema && !schema->GetFieldNode(QStringLiteral("EDITORCODE")).isNull();
            in.hasStaff = schema && !schema->GetFieldNode(QStringLiteral("STAFF")).isNull();
        }
        out << warehouseConditions(in);
    }
    // The staff and editor lists of the user.
    const QString filter = source.dataFilter ? *source.dataFilter
                           : permissionOn()  ? dataFilter(source.dataSet, source.from, source.database)
                                             : QString();
    // A given dataFilter is used as is, even with PERMISSION off. A blank filter adds nothing.
    if (!filter.trimmed().isEmpty())
        out << filter.trimmed();
    // The document-date filter: an unset bound is the zero date, every dated row.
    if (source.dateFilter) {
        // FilterDate comes from the system info, and a missing or invalid value falls back to the
        // fixed date.
        QDateTime bound = SysInfo() ? SysInfo()->FilterDate : QDateTime();
        if (!bound.isValid())
            bound = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        kx::Database *db = source.dataSet ? GetDataSetDatabase(source.dataSet) : source.database;
        // Without a database the literal is written for SQLite.
        const SqlEngine engine = db ? KxSql::engineOf(db->connection()) : SqlEngine::SQLite;
        out << QStringLiteral("SDATE > ") + SqlDialect::dateTimeLiteral(bound, engine);
    }
    return out;
}

// Any exception from building the conditions, such as a broken STAFFER list or a bad identifier,
// gives the noRows() result and the exception's text in error. On success error is empty.
QString KxRowRestriction::where(const KxRowRestrictionSource &source, QString &error)
{
    error.clear();
    try {
        return KxJoinWhereParts(conditions(source));
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        return noRows();
    }
}

// A missing data dictionary, table name or ERI allows the record.
bool KxRowRestriction::recordAllowed(const QString &table, const QString &eri)
{
    KxnDD *dd = DD();
    if (!dd || table.trimmed().isEmpty() || eri.isEmpty())
        return true;
    // Without process rights and without the staff and editor filter nothing restricts a
    // record (and nothing needs reading).
    if (!PrcRights() && !permissionOn())
        return true;
    CheckSqlIdentifier(table);
    // The dictionary's physical table name (TB) is used when it is an identifier. Otherwise the
    // given table name is queried.
    QString physical = dd->GetTblAttr(table, QStringLiteral("TB")).toString().trimmed();
    if (!IsSqlIdentifier(physical))
        physical = table;
    // The rights of the process the record opens in.
    const QString prcERI = dd->GetTblDefPrc(dd->GetTblERI(table));
    // The process name comes from the process registry first, then from P_PRC by ERI. An unnamed
    // process skips the warehouse conditions.
    QString prcName;
    if (!prcERI.isEmpty()) {
        if (const KxnPDInfo *pd = PDInfo())
            prcName = pd->GetPrcNameByERI(prcERI);
        if (prcName.isEmpty() && Repository() && Repository()->Active())
            prcName = Repository()
                          ->GetSQLValue(QStringLiteral("SELECT NAME FROM P_PRC WHERE ERI=:ERI"), {prcERI})
                          .trimmed();
    }
    // No data set and no dataFilter are given, so the lists are read here only when PERMISSION is
    // on, and no date bound is added.
    KxRowRestrictionSource source;
    source.processName = prcName;
    source.table = table;
    source.from = physical;
    source.database = GetDefaultDatabase();
    const QString where = KxJoinWhereParts(conditions(source));
    if (where.isEmpty())
        return true;
    // The record is allowed when it still counts under all the conditions, so a missing ERI
    // refuses it.
    return GetDBSQLInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ERI=:ERI AND (%2)").arg(physical, where), {eri}) > 0;
}
