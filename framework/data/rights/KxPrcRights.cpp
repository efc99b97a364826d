#include "framework/data/rights/KxPrcRights.h"

#include "framework/data/repository/KxPD.h"

#include <QPointer>

namespace {
QPointer<KxnPrcRights> g_prcRights;
}

KxnPrcRights *PrcRights()
{
    return g_prcRights.data();
}

KxnPrcRights::KxnPrcRights(QObject *owner)
    : KxnRightsList(owner)
{
    g_prcRights = this;
}

KxnPrcRights::~KxnPrcRights()
{
    if (g_prcRights == this)
        g_prcRights = nullptr;
}

bool IsPrcPermitted(const QString &prcName, const QString &letter)
{
    if (!PrcRights())
        return true;
    int nr = 0;
    if (const KxnPDInfo *pd = PDInfo())
        nr = pd->GetPrcNrByERI(pd->GetPrcERIByName(prcName).toString());
    return IsPrcNrPermitted(nr, letter);
}

bool IsPrcNrPermitted(int prcNr, const QString &letter)
{
    const KxnPrcRights *rights = PrcRights();
    return !rights || rights->IsPermitted(QString::number(prcNr), letter);
}
