#include "framework/report/component/KxRptSqlReader.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/data/util/TFrFucUtil.h"
#include "framework/report/component/fmRptFillProgress.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/ReportError.h"
#include "platform/sql/SqlDialect.h"
#include "platform/sql/SqlProgressWatch.h"
#include "platform/sql/SqlStatement.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// The statement without comments and quoted texts (each replaced by a blank), so that
// only the words the database executes are left.
QString rptSqlSkeleton(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'[') {
            // Read as SQL Server reads it: "]]" inside brackets, a doubled quote inside a
            // literal, stand for one mark.
            const qsizetype end = SqlDialect::quotedEnd(sql, i);
            i = end < 0 ? n : end - 1;
            out += u' ';
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
            out += u' ';
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            i += 2;
            while (i + 1 < n && !(sql[i] == u'*' && sql[i + 1] == u'/'))
                ++i;
            ++i;
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

// The words and parentheses of a statement's skeleton, in order: a word is a run of
// letters, digits and _ @ # $; "(", ")" and "," stand for themselves; anything else is
// left out.
QStringList rptSqlTokens(const QString &skeleton)
{
    QStringList out;
    const auto wordChar = [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'@'
               || c == u'#' || c == u'$';
    };
    const qsizetype n = skeleton.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = skeleton[i];
        if (wordChar(c)) {
            qsizetype j = i;
            while (j < n && wordChar(skeleton[j]))
                ++j;
            out.append(skeleton.mid(i, j - i).toUpper());
            i = j;
            continue;
        }
        if (c == u'(' || c == u')' || c == u',')
            out.append(QString(c));
        ++i;
    }
    return out;
}

// Past the parenthesised group that opens at tokens[i]; -1 when it never closes.
qsizetype rptSqlGroupEnd(const QStringList &tokens, qsizetype i)
{
    int depth = 0;
    for (; i < tokens.size(); ++i) {
        if (tokens[i] == u'(')
            ++depth;
        else if (tokens[i] == u')' && --depth == 0)
            return i + 1;
    }
    return -1;
}

} // namespace

bool KxnRptSqlReader::IsReadOnlyStatement(const QString &sql)
{
    QString skeleton = rptSqlSkeleton(sql).trimmed();
    while (skeleton.endsWith(u';'))
        skeleton = skeleton.chopped(1).trimmed();
    if (skeleton.contains(u';'))
        return false;
    const QStringList t = rptSqlTokens(skeleton);
    const auto word = [&](qsizetype i, const char *w) { return i >= 0 && i < t.size() && t[i] == QLatin1String(w); };
    if (skeleton.isEmpty() || !skeleton.front().isLetter())
        return false;
    if (word(0, "SELECT"))
        return true;
    if (!word(0, "WITH"))
        return false;
    // WITH [RECURSIVE] name [(columns)] AS [[NOT] MATERIALIZED] (SELECT ...) [, ...]
    // and then the one statement they serve, which must be a SELECT: a WITH may as well
    // precede an INSERT, UPDATE or DELETE.
    qsizetype i = word(1, "RECURSIVE") ? 2 : 1;
    for (;;) {
        if (i < t.size() && t[i] != u'(' && t[i] != u',' && !word(i, "AS"))
            ++i; // the name (a quoted name is a blank in the skeleton)
        if (i < t.size() && t[i] == u'(') {
            i = rptSqlGroupEnd(t, i); // the column names
            if (i < 0)
                return false;
        }
        if (!word(i, "AS"))
            return false;
        ++i;
        if (word(i, "NOT"))
            ++i;
        if (word(i, "MATERIALIZED"))
            ++i;
        if (i >= t.size() || t[i] != u'(' || !(word(i + 1, "SELECT") || word(i + 1, "VALUES")))
            return false;
        i = rptSqlGroupEnd(t, i);
        if (i < 0)
            return false;
        if (i < t.size() && t[i] == u',') {
            ++i;
            continue;
        }
        return word(i, "SELECT");
    }
}

int KxnRptSqlReader::TimeLimitSeconds()
{
    if (TFormRptFillProgress::CanShow())
        return 0; // a person can cancel it
    const KxnSystemInfo *sys = SysInfo();
    return sys ? sys->ReportSqlTimeLimit : KxnSystemInfo::kDefaultReportSqlTimeLimit;
}

QVariant KxnRptSqlReader::FirstValue(const QString &sql, const QString &function)
{
    if (!IsReadOnlyStatement(sql))
        throw kx::ReportError(QStringLiteral("only a single SELECT statement may run from a report: %1").arg(sql));
    TFrFucUtil *util = TFrFucUtil::Instance();
    if (!util || !util->Connected())
        return {};
    QSqlDatabase db = QSqlDatabase::database(util->ConnectionName());
    // Whatever the statement does, nothing of it stays.
    const bool inTransaction = db.transaction();
    struct Rollback
    {
        QSqlDatabase &db;
        bool active;
        ~Rollback()
        {
            if (active)
                db.rollback();
        }
    } rollback{db, inTransaction};
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // A statement that runs long lets the fill report its progress, and stops when
    // the fill is cancelled; unwatched, it stops at the time limit.
    const qint64 limitMs = qint64(TimeLimitSeconds()) * 1000;
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    SqlProgressWatch watch(db, [&] {
        if (limitMs > 0 && clock.elapsed() >= limitMs) {
            timedOut = true;
            return false;
        }
        return kx::ReportFiller::keepGoing();
    });
    const bool ran = KxSql::prepare(db, q, sql) && KxSql::exec(db, q);
    QVariant value;
    if (ran && !timedOut && q.next())
        value = q.value(0);
    q.finish();
    if (timedOut)
        throw kx::ReportError(QStringLiteral("%1: the statement ran longer than %2 s, the time limit of a report "
                                             "filled unattended (ReportSqlTimeLimit), and was ended: %3")
                                  .arg(function.isEmpty() ? QStringLiteral("SQL") : function)
                                  .arg(limitMs / 1000)
                                  .arg(sql));
    kx::ReportFiller::checkpoint(); // a cancelled fill ends here
    if (!ran || q.lastError().isValid())
        throw kx::ReportError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    return value;
}
