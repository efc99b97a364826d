/*
 * Accepts only texts of exactly 16 characters, each 0-9 or A-Z; lowercase fails.
 */
#include "framework/core/ids/KxERIFormat.h"

bool IsValidERI(const QString &text)
{
    if (text.size() != 16)
        return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')))
            return false;
    return true;
}
