/*
 * Gives the SMS server's two named SQL connections their settings and lifetimes, and watches the
 * file con1 works on. The constructor builds con1's settings for catalogue TOVIN and con2's for
 * the account-set catalogue, and fixes their prefixed connection names; the destructor closes both
 * names. con1 opens lazily through openCon1, which then records the catalogue file's device and
 * inode; con1FileChange compares the file now at that path against that record. When the file was
 * removed or replaced, reopenIfCatalogueReplaced closes con1, emits con1Reopened, opens it again
 * and rebuilds the EVENTS table and identifiers.
 */
#include "app/dataRDB.h"

#include "app/EventsQueue.h"

#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlError.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <sys/stat.h>

TRDBFrm::TRDBFrm(const ServerSettings &settings, QObject *parent, const QString &connectionPrefix)
    : QObject(parent),
      m_con1(connectionFor(settings, tovinCatalogue())),
      m_con2(connectionFor(settings, settings.accountDB)),
      m_con1Name(connectionPrefix + QStringLiteral("con1")),
      m_con2Name(connectionPrefix + QStringLiteral("con2"))
{
    setObjectName(QStringLiteral("RDBFrm"));
}

TRDBFrm::~TRDBFrm()
{
    SqlConnection::close(m_con1Name);
    SqlConnection::close(m_con2Name);
}

ConnectionSettings TRDBFrm::connectionFor(const ServerSettings &settings, const QString &catalogue)
{
    ConnectionSettings c;
    c.engine = settings.engine;
    c.dataFolder = settings.resolvedDataFolder();
    c.server = settings.serverOrLoopback();
    c.catalogue = catalogue;
    c.user = settings.dbUser;
    c.password = settings.dbPassword;
    return c;
}

QSqlDatabase TRDBFrm::con1() const
{
    // The false asks Qt for the connection without opening it, so a closed con1 stays closed here.
    return QSqlDatabase::database(m_con1Name, false);
}

QSqlDatabase TRDBFrm::con2() const
{
    return QSqlDatabase::database(m_con2Name, false);
}

bool TRDBFrm::con1Connected() const
{
    return SqlConnection::isOpen(m_con1Name);
}

bool TRDBFrm::con2Connected() const
{
    return SqlConnection::isOpen(m_con2Name);
}

void TRDBFrm::openCon1()
{
    if (!con1Connected()) {
        SqlConnection::open(m_con1Name, m_con1);
        // Runs only after open returned, so the file identity recorded is that of the file the
        // open just used or created.
        rememberCon1File();
    }
}

bool TRDBFrm::reopenCon1()
{
    try {
        SqlConnection::close(m_con1Name);
        // The identity is cleared and the signal sent before opening, so holders of prepared
        // statements learn they are gone even when the open then fails.
        m_con1File = {};
        Q_EMIT con1Reopened();
        SqlConnection::open(m_con1Name, m_con1);
        rememberCon1File();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QString TRDBFrm::con1CatalogueFile() const
{
    return m_con1.engine == SqlEngine::SqlServer ? QString() : m_con1.sqliteFilePath();
}

void TRDBFrm::rememberCon1File()
{
    // Cleared first: when stat fails or there is no file (SQL Server), the identity stays unknown
    // and con1FileChange reports nothing.
    m_con1File = {};
    const QString file = con1CatalogueFile();
    struct stat st = {};
    if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &st) != 0)
        return;
    // Device and inode together name the file; a copy renamed over the same path gets another
    // inode, which con1FileChange reports as "replaced".
    m_con1File = {true, quint64(st.st_dev), quint64(st.st_ino)};
}

QString TRDBFrm::con1FileChange() const
{
    // Nothing to compare with: con1 closed, SQL Server, or stat failed when con1 opened.
    if (!m_con1File.known || !con1Connected())
        return {};
    struct stat st = {};
    if (::stat(QFile::encodeName(con1CatalogueFile()).constData(), &st) != 0)
        return QStringLiteral("removed");
    if (quint64(st.st_dev) != m_con1File.device || quint64(st.st_ino) != m_con1File.inode)
        return QStringLiteral("replaced");
    return {};
}

QString TRDBFrm::reopenIfCatalogueReplaced()
{
    const QString change = con1FileChange();
    if (change.isEmpty())
        return {};
    QString line = QStringLiteral("数据库文件已被删除或替换（%1），重新打开：%2")
                       .arg(change, QDir::toNativeSeparators(con1CatalogueFile()));
    try {
        SqlConnection::close(m_con1Name);
        m_con1File = {};
        Q_EMIT con1Reopened();
        // con1 was just closed, so openCon1 opens it; prepareCatalogue then creates EVENTS and the
        // identifier counter in the new file when missing.
        openCon1();
        prepareCatalogue();
    } catch (const std::exception &e) {
        // The log line is returned either way, with the cause appended when reopening threw.
        line += QStringLiteral("，失败！原因：") + QString::fromUtf8(e.what());
    }
    return line;
}

void TRDBFrm::prepareCatalogue()
{
    ensureEventsTable();
    EventsQueue::prepareIdentifiers(con1());
}

bool TRDBFrm::reconnectAccountDB(const ServerSettings &settings)
{
    // The new settings are kept even when the call then returns false.
    m_con2 = connectionFor(settings, settings.accountDB);
    try {
        SqlConnection::close(m_con2Name);
        // A blank catalogue name leaves con2 closed and returns false without trying to open.
        if (m_con2.catalogue.trimmed().isEmpty())
            return false;
        SqlConnection::open(m_con2Name, m_con2);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void TRDBFrm::ensureEventsTable()
{
    if (m_con1.engine == SqlEngine::SqlServer)
        return;
    openCon1();
    QSqlDatabase db = con1();
    // IF NOT EXISTS makes repeated calls harmless; the index covers the SENDMSG, NEEDSHTMSG,
    // ACTTIME columns polled for pending rows.
    const char *ddl[] = {
        "CREATE TABLE IF NOT EXISTS EVENTS(ERI TEXT PRIMARY KEY, ACTIVE INTEGER, ACTTIME TEXT, PRIORITY INTEGER, "
        "REFCNT INTEGER, SNDDB TEXT, SNDUSR TEXT, CONTENT TEXT, DESCRIPTION TEXT, SENDMSG INTEGER DEFAULT 0, "
        "NEEDSHTMSG INTEGER, ETYPE INTEGER, MSGPHONE TEXT, EXPTIME TEXT)",
        "CREATE INDEX IF NOT EXISTS EVENTS_PENDING ON EVENTS(SENDMSG, NEEDSHTMSG, ACTTIME)",
    };
    for (const char *sql : ddl) {
        QSqlQuery q(db);
        // The first failing statement throws with its SQL text; later statements are not run.
        if (!KxSql::exec(db, q, QString::fromLatin1(sql)))
            throw SqlError(q.lastError().text(), QString::fromLatin1(sql));
    }
}
