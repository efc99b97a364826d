#pragma once

#include "platform/sql/SqlStatement.h"

#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

// The SMS server's settings: section "Server" of QuorMsg.ini. The file is read only
// when it exists; without it every value keeps its default.
struct ServerSettings
{
    // Keys the server has always had.
    QString sendUser;                 // SendUser
    QString sendPwd;                  // SendPwd (never logged or shown in clear)
    QString sendTd;                   // SendTd
    QString accountDB;                // SENDDBNAME (written as SendDBNAME)
    QString interval = QStringLiteral("60000"); // Time, poll interval in ms, as text
    QTime sendTime = QTime(10, 0);    // SETTIME, "HH:mm"
    QString proj;                     // PROJ
    QString server;                   // SERVER: the database server; loopback when empty
    int msgType = 0;                  // MsgType: 0 or 1

    // Keys this implementation adds.
    QString gateway0;                 // Gateway0: host[:port] of the kind-0 gateway (port 8081 unless given)
    QString gateway1;                 // Gateway1: host[:port] of the kind-1 gateway (port 80 unless given)
    int httpTimeoutMs = 30000;        // HttpTimeout (at least minHttpTimeoutMs)
    SqlEngine engine = SqlEngine::SQLite; // DbEngine: SQLite (default) or SQLServer
    QString engineText;               // DbEngine as written when it names no engine (the start stops)
    QString dataFolder;               // DataFolder: SQLite catalogue files (relative: to the INI's folder)
    QString dbUser = QStringLiteral("SYSDBA"); // DbUser
    QString dbPassword = defaultDbPassword();  // DbPassword (never logged or shown)

    QString iniPath;                  // the QuorMsg.ini these settings belong to
    bool iniExists = false;           // the file existed when the settings were read
    // Values of the file that were not taken as written, one line each for the log.
    QStringList notes;

    // A shorter time-out would end posts before the gateway could answer, and each such
    // post counts as sent with its reply unknown, to be posted again.
    static constexpr int minHttpTimeoutMs = 1000;

    static QString defaultDbPassword();
    static QString iniFileName() { return QStringLiteral("QuorMsg.ini"); }
    static QString section() { return QStringLiteral("Server"); }

    // Reads the settings for the INI at iniPath (defaults when the file is missing).
    static ServerSettings load(const QString &iniPath);

    // The folder of the INI: the default home of the data folder.
    QString iniFolder() const;
    // The data folder as an absolute, cleaned path.
    QString resolvedDataFolder() const;
    // SERVER, or the loopback address when empty.
    QString serverOrLoopback() const;
    // The poll interval when it is a positive whole number of milliseconds.
    static std::optional<int> parseInterval(const QString &text);
    std::optional<int> intervalMs() const { return parseInterval(interval); }

    // The start check: the text of the first failed test, or an empty string.
    QString checkSettings() const;
    // The gateway kind and the configured address of that kind: the text of the fault, or
    // an empty string. An empty address is accepted (every post then fails and is logged).
    QString checkGateway() const;

    // Writes the keys the window edits (SendUser, SendPwd, Time, SendTd, SETTIME,
    // SendDBNAME) to the INI, creating it owner-only when missing. Throws
    // std::runtime_error when the file cannot be written.
    void saveEdited() const;
};
