// A small runtime package for the package and launcher tests. It offers
//   TKxTestPkgForm        a form (a plain widget; its caption tells it apart)
//   KXTESTPKGInitClass    the initialisation class: Init marks the environment object
//                         with the dynamic property "KxTestPkgInit" (counting the calls)
#include "framework/core/runtime/KxnPackageInterface.h"

#include <QVariant>
#include <QWidget>

class TKxTestPkgForm : public QWidget
{
    Q_OBJECT
public:
    explicit TKxTestPkgForm(QWidget *parent = nullptr) : QWidget(parent)
    {
        setWindowTitle(QStringLiteral("KxTestPkgForm"));
    }
};

class KxTestPkgInitClass : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void Init(QObject *sysInfo)
    {
        if (sysInfo)
            sysInfo->setProperty("KxTestPkgInit", sysInfo->property("KxTestPkgInit").toInt() + 1);
    }
};

class KxTestPackage : public QObject, public KxnPackageInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KxnPackageInterface_iid)
    Q_INTERFACES(KxnPackageInterface)
public:
    void RegisterClasses(KxnClassRegistrar &registrar) override
    {
        registrar.RegisterClass(QStringLiteral("TKxTestPkgForm"), [](QObject *owner) -> QObject * {
            return new TKxTestPkgForm(qobject_cast<QWidget *>(owner));
        });
        registrar.RegisterClass(QStringLiteral("KXTESTPKGInitClass"), [](QObject *owner) -> QObject * {
            return new KxTestPkgInitClass(owner);
        });
    }
};

#include "KxTestPackage.moc"
