#pragma once

// KxErrorBoxCollector: while it lives, the framework's error boxes are not shown but
// collected, so that a step run for many records (a batch command) can report each
// record's cause once at the end instead of stopping on a box per record. Questions,
// messages and warnings still reach the user (or the sink installed before); the shared
// progress box is not shown meanwhile. The sink in force before comes back when the
// collector goes.

#include "framework/core/boxes/KXMsgBox.h"

#include <QStringList>

class KxErrorBoxCollector
{
public:
    KxErrorBoxCollector();
    ~KxErrorBoxCollector();
    KxErrorBoxCollector(const KxErrorBoxCollector &) = delete;
    KxErrorBoxCollector &operator=(const KxErrorBoxCollector &) = delete;

    // The texts of the error boxes since the last take, each on one line.
    QStringList take();

private:
    int pass(const KxMsgBoxRequest &request);

    KxMsgBoxSink m_previous;
    QStringList m_errors;
};
