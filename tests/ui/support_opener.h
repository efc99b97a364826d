/*
 * Records each request made to the process opener as one text line in calls and answers every
 * request with form, which stays null until a test sets it. The constructor installs the object
 * with KxSetProcessOpener and the destructor installs null, so the recorder must outlive the calls
 * it should see.
 */
#pragma once

// A process opener that records what it is asked and answers with a given form.

#include "framework/ui/launcher/KxnProcessOpener.h"

#include <QObject>
#include <QStringList>

class RecordingOpener : public KxnProcessOpener
{
public:
    RecordingOpener() { KxSetProcessOpener(this); }
    ~RecordingOpener() override { KxSetProcessOpener(nullptr); }
    RecordingOpener(const RecordingOpener &) = delete;
    RecordingOpener &operator=(const RecordingOpener &) = delete;

    QObject *RunProcess(const QString &name) override
    {
        calls << "run:" + name;
        return form;
    }
    QObject *ExecProcess(const QString &prcERI) override
    {
        calls << "exec:" + prcERI;
        return form;
    }
    QObject *OpenRecordByERI(const QString &eri) override
    {
        calls << "eri:" + eri;
        return form;
    }
    QObject *OpenRecordByKey(const QString &table, const QString &field, const QString &condition,
                             const QString &value) override
    {
        // A key lookup is recorded as "key" and its four arguments in order, joined by colons.
        calls << QStringList{"key", table, field, condition, value}.join(':');
        return form;
    }

    QStringList calls;
    QObject *form = nullptr;
};
