#pragma once

// KxnDBDrv: the framework's single holder of the database-vendor driver
// object. Other units ask the holder, never the driver, so a missing driver
// simply gives empty answers. No driver is installed in this system; one may
// be given with SetDriver.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class KxnMsgObj;

// The vendor driver: a vendor name ("MSSQL" for SQL Server) and parameters
// such as "DATABASEFILENAME" and "EMPTYDATABASEFILENAME".
class KxnDBDriver : public QObject
{
    Q_OBJECT
public:
    explicit KxnDBDriver(const QString &vendorName = {}, QObject *owner = nullptr);
    QString VendorName() const { return m_vendorName; }
    // The parameter lookup: true and value set when the driver knows name.
    virtual bool GetParam(const QString &name, QString &value) const;
    void SetParam(const QString &name, const QString &value) { m_params.insert(name.toUpper(), value); }

private:
    QString m_vendorName;
    QHash<QString, QString> m_params;
};

class KxnDBDrv : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)

public:
    // The new holder becomes the global one.
    explicit KxnDBDrv(QObject *owner = nullptr);
    ~KxnDBDrv() override;

    QObject *KxMsgObj() const;

    QString GetDriverName() const;                    // empty without a driver
    QString GetDriverParam(const QString &name) const; // empty without a driver
    void FreeDriver();
    // Installs a driver (the holder owns it from now on; a previous one is freed).
    void SetDriver(KxnDBDriver *driver);
    KxnDBDriver *Driver() const { return m_driver; }

    // Makes holder the global one and, when the environment object exists,
    // registers it as "KxnDBDrv" = "System" (also a null holder).
    static void SetAsGlobal(KxnDBDrv *holder);

    // "SYSINFOCHANGED": the global holder is re-read from the registry. Always 0.
    int DoMessage(QObject *sender, const QString &msg, const QVariant &arg);

private:
    KxnMsgObj *m_msgObj = nullptr;
    QPointer<KxnDBDriver> m_driver;
};

// The global holder (null when none).
KxnDBDrv *DBDrv();

// Unit start and end: creates the global holder without owner / frees the one
// it created. Call InitKxDBDrv after initFramework, FinalizeKxDBDrv before shutdownFramework.
void InitKxDBDrv();
void FinalizeKxDBDrv();
