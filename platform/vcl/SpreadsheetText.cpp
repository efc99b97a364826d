#include "platform/vcl/SpreadsheetText.h"

namespace kx {

bool looksLikeSpreadsheetFormula(const QString &value)
{
    if (value.isEmpty())
        return false;
    const char16_t first = value.front().unicode();
    if (first != u'=' && first != u'+' && first != u'-' && first != u'@' && first != u'\t' && first != u'\r')
        return false;
    bool number = false;
    value.toDouble(&number);
    return !number;
}

QString spreadsheetSafeText(const QString &value)
{
    return looksLikeSpreadsheetFormula(value) ? u'\'' + value : value;
}

} // namespace kx
