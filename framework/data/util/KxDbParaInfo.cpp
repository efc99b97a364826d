/*
 * Reads single parameter values from tables whose queries are cached per upper-cased name. A
 * process-wide reader pointer, registered with the system environment, backs GetParaInt and
 * GetParaStr. ReadPara fetches the query through GetParaQuery. It converts the first row's field
 * and lets OnReadPara and then the requester adjust the value. A SYSINFOCHANGED message empties
 * the cache and reloads the global pointer from the registry.
 */
#include "framework/data/util/KxDbParaInfo.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/query/ExQuery.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/DelphiFormat.h"
#include "platform/vcl/Field.h"

#include <QPointer>

namespace {

constexpr const char *kRegName = "KxnDbParaInfo";
// A guarded pointer, so it reads null once the reader is destroyed.
QPointer<KxnDbParaInfo> g_reader;

bool isTextField(kx::FieldType type)
{
    return type == kx::FieldType::String || type == kx::FieldType::FixedChar || type == kx::FieldType::Memo;
}

bool isDateField(kx::FieldType type)
{
    return type == kx::FieldType::Date || type == kx::FieldType::DateTime;
}

} // namespace

KxnDbParaInfo *DbParaInfo()
{
    return g_reader.data();
}

KxnDbParaInfo::KxnDbParaInfo(QObject *owner)
    : QObject(owner)
{
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *sender, const QString &msg, const QVariant &arg,
                                          int &result) { result = DoMessage(sender, msg, arg); });
    SetAsGlobal(this);
}

KxnDbParaInfo::~KxnDbParaInfo()
{
    // Only the current global reader clears the global pointer; any other reader leaves it alone.
    if (g_reader == this)
        SetAsGlobal(nullptr);
    ClearCache();
}

QObject *KxnDbParaInfo::KxMsgObj() const
{
    return m_msgObj;
}

void KxnDbParaInfo::SetAsGlobal(KxnDbParaInfo *reader)
{
    // Without a system environment only the pointer changes. Unregistering happens only when
    // clearing and there was a reader.
    KxnDbParaInfo *old = g_reader.data();
    g_reader = reader;
    KxnSystemInfo *sys = SysInfo();
    if (!sys)
        return;
    if (reader)
        sys->RegisterSingleton(QLatin1String(kRegName), reader);
    else if (old)
        sys->UnregisterSingleton(QLatin1String(kRegName), old);
}

void KxnDbParaInfo::ClearCache()
{
    // Empties the list before deleting, so the list never holds a deleted query.
    const auto cache = std::exchange(m_cache, {});
    for (const auto &entry : cache)
        delete entry.second;
}

kx::Query *KxnDbParaInfo::GetParaQuery(const QString &tableName)
{
    const QString name = tableName.trimmed().toUpper();
    // Cached names are searched before the check, but a name enters the cache only after
    // CheckSqlIdentifier and a successful open.
    for (const auto &entry : std::as_const(m_cache))
        if (entry.first == name)
            return entry.second;
    CheckSqlIdentifier(name);
    auto *q = new ExtQuery(this);
    q->setCachedUpdates(m_cachedUpdates);
    q->setRequestLive(m_cachedUpdates);
    if (KxnDBUtil *util = DBUtil())
        q->setDatabaseName(util->DefaultDatabaseName());
    q->setSqlText(QStringLiteral("SELECT * FROM ") + name);
    try {
        q->open();
    } catch (...) {
        delete q;
        throw;
    }
    m_cache.prepend({name, q});
    return q;
}

void KxnDbParaInfo::ReadPara(const QString &tableName, const QString &fieldName, QVariant &value,
                             QObject *requester)
{
    // Preset to the integer 0, which is what a missing field or empty table returns.
    value = 0;
    kx::Query *q = GetParaQuery(tableName);
    // The empty table's query is removed from the cache and deleted.
    if (q->isEmpty()) {
        // A table without a row is not kept: the next call reads it again.
        const QString name = tableName.trimmed().toUpper();
        for (qsizetype i = 0; i < m_cache.size(); ++i) {
            if (m_cache[i].first == name) {
                m_cache.removeAt(i);
                break;
            }
        }
        delete q;
    } else if (kx::Field *field = q->findField(fieldName.trimmed())) {
        // Moves to the first row before the value is read.
        q->first();
        if (field->isNull()) {
            if (isTextField(field->dataType()))
                value = QString();
        } else if (isDateField(field->dataType())) {
            value = FormatDateTime(DelphiFormatSettings::global().shortDateFormat, field->asDateTime());
        } else {
            value = field->value();
        }
    }
    if (OnReadPara)
        OnReadPara(this, tableName, value, fieldName);
    if (requester) {
        KxnDBReadParaInfo info{tableName, fieldName, value};
        // The requester's changes come back through the record's Value field.
        m_msgObj->SendMsg(requester, QLatin1String(KxMsg::ONREADPARA), KxMsgArgPtr(&info));
        value = info.Value;
    }
}

int KxnDbParaInfo::ReadParaInt(const QString &tableName, const QString &fieldName, QObject *requester)
{
    QVariant value;
    ReadPara(tableName, fieldName, value, requester);
    // A value the requester or handler made into non-numeric text converts to 0 here.
    return value.toInt();
}

QString KxnDbParaInfo::ReadParaStr(const QString &tableName, const QString &fieldName, QObject *requester)
{
    QVariant value;
    ReadPara(tableName, fieldName, value, requester);
    return value.toString();
}

int KxnDbParaInfo::DoMessage(QObject *, const QString &msg, const QVariant &)
{
    if (KxMsg::is(msg, KxMsg::SYSINFOCHANGED)) {
        ClearCache();
        if (KxnSystemInfo *sys = SysInfo())
            g_reader = qobject_cast<KxnDbParaInfo *>(sys->Singleton(QLatin1String(kRegName)));
    }
    return 0;
}

int GetParaInt(const QString &tableName, const QString &fieldName, QObject *requester)
{
    KxnDbParaInfo *reader = DbParaInfo();
    return reader ? reader->ReadParaInt(tableName, fieldName, requester) : 0;
}

QString GetParaStr(const QString &tableName, const QString &fieldName, QObject *requester)
{
    KxnDbParaInfo *reader = DbParaInfo();
    return reader ? reader->ReadParaStr(tableName, fieldName, requester) : QString();
}
