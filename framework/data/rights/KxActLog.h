#pragma once

// KxnActLog: the activity log, who opened which process when (SYSLOG) and what they did
// in it (SYSLOGACT).
//
//   SYSLOG    ERI (table number 66), USERID, USERNAME, BGNTIME, PROCID, DATECATE ("yymm"),
//             ENDTIME (written on close)
//   SYSLOGACT ERI (table number 67), MASTERI (the SYSLOG row), BGNTIME, ACT, CONTENT
//
// Statements run through the database utilities, only while the object is active and
// the default database exists and is connected. Every value is bound: the user names,
// the action and its content (free text) and the times, which are date-time values, so
// the server's date order never changes them.
//
// A host program creates it after its login; the new object becomes the global one.
// While none exists nothing is logged.

#include <QObject>
#include <QString>

class KxnActLog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)

public:
    // The ERI that stands for "not logged".
    static QString IgnoreERI() { return QStringLiteral("IGNORE"); }
    // The process that is never logged.
    static constexpr int UnloggedPrcNr = 53;

    explicit KxnActLog(QObject *owner = nullptr);
    ~KxnActLog() override;

    bool Active() const { return m_active; }
    void SetActive(bool on) { m_active = on; }

    // Writes the SYSLOG row of a process being opened and returns its ERI; "IGNORE" for
    // process 53, and empty when nothing can be written (inactive, no database).
    QString OpenLog(int prcNr);
    // Writes ENDTIME into the row; nothing for "IGNORE" or an empty ERI.
    void CloseLog(const QString &logERI);
    // Writes a SYSLOGACT row under the log ERI; nothing for "IGNORE" or an empty ERI.
    void LogAction(const QString &logERI, const QString &action, const QString &content);

private:
    bool canWrite() const;

    bool m_active = true;
};

// The global activity log; null when none exists.
KxnActLog *ActLog();
