/*
 * Turns a Delphi display mask into a spreadsheet number format. SpreadsheetNumberFormat first uses
 * isDateMask to decide what kind of mask it has. A date mask is rewritten whole by dateSection.
 * Any other mask is split at ';', each section is rewritten by numberSection, and the sections are
 * joined again. Quoted literals in either kind are kept, re-quoted with double quotes and with any
 * double quote inside them removed.
 */
#include "platform/report/export/SpreadsheetFormat.h"

#include <QStringList>

namespace kx {

namespace {

// The first unquoted letter y, d, h, n, s or m (in any case) makes it a date mask; a 0 or # met
// first makes it a number mask. So "#,##0.00" is false at '#', "yyyy/mm" is true at 'y', and
// "'d'0" skips the quoted d and is false at 0.
bool isDateMask(const QString &mask)
{
    bool quoted = false;
    QChar q;
    for (QChar c : mask) {
        if (quoted) {
            // Quoting ends only at the same quote character that opened it; an unclosed quote
            // hides the rest of the mask.
            quoted = c != q;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quoted = true;
            q = c;
            continue;
        }
        const QChar l = c.toLower();
        if (l == u'y' || l == u'd' || l == u'h' || l == u'n' || l == u's' || l == u'm')
            return true;
        if (c == u'0' || c == u'#')
            return false;
    }
    return false;
}

// Rewrites a date mask letter by letter: n becomes m, z becomes 0, "ampm" becomes AM/PM and
// everything else is kept. Example: "hh:nn ampm" gives "hh:mm AM/PM".
QString dateSection(const QString &s)
{
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\'' || c == u'"') {
            const int end = s.indexOf(c, i + 1);
            const QString lit = s.mid(i + 1, end < 0 ? -1 : end - i - 1);
            out += u'"' + QString(lit).remove(u'"') + u'"';
            // The index moves to the closing quote, and the loop's increment steps past it; an
            // unclosed quote takes the rest of the text and ends the loop.
            i = end < 0 ? int(s.size()) : end;
        } else if (s.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0) {
            out += QLatin1String("AM/PM");
            // With the loop's increment this skips all four letters of "ampm".
            i += 3;
        } else if (c.toLower() == u'n') {
            out += u'm';
        } else if (c.toLower() == u'z') {
            out += u'0';
        } else {
            out += c;
        }
    }
    return out;
}

// Example ",0.00": the comma sets thousands and is dropped, the pattern becomes "0.00", and the
// rebuild gives "#,##0.00". Characters before the pattern form the prefix; any character after it,
// pattern characters included, goes to the suffix.
QString numberSection(const QString &s)
{
    // Split into literal parts and the digit pattern; a comma in the pattern before
    // the decimal point means thousands separators.
    QString prefix, pattern, suffix;
    bool thousands = false, inPattern = false, afterPattern = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\'' || c == u'"') {
            const int end = s.indexOf(c, i + 1);
            const QString lit = u'"' + s.mid(i + 1, end < 0 ? -1 : end - i - 1).remove(u'"') + u'"';
            (inPattern || afterPattern ? suffix : prefix) += lit;
            if (inPattern) {
                inPattern = false;
                afterPattern = true;
            }
            i = end < 0 ? int(s.size()) : end;
            continue;
        }
        const bool patternChar = c == u'0' || c == u'#' || c == u'.' || c == u',' || c == u'E' || c == u'e'
                                 || ((c == u'+' || c == u'-') && i > 0 && (s[i - 1] == u'E' || s[i - 1] == u'e'));
        if (patternChar && !afterPattern) {
            inPattern = true;
            if (c == u',') {
                // A comma after the decimal point is dropped without turning on separators.
                if (!pattern.contains(u'.'))
                    thousands = true;
                continue;
            }
            pattern += c;
        } else {
            if (inPattern) {
                inPattern = false;
                afterPattern = true;
            }
            (afterPattern ? suffix : prefix) += c;
        }
    }
    // Rebuilds the integer part with a single separator from its 0 digits: "###0" keeps "0" and
    // becomes "#,##0", while "0000" becomes "0,000".
    if (thousands) {
        const int dot = int(pattern.indexOf(u'.'));
        QString intPart = dot < 0 ? pattern : pattern.left(dot);
        const QString rest = dot < 0 ? QString() : pattern.mid(dot);
        QString digits = intPart;
        digits.remove(u'#');
        // An all-# pattern such as "#,###" still gets one 0, which gives "#,##0".
        if (digits.isEmpty())
            digits = QStringLiteral("0");
        intPart = digits.size() >= 4 ? digits.left(digits.size() - 3) + u',' + digits.right(3)
                                     : QStringLiteral("#,") + QString(3 - digits.size(), u'#') + digits;
        pattern = intPart + rest;
    }
    return prefix + pattern + suffix;
}

} // namespace

QString SpreadsheetNumberFormat(const QString &delphiMask)
{
    // A blank mask gives an empty format.
    if (delphiMask.trimmed().isEmpty())
        return QString();
    if (isDateMask(delphiMask))
        return dateSection(delphiMask);
    QStringList out;
    for (const QString &section : delphiMask.split(u';'))
        out.append(numberSection(section));
    return out.join(u';');
}

} // namespace kx
