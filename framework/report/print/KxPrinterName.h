#pragma once

// KxnPrinterName: the one rule by which a printer name written in the settings (by
// Windows programs: "HP LaserJet P2035", "\\SERVER\HP LaserJet P2035") meets a
// printer of the system (CUPS queue names such as "HP_LaserJet_P2035"). Every place
// that looks a configured printer up goes through Match.
//
// The exact name wins; otherwise names are compared without regard to case, with
// leading and trailing blanks dropped and every run of blanks and underscores taken
// as one underscore; a name "\\SERVER\printer" (a Windows network printer) that
// matches nothing whole is matched by its printer part. When several printers match
// loosely, the first in the system's order is taken.

#include <QString>
#include <QStringList>

class KxnPrinterName
{
public:
    // The printer of `printers` that `name` names; empty when none does (or the name
    // is blank).
    static QString Match(const QString &name, const QStringList &printers);
    // The loose form two names share when they name the same printer.
    static QString Key(const QString &name);
};
