#pragma once

#include <QString>

// Document relations (which document was made from which), as the framework
// queries write them after each applied statement. The relation view's
// controller implements it; while none is installed no relation is written.
class KxnVchrRelCtl
{
public:
    virtual ~KxnVchrRelCtl() = default;
    // Removes the relation of target to source.
    virtual void DelRel(const QString &trgERI, const QString &srcERI) = 0;
    virtual bool RelExists(const QString &trgERI, const QString &srcERI) = 0;
    virtual void AddRel(const QString &trgERI, const QString &srcERI) = 0;
};

// The installed relation controller, or null. The caller keeps ownership and
// removes it (null) before destroying it.
KxnVchrRelCtl *KxVchrRelCtl();
void KxSetVchrRelCtl(KxnVchrRelCtl *controller);
