/*
 * Matches settings printer names against the system's printers. Key reduces a name to a loose
 * form, and matchByKey returns the first printer, in list order, with the same form. Match tries
 * the exact name first, then the loose form, then the printer part of a network name.
 */
#include "framework/report/print/KxPrinterName.h"

#include "platform/win/PathPolicy.h"

namespace {

QString matchByKey(const QString &key, const QStringList &printers)
{
    // An empty key matches nothing, so a name made only of blanks or underscores never matches
    // loosely.
    if (key.isEmpty())
        return {};
    for (const QString &p : printers)
        if (KxnPrinterName::Key(p) == key)
            return p;
    return {};
}

} // namespace

QString KxnPrinterName::Key(const QString &name)
{
    QString key = name;
    // Underscores become blanks first so that simplified() also collapses mixed runs; " HP
    // LaserJet_P2035" ends as "hp_laserjet_p2035".
    key.replace(QLatin1Char('_'), QLatin1Char(' '));
    key = key.simplified();
    key.replace(QLatin1Char(' '), QLatin1Char('_'));
    return key.toCaseFolded();
}

QString KxnPrinterName::Match(const QString &name, const QStringList &printers)
{
    if (name.trimmed().isEmpty())
        return {};
    if (printers.contains(name))
        return name;
    QString found = matchByKey(Key(name), printers);
    if (found.isEmpty() && PathPolicy::isUnc(name.trimmed())) {
        // "\\SERVER\printer": the printer part (what follows the server).
        const QString path = PathPolicy::fromWindows(name.trimmed());
        // Everything from the fourth '/'-separated section on, so "//SERVER/HP LaserJet" gives "HP
        // LaserJet". A printer part that still holds '/' is not tried.
        const QString printer = path.section(QLatin1Char('/'), 3);
        if (!printer.contains(QLatin1Char('/')))
            found = matchByKey(Key(printer), printers);
    }
    return found;
}
