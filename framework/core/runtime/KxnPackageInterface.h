#pragma once

// What a runtime package exports. A package is a shared library built as a Qt plugin
// whose root object implements KxnPackageInterface. When the package loads, the host
// hands it a registrar and the package registers every class it offers by name; the
// host keeps the factories in its class registry (KxClassRegistry.h) under the
// package's name and removes them before the library goes.
//
// A package never links the framework's libraries: it sees only this header (pure
// interfaces and Qt), so there is one class registry in the program.
//
// The package's initialisation class is registered as "<package name>InitClass"; the
// host creates it, invokes its slot or invokable `Init(QObject *sysInfo)` with the
// environment object, and frees it.

#include <QObject>
#include <QString>
#include <QtPlugin>

#include <functional>

// Makes one object of a registered class; the owner becomes its QObject parent.
using KxnClassFactory = std::function<QObject *(QObject *owner)>;

class KxnClassRegistrar
{
public:
    virtual ~KxnClassRegistrar() = default;
    virtual void RegisterClass(const QString &className, KxnClassFactory factory) = 0;
};

class KxnPackageInterface
{
public:
    virtual ~KxnPackageInterface() = default;
    virtual void RegisterClasses(KxnClassRegistrar &registrar) = 0;
};

#define KxnPackageInterface_iid "com.kxn.KxnPackageInterface/1.0"
Q_DECLARE_INTERFACE(KxnPackageInterface, KxnPackageInterface_iid)
