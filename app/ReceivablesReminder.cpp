#include "app/ReceivablesReminder.h"

#include "app/EventsQueue.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlStatement.h"
#include "platform/sql/SqlStructure.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/Decimal.h"
#include "platform/vcl/IniFile.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>

#include <exception>
#include <vector>

namespace {

// The customers to remind today: short name, the phone of one SENDCUST row
// marked for sending, and the open receivables up to today. Today's date is
// bound twice (bill date, reminder start date).
const QString customerSql = QStringLiteral(
    " SELECT A.CODE AS CUST,A.ABBR,"
    "(SELECT TOP 1 TEL FROM SENDCUST WHERE CUST=A.CODE AND ISSEND=1 AND ISNULL(TEL,'')<>'' ORDER BY TEL) AS SALSTEL,"
    " (SELECT ISNULL(SUM(ISNULL(AMT,0)-ISNULL(RCVAMT,0)),0) AS AMT FROM BILRCVDY2"
    " WHERE CUST=A.CODE AND BILDATE<=?"
    " AND MASTERI IN (SELECT ERI FROM BILRCVDY1 WHERE ISNULL(ISCLOSE,0)<>1)) AS AMT"
    " FROM CUSTOMER A"
    " WHERE CODE IN (SELECT CUST FROM SENDCUST WHERE ISSEND=1 AND SENDTIME<=?) ORDER BY A.CODE");

struct Customer
{
    QString code;
    QString abbr;
    QString phone;
    QVariant amount;
};

QSqlDatabase openConnection(const QString &name)
{
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isValid())
        throw SqlError(QStringLiteral("connection %1 does not exist").arg(name));
    if (!db.isOpen())
        throw SqlError(QStringLiteral("connection %1 is not open").arg(name));
    return db;
}

void run(const QSqlDatabase &db, QSqlQuery &q, const QString &sql, const QVariantList &values = {})
{
    if (!KxSql::exec(db, q, sql, values))
        ThrowSqlError(db, q, sql);
}

} // namespace

ReceivablesReminder::ReceivablesReminder(QObject *parent)
    : QObject(parent)
    , m_eri(&EventsQueue::newEri)
{
}

void ReceivablesReminder::setIniFileName(const QString &fileName)
{
    m_iniFileName = fileName;
    m_iniLastRun = QDate();
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return;
    const IniFile ini(fileName);
    m_iniLastRun = QDate::fromString(
        ini.readString(QString::fromLatin1(IniSection), QString::fromLatin1(LastRunKey)).trimmed(), Qt::ISODate);
}

void ReceivablesReminder::setEriGenerator(EriGenerator generator)
{
    m_eri = std::move(generator);
}

bool ReceivablesReminder::isDue(const QDateTime &now) const
{
    const QTime at = QTime::fromString(m_sendTime.trimmed(), QStringLiteral("HH:mm"));
    if (!at.isValid())
        return false;
    // Only today counts as done: a day after today is a clock that was set ahead.
    if (m_lastRun == now.date())
        return false;
    // Compared by the minute: the reminder is due from the first second of the set minute.
    const QTime t = now.time();
    return QTime(t.hour(), t.minute()) >= at;
}

bool ReceivablesReminder::tick()
{
    if (!isDue(Clock::now()))
        return false;
    SendReminders();
    return true;
}

QString ReceivablesReminder::readTemplate()
{
    const QSqlDatabase con2 = openConnection(m_accountConnection);
    QSqlQuery q(con2);
    run(con2, q, QStringLiteral("SELECT MASG FROM SYSCTRL"));
    return q.next() ? q.value(0).toString() : QString();
}

QDate ReceivablesReminder::recordedRun(const QSqlDatabase &con1)
{
    const QString table = QString::fromLatin1(RunTable);
    if (!SqlStructure::exists(con1, table)) {
        TableDefs defs;
        SqlFieldDef proj = SqlFieldDef::fromDeclaration(QStringLiteral("PROJ"), QStringLiteral("VARCHAR(20)"));
        proj.required = true;
        defs.fields = {proj, SqlFieldDef::fromDeclaration(QStringLiteral("LASTRUN"), QStringLiteral("VARCHAR(10)"))};
        SqlIndexDef key;
        key.fields = {QStringLiteral("PROJ")};
        key.descending = {false};
        key.primary = key.unique = true;
        defs.indexes = {key};
        try {
            SqlStructure::create(con1, table, defs);
        } catch (const SqlError &) {
            if (!SqlStructure::exists(con1, table)) // not made by another server meanwhile
                throw;
        }
    }
    QSqlQuery q(con1);
    run(con1, q, QStringLiteral("SELECT LASTRUN FROM SMSREMINDRUN WHERE PROJ=?"), {m_project});
    if (!q.next())
        return m_iniLastRun;
    return QDate::fromString(q.value(0).toString().trimmed(), Qt::ISODate);
}

bool ReceivablesReminder::commitRun(const QSqlDatabase &con1, const QDate &today,
                                    const std::vector<Message> &messages)
{
    QSqlDatabase db = con1;
    if (!db.transaction())
        throw SqlError(db.lastError().text(), QStringLiteral("BEGIN TRANSACTION"));
    try {
        // Today is claimed first: the statement that waits for the catalogue's write lock,
        // and the one that finds the day recorded by another server in the meantime.
        const QString day = today.toString(Qt::ISODate);
        QSqlQuery update(db);
        run(db, update,
            QStringLiteral("UPDATE SMSREMINDRUN SET LASTRUN=? WHERE PROJ=? AND (LASTRUN IS NULL OR LASTRUN<>?)"),
            {day, m_project, day});
        int claimed = update.numRowsAffected();
        if (claimed <= 0) {
            QSqlQuery insert(db);
            run(db, insert,
                QStringLiteral("INSERT INTO SMSREMINDRUN (PROJ,LASTRUN) SELECT ?,? WHERE NOT EXISTS "
                               "(SELECT 1 FROM SMSREMINDRUN WHERE PROJ=?)"),
                {m_project, day, m_project});
            claimed = insert.numRowsAffected();
        }
        if (claimed != 1) {
            db.rollback();
            return false;
        }
        for (const Message &m : messages)
            EventsQueue::append(db, m.eri, m.phone, m.text, QString::fromLatin1(EventsQueue::ReminderSndDb));
        if (!db.commit())
            throw SqlError(db.lastError().text(), QStringLiteral("COMMIT"));
    } catch (...) {
        db.rollback();
        throw;
    }
    return true;
}

void ReceivablesReminder::logFailure(const QDate &day, const QString &text)
{
    // Tried again at every tick: said once a day for each cause.
    const QString key = day.toString(Qt::ISODate) + QLatin1Char('\n') + text;
    if (key == m_failureLogged)
        return;
    m_failureLogged = key;
    Q_EMIT logMessage(text);
}

int ReceivablesReminder::SendReminders()
{
    // Other projects have no reminder.
    if (m_project != QLatin1String(Project))
        return 0;

    const QDate today = Clock::today();
    QStringList notes; // said once the rows are queued
    std::vector<Message> messages;
    try {
        const QSqlDatabase con2 = openConnection(m_accountConnection);
        {
            QSqlQuery q(con2);
            run(con2, q, QStringLiteral("SELECT ISSTOP FROM SYSCTRL"));
            if (q.next() && q.value(0).toInt() == 1) {
                // Switched off: nothing to record; a restart asks again and finds it so.
                m_lastRun = today;
                return 0;
            }
        }
        const QSqlDatabase con1 = openConnection(m_eventsConnection);
        const QDate recorded = recordedRun(con1);
        if (recorded == today) {
            m_lastRun = today;
            return 0;
        }
        if (recorded.isValid() && recorded > today && m_clockErrorLogged != today) {
            m_clockErrorLogged = today;
            Q_EMIT logMessage(QStringLiteral("催款短信：记录的上次运行日期%1晚于今天%2（系统时钟曾被调快），今天照常生成并记录今天。")
                                  .arg(recorded.toString(Qt::ISODate), today.toString(Qt::ISODate)));
        }
        const QString templ = readTemplate();

        std::vector<Customer> customers;
        {
            QSqlQuery q(con2);
            q.setForwardOnly(true);
            // Decimal columns come as text, so the amount stays exact.
            q.setNumericalPrecisionPolicy(QSql::HighPrecision);
            run(con2, q, customerSql, {today, today});
            while (q.next())
                customers.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString().trimmed(), q.value(3)});
        }

        for (const Customer &c : customers) {
            bool positive = false;
            const QString amount = amountText(c.amount, &positive);
            if (!positive)
                continue;
            const QString text = composeText(templ, c.abbr, today, amount);
            if (c.phone.isEmpty())
                continue;
            if (!EventsQueue::isMobileNumber(c.phone)) {
                // The poll would never send it: say so instead of queueing it silently.
                notes << QStringLiteral("催款短信未生成：客户%1的手机号%2无效！").arg(c.code, c.phone);
                continue;
            }
            if (!m_eri)
                throw SqlError(QStringLiteral("no record identifier generator"));
            // Made before the transaction: a counter the generator moves in the catalogue
            // is never moved back by a rollback.
            messages.push_back({m_eri(), c.phone, text});
        }
        if (!commitRun(con1, today, messages)) {
            m_lastRun = today; // another server recorded it meanwhile
            return 0;
        }
    } catch (const std::exception &e) {
        logFailure(today, QStringLiteral("催款短信生成失败，未生成任何短信，稍后重试：%1").arg(QString::fromUtf8(e.what())));
        return -1;
    }
    m_lastRun = today;
    m_failureLogged.clear();
    for (const QString &note : std::as_const(notes))
        Q_EMIT logMessage(note);
    const int queued = int(messages.size());
    if (queued > 0)
        Q_EMIT logMessage(QStringLiteral("催款短信已生成%1条！").arg(queued));
    return queued;
}

QString ReceivablesReminder::BuildReminderText(const QString &abbr, const QString &amount)
{
    return composeText(readTemplate(), abbr, Clock::today(), amount);
}

QString ReceivablesReminder::composeText(const QString &templ, const QString &abbr, const QDate &day,
                                         const QString &amount)
{
    const QString date = day.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("日");
    if (templ.isEmpty())
        return QStringLiteral("亲爱的") + abbr + QStringLiteral(":您好，于") + date + QStringLiteral("您需缴付账款")
               + amount + QStringLiteral("元，请尽快支付，谢谢！");
    QString text = templ;
    text.replace(QStringLiteral("P1"), abbr);
    text.replace(QStringLiteral("P2"), date);
    text.replace(QStringLiteral("P3"), amount);
    return text;
}

QString ReceivablesReminder::amountText(const QVariant &value, bool *positive)
{
    Decimal amount;
    // A decimal column arrives as its text (exact). A binary floating-point value
    // (SQLite REAL) is read as its 15-digit text, so a sum like 0.1+0.2 is 0.3.
    const int type = value.typeId();
    const bool ok = (type == QMetaType::Double || type == QMetaType::Float)
        ? [&] {
              try {
                  amount = Decimal::fromDouble(value.toDouble(), Decimal::DoubleText::Digits15);
                  return true;
              } catch (const std::exception &) {
                  return false;
              }
          }()
        : (value.isNull() || Decimal::tryParse(value.toString(), amount));
    if (!ok)
        amount = Decimal();
    if (positive)
        *positive = amount.sign() > 0;
    return amount.toString();
}
