/*
 * Holds "key=letters" lines in the order they were set. FindLine and SetDenied both match on the
 * trimmed key without regard to case, and IsAllowed reads the letters through FindLine.
 */
#include "framework/data/rights/KxRightsList.h"

KxnRightsList::KxnRightsList(QObject *owner)
    : QObject(owner)
{
}

bool KxnRightsList::FindLine(const QString &key, QString &letters) const
{
    // The first matching line wins. Lines without '=' are skipped.
    for (const QString &line : m_lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) == 0) {
            letters = line.mid(eq + 1);
            return true;
        }
    }
    return false;
}

void KxnRightsList::SetDenied(const QString &key, const QString &letters)
{
    const QString line = key.trimmed() + QLatin1Char('=') + letters;
    for (QString &existing : m_lines) {
        const int eq = existing.indexOf(QLatin1Char('='));
        // Only the first line that matches is replaced. The new line carries the trimmed key.
        if (eq >= 0 && existing.left(eq).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) == 0) {
            existing = line;
            return;
        }
    }
    m_lines.append(line);
}

bool KxnRightsList::IsAllowed(const QString &key, const QString &letter) const
{
    if (!m_active || letter.isEmpty())
        return true;
    QString letters;
    if (!FindLine(key, letters))
        return true;
    // The match is a case-sensitive substring test. With the line "12=IAD", "D" is refused and "U"
    // is allowed.
    return !letters.contains(letter);
}
