/*
 * Looks up report and printer settings in the database and edits the name=value lines held in
 * Lines. Report rows and the auto-load flag go from the most specific match to the broadest: the
 * user's own row, then the row of the user's role, then the default row that has neither role nor
 * staff. Printer rows fall back from the machine's printer for this report to the machine's
 * default printer.
 */
#include "framework/report/form/KxRptSettings.h"

#include "framework/data/util/KXDButil.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

namespace {

const QString kRptRowColumns = QStringLiteral("SELECT CODE,USERNAME,ARTCODE,ARTMODE,TEMPFILE FROM RPTCTRL ");
const QString kRptRoleOfUser =
    QStringLiteral("(SELECT RLE.CODE FROM RLE WHERE RLE.ERI=(SELECT ROLEERI FROM RLEMBR WHERE STAFF=:STAFF))");
const QString kRptDefaultRow =
    QStringLiteral("(CODE=:CODE) AND (ROLECODE='' OR ROLECODE IS NULL) AND (STAFF='' OR STAFF IS NULL)");

// A field missing from the query and a null field both give an empty string.
QString rptFieldText(kx::DataSet &ds, const QString &name)
{
    kx::Field *f = ds.findField(name);
    return f && !f->isNull() ? f->asString() : QString();
}

// found is set only when OpenDBSQL returns a query; a null query leaves row unchanged so the
// caller can try the next, broader lookup.
bool readRptRow(const QString &sql, const QVariantList &values, KxnRptSettings::ReportRow &row)
{
    std::unique_ptr<kx::Query> q = OpenDBSQL(sql, values);
    if (!q)
        return false;
    row.found = true;
    row.UserName = rptFieldText(*q, QStringLiteral("USERNAME"));
    row.ArtCode = rptFieldText(*q, QStringLiteral("ARTCODE"));
    row.ArtMode = rptFieldText(*q, QStringLiteral("ARTMODE"));
    row.TempFile = rptFieldText(*q, QStringLiteral("TEMPFILE"));
    return true;
}

bool readPrinterRow(const QString &sql, const QVariantList &values, KxnRptSettings::PrinterRow &row)
{
    std::unique_ptr<kx::Query> q = OpenDBSQL(sql, values);
    if (!q)
        return false;
    row.found = true;
    row.PrnIndex = rptFieldText(*q, QStringLiteral("PRNINDEX"));
    row.Paper = rptFieldText(*q, QStringLiteral("PAPER"));
    row.Grid = rptFieldText(*q, QStringLiteral("GRID"));
    row.Ruling = rptFieldText(*q, QStringLiteral("RULING"));
    return true;
}

} // namespace

bool KxnRptSettings::Has(const QString &name) const
{
    // Names match case-insensitively and only up to '=': for the name Paper, the line PAPER=A4
    // matches but Paperx=A4 does not.
    const QString prefix = name + u'=';
    for (const QString &line : Lines)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

QString KxnRptSettings::Value(const QString &name) const
{
    const QString prefix = name + u'=';
    for (const QString &line : Lines)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

void KxnRptSettings::Set(const QString &name, const QString &value)
{
    const QString prefix = name + u'=';
    for (QString &line : Lines)
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            // Keeps the line's own spelling of the name: Set("PAPER","B5") turns Paper=A4 into
            // Paper=B5, and a name not found is appended as given.
            line = line.left(prefix.size()) + value;
            return;
        }
    Lines << prefix + value;
}

KxnRptSettings::ReportRow KxnRptSettings::FindReportRow(int prcNr, const QString &user)
{
    ReportRow row;
    const QString code = QString::number(prcNr);
    if (readRptRow(kRptRowColumns + QStringLiteral("WHERE CODE=:CODE AND STAFF=:STAFF"), {code, user}, row))
        return row;
    // The role lookup runs only when the user has at most one membership, because the role
    // subquery compares with = and needs a single row.
    if (RoleCount(user) <= 1
        && readRptRow(kRptRowColumns + QStringLiteral("WHERE CODE=:CODE AND ROLECODE=") + kRptRoleOfUser, {code, user}, row))
        return row;
    // The default lookup's row is returned even when it finds nothing, leaving found false.
    readRptRow(kRptRowColumns + QStringLiteral("WHERE ") + kRptDefaultRow, {code}, row);
    return row;
}

int KxnRptSettings::AutoLoadFlag(int prcNr, const QString &user)
{
    const QString code = QString::number(prcNr);
    int flag = GetDBSQLInt(QStringLiteral("SELECT ISNULL(LOADPARAM,0) FROM RPTCTRL WHERE CODE=:CODE AND STAFF=:STAFF"),
                           {code, user});
    // A flag of 0 counts as no setting, so a stored 0 also falls through to the role row and then
    // the default row.
    if (flag == 0 && RoleCount(user) <= 1)
        flag = GetDBSQLInt(QStringLiteral("SELECT ISNULL(LOADPARAM,0) FROM RPTCTRL WHERE CODE=:CODE AND ROLECODE<>'' "
                                          "AND ROLECODE=") + kRptRoleOfUser,
                           {code, user});
    if (flag == 0)
        flag = GetDBSQLInt(QStringLiteral("SELECT ISNULL(LOADPARAM,0) FROM RPTCTRL WHERE ") + kRptDefaultRow, {code});
    return flag;
}

int KxnRptSettings::RoleCount(const QString &user)
{
    return GetDBSQLInt(QStringLiteral("SELECT COUNT(STAFF) FROM RLEMBR WHERE STAFF=:STAFF"), {user});
}

QString KxnRptSettings::RoleCode(const QString &user)
{
    if (RoleCount(user) != 1)
        return {};
    return GetDBSQLStr(QStringLiteral("SELECT RLE.CODE FROM RLE WHERE RLE.ERI=(SELECT ROLEERI FROM RLEMBR WHERE STAFF=:STAFF)"),
                       {user});
}

KxnRptSettings::PrinterRow KxnRptSettings::FindPrinterRow(const QString &machine, int prcNr)
{
    PrinterRow row;
    if (readPrinterRow(QStringLiteral("SELECT P.PRNINDEX,P.PAPER,P.GRID,P.RULING FROM RPTPRNCTRL R,PRNSET P "
                                      "WHERE (R.MACHINE=:MACHINE) AND (P.MACHINE=R.MACHINE) AND (R.CODE=:CODE) "
                                      "AND (P.CODE=R.PRNCODE)"),
                       {machine, QString::number(prcNr)}, row))
        return row;
    // Otherwise the machine's default printer is used; found stays false when neither exists.
    readPrinterRow(QStringLiteral("SELECT PRNINDEX,PAPER,GRID,RULING FROM PRNSET WHERE DEFPRN=1 AND MACHINE=:MACHINE"),
                   {machine}, row);
    return row;
}

QString KxnRptSettings::PageSizeOf(const QString &machine, int prcNr)
{
    return GetDBSQLStr(QStringLiteral("SELECT PAGESIZE FROM RPTPRNCTRL WHERE (MACHINE=:MACHINE) AND (CODE=:CODE)"),
                       {machine, QString::number(prcNr)});
}
