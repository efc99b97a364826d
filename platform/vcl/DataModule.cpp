/*
 * Holds data components as its QObject children. created() runs OnCreate once and marks the module
 * created, and the destructor runs OnDestroy only after that, swallowing any failure. nearest
 * climbs the parent chain from a component, the component itself included, to the first
 * DataModule.
 */
#include "platform/vcl/DataModule.h"

namespace kx {

DataModule::DataModule(QObject *owner) : QObject(owner) {}

DataModule::~DataModule()
{
    if (m_created && OnDestroy) {
        try {
            OnDestroy(*this);
        } catch (...) {
            // A destructor does not throw: the handler's failure ends here.
        }
    }
}

void DataModule::created()
{
    if (m_created)
        return;
    m_created = true;
    if (OnCreate)
        OnCreate(*this);
}

DataModule *DataModule::nearest(const QObject *component)
{
    for (const QObject *o = component; o; o = o->parent())
        if (auto *dm = qobject_cast<DataModule *>(const_cast<QObject *>(o)))
            return dm;
    return nullptr;
}

} // namespace kx
