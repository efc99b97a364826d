#include "app/ReceivablesReminder.h"

#include "app/EventsQueue.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlStatement.h"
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
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return;
    const IniFile ini(fileName);
    const QDate stored = QDate::fromString(
        ini.readString(QString::fromLatin1(IniSection), QString::fromLatin1(LastRunKey)).trimmed(),
        Qt::ISODate);
    if (stored.isValid() && (!m_lastRun.isValid() || stored > m_lastRun))
        m_lastRun = stored;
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
    if (m_lastRun.isValid() && m_lastRun >= now.date())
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

void ReceivablesReminder::markRun(const QDate &day)
{
    m_lastRun = day;
    if (m_iniFileName.isEmpty() || !QFileInfo::exists(m_iniFileName))
        return;
    try {
        IniFile ini(m_iniFileName);
        ini.setOwnerOnly(true);   // the file holds the gateway password
        ini.writeString(QString::fromLatin1(IniSection), QString::fromLatin1(LastRunKey),
                        day.toString(Qt::ISODate));
    } catch (const std::exception &e) {
        Q_EMIT logMessage(QStringLiteral("催款短信：无法记录运行日期：%1").arg(QString::fromUtf8(e.what())));
    }
}

QString ReceivablesReminder::readTemplate()
{
    const QSqlDatabase con2 = openConnection(m_accountConnection);
    QSqlQuery q(con2);
    run(con2, q, QStringLiteral("SELECT MASG FROM SYSCTRL"));
    return q.next() ? q.value(0).toString() : QString();
}

int ReceivablesReminder::SendReminders()
{
    // Other projects have no reminder (and their settings file is left alone).
    if (m_project != QLatin1String(Project))
        return 0;

    const QDate today = Clock::today();
    int queued = 0;
    try {
        const QSqlDatabase con2 = openConnection(m_accountConnection);
        {
            QSqlQuery q(con2);
            run(con2, q, QStringLiteral("SELECT ISSTOP FROM SYSCTRL"));
            if (q.next() && q.value(0).toInt() == 1) {
                markRun(today);
                return 0;
            }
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

        const QSqlDatabase con1 = openConnection(m_eventsConnection);
        // From here on rows are written: the day counts as done even if a later row
        // fails, so a retry can never queue a customer twice. A failure before this
        // point wrote nothing, and the next tick tries again.
        markRun(today);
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
                Q_EMIT logMessage(QStringLiteral("催款短信未生成：客户%1的手机号%2无效！").arg(c.code, c.phone));
                continue;
            }
            if (!m_eri)
                throw SqlError(QStringLiteral("no record identifier generator"));
            EventsQueue::append(con1, m_eri(), c.phone, text, QString::fromLatin1(EventsQueue::ReminderSndDb));
            ++queued;
        }
    } catch (const std::exception &e) {
        Q_EMIT logMessage(QStringLiteral("催款短信生成失败：%1（已生成%2条）")
                              .arg(QString::fromUtf8(e.what()))
                              .arg(queued));
        return -1;
    }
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
