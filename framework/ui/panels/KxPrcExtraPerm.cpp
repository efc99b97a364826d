/*
 * Keeps one process-wide denial table for toolbar buttons. The most recently created
 * KxnPrcExtraPerm becomes the global object and installs IsPrcBtnAllowed as the navigator's rights
 * check.
 */
#include "framework/ui/panels/KxPrcExtraPerm.h"

#include "framework/ui/controls/KXNavigator.h"

#include <QPointer>

namespace {

QPointer<KxnPrcExtraPerm> &extraPermGlobal()
{
    static QPointer<KxnPrcExtraPerm> global;
    return global;
}

} // namespace

KxnPrcExtraPerm::KxnPrcExtraPerm(QObject *owner)
    : QObject(owner)
{
    extraPermGlobal() = this;
    KxnNavigator::SetRightsCheck(&IsPrcBtnAllowed);
}

KxnPrcExtraPerm::~KxnPrcExtraPerm()
{
    // Only the instance still registered unregisters, so destroying an older object leaves a newer
    // one's check in place.
    if (extraPermGlobal() == this) {
        extraPermGlobal() = nullptr;
        KxnNavigator::SetRightsCheck({});
    }
}

bool KxnPrcExtraPerm::IsAllowed(const QString &process, const QString &button, const QString &letters) const
{
    if (!Active || process.isEmpty() || button.isEmpty())
        return true;
    const QString key = process + u';' + button;
    // The first line whose key matches decides, and later lines for the same button are ignored.
    // Example: "SALE;SAVE=KS" refuses letters "S" or "XK" and allows "A".
    for (const QString &line : Lines) {
        const int eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        const QString denied = line.mid(eq + 1);
        for (const QChar c : letters)
            if (denied.contains(c, Qt::CaseInsensitive))
                return false;
        return true;
    }
    return true;
}

KxnPrcExtraPerm *PrcExtraPerm()
{
    return extraPermGlobal();
}

bool IsPrcBtnAllowed(const QString &process, const QString &button, const QString &letters)
{
    KxnPrcExtraPerm *perm = PrcExtraPerm();
    return !perm || perm->IsAllowed(process, button, letters);
}
