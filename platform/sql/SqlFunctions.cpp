/*
 * Implements T-SQL functions as SQLite user functions, so that statements written for SQL Server
 * run on a SQLite connection. registerOn finds the engine handle behind a Qt connection and
 * installs each callback for UTF-8 text. Callbacks read arguments as QString, count by code point
 * and return text through resultText. GETDATE reads the clock through now(), which setNow can
 * replace; that shared function is guarded by a mutex.
 */
#include "platform/sql/SqlFunctions.h"
#include "platform/sql/SqlEngineAccess.h"

#include <QMutex>
#include <QSqlDriver>
#include <QStringEncoder>

#include <sqlite3.h>

namespace {

QMutex s_nowMutex;
std::function<QDateTime()> s_now;

QString textArg(sqlite3_value *v)
{
    // The text is fetched before the byte count, so the count is that of the converted text.
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return QString::fromUtf8(p, sqlite3_value_bytes(v));
}

void resultText(sqlite3_context *ctx, const QString &s)
{
    const QByteArray u = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since u is destroyed on return.
    sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// Number of characters (code points) in UTF-8 bytes.
qint64 utf8Chars(const unsigned char *p, int n)
{
    qint64 count = 0;
    // Counts every byte that is not a 10xxxxxx continuation byte, so "é" (C3 A9) counts as 1.
    for (int i = 0; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            ++count;
    return count;
}

void fnLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const unsigned char *p = sqlite3_value_text(argv[0]);
    int n = sqlite3_value_bytes(argv[0]);
    // Only trailing blanks are dropped: 'ab  ' gives 2, and '  ab' gives 4.
    while (n > 0 && p[n - 1] == ' ')
        --n;
    sqlite3_result_int64(ctx, utf8Chars(p, n));
}

void fnDataLength(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_BLOB:
        sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]));
        return;
    default: {
        // Text and numbers are measured in GBK when Qt can encode it, otherwise in UTF-8: '中文'
        // gives 4 in GBK and 6 in UTF-8.
        QStringEncoder gbk("GBK");
        const QByteArray bytes = gbk.isValid() ? QByteArray(gbk(textArg(argv[0]))) : textArg(argv[0]).toUtf8();
        sqlite3_result_int64(ctx, bytes.size());
    }
    }
}

void fnGetDate(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, SqlFunctions::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

void fnIsNull(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // The chosen argument is returned as it is, type included, so ISNULL(NULL, 5) stays an
    // integer.
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

void fnCharIndex(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    const QString find = textArg(argv[0]);
    const QString in = textArg(argv[1]);
    // The third argument is 1-based: 3 starts the search at index 2, and 0 or a negative value
    // starts at the beginning.
    qsizetype start = argc > 2 ? qMax<qint64>(sqlite3_value_int64(argv[2]) - 1, 0) : 0;
    if (find.isEmpty()) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    // positions count code points, not UTF-16 units
    const QList<uint> hay = in.toUcs4();
    const QList<uint> needle = find.toUcs4();
    // Case folding makes the match ignore case: CHARINDEX('B','abc') gives 2. A start past the end
    // skips the loop and gives 0.
    auto fold = [](uint c) { return QChar::toCaseFolded(char32_t(c)); };
    for (qsizetype i = start; i + needle.size() <= hay.size(); ++i) {
        bool match = true;
        for (qsizetype k = 0; k < needle.size() && match; ++k)
            match = fold(hay[i + k]) == fold(needle[k]);
        if (match) {
            sqlite3_result_int64(ctx, i + 1);
            return;
        }
    }
    sqlite3_result_int(ctx, 0);
}

void fnSubstring(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    for (int i = 0; i < 3; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    const qint64 start = sqlite3_value_int64(argv[1]);
    const qint64 length = sqlite3_value_int64(argv[2]);
    if (length < 0) {
        sqlite3_result_error(ctx, "Invalid length parameter passed to the substring function.", -1);
        return;
    }
    const QList<uint> chars = textArg(argv[0]).toUcs4();
    // SQL Server: characters start .. start+length-1, clipped to 1 .. len
    const qint64 first = qMax<qint64>(start, 1);
    const qint64 last = qMin<qint64>(start + length - 1, chars.size());
    QString out;
    for (qint64 i = first; i <= last; ++i) {
        const char32_t c = chars[i - 1];
        out += QString::fromUcs4(&c, 1);
    }
    resultText(ctx, out);
}

// Uses QString's Unicode case mapping; registering under the name UPPER replaces SQLite's built-in
// one.
void fnUpper(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        sqlite3_result_null(ctx);
    else
        resultText(ctx, textArg(argv[0]).toUpper());
}

void fnLower(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        sqlite3_result_null(ctx);
    else
        resultText(ctx, textArg(argv[0]).toLower());
}

} // namespace

void SqlFunctions::setNow(std::function<QDateTime()> now)
{
    QMutexLocker lock(&s_nowMutex);
    s_now = std::move(now);
}

QDateTime SqlFunctions::now()
{
    // The function is copied under the lock and called after the lock is released, so a clock that
    // calls setNow does not deadlock.
    std::function<QDateTime()> f;
    {
        QMutexLocker lock(&s_nowMutex);
        f = s_now;
    }
    return f ? f() : QDateTime::currentDateTime();
}

bool SqlFunctions::registerOn(const QSqlDatabase &db)
{
    // A closed connection gives false, and so does a non-SQLite driver, whose handle is null.
    if (!db.isOpen() || !db.driver())
        return false;
    sqlite3 *handle = KxSql::sqliteHandle(db);
    return handle && registerOn(handle);
}

bool SqlFunctions::registerOn(sqlite3 *handle)
{
    struct Def
    {
        const char *name;
        int argc;
        bool deterministic;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
    };
    // CHARINDEX is listed twice because SQLite tells functions apart by argument count; the one
    // callback reads argc.
    static const Def defs[] = {
        {"LEN", 1, true, fnLen},
        {"DATALENGTH", 1, true, fnDataLength},
        {"GETDATE", 0, false, fnGetDate},
        {"ISNULL", 2, true, fnIsNull},
        {"CHARINDEX", 2, true, fnCharIndex},
        {"CHARINDEX", 3, true, fnCharIndex},
        {"SUBSTRING", 3, true, fnSubstring},
        {"UPPER", 1, true, fnUpper},
        {"LOWER", 1, true, fnLower},
    };
    for (const Def &d : defs) {
        // GETDATE is not marked deterministic, so SQLite evaluates each call afresh instead of
        // reusing its value.
        const int flags = SQLITE_UTF8 | (d.deterministic ? SQLITE_DETERMINISTIC : 0);
        // The first failure returns false, leaving the functions before it installed.
        if (sqlite3_create_function_v2(handle, d.name, d.argc, flags, nullptr, d.fn, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            return false;
    }
    return true;
}
