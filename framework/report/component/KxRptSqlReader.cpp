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
#include <QRegularExpression>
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

} // namespace

bool KxnRptSqlReader::IsReadOnlyStatement(const QString &sql)
{
    QString skeleton = rptSqlSkeleton(sql).trimmed();
    while (skeleton.endsWith(u';'))
        skeleton = skeleton.chopped(1).trimmed();
    if (skeleton.contains(u';'))
        return false;
    const QString first = skeleton.section(QRegularExpression(QStringLiteral("[^A-Za-z_]")), 0, 0);
    return first.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0;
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
