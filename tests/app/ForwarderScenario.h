#pragma once
// Generated runs of the poll tick on a real SQLite TOVIN and the fake gateway, each checked
// against what must hold whatever happens (the test runs fixed seeds; the benchmark
// bench/forward/bench_forward_scenario runs any seed):
//   - weather(): the gateway changes its mind from tick to tick (takes everything, answers
//     503 to everything, fails some numbers or some rows, refuses some rows with 403, cannot
//     be reached) while the clock moves on by fractions of a second to hours. No row is
//     posted twice in a tick or again after the gateway took it, every row the gateway took
//     is marked sent and no other, a tick while the gateway answers 503 to everything posts
//     at most GatewayHealth::serverErrorsBeforePause rows it had not posted before, and once
//     the gateway takes everything again every row goes out, each taken exactly once.
//   - oddEris(): rows queued by other programs with identifiers of every shape (lower case,
//     blanks, line ends, backslashes, Chinese, emoji, lone surrogates, any length), every mark
//     refused, perhaps a restart, then the marks allowed: each row is posted exactly once and
//     marked, and the journal is gone. A row whose identifier is not valid Unicode (a lone
//     surrogate) may come back from the catalogue otherwise than it was given: it is posted
//     once and marked, or never posted, and then a line names it.

#include "app/GatewayHealth.h"
#include "app/MessageForwarder.h"
#include "app/UnmarkedJournal.h"
#include "support_server.h"
#include "tests/support/FakeGateway.h"
#include "tests/support/FixedClock.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <random>

namespace ForwarderScenario {

struct Result
{
    QStringList mismatches;
    int rows = 0;
    int posts = 0;
    QString shape; // what was generated, in a few words
};

inline ForwarderConfig configFor(const FakeGateway &gw)
{
    ForwarderConfig c;
    c.sendUser = QStringLiteral("user");
    c.sendPwd = QStringLiteral("pwd");
    c.gateway0 = GatewayAddress::parse(QString::fromLatin1(gw.hostPort()), 8081);
    c.httpTimeoutMs = 20000;
    return c;
}

// Runs one tick to its end; false when it did not end within 30 s.
inline bool runTick(MessageForwarder &f)
{
    if (!f.tick())
        return !f.isBusy();
    QEventLoop loop;
    QObject::connect(&f, &MessageForwarder::tickFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (f.isBusy())
        loop.exec();
    return !f.isBusy();
}

// The number in a content "<word>%20<n>" as the gateway receives it; -1 for another.
inline int rowOf(const QByteArray &content)
{
    const qsizetype at = content.lastIndexOf("%20");
    bool ok = false;
    const int n = at < 0 ? -1 : content.mid(at + 3).toInt(&ok);
    return ok ? n : -1;
}

inline Result weather(quint32 seed, int ticks = 80, const QString &prefix = QStringLiteral("weather_"))
{
    Result r;
    std::mt19937 rng(seed);
    const auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    ServerFixture fx(prefix + QString::number(seed) + QLatin1Char('_'));
    FakeGateway gw;
    if (!gw.listen()) {
        r.mismatches << QStringLiteral("the gateway cannot listen");
        return r;
    }
    const quint16 port = gw.port();
    FixedClock clock(QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    const int rows = uniform(1, 40);
    const int numbers = uniform(1, rows);
    r.rows = rows;
    const auto eri = [](int row) { return QStringLiteral("W%1").arg(row, 15, 10, QLatin1Char('0')); };
    QHash<int, QByteArray> phoneOf;
    for (int row = 1; row <= rows; ++row) {
        phoneOf[row] = "139" + QByteArray::number(uniform(1, numbers)).rightJustified(8, '0');
        if (!fx.addRow(eri(row), QStringLiteral("24050109%1").arg(row, 4, 10, QLatin1Char('0')),
                       QString::fromLatin1(phoneOf[row]), QStringLiteral("row %1").arg(row)))
            r.mismatches << QStringLiteral("row %1 cannot be queued").arg(row);
    }
    r.shape = QStringLiteral("%1 rows for %2 numbers").arg(rows).arg(numbers);

    enum class Weather { TakesAll, ServerErrorsForAll, NumbersFail, RowsFail, RowsRefused, Unreachable };
    Weather now = Weather::TakesAll;
    QSet<QByteArray> failingNumbers;
    QSet<int> failingRows;
    QList<int> answers; // the status of each request, in order (0: not answered)
    gw.setResponder([&](const FakeGateway::Request &req) {
        const int row = rowOf(req.queryValue("Content"));
        int status = 200;
        switch (now) {
        case Weather::TakesAll:
        case Weather::Unreachable: break;
        case Weather::ServerErrorsForAll: status = 503; break;
        case Weather::NumbersFail: status = failingNumbers.contains(req.queryValue("Mobile")) ? 500 : 200; break;
        case Weather::RowsFail: status = failingRows.contains(row) ? 502 : 200; break;
        case Weather::RowsRefused: status = failingRows.contains(row) ? 403 : 200; break;
        }
        answers << status;
        gw.setStatus(status);
        return status == 200 ? FakeGateway::Ok200 : FakeGateway::Status;
    });
    MessageForwarder f(fx.rdb.get());
    f.setConfig(configFor(gw));

    QSet<int> taken;          // rows the gateway took
    QHash<int, int> lastSeen; // row -> status of its last post
    bool listening = true;
    int spell = 0;
    for (int tick = 0; tick < ticks; ++tick) {
        if (spell-- <= 0) {
            now = Weather(uniform(0, 5));
            spell = uniform(1, 8);
            failingNumbers.clear();
            failingRows.clear();
            for (int row = 1; row <= rows; ++row) {
                if (uniform(0, 2) == 0)
                    failingRows.insert(row);
                if (uniform(0, 2) == 0)
                    failingNumbers.insert(phoneOf[row]);
            }
            if (now == Weather::Unreachable && listening) {
                gw.stopListening();
                gw.closeConnections();
                listening = false;
            } else if (now != Weather::Unreachable && !listening) {
                listening = gw.listen(port);
            }
        }
        const int dice = uniform(0, 99);
        clock.advance(dice < 80 ? 200 : dice < 95 ? uniform(5, 60) * 1000 : uniform(2, 70) * 60 * 1000);
        const qsizetype before = answers.size();
        const int requestsBefore = gw.requestCount();
        if (!runTick(f)) {
            r.mismatches << QStringLiteral("tick %1 did not end").arg(tick);
            return r;
        }
        const QList<FakeGateway::Request> requests = gw.requests().mid(requestsBefore);
        QSet<int> postedNow;
        int firstPosts5xx = 0;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const int row = rowOf(requests.at(i).queryValue("Content"));
            const int status = answers.value(before + i);
            if (postedNow.contains(row))
                r.mismatches << QStringLiteral("tick %1: row %2 posted twice in one tick").arg(tick).arg(row);
            postedNow.insert(row);
            if (taken.contains(row))
                r.mismatches << QStringLiteral("tick %1: row %2 posted again after the gateway took it").arg(tick).arg(row);
            if (status == 200)
                taken.insert(row);
            if (status >= 500 && !lastSeen.contains(row))
                ++firstPosts5xx;
            lastSeen[row] = status;
        }
        r.posts += int(requests.size());
        if (now == Weather::ServerErrorsForAll && firstPosts5xx > GatewayHealth::serverErrorsBeforePause)
            r.mismatches << QStringLiteral("tick %1: the gateway answered 503 to everything and got %2 rows it had "
                                           "not seen (%3 posts)")
                                .arg(tick)
                                .arg(firstPosts5xx)
                                .arg(requests.size());
        for (int row = 1; row <= rows; ++row) {
            const int sent = fx.state(eri(row)).first;
            if (sent != (taken.contains(row) ? 1 : 0))
                r.mismatches << QStringLiteral("tick %1: row %2 %3").arg(tick).arg(row).arg(
                    sent == 1 ? QStringLiteral("marked without being taken") : QStringLiteral("taken but not marked"));
        }
        if (r.mismatches.size() > 20)
            return r;
    }
    // The gateway takes everything again: once every pause is over, every row goes out.
    now = Weather::TakesAll;
    if (!listening)
        gw.listen(port);
    for (int tick = 0; tick < 3; ++tick) {
        clock.advance(3 * 60 * 60 * 1000);
        runTick(f);
    }
    QHash<int, int> takenPosts;
    const QList<FakeGateway::Request> all = gw.requests();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (answers.value(i) == 200)
            ++takenPosts[rowOf(all.at(i).queryValue("Content"))];
    for (int row = 1; row <= rows; ++row) {
        if (fx.state(eri(row)).first != 1)
            r.mismatches << QStringLiteral("at the end: row %1 was never sent").arg(row);
        if (takenPosts.value(row) != 1)
            r.mismatches << QStringLiteral("at the end: the gateway took row %1 %2 times").arg(row).arg(takenPosts.value(row));
    }
    return r;
}

// An identifier of one to eighteen pieces, each a character another program might use.
inline QString oddEri(std::mt19937 &rng)
{
    static const QStringList pieces{
        QStringLiteral("A"),  QStringLiteral("z"),  QStringLiteral("0"),  QStringLiteral("9"),
        QStringLiteral(" "),  QStringLiteral("\t"), QStringLiteral("\n"), QStringLiteral("\r"),
        QStringLiteral("\\"), QStringLiteral("%"),  QStringLiteral("x4"), QStringLiteral("\\x41"),
        QStringLiteral("事"), QStringLiteral("件"), QStringLiteral("é"),  QStringLiteral("😀"),
        QString(QChar(0xD800)), QString(QChar(0xDC00)), QStringLiteral("\u007f"), QStringLiteral("'"),
    };
    const int n = std::uniform_int_distribution<int>(1, 18)(rng);
    QString eri;
    for (int i = 0; i < n; ++i)
        eri += pieces.at(std::uniform_int_distribution<int>(0, int(pieces.size()) - 1)(rng));
    return eri;
}

inline Result oddEris(quint32 seed, const QString &prefix = QStringLiteral("odderi_"))
{
    Result r;
    std::mt19937 rng(seed);
    const auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto fx = std::make_unique<ServerFixture>(prefix + QString::number(seed) + QLatin1Char('_'));
    FakeGateway gw;
    if (!gw.listen()) {
        r.mismatches << QStringLiteral("the gateway cannot listen");
        return r;
    }
    FixedClock clock(QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    const int rows = uniform(1, 25);
    r.rows = rows;
    QStringList eris;
    while (eris.size() < rows) {
        const QString eri = oddEri(rng);
        if (!eris.contains(eri))
            eris << eri;
    }
    for (int row = 1; row <= rows; ++row)
        if (!fx->addRow(eris.at(row - 1), QStringLiteral("24050109%1").arg(row, 4, 10, QLatin1Char('0')),
                        QStringLiteral("139%1").arg(row, 8, 10, QLatin1Char('0')), QStringLiteral("odd %1").arg(row)))
            r.mismatches << QStringLiteral("row %1 cannot be queued").arg(row);
    const bool restart = uniform(0, 1) == 1;
    r.shape = QStringLiteral("%1 rows%2").arg(rows).arg(restart ? QStringLiteral(", a restart") : QString());
    const QString journal = QDir(fx->settings.resolvedDataFolder()).filePath(MessageForwarder::journalFileName());
    fx->exec(QStringLiteral("CREATE TRIGGER NOMARK BEFORE UPDATE ON EVENTS BEGIN SELECT RAISE(ABORT,'locked'); END"));
    QSet<QString> valid;
    for (const QString &eri : std::as_const(eris))
        if (QStringView(eri).isValidUtf16())
            valid.insert(eri);
    QStringList log;
    const auto forwarder = [&] {
        auto made = std::make_unique<MessageForwarder>(fx->rdb.get());
        made->setConfig(configFor(gw));
        QObject::connect(made.get(), &MessageForwarder::logLine, [&log](const QString &line) { log << line; });
        made->setJournalPath(journal);
        return made;
    };
    auto f = forwarder();
    runTick(*f);
    if (!f->unmarked().contains(valid) || f->unmarked().size() != gw.requestCount())
        r.mismatches << QStringLiteral("%1 rows wait for their mark, %2 were posted, %3 have valid identifiers")
                            .arg(f->unmarked().size())
                            .arg(gw.requestCount())
                            .arg(valid.size());
    {
        UnmarkedJournal read;
        read.setPath(journal);
        if (read.load() != f->unmarked())
            r.mismatches << QStringLiteral("the journal does not hold every identifier as it is");
    }
    if (restart) {
        f.reset();
        auto settings = fx->settings;
        fx->rdb.reset();
        fx->rdb = std::make_unique<TRDBFrm>(settings, nullptr, prefix + QStringLiteral("restart%1_").arg(seed));
        fx->rdb->openCon1();
        f = forwarder();
    }
    for (int tick = 0; tick < 2; ++tick) {
        clock.advance(5000);
        runTick(*f);
    }
    fx->exec(QStringLiteral("DROP TRIGGER NOMARK"));
    for (int tick = 0; tick < 2; ++tick) {
        clock.advance(5000);
        runTick(*f);
    }
    QHash<int, int> posts;
    for (const FakeGateway::Request &req : gw.requests())
        ++posts[rowOf(req.queryValue("Content"))];
    r.posts = gw.requestCount();
    const QStringList unfindable = log.filter(QStringLiteral("短信的ERI找不到这条记录，无法标记为已发送，不发送！"));
    int neverPosted = 0;
    for (int row = 1; row <= rows; ++row) {
        const QString &eri = eris.at(row - 1);
        const QString what = QStringLiteral("row %1 (").arg(row) + MessageForwarder::shownEri(eri) + QStringLiteral(") ");
        const int posted = posts.value(row);
        if (posted > 1 || (posted == 0 && valid.contains(eri)))
            r.mismatches << what + QStringLiteral("posted %1 times").arg(posted);
        if (posted == 1 && fx->state(eri).first != 1)
            r.mismatches << what + QStringLiteral("posted, not marked");
        if (posted == 0 && fx->state(eri).first == 1)
            r.mismatches << what + QStringLiteral("marked, never posted");
        neverPosted += posted == 0;
    }
    // A line for the rows that cannot be found (one for each identifier as the catalogue gives
    // it back, which may be one for several; again after a restart).
    if ((neverPosted > 0) != !unfindable.isEmpty() || unfindable.size() > (restart ? 2 : 1) * neverPosted)
        r.mismatches << QStringLiteral("%1 lines for %2 rows that cannot be found by their identifier")
                            .arg(unfindable.size())
                            .arg(neverPosted);
    if (QFile::exists(journal))
        r.mismatches << QStringLiteral("the journal is still there");
    return r;
}

} // namespace ForwarderScenario
