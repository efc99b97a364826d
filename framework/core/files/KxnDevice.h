#pragma once

#include <QObject>

// The framework's device abstraction. A derived device opens and closes
// something; the base fires the events. Destroying a device closes it: each
// derived class calls its own Close() from its destructor (a C++ base
// destructor cannot reach the derived override).
class KxnDevice : public QObject
{
    Q_OBJECT
public:
    explicit KxnDevice(QObject *owner = nullptr);
    ~KxnDevice() override;

    virtual void DoOpen();   // fires OnOpen
    virtual void DoClose();  // fires OnClose
    virtual bool Open();     // base: DoOpen, false
    virtual bool Reopen();   // Close, then Open
    virtual bool IsOpen() const; // base: false
    virtual bool OpenCreateNew(); // base: false
    virtual void Close();    // base: DoClose

Q_SIGNALS:
    void OnOpen(KxnDevice *sender);
    void OnClose(KxnDevice *sender);
};
