#pragma once

// The class-factory registry: class name -> factory and owning module. Forms and data
// modules are created by class name through it (the launcher, the package's
// initialisation class). Classes of the program itself are registered with an empty
// module; classes of a runtime package carry the package's name.
//
// Every object the registry makes is tracked with its module, so that a package can
// free all objects made from its classes (whoever owns them) before its code goes.
// Class names match without regard to case, as the platform's class lookup did.

#include "framework/core/runtime/KxnPackageInterface.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace KxClassRegistry {

// Registers (or replaces) a class. False for an empty name or no factory.
bool RegisterClass(const QString &className, KxnClassFactory factory, const QString &module = {});
// Removes one class; objects made from it stay tracked under their module.
void UnregisterClass(const QString &className);
// Removes every class of the module (the factories go before the module's code does).
void UnregisterModule(const QString &module);

bool HasClass(const QString &className);
// The module of a registered class; empty for the program's own classes and unknown ones.
QString ModuleOfClass(const QString &className);
QStringList ClassesOfModule(const QString &module);

// Makes an object of the class with the owner as parent and tracks it; null when the
// class is unknown or the factory made nothing. An exception of the factory passes on.
QObject *CreateObject(const QString &className, QObject *owner = nullptr);

// The live objects made from the module's classes, in order of creation.
QList<QPointer<QObject>> ObjectsOfModule(const QString &module);
// Deletes every live object made from the module's classes, the last made first; an
// object deleted with an earlier one's children is skipped. Returns how many it deleted.
int FreeObjectsOfModule(const QString &module);

} // namespace KxClassRegistry
