#pragma once

// KxnPackage: one runtime package, counted by its users.
//
// A package "X" (also written "X.BPL") is the Qt plugin "libX.so" in the install's
// package folder: SysInfo()->GetPkgPath() in ShareMode 0 and 1, the install root's
// "Pkg" folder in ShareMode 2. Only names of letters, digits and '_' are accepted, the
// resolved file must lie inside that folder, and neither the folder nor the file may be
// writable by others, so a name or a planted file can never bring in foreign code.
//
// Load registers the package's classes under its name (KxClassRegistry.h), then
// creates "<name>InitClass" when the package offers it, calls its Init(QObject*) with
// the environment object and frees it. Unload at zero frees every object made from
// the package's classes (whoever owns it), removes the classes, then unloads the library.

#include <QObject>
#include <QPointer>
#include <QString>

class QPluginLoader;

class KxnPackage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(int RefCount READ RefCount)
    Q_PROPERTY(bool Loaded READ IsLoaded)

public:
    explicit KxnPackage(QObject *owner = nullptr);
    ~KxnPackage() override;   // count 0 and unload

    QString FileName() const { return m_fileName; }
    // Only while not loaded.
    void SetFileName(const QString &fileName);
    // The package name without a ".BPL" ending; it is the module name of its classes.
    QString PackageName() const;
    int RefCount() const { return m_refCount; }
    bool IsLoaded() const;

    // Raises KxnRuntimeError: "模组 <path> 不存在 !" for a missing file; a refused
    // name or folder, and a library that cannot be loaded, with their cause.
    void Load();
    void Unload();

    // The plugin file of a package name in the current package folder. Raises for a
    // name that is not [A-Za-z0-9_]+ (".BPL" ending allowed).
    static QString PackageFile(const QString &fileName);
    static QString PackageFolder();
    static bool IsValidPackageName(const QString &fileName);
    // The name without its ".BPL" ending (any case).
    static QString BaseName(const QString &fileName);

private:
    void unloadModule();

    QString m_fileName;
    int m_refCount = 0;
    QPluginLoader *m_loader = nullptr;
};
