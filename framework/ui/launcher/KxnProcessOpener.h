#pragma once

#include <QString>

class QObject;

// What the relation view and the diagram viewer ask of the process launcher: open a
// process by name or by its definition's ERI, or the process of a record. Each answers
// the form of the process opened, or null when nothing opened. The one in use forwards
// to the host's launcher (nothing happens while there is none); a test installs its own
// to see what was asked.
class KxnProcessOpener
{
public:
    virtual ~KxnProcessOpener() = default;

    virtual QObject *RunProcess(const QString &name);
    virtual QObject *ExecProcess(const QString &prcERI);
    virtual QObject *OpenRecordByERI(const QString &eri);
    // The value is bound by the launcher; table and field must be the dictionary's.
    virtual QObject *OpenRecordByKey(const QString &table, const QString &field, const QString &condition,
                                     const QString &value);
};

// The installed opener, else the one forwarding to the launcher.
KxnProcessOpener *KxProcessOpener();
// Installs an opener (the caller keeps it and installs null before destroying it).
void KxSetProcessOpener(KxnProcessOpener *opener);
