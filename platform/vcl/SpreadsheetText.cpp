#include "platform/vcl/SpreadsheetText.h"

#include <cmath>

namespace kx {

bool looksLikeSpreadsheetFormula(const QString &value)
{
    if (value.isEmpty())
        return false;
    const char16_t first = value.front().unicode();
    if (first != u'=' && first != u'+' && first != u'-' && first != u'@' && first != u'\t' && first != u'\r')
        return false;
    // Only a finite number is a number here: "-inf", "+inf" and "nan" are words a
    // spreadsheet reads as text or as a name, never safe to leave unguarded.
    bool number = false;
    const double v = value.toDouble(&number);
    return !number || !std::isfinite(v);
}

QString spreadsheetSafeText(const QString &value)
{
    return looksLikeSpreadsheetFormula(value) ? u'\'' + value : value;
}

} // namespace kx
