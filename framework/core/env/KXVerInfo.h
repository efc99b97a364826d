#pragma once

// Version information of the system.
//
// The numbers come from the program itself: the build compiles the CMake project version
// (PROJECT_VERSION_MAJOR / PROJECT_VERSION_MINOR) in as the defaults of every new
// KxnVersionObj; a host program may change the defaults (KxnVersionObj::SetDefaults) before
// the framework starts, or the numbers of the live object at any time. Without a change the
// version text is "1.0".

#include <QObject>
#include <QPointer>
#include <QString>

#include "framework/core/msg/KXMsgObj.h"
class KxnVarPack;

class KxnVersionObj : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Major MEMBER Major)
    Q_PROPERTY(int Minor MEMBER Minor)
    Q_PROPERTY(QString Text MEMBER Text)
public:
    explicit KxnVersionObj(QObject *parent = nullptr);

    int Major;
    int Minor;
    QString Text;   // "N/A" unless a host sets it

    // The version text other components use: "%d.%d" of Major and Minor.
    QString VersionText() const;

    // Defaults of new objects (initially the compiled-in project version and "N/A").
    static void SetDefaults(int major, int minor, const QString &text = QStringLiteral("N/A"));
    static void ResetDefaults();   // back to the compiled-in values
};

// The version service: a singleton registered in the environment object's registry as
// "KxnVersionInfo" = "System". On "SYSINFOCHANGED" it re-reads the global instance from the
// registry. Destroying the global instance clears the global reference and its registration.
class KxnVersionInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ msgObj CONSTANT)
    Q_PROPERTY(QObject *VersionObj READ versionObjAsObject CONSTANT)
public:
    // registry: the singleton registry to use; null means the environment object's
    // (SysInfo()->Registry()) when it exists, else no registration.
    explicit KxnVersionInfo(QObject *owner = nullptr, KxnVarPack *registry = nullptr);
    ~KxnVersionInfo() override;

    KxnMsgObj *msgObj() const { return m_msgObj; }
    KxnVersionObj *VersionObj() const { return m_version; }
    QString VersionText() const { return m_version->VersionText(); }

    // Makes this the global instance and registers it as "KxnVersionInfo" = "System" in the
    // registry given, else the one given at construction, else the environment object's.
    void RegisterSingleton(KxnVarPack *registry = nullptr);
    KxnVarPack *Registry() const { return m_registry; }

private:
    QObject *versionObjAsObject() const { return m_version; }

    KxnMsgObj *m_msgObj;
    KxnVersionObj *m_version;
    QPointer<KxnVarPack> m_registry;
};

// The global version service; null while there is none.
KxnVersionInfo *VersionInfo();
// The version text of the global service, "1.0" style; the defaults' text while there is none.
QString VersionText();
