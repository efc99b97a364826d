/*
 * Stores the auto-load switch in RPTCTRL for one process and user and writes only the user's own
 * row. Set and Cancel both go through apply, with 1 or 0, inside one transaction that is committed
 * on each return path.
 */
#include "framework/report/form/KxRptAutoLoad.h"

#include "framework/core/ids/KxERI.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/util/KxnTransaction.h"
#include "framework/report/form/KxRptSettings.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DelphiFormat.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

void KxnRptAutoLoad::Set(const Target &target)
{
    apply(target, 1);
}

bool KxnRptAutoLoad::Cancel(const Target &target)
{
    apply(target, 0);
    // Reads the flag back after the change: with no own row, the shared row's value decides the
    // answer.
    return KxnRptSettings::AutoLoadFlag(target.PrcNr, target.User) != 1;
}

void KxnRptAutoLoad::apply(const Target &target, int loadParam)
{
    const QString code = QString::number(target.PrcNr);
    KxnTransaction transaction(GetDefaultDatabase());
    const bool hasOwnRow = HasDBSQLRows(QStringLiteral("SELECT ERI FROM RPTCTRL WHERE CODE=:CODE AND STAFF=:STAFF"),
                                        {code, target.User});
    if (hasOwnRow) {
        ExecDBSQL(QStringLiteral("UPDATE RPTCTRL SET LOADPARAM=:LOADPARAM WHERE CODE=:CODE AND STAFF=:STAFF"),
                  {loadParam, code, target.User});
        transaction.Commit();
        return;
    }
    // No own row and switching off: there is nothing to write, and the shared rows stay as they
    // are.
    if (loadParam == 0) {
        transaction.Commit();
        return;
    }
    // The row the user gets now, copied, so that only the loading changes for him.
    const QString columns = QStringLiteral("SELECT PRCSYS,USERNAME,SERATE,ARTCODE,ARTMODE,TEMPFILE FROM RPTCTRL WHERE ");
    std::unique_ptr<kx::Query> source;
    // With at most one role, the user's role row is tried first; the default-row query runs only
    // when no query object came back.
    if (KxnRptSettings::RoleCount(target.User) <= 1)
        source = OpenDBSQL(columns + QStringLiteral("CODE=:CODE AND ROLECODE<>'' AND ROLECODE=(SELECT RLE.CODE FROM RLE "
                                                    "WHERE RLE.ERI=(SELECT ROLEERI FROM RLEMBR WHERE STAFF=:STAFF))"),
                           {code, target.User});
    if (!source)
        source = OpenDBSQL(columns + QStringLiteral("(CODE=:CODE) AND (ROLECODE='' OR ROLECODE IS NULL) "
                                                    "AND (STAFF='' OR STAFF IS NULL)"),
                           {code});
    // A column of the copied row, or the fallback when there is no source or no such field.
    auto column = [&source](const char *name, const QVariant &fallback) -> QVariant {
        kx::Field *f = source ? source->findField(QLatin1String(name)) : nullptr;
        return f ? f->value() : fallback;
    };
    // The table number for the new ERI; 0 without a data dictionary.
    const int tableNr = DD() ? DD()->GetTblAttr(QStringLiteral("RPTCTRL"), QStringLiteral("NR")).toInt() : 0;
    // The fallbacks are PRCSYS from the process name's first two letters upper-cased ("sales"
    // gives "SA"), the caption as title, SERATE 100 and ARTMODE 2. LASTUPD is the current time as
    // 12 digits, two each for year, month, day, hour, minute and second.
    ExecDBSQL(QStringLiteral("INSERT INTO RPTCTRL (ERI,PRCSYS,CODE,USERNAME,SERATE,ARTCODE,ARTMODE,TEMPFILE,LASTUPD,"
                             "LOADPARAM,STAFF) VALUES (:ERI,:PRCSYS,:CODE,:USERNAME,:SERATE,:ARTCODE,:ARTMODE,:TEMPFILE,"
                             ":LASTUPD,:LOADPARAM,:STAFF)"),
              {NewERI(tableNr), column("PRCSYS", target.PrcName.left(2).toUpper()), code,
               column("USERNAME", target.PrcCaption), column("SERATE", 100), column("ARTCODE", QVariant()),
               column("ARTMODE", 2), column("TEMPFILE", QVariant()),
               FormatDateTime(QStringLiteral("yymmddhhnnss"), Clock::now()), loadParam, target.User});
    transaction.Commit();
}
