/*
 * Loads a package as a Qt plugin from the package folder, with a reference count: a Load on a
 * package that is already loaded only increments the count, and Unload removes the library when
 * the count reaches zero. Before loading, the name, the file's existence, its canonical place in
 * the folder and its write permissions are checked. Then the plugin registers its classes under
 * the module name, and an optional "<module>InitClass" object receives Init with the system info.
 * Unloading frees the module's objects, then its factories, then the library.
 */
#include "framework/core/runtime/KXPackage.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "platform/win/PathPolicy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPluginLoader>
#include <QRegularExpression>

#include <memory>

namespace {

// Tags every registration with the module name, so that FreeObjectsOfModule and UnregisterModule
// can later find them.
class ModuleRegistrar final : public KxnClassRegistrar
{
public:
    explicit ModuleRegistrar(QString module) : m_module(std::move(module)) {}
    void RegisterClass(const QString &className, KxnClassFactory factory) override
    {
        KxClassRegistry::RegisterClass(className, std::move(factory), m_module);
    }

private:
    QString m_module;
};

bool writableByOthers(const QFileInfo &info)
{
    return info.permission(QFile::WriteOther);
}

} // namespace

KxnPackage::KxnPackage(QObject *owner)
    : QObject(owner)
{
}

KxnPackage::~KxnPackage()
{
    // Zeroing the count makes destruction unload the module even while Load calls are still
    // outstanding.
    m_refCount = 0;
    unloadModule();
}

void KxnPackage::SetFileName(const QString &fileName)
{
    // A loaded package keeps its name, because unloadModule finds the module's classes through
    // PackageName.
    if (!IsLoaded())
        m_fileName = fileName.trimmed();
}

QString KxnPackage::PackageName() const
{
    return BaseName(m_fileName);
}

bool KxnPackage::IsLoaded() const
{
    return m_loader && m_loader->isLoaded();
}

QString KxnPackage::BaseName(const QString &fileName)
{
    QString name = fileName.trimmed();
    // For example, "Sales.bpl" becomes "Sales", while a ".so" suffix is left in place.
    if (name.endsWith(QLatin1String(".BPL"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

bool KxnPackage::IsValidPackageName(const QString &fileName)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]+$"));
    // Only letters, digits and underscores may pass, so "../x" is refused and no path separator
    // reaches PackageFile.
    return re.match(BaseName(fileName)).hasMatch();
}

QString KxnPackage::PackageFolder()
{
    KxnSystemInfo *info = SysInfo();
    if (!info)
        return PathPolicy::childFolder(PathPolicy::installRoot(QCoreApplication::applicationDirPath()),
                                       QStringLiteral("Pkg"));
    if (info->ShareMode == 2)
        return PathPolicy::childFolder(info->InstallRoot(), QStringLiteral("Pkg"));
    return info->GetPkgPath();
}

QString KxnPackage::PackageFile(const QString &fileName)
{
    if (!IsValidPackageName(fileName))
        throw KxnRuntimeError(QStringLiteral("模组名称 \"%1\" 不合法 !").arg(fileName));
    // For example, the name "Sales" gives the package folder followed by "libSales.so".
    return PackageFolder() + QStringLiteral("lib") + BaseName(fileName) + QStringLiteral(".so");
}

void KxnPackage::Load()
{
    if (!IsLoaded()) {
        const QString path = PackageFile(m_fileName);
        const QFileInfo file(path);
        if (!file.exists())
            throw KxnRuntimeError(QStringLiteral("模组 ") + path + QStringLiteral(" 不存在 !"));
        // The file must really be inside the package folder (no link leading out), and
        // neither may be open to others' writing.
        const QFileInfo folder(PackageFolder());
        const QString realFolder = folder.canonicalFilePath();
        const QString realFile = file.canonicalFilePath();
        // The canonical file has to sit directly in the canonical folder, not in a subfolder, and
        // a folder with no canonical path fails the check.
        if (realFolder.isEmpty() || QFileInfo(realFile).absolutePath() != realFolder)
            throw KxnRuntimeError(QStringLiteral("模组 ") + path + QStringLiteral(" 不在模组目录中 !"));
        if (writableByOthers(QFileInfo(realFolder)) || writableByOthers(QFileInfo(realFile)))
            throw KxnRuntimeError(QStringLiteral("模组 ") + path + QStringLiteral(" 可被他人改写, 不予载入 !"));

        // The canonical path is what gets loaded, so the file that was checked is the file that
        // loads even when the path went through a link.
        auto loader = std::make_unique<QPluginLoader>(realFile);
        QObject *root = loader->instance();
        auto *package = qobject_cast<KxnPackageInterface *>(root);
        if (!package) {
            const QString cause = loader->errorString();
            loader->unload();
            throw KxnRuntimeError(QStringLiteral("模组 ") + path + QStringLiteral(" 无法载入: ") + cause);
        }
        // The loader is stored before registration so that unloadModule in the catch block can
        // release it.
        m_loader = loader.release();
        const QString module = PackageName();
        ModuleRegistrar registrar(module);
        try {
            package->RegisterClasses(registrar);
            const QString initClass = module + QStringLiteral("InitClass");
            if (KxClassRegistry::HasClass(initClass)) {
                // The init object exists only for the Init call and is deleted right after it.
                std::unique_ptr<QObject> init(KxClassRegistry::CreateObject(initClass, nullptr));
                if (init)
                    QMetaObject::invokeMethod(init.get(), "Init", Qt::DirectConnection,
                                              Q_ARG(QObject *, SysInfo()));
            }
        } catch (...) {
            // If registration or Init fails, the library is unloaded and the error is rethrown,
            // and the count is left unchanged.
            unloadModule();
            throw;
        }
    }
    if (IsLoaded())
        ++m_refCount;
}

void KxnPackage::Unload()
{
    if (!IsLoaded())
        return;
    --m_refCount;
    // An extra Unload cannot drive the count below zero.
    if (m_refCount <= 0) {
        m_refCount = 0;
        unloadModule();
    }
}

void KxnPackage::unloadModule()
{
    if (!m_loader)
        return;
    const QString module = PackageName();
    // Objects first (their destructors are the package's code), then the factories
    // (whose captured state is too), and only then the library.
    KxClassRegistry::FreeObjectsOfModule(module);
    KxClassRegistry::UnregisterModule(module);
    m_loader->unload();
    delete m_loader;
    m_loader = nullptr;
}
