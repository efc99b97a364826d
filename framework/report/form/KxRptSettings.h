#pragma once

// KxnRptSettings: the settings of one run of a report form, name=value lines
// (USERNAME, ARTCODE, ARTMODE, TEMPFILE, PRNINDEX, PRNPAPER, GRID, RULING), and the
// lookups on the application database that find them.
//
// Report settings (RPTCTRL) are looked up in three steps: the user's own row (STAFF),
// then the row of the user's role (RLEMBR -> RLE.CODE = ROLECODE) only when the user
// belongs to at most one role, then the default row (no role, no staff). Printer
// settings come from the machine's row for the report (RPTPRNCTRL -> PRNSET), else the
// machine's default printer row (PRNSET.DEFPRN = 1). Every value travels as a bound
// parameter; the process number is compared as text (CODE).

#include <QString>
#include <QStringList>

class KxnRptSettings
{
public:
    QStringList Lines;

    void Clear() { Lines.clear(); }
    bool Has(const QString &name) const;
    QString Value(const QString &name) const;
    // Adds or replaces the line of name.
    void Set(const QString &name, const QString &value);

    // A report settings row (RPTCTRL); found is false when no step gave one.
    struct ReportRow
    {
        bool found = false;
        QString UserName, ArtCode, ArtMode, TempFile;
    };
    static ReportRow FindReportRow(int prcNr, const QString &user);
    // The automatic loading of saved conditions: the first LOADPARAM that is not 0 of
    // the personal row, the role row (at most one role, a non-empty role code) and the
    // default row; 0 when none is.
    static int AutoLoadFlag(int prcNr, const QString &user);
    // The number of roles of a user, and the code of the user's role (empty without one
    // or with more than one).
    static int RoleCount(const QString &user);
    static QString RoleCode(const QString &user);

    // The printer settings of the report on a machine; found is false when neither the
    // report's nor the machine's default row exists.
    struct PrinterRow
    {
        bool found = false;
        QString PrnIndex, Paper, Grid, Ruling;
    };
    static PrinterRow FindPrinterRow(const QString &machine, int prcNr);
    // RPTPRNCTRL.PAGESIZE of the report on the machine; empty without a row.
    static QString PageSizeOf(const QString &machine, int prcNr);
};
