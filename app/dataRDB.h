#pragma once

#include "app/ServerSettings.h"
#include "platform/sql/ConnectionSettings.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>

// The SMS server's data module: con1 reaches catalogue TOVIN (table EVENTS), con2 the
// account-set catalogue named by SENDDBNAME. Each is one named Qt SQL connection.
class TRDBFrm : public QObject
{
    Q_OBJECT
public:
    static QString tovinCatalogue() { return QStringLiteral("TOVIN"); }

    // Builds both connections' settings from the server settings; opens neither.
    // connectionPrefix makes the Qt connection names unique (tests run several modules).
    explicit TRDBFrm(const ServerSettings &settings, QObject *parent = nullptr, const QString &connectionPrefix = {});
    ~TRDBFrm() override;

    // The connection settings of a catalogue on the configured server (loopback when empty).
    static ConnectionSettings connectionFor(const ServerSettings &settings, const QString &catalogue);

    const ConnectionSettings &con1Settings() const { return m_con1; }
    const ConnectionSettings &con2Settings() const { return m_con2; }
    QString con1Name() const { return m_con1Name; }
    QString con2Name() const { return m_con2Name; }

    QSqlDatabase con1() const;
    QSqlDatabase con2() const;
    bool con1Connected() const;
    bool con2Connected() const;

    // Opens con1 when it is not open. Throws SqlError with the cause.
    void openCon1();
    // Closes con1 and opens it again; false when that fails.
    bool reopenCon1();
    // Rebuilds con2 from the configured server and the account-set catalogue, closes it
    // when open, and opens it. False on any error; nothing is shown or logged.
    bool reconnectAccountDB(const ServerSettings &settings);

    // On SQLite files (directly or through ODBC): creates the EVENTS table (and its poll
    // index) in TOVIN when missing. No effect on SQL Server. Throws SqlError on failure.
    void ensureEventsTable();
    // What the server's start does on con1: the EVENTS table and the identifier counter
    // (EventsQueue::prepareIdentifiers). Throws SqlError on failure.
    void prepareCatalogue();

    // The catalogue file con1 works on; empty on SQL Server.
    QString con1CatalogueFile() const;
    // Whether con1 still works on the file it opened (same device and inode, and a file
    // at that path): empty when it does, when con1 is not open or on SQL Server;
    // otherwise what happened to the file ("removed" or "replaced").
    QString con1FileChange() const;
    // When the catalogue file of con1 was removed or replaced since con1 opened it, opens
    // con1 again on the file at that path now (created when missing) and prepares it as the
    // start does (prepareCatalogue), so nothing is read from or written into the old file
    // any more. Returns one log line saying what happened (with the cause when it could
    // not be opened again); empty when the file is the one opened.
    QString reopenIfCatalogueReplaced();

Q_SIGNALS:
    // con1 was closed and opened again: statements prepared on it are gone.
    void con1Reopened();

private:
    void rememberCon1File();

    struct FileIdentity
    {
        bool known = false;
        quint64 device = 0;
        quint64 inode = 0;
    };

    ConnectionSettings m_con1;
    FileIdentity m_con1File;
    ConnectionSettings m_con2;
    QString m_con1Name;
    QString m_con2Name;
};
