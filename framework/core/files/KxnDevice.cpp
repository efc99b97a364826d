/*
 * Implements the base device: opening and closing only fire OnOpen or OnClose, and the base never
 * reports itself open.
 */
#include "framework/core/files/KxnDevice.h"

KxnDevice::KxnDevice(QObject *owner) : QObject(owner) {}

KxnDevice::~KxnDevice() = default;

void KxnDevice::DoOpen()
{
    Q_EMIT OnOpen(this);
}

void KxnDevice::DoClose()
{
    Q_EMIT OnClose(this);
}

bool KxnDevice::Open()
{
    DoOpen();
    return false;
}

bool KxnDevice::Reopen()
{
    // Both calls are virtual, so a derived device reopens through its own Close and Open.
    Close();
    return Open();
}

bool KxnDevice::IsOpen() const
{
    return false;
}

bool KxnDevice::OpenCreateNew()
{
    return false;
}

void KxnDevice::Close()
{
    DoClose();
}
