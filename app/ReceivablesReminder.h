#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QSqlDatabase;

// The daily receivables reminder of the SMS server. Once a day, at the set
// time, it reads the customers who owe money from the account-set catalogue
// (con2) and queues one text message per customer in EVENTS (con1); the
// normal poll sends them.
//
// It runs at most once per calendar day. The day of the last run is recorded in
// the catalogue the rows go to (table SMSREMINDRUN of TOVIN, one row per
// project), in the same transaction as the rows: the day is recorded with its
// rows or, when anything fails, neither is, and the next tick tries again (the
// failure logged once a day per cause). So a second tick, a restart or a second
// server finds the day done exactly when its rows are queued. A recorded day
// after today can only come from a clock that was set ahead: today runs all the
// same (one line says so) and is recorded. A tick that comes late (after the set
// minute) still runs that day's reminder.
class ReceivablesReminder : public QObject
{
    Q_OBJECT
public:
    using EriGenerator = std::function<QString()>;

    // The only project the reminder serves (compared case-sensitively).
    static constexpr const char *Project = "LORAMI";
    // Where the day of the last run is recorded (in the events catalogue).
    static constexpr const char *RunTable = "SMSREMINDRUN";
    // Where earlier versions kept it, in QuorMsg.ini: read only while the catalogue
    // has no record yet, never written.
    static constexpr const char *IniSection = "Server";
    static constexpr const char *LastRunKey = "LastRemindDate";

    explicit ReceivablesReminder(QObject *parent = nullptr);

    // Qt SQL connection names of the events catalogue (TOVIN) and the account set.
    void setEventsConnection(const QString &name) { m_eventsConnection = name; }
    QString eventsConnection() const { return m_eventsConnection; }
    void setAccountConnection(const QString &name) { m_accountConnection = name; }
    QString accountConnection() const { return m_accountConnection; }

    void setProject(const QString &proj) { m_project = proj; }   // FProj
    QString project() const { return m_project; }
    void setSendTime(const QString &hhmm) { m_sendTime = hhmm; }  // FSendTime, "HH:mm"
    QString sendTime() const { return m_sendTime; }

    // The server's settings file. When it exists, the day of the last run that an
    // earlier version kept there is read now; it counts only while the catalogue has
    // no record of its own. The file is never written.
    void setIniFileName(const QString &fileName);
    QString iniFileName() const { return m_iniFileName; }

    // Identifier source of new EVENTS rows (default: the framework's NewERI for table 9999).
    void setEriGenerator(EriGenerator generator);

    // The day of the last run this object knows of (its own run, or one it found
    // recorded for today).
    QDate lastRunDate() const { return m_lastRun; }

    // True when, at `now`, the set time has come and today's reminder has not run.
    bool isDue(const QDateTime &now) const;

    // The daily timer's tick: runs SendReminders when due. Returns true when it ran.
    bool tick();

    // The reminder run. Returns the number of rows queued (0 also when today's
    // run is recorded already), or -1 when an error stopped it: then nothing was
    // queued or recorded, and the cause is logged once a day.
    int SendReminders();

    // The text for one customer, with the template read from SYSCTRL.
    // amount is the exact decimal text of the amount owed.
    QString BuildReminderText(const QString &abbr, const QString &amount);

    // The text from a given template: P1 short name, P2 date text, P3 amount,
    // replaced in that order; an empty template gives the standard sentence.
    static QString composeText(const QString &templ, const QString &abbr, const QDate &day,
                               const QString &amount);

    // The amount as the shortest exact decimal text ("1234.50" -> "1234.5",
    // "100.00" -> "100"); sets *positive to amount > 0. An empty or
    // non-numeric value gives "0".
    static QString amountText(const QVariant &value, bool *positive = nullptr);

Q_SIGNALS:
    void logMessage(const QString &text);

private:
    struct Message
    {
        QString eri;
        QString phone;
        QString text;
    };

    QString readTemplate();
    // The day of the last run as the catalogue records it (the table made when
    // missing); the earlier versions' day while there is no record. Throws SqlError.
    QDate recordedRun(const QSqlDatabase &con1);
    // Records today and queues the messages in one transaction; false, with nothing
    // written, when today is recorded already. Throws SqlError.
    bool commitRun(const QSqlDatabase &con1, const QDate &today, const std::vector<Message> &messages);
    void logFailure(const QDate &day, const QString &text);

    QString m_eventsConnection = QStringLiteral("con1");
    QString m_accountConnection = QStringLiteral("con2");
    QString m_project;
    QString m_sendTime = QStringLiteral("10:00");
    QString m_iniFileName;
    EriGenerator m_eri;
    QDate m_lastRun;
    QDate m_iniLastRun;      // what an earlier version kept in the settings file
    QString m_failureLogged; // the day and the text of the failure logged last
    QDate m_clockErrorLogged; // the day a recorded day after it was logged
};
