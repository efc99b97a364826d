/*
 * Gathers the framework's database helpers around one KxnDBUtil object and a set of free routines.
 * The first KxnDBUtil built becomes the global one; the free query routines reach it through
 * requireDBUtil, which throws when there is none. The object keeps its settings (default alias,
 * current data path) in a KxnVarPack, resolves the default database and builds every query against
 * that database's name. SQL tracing runs through an owned KxnSQLMonitor: trace lines are masked,
 * buffered under m_logMutex and written to a per-user log file by FlushLogs, either from a
 * one-second single-shot timer or at once when the buffer fills. The remaining routines build
 * INSERT, UPDATE and DELETE texts keyed on the ERI field, reapply dataset SQL parts by closing and
 * reopening, and test field values for blankness; every table or field name placed into SQL text
 * is passed through CheckSqlIdentifier first.
 */
#include "framework/data/util/KXDButil.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/query/ExQuery.h"
#include "framework/data/query/KxQueryFlags.h"
#include "framework/data/util/KXDBDrv.h"
#include "framework/data/util/KxSQLMonitor.h"
#include "framework/data/util/KxnTransaction.h"
#include "platform/sql/SqlDialect.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/DelphiFormat.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QThread>

#include <vector>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTimer>

#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first KxnDBUtil constructed; later instances do not replace it, and it is cleared only by
// that same instance's destructor. DBUtil() and every free routine read it.
KxnDBUtil *g_instance = nullptr;

constexpr int kTraceExecute = 0x2; // the monitor's "statement executed" flag
// Trace lines accumulate until the buffer holds 64 * 1024 = 65536 bytes; at that point
// WriteDBTrace flushes at once instead of waiting for the timer.
constexpr qsizetype kTraceBufferLimit = 64 * 1024;

QString fallbackSystemName()
{
    // The system name of a default-built KxnSystemInfoOptions, used only when no SysInfo object
    // exists.
    return KxnSystemInfoOptions{}.system;
}

// A name component of a log file: letters (CJK included), digits, "_" and "-" only.
QString safeFileComponent(const QString &text)
{
    // Every character other than a letter, digit, "_" or "-" becomes "_", so the length is kept
    // and a component cannot add a folder level: "PC 1/a" gives "PC_1_a".
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        out += (c.isLetterOrNumber() || c == u'_' || c == u'-') ? c : QChar(u'_');
    return out;
}

// Secrets written into statement or message texts never reach a log line: connection
// string passwords (a braced value whole, "}}" standing for "}"), SQL literals, and the
// gateway's parameters (SendPwd, authkey), in a URL too.
QString maskSecrets(const QString &text)
{
    // Group 1 keeps the keyword and "="; group 2 is the value, taken as a single-quoted literal
    // (an optional N prefix, '' inside allowed), a double-quoted text, a braced value, or a bare
    // run ending at ";", "&", whitespace, "," or ")". Example: "Server=x;Pwd=abc;" becomes
    // "Server=x;Pwd=***;". The expression is static and built once.
    static const QRegularExpression re(
        QStringLiteral(R"((\b(?:PASSWORD|PWD|SENDPWD|AUTHKEY)\b\s*=\s*)(N?'(?:[^']|'')*'|"[^"]*"|\{(?:[^}]|\}\})*\}|[^;&\s,)]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    // "\\1" puts the keyword back, so only the value is replaced by ***.
    out.replace(re, QStringLiteral("\\1***"));
    return out;
}

QString timeStamp()
{
    // FormatDateTime notation, where "nn" is minutes; every trace and debug line starts with this
    // stamp.
    return FormatDateTime(QStringLiteral("yymmdd-hhnnss"), Clock::now());
}

// A log folder is the owner's alone; a folder that is a symbolic link is left as it
// is (its target belongs to someone else).
void setPrivateFolder(const QString &path)
{
    // lstat, unlike stat, reports a symbolic link as a link, so S_ISDIR is false for it and the
    // chmod to owner-only (S_IRWXU) is skipped.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        ::chmod(QFile::encodeName(path).constData(), S_IRWXU);
}

// Opens a log file for appending, created owner-only when missing. A symbolic link
// planted under the log's name is not followed (the open fails), and only the file
// actually opened has its mode tightened.
bool openLogFile(QFile &file, const QString &fileName)
{
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; O_APPEND
    // sends every write to the end; O_CREAT uses mode 0600; O_CLOEXEC keeps the descriptor out of
    // child processes.
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    struct stat st;
    // fstat on the open descriptor checks the object actually opened, so a FIFO or device under
    // the log's name is refused; fchmod sets 0600 on a file that already existed with wider
    // rights. QFile takes the descriptor with AutoCloseHandle.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fchmod(fd, S_IRUSR | S_IWUSR) != 0
        || !file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// Invalid and null variants count as equal to each other and unequal to any non-null value; only
// two non-null values are compared with QVariant ==. BuildUpdateSQL uses this to skip unchanged
// fields.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    return a == b;
}

bool isZeroDate(const QVariant &v)
{
    // A date equal to 1899-12-30, or an invalid date, counts as zero; for a QDateTime only its
    // date part is compared.
    static const QDate zero(1899, 12, 30);
    if (v.metaType().id() == QMetaType::QDate)
        return !v.toDate().isValid() || v.toDate() == zero;
    if (v.metaType().id() == QMetaType::QDateTime)
        return !v.toDateTime().isValid() || v.toDateTime().date() == zero;
    return false;
}

// Blank test on one value: null, a zero date, an empty text.
bool isBlankValue(const QVariant &v)
{
    // Numbers and booleans are never blank here, so 0 and false are not blank, unlike in
    // IsFieldAsNew.
    if (!v.isValid() || v.isNull())
        return true;
    if (v.metaType().id() == QMetaType::QDate || v.metaType().id() == QMetaType::QDateTime)
        return isZeroDate(v);
    if (v.metaType().id() == QMetaType::QString)
        return v.toString().isEmpty();
    return false;
}

// Joins the field names with a prefix on each: fields CODE and NAME with prefix ":" and separator
// "," give ":CODE,:NAME".
QString listText(const QList<kx::Field *> &fields, const QString &prefix, const QString &separator)
{
    QStringList parts;
    for (kx::Field *f : fields)
        parts << prefix + f->fieldName();
    return parts.join(separator);
}

// Sets isFalseState for the duration of a scope on a dataset that has it.
class FalseStateScope
{
public:
    // With on false the pointer stays null, so neither the constructor nor the destructor touches
    // the object. The QPointer turns null if the dataset is deleted inside the scope.
    FalseStateScope(QObject *obj, bool on) : m_obj(on ? obj : nullptr)
    {
        if (m_obj)
            m_obj->setProperty("isFalseState", true);
    }
    ~FalseStateScope()
    {
        // The reset also runs while an exception unwinds, so it goes through the quiet cleanup
        // helper rather than letting setProperty's failure leave the destructor.
        kx::RunCleanupQuietly("end of the false state", [this] {
            if (m_obj)
                m_obj->setProperty("isFalseState", false);
        });
    }
    FalseStateScope(const FalseStateScope &) = delete;
    FalseStateScope &operator=(const FalseStateScope &) = delete;

private:
    QPointer<QObject> m_obj;
};

} // namespace

// ======================================================================================
// KxnDBUtil
// ======================================================================================

KxnDBUtil::KxnDBUtil(QObject *owner) : QObject(owner), m_settings(new KxnVarPack(this))
{
    // The flush timer is single-shot at 1000 ms and calls FlushLogs on timeout; the monitor and
    // the timer are children of this object and share its thread.
    setObjectName(QStringLiteral("KxnDBUtil"));
    m_flushTimer = new QTimer(this);
    m_flushTimer->setInterval(1000);
    m_flushTimer->setSingleShot(true);
    connect(m_flushTimer, &QTimer::timeout, this, &KxnDBUtil::FlushLogs);
    m_monitor = new KxnSQLMonitor(this);
    // Only the first instance becomes global; a second KxnDBUtil works on its own but is not
    // reached by DBUtil().
    if (!g_instance)
        g_instance = this;
}

KxnDBUtil::~KxnDBUtil()
{
    // The monitor is switched off before the flush, so no new trace line arrives while the buffer
    // is written out.
    kx::RunCleanupQuietly("KxnDBUtil: last logs written while leaving", [this] {
        m_monitor->SetActive(false);
        FlushLogs();
    });
    // The shared query, created with this object as parent, is deleted here explicitly; when no
    // shared query was ever opened the pointer is null and the delete does nothing.
    delete m_sharedQuery.data();
    // A non-global instance leaves the global pointer as it is.
    if (g_instance == this)
        g_instance = nullptr;
}

KxnDBUtil *KxnDBUtil::Instance()
{
    return g_instance;
}

void KxnDBUtil::SetParam(const QString &name, const QString &value)
{
    m_settings->SetVar(name, value);
}

QString KxnDBUtil::GetParam(const QString &name) const
{
    return m_settings->GetValue(name);
}

// The alias is filled in on the first call, from SysInfo's System or the fallback, and stored in
// the settings, so later calls answer that same name even if SysInfo changes.
QString KxnDBUtil::GetDefaultAliasName()
{
    QString alias = GetParam(QStringLiteral("DEFAULTALIASNAME"));
    if (alias.isEmpty()) {
        alias = SysInfo() ? SysInfo()->System : fallbackSystemName();
        SetParam(QStringLiteral("DEFAULTALIASNAME"), alias);
    }
    return alias;
}

void KxnDBUtil::SetDefaultAliasName(const QString &name)
{
    SetParam(QStringLiteral("DEFAULTALIASNAME"), name);
}

QString KxnDBUtil::GetDefaultSessionName() const
{
    // "Default" stands in whenever no session name has been set or an empty one was set.
    return m_sessionName.isEmpty() ? QStringLiteral("Default") : m_sessionName;
}

void KxnDBUtil::SetDefaultSession(const QString &sessionName)
{
    m_sessionName = sessionName;
}

void KxnDBUtil::SetDefaultDatabase(kx::Database *database)
{
    m_defaultDatabase = database;
}

QObject *KxnDBUtil::DefaultDatabaseObject() const
{
    return m_defaultDatabase;
}

void KxnDBUtil::SetDefaultDatabaseObject(QObject *database)
{
    // qobject_cast yields null for an object that is not a kx::Database, which clears the default
    // database.
    m_defaultDatabase = qobject_cast<kx::Database *>(database);
}

// An explicitly set database wins; otherwise the database registered under the default alias is
// looked up, which may be null.
kx::Database *KxnDBUtil::ResolveDefaultDatabase()
{
    if (m_defaultDatabase)
        return m_defaultDatabase;
    return kx::Database::find(GetDefaultAliasName());
}

// The name every query from this object is given through setDatabaseName.
QString KxnDBUtil::DefaultDatabaseName()
{
    if (m_defaultDatabase)
        return m_defaultDatabase->databaseName();
    return GetDefaultAliasName();
}

QString KxnDBUtil::GetEmptyDatabaseUNC() const
{
    // Empty when there is no global driver holder, and empty too when the holder has no driver
    // installed.
    return DBDrv() ? DBDrv()->GetDriverParam(QStringLiteral("EMPTYDATABASEFILENAME")) : QString();
}

QString KxnDBUtil::GetDatabaseUNC() const
{
    return DBDrv() ? DBDrv()->GetDriverParam(QStringLiteral("DATABASEFILENAME")) : QString();
}

QString KxnDBUtil::GetCurrentDataPath()
{
    // A stored CURRENTDATAPATH wins; otherwise the alias's PATH is made absolute, given a trailing
    // "/" and stored.
    QString path = GetParam(QStringLiteral("CURRENTDATAPATH"));
    if (path.isEmpty()) {
        // The folder of the embedded catalogue files. A server connection has
        // none: its server name is a host, never a path.
        const QString folder = GetAliasParam(GetDefaultAliasName(), QStringLiteral("PATH"));
        // A server connection answers an empty PATH, so nothing is stored and the lookup is
        // repeated on each call.
        if (!folder.isEmpty()) {
            path = QDir(folder).absolutePath();
            if (!path.endsWith(u'/'))
                path += u'/';
            SetParam(QStringLiteral("CURRENTDATAPATH"), path);
        }
    }
    return path;
}

void KxnDBUtil::SetCurrentDataPath(const QString &path)
{
    // An empty path is ignored; others get a trailing "/", so "/data" is stored as "/data/".
    if (path.isEmpty())
        return;
    SetParam(QStringLiteral("CURRENTDATAPATH"), path.endsWith(u'/') ? path : path + u'/');
}

QString KxnDBUtil::GetAliasParam(const QString &alias, const QString &param) const
{
    // The parameter name is trimmed and uppercased: " path " matches "PATH". Unknown names answer
    // an empty string.
    const QString name = param.trimmed().toUpper();
    kx::Database *d = kx::Database::find(alias);
    // A database object with connection settings answers from those settings; any engine other
    // than SqlServer is treated as an SQLite file.
    if (d && d->settings()) {
        const ConnectionSettings s = *d->settings();
        const bool sqlite = s.engine != SqlEngine::SqlServer;
        if (name == u"SERVER NAME")
            return sqlite ? s.sqliteFilePath() : s.server;
        if (name == u"DATABASE NAME")
            return s.catalogue;
        if (name == u"PATH")
            return sqlite ? s.dataFolder : QString();
        if (name == u"USER NAME")
            return s.user;
        return {};
    }
    // Without settings, the registered QSqlDatabase connection named after the database object, or
    // after the alias itself, is asked instead.
    const QString connName = d ? d->databaseName() : alias;
    if (!QSqlDatabase::contains(connName))
        return {};
    // The false argument hands back the registered connection without opening it.
    const QSqlDatabase db = QSqlDatabase::database(connName, false);
    const bool sqlite = db.driverName() == u"QSQLITE";
    if (name == u"SERVER NAME")
        return sqlite ? db.databaseName() : db.hostName();
    if (name == u"DATABASE NAME")
        return db.databaseName();
    if (name == u"PATH")
        return sqlite ? QFileInfo(db.databaseName()).absolutePath() : QString();
    if (name == u"USER NAME")
        return db.userName();
    return {};
}

// --- tracing and logs ----------------------------------------------------------------------

void KxnDBUtil::SetTraceDBWrite(const QString &letters)
{
    // Letters are case-insensitive. "N" stops tracing and writes what is buffered; "I", "U", "A"
    // and "D" add select, update, insert and delete to the filter; "E" replaces the filter with
    // every option. Example: "iu" gives select|update, "IE" gives all.
    m_trace = letters.toUpper();
    // The monitor is switched off before its session, database and options change, and switched on
    // again only at the end.
    m_monitor->SetActive(false);
    if (m_trace.contains(u'N')) {
        FlushLogs();
        return;
    }
    kx::Database *database = ResolveDefaultDatabase();
    m_monitor->SetSession(database ? database->sessionName() : GetDefaultSessionName());
    m_monitor->SetDatabase(database);
    // The callback holds a QPointer, so a trace event arriving after this object is gone does
    // nothing; empty texts are skipped too.
    QPointer<KxnDBUtil> self(this);
    m_monitor->OnSQLTraceEvent = [self](QObject *, const QString &text) {
        if (self && !text.isEmpty())
            self->WriteDBTrace(text);
    };
    m_monitor->SetTraceOptions(kTraceExecute | KxnSQLMonitor::TraceErrorFlag);
    int filter = 0;
    if (m_trace.contains(u'I'))
        filter |= kxatSelect;
    if (m_trace.contains(u'U'))
        filter |= kxatUpdate;
    if (m_trace.contains(u'A'))
        filter |= kxatInsert;
    if (m_trace.contains(u'D'))
        filter |= kxatDelete;
    if (m_trace.contains(u'E'))
        filter = KxnSQLMonitor::AllAdvTraceOptions;
    m_monitor->SetAdvTraceOptions(filter);
    try {
        // A failure to switch on is only logged; m_trace keeps the letters given.
        m_monitor->SetActive(true);
    } catch (const std::exception &e) {
        // Without a connected default database there is nothing to trace yet.
        qWarning("KxnDBUtil: SQL trace not started: %s", e.what());
    }
}

bool KxnDBUtil::TraceActive() const
{
    return m_monitor->Active();
}

QString KxnDBUtil::logFileName(const QString &folder, const QString &suffix) const
{
    KxnSystemInfo *info = SysInfo();
    if (!info)
        return {};
    // Builds <system path>Log/<folder>/<company>-<computer>-<user><suffix>.txt with each of the
    // three components passed through safeFileComponent; with no SysInfo the name is empty and
    // openLog answers null.
    return info->GetSystemPath() + QStringLiteral("Log/") + folder + u'/' + safeFileComponent(info->CompanyNr) + u'-'
           + safeFileComponent(info->Computer) + u'-' + safeFileComponent(info->LoginUserId) + suffix
           + QStringLiteral(".txt");
}

QString KxnDBUtil::DBTraceFileName() const
{
    return logFileName(QStringLiteral("DBTrace"), {});
}

QString KxnDBUtil::DebugLogFileName() const
{
    return logFileName(QStringLiteral("DebugException"), QStringLiteral("DebugInfo"));
}

QFile *KxnDBUtil::openLog(std::unique_ptr<QFile> &file, const QString &fileName, bool privateFolder)
{
    // Both callers hold m_logMutex around this call, so the file pointers are changed by one
    // thread at a time.
    if (fileName.isEmpty())
        return nullptr;
    // The open file is reused only while the name built for this call matches the one stored; a
    // change of company, computer or user opens a new file.
    if (file && file->objectName() == fileName && file->isOpen())
        return file.get();
    file.reset();
    const QString folder = QFileInfo(fileName).absolutePath();
    QDir().mkpath(folder);
    // The folder is set owner-only even when mkpath found it already there.
    if (privateFolder)
        setPrivateFolder(folder); // an existing folder is tightened too
    auto f = std::make_unique<QFile>();
    f->setObjectName(fileName); // opened by descriptor: the name is kept here
    if (!openLogFile(*f, fileName))
        throw std::runtime_error(
            Format(QStringLiteral("Log open error !&%s"), {QVariant(fileName)}).toStdString());
    file = std::move(f);
    return file.get();
}

void KxnDBUtil::WriteDBTrace(const QString &text)
{
    if (!SysInfo())
        return;
    // The line is built outside the lock: stamp, masked text, CRLF, encoded as UTF-8.
    const QByteArray line = (timeStamp() + u' ' + maskSecrets(text) + QStringLiteral("\r\n")).toUtf8();
    bool full = false;
    {
        QMutexLocker lock(&m_logMutex);
        m_traceBuffer += line;
        // The size is read under the same lock that appended, so exactly one caller sees the limit
        // crossed for its append.
        full = m_traceBuffer.size() >= kTraceBufferLimit;
    }
    // A full buffer is written by the calling thread at once; FlushLogs takes the mutex itself, so
    // this works from any thread.
    if (full)
        FlushLogs();
    else if (QThread::currentThread() == thread())
        startFlushTimer();
    else // statements of another thread: the timer belongs to this object's thread
        QMetaObject::invokeMethod(this, &KxnDBUtil::startFlushTimer, Qt::QueuedConnection);
}

// Only a stopped timer is started, so a stream of lines does not keep pushing the write back.
void KxnDBUtil::startFlushTimer()
{
    // Started once per batch of lines: a steady stream still reaches the file every second.
    if (!m_flushTimer->isActive())
        m_flushTimer->start();
}

void KxnDBUtil::FlushLogs()
{
    // A QTimer can be stopped only from its own thread; from another thread it keeps running and
    // its later timeout finds the buffer empty and returns.
    if (QThread::currentThread() == thread())
        m_flushTimer->stop();
    QMutexLocker lock(&m_logMutex);
    if (m_traceBuffer.isEmpty())
        return;
    // The bytes are taken and the buffer emptied in one step under the lock. When the log name is
    // empty (no SysInfo) openLog answers null and these bytes are not written.
    const QByteArray bytes = std::exchange(m_traceBuffer, {});
    QFile *f = openLog(m_traceFile, DBTraceFileName(), true);
    if (!f)
        return;
    f->write(bytes);
    f->flush();
}

void KxnDBUtil::WriteDebugLog(const QString &text)
{
    if (!SysInfo())
        return;
    QString className;
    // The class name is that of the widget in the active MDI subwindow of the active window;
    // outside a QApplication, or with no such subwindow, it stays empty.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QWidget *main = app->activeWindow();
        QMdiArea *area = main ? main->findChild<QMdiArea *>() : nullptr;
        if (area && area->activeSubWindow() && area->activeSubWindow()->widget())
            className = QString::fromLatin1(area->activeSubWindow()->widget()->metaObject()->className());
    }
    // The line reads "<stamp> : [<class> : <masked text>]" followed by CRLF.
    writeDebugLine((timeStamp() + QStringLiteral(" : [") + className + QStringLiteral(" : ") + maskSecrets(text)
                    + QStringLiteral("]\r\n"))
                       .toUtf8());
}

void KxnDBUtil::writeDebugLine(const QByteArray &line)
{
    // Debug lines are not buffered: each is written and flushed at once, under the mutex shared
    // with the trace flush.
    QMutexLocker lock(&m_logMutex);
    QFile *f = openLog(m_debugFile, DebugLogFileName(), true);
    if (!f)
        return;
    f->write(line);
    f->flush();
}

// --- queries ---------------------------------------------------------------------------------

std::unique_ptr<kx::Query> KxnDBUtil::newQuery(const QString &sql, const QVariantList &values)
{
    // The ExtQuery has no owner; the caller frees it through the unique_ptr.
    std::unique_ptr<kx::Query> q = std::make_unique<ExtQuery>();
    prepareQuery(*q, sql, values);
    return q;
}

void KxnDBUtil::prepareQuery(kx::Query &q, const QString &sql, const QVariantList &values)
{
    // Closing first lets an already open query take new SQL text; the database name is always the
    // current default's.
    q.close();
    q.setDatabaseName(DefaultDatabaseName());
    q.setSqlText(sql);
    BindQueryValues(q, values);
}

void BindQueryValues(kx::Query &query, const QVariantList &values)
{
    // Fewer values than parameters leave the remaining parameters as they were; more values throw,
    // e.g. 3 values for 2 parameters gives "3 values given for 2 parameters". Values bind by
    // position.
    if (values.size() > query.paramCount())
        throw kx::EDatabaseError(
            QStringLiteral("%1 values given for %2 parameters").arg(values.size()).arg(query.paramCount()));
    for (int i = 0; i < values.size(); ++i)
        query.params()[i].setValue(values[i]);
}

bool KxnDBUtil::IsValueInTable(const QString &tableName, const QString &fieldName, const QString &value,
                               bool allowBlank)
{
    // An empty value with allowBlank answers true without a query.
    if (allowBlank && value.isEmpty())
        return true;
    const QString table = tableName.toUpper();
    const QString field = fieldName.toUpper();
    // Table and field go into the SQL text itself, so both are uppercased and checked as
    // identifiers; the value is bound as :VALUE. Example: "cust", "code" give "SELECT CODE FROM
    // CUST WHERE CODE=:VALUE".
    CheckSqlIdentifier(table);
    CheckSqlIdentifier(field);
    return HasDBSQLRows(QStringLiteral("SELECT %1 FROM %2 WHERE %1=:VALUE").arg(field, table), {value});
}

bool KxnDBUtil::HasDBSQLRows(const QString &sql, const QVariantList &values)
{
    // The temporary query is freed on return, after the row test.
    auto q = newQuery(sql, values);
    q->open();
    return !q->isEmpty();
}

namespace {

// Runs the statements in order in one transaction of the default database (database, or a
// connection named defaultName opened without a database object); answers
// the rows of the last statement, as one statement reports them.
int ExecInTransaction(kx::Database *database, const QString &defaultName, const std::vector<kx::Query *> &queries)
{
    // With no database object but a registered connection under defaultName, a temporary
    // kx::Database wraps that connection for this transaction and is freed on return.
    std::unique_ptr<kx::Database> attached;
    if (!database && QSqlDatabase::contains(defaultName)) {
        attached = std::make_unique<kx::Database>(defaultName);
        attached->open();
        database = attached.get();
    }
    KxnTransaction transaction(database);
    int rows = 0;
    try {
        for (kx::Query *q : queries)
            rows = q->execSQL();
        transaction.Commit();
    } catch (...) {
        try {
            transaction.Rollback();
        } catch (const std::exception &e) {
            qWarning("ExecDBSQL: rollback failed: %s", e.what());
        }
        throw;
    }
    return rows;
}

} // namespace

int KxnDBUtil::ExecDBSQL(const QString &sql, const QVariantList &values)
{
    // A text of several statements runs them in order in one transaction;
    // the values go to the parameters in order across the statements.
    const QStringList statements = SqlDialect::splitStatements(sql);
    if (statements.size() <= 1)
        return ExecQuerySQL(nullptr, sql, values);
    std::vector<std::unique_ptr<kx::Query>> queries;
    std::vector<kx::Query *> order;
    int used = 0;
    for (const QString &statement : statements) {
        auto q = newQuery(statement, {});
        // Each statement takes as many of the remaining values as it has parameters. Example:
        // "UPDATE A SET X=:X; DELETE FROM B WHERE Y=:Y" with values {1, 2} binds 1 to the first
        // and 2 to the second.
        const int count = qMin(q->paramCount(), int(values.size()) - used);
        BindQueryValues(*q, values.mid(used, count));
        used += count;
        order.push_back(q.get());
        queries.push_back(std::move(q));
    }
    // Leftover values throw before anything runs; the message gives the total and the number
    // bound, e.g. "3 values given for 2 parameters".
    if (used < values.size())
        throw kx::EDatabaseError(QStringLiteral("%1 values given for %2 parameters").arg(values.size()).arg(used));
    // The queries stay alive in queries until the transaction has finished with them.
    return ExecInTransaction(ResolveDefaultDatabase(), DefaultDatabaseName(), order);
}

// A query given by the caller is closed, re-pointed at the default database and rebound, and stays
// the caller's; a null query gets a temporary one.
int KxnDBUtil::ExecQuerySQL(kx::Query *query, const QString &sql, const QVariantList &values)
{
    std::unique_ptr<kx::Query> temporary;
    if (!query) {
        temporary = newQuery(sql, values);
        query = temporary.get();
    } else {
        prepareQuery(*query, sql, values);
    }
    return ExecInTransaction(ResolveDefaultDatabase(), DefaultDatabaseName(), {query});
}

// One query object, owned by this utility, serves every call: the pointer answered is valid only
// until the next call closes it. Binding follows the same rules as BindQueryValues.
kx::Query *KxnDBUtil::OpenDBSharedSQL(const QString &sql, const QVariantList &values)
{
    if (!m_sharedQuery) {
        m_sharedQuery = new ExtQuery(this);
        m_sharedQuery->setObjectName(QStringLiteral("KxnDBUtilSharedQuery"));
    }
    kx::Query *q = m_sharedQuery;
    q->close();
    q->setDatabaseName(DefaultDatabaseName());
    q->setSqlText(sql);
    if (values.size() > q->paramCount())
        throw kx::EDatabaseError(QStringLiteral("%1 values given for %2 parameters").arg(values.size()).arg(q->paramCount()));
    for (int i = 0; i < values.size(); ++i)
        q->params()[i].setValue(values[i]);
    q->open();
    // With no rows the answer is null and the query is left open.
    return q->isEmpty() ? nullptr : q;
}

// With no rows the answer is null and the query is freed; otherwise the caller owns the open
// query.
std::unique_ptr<kx::Query> KxnDBUtil::OpenDBSQL(const QString &sql, const QVariantList &values)
{
    auto q = newQuery(sql, values);
    q->open();
    if (q->isEmpty())
        return nullptr;
    return q;
}

// The first field of the first row; an invalid QVariant when there is no row or no field.
QVariant KxnDBUtil::GetDBSQLValue(const QString &sql, const QVariantList &values)
{
    auto q = newQuery(sql, values);
    q->open();
    if (q->isEmpty() || q->fieldCount() == 0)
        return {};
    return q->field(0)->value();
}

QString KxnDBUtil::GetDBSQLStr(const QString &sql, const QVariantList &values)
{
    auto q = newQuery(sql, values);
    q->open();
    return q->isEmpty() || q->fieldCount() == 0 ? QString() : q->field(0)->asString();
}

int KxnDBUtil::GetDBSQLInt(const QString &sql, const QVariantList &values)
{
    auto q = newQuery(sql, values);
    q->open();
    // No row, no field, a null value and a real 0 all answer 0; the float and date versions below
    // follow the same rule with 0.0 and an invalid QDateTime.
    return q->isEmpty() || q->fieldCount() == 0 || q->field(0)->isNull() ? 0 : q->field(0)->asInteger();
}

double KxnDBUtil::GetDBSQLFloat(const QString &sql, const QVariantList &values)
{
    auto q = newQuery(sql, values);
    q->open();
    return q->isEmpty() || q->fieldCount() == 0 || q->field(0)->isNull() ? 0.0 : q->field(0)->asFloat();
}

QDateTime KxnDBUtil::GetDBSQLDateTime(const QString &sql, const QVariantList &values)
{
    auto q = newQuery(sql, values);
    q->open();
    return q->isEmpty() || q->fieldCount() == 0 || q->field(0)->isNull() ? QDateTime() : q->field(0)->asDateTime();
}

// --- record helpers --------------------------------------------------------------------------

QString KxnDBUtil::GetFieldText(kx::DataSet *dataSet, const QString &fieldName) const
{
    if (!dataSet || !dataSet->active())
        return {};
    kx::Field *f = dataSet->findField(fieldName);
    return f ? f->text() : QString();
}

bool KxnDBUtil::LocateERI(kx::DataSet *query, const QString &eri) const
{
    // False without an active query, an ERI text or an ERI field; otherwise locate moves the
    // cursor and reports whether a row matched.
    if (!query || !query->active() || eri.isEmpty() || !query->findField(QStringLiteral("ERI")))
        return false;
    return query->locate(QStringLiteral("ERI"), eri);
}

bool KxnDBUtil::IsFieldValueBlank(kx::Field *field, bool useOldValue) const
{
    if (!field)
        return true;
    // useOldValue tests the value from before the edit instead of the new one.
    return isBlankValue(useOldValue ? field->oldValue() : field->newValue());
}

// ======================================================================================
// Unit routines
// ======================================================================================

KxnDBUtil *DBUtil()
{
    return KxnDBUtil::Instance();
}

QString KxObjectPath(const QObject *object)
{
    // Objects without a name are shown by their class name. Only one parent level is used: a field
    // "AMT" owned by "Form1" gives "Form1.AMT".
    const auto nameOf = [](const QObject *o) {
        return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
    };
    if (!object)
        return QStringLiteral("(none)");
    return object->parent() ? nameOf(object->parent()) + u'.' + nameOf(object) : nameOf(object);
}

void KxDebugWarning(const QString &text)
{
    // The warning always reaches qWarning; the debug file is written only when a utility exists,
    // and a file error is logged instead of thrown.
    qWarning().noquote() << text;
    if (KxnDBUtil *util = DBUtil()) {
        try {
            util->WriteDebugLog(text);
        } catch (const std::exception &e) {
            qWarning("debug log not written: %s", e.what());
        }
    }
}

QString GetDefaultSessionName()
{
    return DBUtil() ? DBUtil()->GetDefaultSessionName() : QStringLiteral("Default");
}

void SetDefaultSession(const QString &sessionName)
{
    if (DBUtil())
        DBUtil()->SetDefaultSession(sessionName);
}

QString GetDefaultAliasName()
{
    if (DBUtil())
        return DBUtil()->GetDefaultAliasName();
    // Without a utility nothing is stored, so each call asks SysInfo again.
    return SysInfo() ? SysInfo()->System : fallbackSystemName();
}

kx::Database *GetDefaultDatabase()
{
    return DBUtil() ? DBUtil()->ResolveDefaultDatabase() : kx::Database::find(GetDefaultAliasName());
}

static KxnDBUtil &requireDBUtil()
{
    // The free query routines throw EDatabaseError when no utility exists, instead of answering
    // empty results.
    if (!DBUtil())
        throw kx::EDatabaseError(QStringLiteral("The database utilities are not initialised"));
    return *DBUtil();
}

bool IsValueInTable(const QString &tableName, const QString &fieldName, const QString &value, bool allowBlank)
{
    // The blank case answers true even when no utility exists.
    if (allowBlank && value.isEmpty())
        return true;
    return requireDBUtil().IsValueInTable(tableName, fieldName, value, allowBlank);
}

bool HasDBSQLRows(const QString &sql, const QVariantList &values)
{
    return requireDBUtil().HasDBSQLRows(sql, values);
}

int ExecQuerySQL(kx::Query *query, const QString &sql, const QVariantList &values)
{
    return requireDBUtil().ExecQuerySQL(query, sql, values);
}

int ExecDBSQL(const QString &sql, const QVariantList &values)
{
    return requireDBUtil().ExecDBSQL(sql, values);
}

kx::Query *OpenDBSharedSQL(const QString &sql, const QVariantList &values)
{
    return requireDBUtil().OpenDBSharedSQL(sql, values);
}

std::unique_ptr<kx::Query> OpenDBSQL(const QString &sql, const QVariantList &values)
{
    return requireDBUtil().OpenDBSQL(sql, values);
}

QString GetDBSQLStr(const QString &sql, const QVariantList &values)
{
    return requireDBUtil().GetDBSQLStr(sql, values);
}

int GetDBSQLInt(const QString &sql, const QVariantList &values)
{
    return requireDBUtil().GetDBSQLInt(sql, values);
}

double GetDBSQLFloat(const QString &sql, const QVariantList &values)
{
    return requireDBUtil().GetDBSQLFloat(sql, values);
}

QDateTime GetDBSQLDateTime(const QString &sql, const QVariantList &values)
{
    return requireDBUtil().GetDBSQLDateTime(sql, values);
}

kx::Field *AddDataSetField(kx::DataSet *dataSet, const QString &fieldName, const QString &typeLetter, int size,
                           int fieldKind)
{
    if (!dataSet)
        return nullptr;
    // An existing field is answered unchanged; its type and size are not compared with the ones
    // asked for.
    if (kx::Field *f = dataSet->findField(fieldName))
        return f;
    CheckSqlIdentifier(fieldName);
    dataSet->close();
    kx::FieldType type = kx::FieldType::String;
    // Only the first letter counts: D gives Float, N Smallint, L Integer, E or T DateTime, M Memo,
    // anything else String. Only a String field keeps size: ("AMT", "d", 10) makes a Float field
    // of size 0.
    const QString letter = typeLetter.left(1).toUpper();
    if (letter == u"D")
        type = kx::FieldType::Float;
    else if (letter == u"N")
        type = kx::FieldType::Smallint;
    else if (letter == u"L")
        type = kx::FieldType::Integer;
    else if (letter == u"E" || letter == u"T")
        type = kx::FieldType::DateTime;
    else if (letter == u"M")
        type = kx::FieldType::Memo;
    // The field belongs to the dataset's parent when it has one, otherwise to the dataset itself.
    QObject *owner = dataSet->parent() ? dataSet->parent() : dataSet;
    auto *f = new kx::Field(fieldName, type, type == kx::FieldType::String ? size : 0,
                            kx::FieldKind(fieldKind), owner);
    // The object name joins the two names: dataset "Query1" and field "AMT" give "Query1AMT".
    f->setObjectName(dataSet->objectName() + fieldName);
    f->setDataSet(dataSet);
    return f;
}

void ApplyDataSetProp(kx::DataSet *dataSet, const QString &propName, const QString &value)
{
    if (!dataSet)
        return;
    // Closed and opened again in one step: the controls show it once, when it is open again.
    dataSet->beginReopen();
    // The guard pairs beginReopen with endReopen, including when an exception leaves this routine.
    auto reopened = kx::Cleanup("controls after reopening", [dataSet] { dataSet->endReopen(); });
    if (dataSet->active())
        dataSet->close();
    // The old value is read after closing and before the new one is set, so it can be restored.
    const QString old = GetStrPropValue(dataSet, propName);
    try {
        // A setter may refuse the value (a where part that does not balance): the
        // old one stays and the dataset is opened again all the same.
        SetStrPropValue(dataSet, propName, value);
        dataSet->open();
    } catch (...) {
        // The first failure is the one reported; the old value's reopening may fail too
        // (the connection is gone), which is only logged.
        const std::exception_ptr first = std::current_exception();
        // The old value goes back and the dataset is reopened with it; a failure here is only
        // logged, and the rethrow keeps the first error.
        kx::RunCleanupQuietly("reopening with the old value", [&] {
            SetStrPropValue(dataSet, propName, old);
            dataSet->open();
        });
        std::rethrow_exception(first);
    }
    reopened.done();
}

void ApplySQLWhere(kx::DataSet *dataSet, const QString &text)
{
    ApplyDataSetProp(dataSet, QStringLiteral("SQLWhere"), text);
}

void ApplySQLWhere2(kx::DataSet *dataSet, const QString &text)
{
    ApplyDataSetProp(dataSet, QStringLiteral("SQLWhere2"), text);
}

void ApplySQLWhere3(kx::DataSet *dataSet, const QString &text)
{
    ApplyDataSetProp(dataSet, QStringLiteral("SQLWhere3"), text);
}

void ApplySQLOrderBy0(kx::DataSet *dataSet, const QString &text)
{
    // Order texts are stored uppercased; the two where setters above pass the text as given.
    ApplyDataSetProp(dataSet, QStringLiteral("SQLOrderBy0"), text.toUpper());
}

void ApplySQLOrderBy(kx::DataSet *dataSet, const QString &text)
{
    ApplyDataSetProp(dataSet, QStringLiteral("SQLOrderBy"), text.toUpper());
}

void ClearSQLParts(kx::DataSet *query)
{
    if (!query)
        return;
    // The dataset is closed first; only parts the dataset publishes are blanked, and a kx::Query
    // also loses its SQL text.
    query->close();
    static const char *const parts[] = {"SQLSelect", "SQLFrom", "SQLWhere0", "SQLWhere", "SQLWhere1", "SQLWhere2",
                                        "SQLWhere3", "SQLWhereP", "SQLWhereC", "SQLOrderBy0", "SQLOrderBy"};
    for (const char *p : parts) {
        const QString name = QString::fromLatin1(p);
        if (HasPublishedProp(query, name))
            SetStrPropValue(query, name, QString());
    }
    if (auto *q = qobject_cast<kx::Query *>(query))
        q->setSql({});
}

QString ExpandSQLMacros(const QString &text)
{
    if (text.isEmpty())
        return text;
    kx::Database *db = GetDefaultDatabase();
    // The engine comes from the default database's connection; with no default database SQLite
    // rules are used.
    return ExpandSQLMacros(text, db ? KxSql::engineOf(db->connection()) : SqlEngine::SQLite);
}

QString ExpandSQLMacros(const QString &text, SqlEngine engine)
{
    // Every macro begins with "$": a text without one is left as it is.
    if (!text.contains(u'$'))
        return text;
    // Dates are quoted literals: SqlServer gets the yyyyMMdd form, every other engine yyyy-MM-dd.
    const QString dateFormat = engine == SqlEngine::SqlServer ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyy-MM-dd");
    const QString today = QLatin1Char('\'') + Clock::now().date().toString(dateFormat) + QLatin1Char('\'');
    QString user = SysInfo() ? SysInfo()->LoginUserId : QString();
    // Quotes in the login id are doubled, so O'Neil becomes 'O''Neil'.
    user.replace(u'\'', QStringLiteral("''"));
    user = QLatin1Char('\'') + user + QLatin1Char('\'');
    // Macros stand between literals, never inside one: a typed value such as '%$DATE%'
    // stays the text the user searched for.
    QString out;
    qsizetype from = 0;
    bool inLiteral = false;
    // The text is cut after each quote; pieces alternate between outside and inside a literal, and
    // the last pass (i == size) takes the tail. In "D>$DATE AND N LIKE '%$DATE%'" the first piece,
    // up to the first quote, is expanded, "%$DATE%'" is kept, and the empty tail is outside again.
    // A doubled quote flips the state twice, so it keeps the literal open.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != u'\'')
            continue;
        QString piece = text.mid(from, i - from + (i < text.size() ? 1 : 0));
        if (!inLiteral) {
            // Both macros match in any case; $DATE is replaced before $USERID.
            piece.replace(QStringLiteral("$DATE"), today, Qt::CaseInsensitive);
            piece.replace(QStringLiteral("$USERID"), user, Qt::CaseInsensitive);
        }
        out += piece;
        from = i + 1;
        inLiteral = !inLiteral;
    }
    return out;
}

QString QualifyFieldList(const QString &prefix, const QString &list)
{
    QStringList out;
    // Names without a dot get the prefix, and duplicates are dropped ignoring case: prefix "C"
    // with "a,C.b,a,,A" gives "C.a,C.b".
    for (const QString &entry : list.split(u',')) {
        QString name = Trim(entry);
        if (name.isEmpty())
            continue;
        if (!name.contains(u'.'))
            name = prefix + u'.' + name;
        if (!out.contains(name, Qt::CaseInsensitive))
            out << name;
    }
    return out.join(u',');
}

kx::Database *GetDataSetDatabase(kx::DataSet *dataSet)
{
    // A query's own database wins; every other dataset, or a query without one, falls back to the
    // default database.
    if (auto *q = qobject_cast<kx::Query *>(dataSet))
        if (kx::Database *d = q->database())
            return d;
    return GetDefaultDatabase();
}

QString FromClauseTableName(const QString &fromText)
{
    static const QStringList stopWords = {QStringLiteral("LEFT"),  QStringLiteral("RIGHT"), QStringLiteral("INNER"),
                                          QStringLiteral("OUTER"), QStringLiteral("FULL"),  QStringLiteral("CROSS"),
                                          QStringLiteral("JOIN"),  QStringLiteral("WHERE"), QStringLiteral("ON")};
    const QString text = fromText.toUpper();
    QStringList tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // At most three tokens are read from the uppercased text; a comma or a join, WHERE or ON word
    // ends the reading. The answer is the name plus an alias: "cust c where x" gives "CUST C",
    // "cust as c" gives "CUST C", "cust left join x" gives "CUST", "a, b" gives "A".
    while (i < n && tokens.size() < 3) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u',')
            break;
        qsizetype start = i;
        if (c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? QChar(u']') : QChar(u'"');
            qsizetype end = text.indexOf(close, i + 1);
            // A bracket or quote without its closing character takes the rest of the text as one
            // token.
            i = end < 0 ? n : end + 1;
            // A quoted name may go on with ".name" parts.
            while (i < n && !text.at(i).isSpace() && text.at(i) != u',')
                ++i;
        } else {
            while (i < n && !text.at(i).isSpace() && text.at(i) != u',')
                ++i;
        }
        const QString token = text.mid(start, i - start);
        if (stopWords.contains(token))
            break;
        tokens << token;
    }
    if (tokens.isEmpty())
        return {};
    QString name = tokens.at(0);
    if (tokens.size() >= 2) {
        // "AS" without a following word answers the name alone; a third token after a plain alias
        // is not used.
        if (tokens.at(1) == u"AS")
            return tokens.size() >= 3 ? name + u' ' + tokens.at(2) : name;
        return name + u' ' + tokens.at(1);
    }
    return name;
}

QString GetDataSetTableName(kx::DataSet *dataSet)
{
    if (!dataSet)
        return {};
    QString text;
    // The two temporary classes name their table in ReferTableName; other datasets use SQLFrom,
    // then TableName.
    if (dataSet->inherits("KxnISTmpTable") || dataSet->inherits("KxnISTmpQuery")) {
        text = GetStrPropValue(dataSet, QStringLiteral("ReferTableName"));
    } else {
        text = GetStrPropValue(dataSet, QStringLiteral("SQLFrom"));
        if (text.isEmpty())
            text = GetStrPropValue(dataSet, QStringLiteral("TableName"));
    }
    return FromClauseTableName(text);
}

QString GetLogicalTableName(kx::DataSet *dataSet)
{
    if (!dataSet)
        return {};
    // LogicalTableName wins when set; the text is cut at its first comma and trimmed.
    QString name = GetStrPropValue(dataSet, QStringLiteral("LogicalTableName"));
    if (name.isEmpty())
        name = GetDataSetTableName(dataSet);
    const qsizetype comma = name.indexOf(u',');
    if (comma >= 0)
        name.truncate(comma);
    return Trim(name);
}

bool HasRecords(kx::DataSet *dataSet)
{
    // A dataset at both bof and eof has no rows; a null dataset answers false.
    return dataSet && !(dataSet->bof() && dataSet->eof());
}

bool IsFieldValueBlank(kx::Field *field, bool useOldValue)
{
    if (!field)
        return true;
    return isBlankValue(useOldValue ? field->oldValue() : field->newValue());
}

bool IsBlankFieldValue(const QVariant &value)
{
    return isBlankValue(value);
}

bool IsFieldBlank(kx::Field *field, bool useOldValue)
{
    if (!field)
        return true;
    // While the dataset is updating, the old or new value is tested; otherwise the field's current
    // value.
    if (KxIsQueryUpdating(field->dataSet()))
        return IsFieldValueBlank(field, useOldValue);
    return isBlankValue(field->value());
}

void CheckRequiredFields(kx::DataSet *dataSet, const QString &fields)
{
    // Nothing is checked for an inactive or empty dataset or an empty list. Names are separated by
    // ";", uppercased, and names the dataset lacks are skipped.
    if (!dataSet || !dataSet->active() || dataSet->isEmpty() || fields.isEmpty())
        return;
    for (const QString &entry : fields.split(u';')) {
        const QString name = Trim(entry).toUpper();
        if (name.isEmpty())
            continue;
        kx::Field *f = dataSet->findField(name);
        if (f && IsFieldBlank(f)) {
            // The first blank field throws; the message joins its display label, the message text
            // and "(table.field)".
            throw kx::EDatabaseError(Format(QStringLiteral("%s %s&&(%s.%s)"),
                                            {f->displayLabel(), QStringLiteral("不可空白！"),
                                             GetLogicalTableName(dataSet), f->fieldName()}));
        }
    }
}

void SetRptDefaultERI(const QString &eri)
{
    // Nothing is stored when there is no SysInfo or no registry.
    if (SysInfo() && SysInfo()->Registry())
        SysInfo()->Registry()->SetVar(QStringLiteral("RptDefaultERI"), eri);
}

QString GetRecordERI(kx::DataSet *dataSet)
{
    if (!dataSet || !dataSet->active())
        return {};
    kx::Field *f = dataSet->findField(QStringLiteral("ERI"));
    return f ? f->asString() : QString();
}

void BuildInsertSQL(kx::DataSet *query, const QString &tableName, QList<kx::Field *> &fieldList, QString &sql)
{
    fieldList.clear();
    sql.clear();
    if (!query)
        return;
    // Every data-kind field takes part, changed or not, in dataset order, each bound to a
    // parameter of its own name.
    for (kx::Field *f : query->fields())
        if (f->fieldKind() == kx::FieldKind::Data)
            fieldList << f;
    if (fieldList.isEmpty())
        return;
    CheckSqlIdentifier(tableName);
    for (kx::Field *f : std::as_const(fieldList))
        CheckSqlIdentifier(f->fieldName());
    // The whole text is uppercased: table "cust" with CODE and NAME gives "INSERT INTO CUST
    // (CODE,NAME) VALUES (:CODE,:NAME)". No data fields leave sql empty.
    sql = (QStringLiteral("INSERT INTO ") + tableName + QStringLiteral(" (") + listText(fieldList, {}, QStringLiteral(","))
           + QStringLiteral(")") + QStringLiteral(" VALUES") + QStringLiteral(" (")
           + listText(fieldList, QStringLiteral(":"), QStringLiteral(",")) + QStringLiteral(")"))
              .toUpper();
}

void BuildUpdateSQL(kx::DataSet *query, const QString &tableName, QList<kx::Field *> &fieldList, QString &sql)
{
    fieldList.clear();
    sql.clear();
    if (!query)
        return;
    const QString table = tableName.toUpper();
    CheckSqlIdentifier(table);
    QStringList sets;
    for (kx::Field *f : query->fields()) {
        // Only data fields whose new value differs from the old one are set.
        if (f->fieldKind() != kx::FieldKind::Data || sameValue(f->oldValue(), f->newValue()))
            continue;
        CheckSqlIdentifier(f->fieldName());
        fieldList << f;
        sets << f->fieldName() + QStringLiteral("=:") + f->fieldName();
    }
    kx::Field *lastUpd = query->findField(QStringLiteral("LASTUPD"));
    // LASTUPD is set whenever the dataset has it, changed or not, so a dataset with ERI and
    // LASTUPD always yields a statement.
    if (lastUpd && !fieldList.contains(lastUpd)) {
        fieldList << lastUpd;
        sets << lastUpd->fieldName() + QStringLiteral("=:") + lastUpd->fieldName();
    }
    // Without an ERI field there is no row key, so both outputs stay empty; the same holds when no
    // field is set.
    if (!query->findField(QStringLiteral("ERI")) || fieldList.isEmpty()) {
        fieldList.clear();
        return;
    }
    sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(u',') + QStringLiteral(" WHERE ERI=:")
          + QLatin1String(OLD_ERI_PARAM);
}

void BuildDeleteSQL(kx::DataSet *query, const QString &tableName, QList<kx::Field *> &fieldList, QString &sql)
{
    fieldList.clear();
    sql.clear();
    if (!query || !query->findField(QStringLiteral("ERI")))
        return;
    const QString table = tableName.toUpper();
    CheckSqlIdentifier(table);
    // The row is found by the ERI value from before any edit; fieldList stays empty for a delete.
    sql = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ERI=:") + QLatin1String(OLD_ERI_PARAM);
}

void BindDBSQLParams(kx::Query &target, const QList<kx::Field *> &fieldList, kx::DataSet *source)
{
    for (kx::Field *f : fieldList) {
        // Each listed field's parameter gets the field's type and current value.
        kx::Param &p = target.paramByName(f->fieldName());
        p.dataType = f->dataType();
        p.setValue(f->value());
    }
    if (kx::Param *p = target.params().findParam(QLatin1String(OLD_ERI_PARAM))) {
        kx::Field *eri = source ? source->findField(QStringLiteral("ERI")) : nullptr;
        p->dataType = kx::FieldType::String;
        // The old-ERI parameter, when the statement has one, gets the ERI value from before the
        // edit, so a changed ERI still finds the stored row; with no source or no ERI field it is
        // null.
        p->setValue(eri ? eri->oldValue() : QVariant());
    }
}

void AutoOpenDataSets(QObject *owner)
{
    if (!owner)
        return;
    // The first child that inherits KxnDBController opens things itself through AutoOpen, and
    // nothing more happens here.
    for (QObject *child : owner->children()) {
        if (child->inherits("KxnDBController")) {
            QMetaObject::invokeMethod(child, "AutoOpen", Qt::DirectConnection);
            return;
        }
    }
    OpenOwnedDataSets(owner);
}

void OpenOwnedDataSets(QObject *owner, kx::DataSet *except)
{
    if (!owner)
        return;
    // Only direct children are visited, from a copy of the list taken before any dataset opens.
    const QObjectList children = owner->children();
    for (QObject *child : children) {
        auto *ds = qobject_cast<kx::DataSet *>(child);
        if (!ds || ds == except)
            continue;
        // Datasets with a message object are asked to open through the AUTOOPEN message; others
        // are opened only when closed.
        if (GetKxnMsgObj(ds) || FindKxnMsgObj(ds)) {
            SendKxnMsg(owner, ds, QString::fromLatin1(KxMsg::AUTOOPEN));
        } else if (!ds->active()) {
            ds->disableControls();
            try {
                ds->open();
            } catch (...) {
                // Controls are enabled again on failure as well, so a failed open does not leave
                // them disabled.
                ds->enableControls();
                throw;
            }
            ds->enableControls();
        }
    }
}

static QList<kx::DataSet *> ownedSourceDataSets(QObject *owner)
{
    QList<kx::DataSet *> out;
    if (!owner)
        return out;
    for (QObject *child : owner->children()) {
        auto *src = qobject_cast<kx::DataSource *>(child);
        kx::DataSet *ds = src ? src->dataSet() : nullptr;
        // The datasets behind the owner's DataSource children, each once, skipping those whose
        // isOpMaster is true.
        if (ds && !GetBoolPropDef(ds, QStringLiteral("isOpMaster"), false) && !out.contains(ds))
            out << ds;
    }
    return out;
}

void EnableAutoCalcFields(QObject *owner)
{
    for (kx::DataSet *ds : ownedSourceDataSets(owner))
        ds->setAutoCalcFields(true);
}

void DisableAutoCalcFields(QObject *owner)
{
    for (kx::DataSet *ds : ownedSourceDataSets(owner))
        ds->setAutoCalcFields(false);
}

void EnableLookupQueries(QObject *owner)
{
    for (kx::DataSet *ds : ownedSourceDataSets(owner)) {
        ds->setProperty("isActiveLookupQuery", true);
        // On a browsed dataset with rows, going to its own bookmark visits the current record
        // again after the flag is set.
        if (ds->active() && !ds->isEmpty() && ds->state() == kx::DataSetState::Browse)
            ds->gotoBookmark(ds->bookmark());
    }
}

void DisableLookupQueries(QObject *owner)
{
    for (kx::DataSet *ds : ownedSourceDataSets(owner))
        ds->setProperty("isActiveLookupQuery", false);
}

void RefreshQueryKeepPos(kx::DataSet *query)
{
    // Only an active dataset in browse state is refreshed; a published DataState, when present,
    // must be browse too.
    if (!query || !query->active() || query->state() != kx::DataSetState::Browse)
        return;
    bool hasDataState = false;
    const int dataState = GetOrdPropValue(query, QStringLiteral("DataState"), &hasDataState);
    if (hasDataState && dataState != int(kx::DataSetState::Browse))
        return;
    // Datasets that publish isFalseState and are not masters have it set to true during the
    // reopen.
    FalseStateScope scope(query, !GetBoolPropDef(query, QStringLiteral("isOpMaster"), false)
                                     && HasPublishedProp(query, QStringLiteral("isFalseState")));
    // The ERI is read before closing; after reopening the cursor returns to that record, or stays
    // where open left it when no row matches.
    const QString eri = GetRecordERI(query);
    query->close();
    query->open();
    if (!eri.isEmpty() && query->findField(QStringLiteral("ERI")))
        query->locate(QStringLiteral("ERI"), eri);
}

void BlankCurrentRecord(kx::DataSet *dataSet)
{
    // Only a modifiable dataset in edit or insert state is blanked; read-only and non-data fields
    // are skipped.
    if (!dataSet || !dataSet->canModify())
        return;
    if (dataSet->state() != kx::DataSetState::Edit && dataSet->state() != kx::DataSetState::Insert)
        return;
    for (kx::Field *f : dataSet->fields()) {
        if (f->fieldKind() != kx::FieldKind::Data || f->readOnly())
            continue;
        try {
            switch (f->dataType()) {
            case kx::FieldType::String:
            case kx::FieldType::FixedChar:
                // One-character strings get "0", longer ones an empty text; dates, memos and other
                // types are not touched.
                f->setValue(f->size() == 1 ? QStringLiteral("0") : QString(QLatin1String("")));
                break;
            case kx::FieldType::Smallint:
            case kx::FieldType::Integer:
            case kx::FieldType::Word:
            case kx::FieldType::Currency:
            case kx::FieldType::BCD:
            case kx::FieldType::Bytes:
            case kx::FieldType::AutoInc:
                f->setValue(0);
                break;
            case kx::FieldType::Boolean:
                f->setValue(false);
                break;
            case kx::FieldType::Float:
                f->setValue(0.0);
                break;
            default:
                break;
            }
        } catch (const std::exception &) {
            // A field that refuses the blank value keeps its value.
        }
    }
}

bool IsFieldAsNew(const kx::Field *field)
{
    if (!field)
        return true;
    // The same values BlankCurrentRecord writes count as new: null, a trimmed empty text, "0" in a
    // one-character field, false, empty bytes, a numeric 0. A size-2 field holding "0" does not
    // count.
    const QVariant v = field->value();
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.metaType().id()) {
    case QMetaType::QString: {
        const QString text = v.toString().trimmed();
        return text.isEmpty() || (field->size() == 1 && text == QLatin1String("0"));
    }
    case QMetaType::Bool: return !v.toBool();
    case QMetaType::QByteArray: return v.toByteArray().isEmpty();
    default: return field->isNumeric() && v.toDouble() == 0;
    }
}

bool IsSqlIdentifier(const QString &name)
{
    // A plain name starts with a letter or "_" and may have parts joined by one or two dots:
    // "dbo.CUST" and "db..CUST" pass, "CUST;DROP" and "a b" fail.
    static const QRegularExpression plain(QStringLiteral(R"(^[\p{L}_][\p{L}\p{N}_]*(?:\.{1,2}[\p{L}_][\p{L}\p{N}_]*)*$)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    // A bracketed name is one bracket pair with no bracket or control character inside: "[My
    // Table]" passes, "[a].b" fails.
    static const QRegularExpression bracketed(QStringLiteral(R"(^\[[^\]\[\x00-\x1f]+\]$)"));
    return plain.match(name).hasMatch() || bracketed.match(name).hasMatch();
}

void CheckSqlIdentifier(const QString &name)
{
    // The message shows at most the first 64 characters of the rejected name.
    if (!IsSqlIdentifier(name))
        throw kx::EDatabaseError(QStringLiteral("Invalid table or field name: \"%1\"").arg(name.left(64)));
}
