/*
 * Holds the process registry: process records owned by a vector and indexed by two hashes, one by
 * trimmed upper-cased name and one by number as decimal text. The global instance is mirrored into
 * the environment's singleton registry in the same way as the repository's. Reverse lookups by ERI
 * scan the vector but accept only the record the name hash still points to. Repository reads
 * happen only while the global repository is active. The root symbol's instance list is read
 * lazily once, together with its codes, and dropped when the root changes or when repository
 * messages arrive.
 */
#include "framework/data/repository/KxPD.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERIFormat.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxXMLPcSchema.h"
#include "platform/vcl/DataSetTypes.h"
#include "platform/vcl/DelphiFormat.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

#include <QPointer>

namespace {

constexpr const char *kRegName = "KxnPDInfo";
// Chunking holds each IN list to at most 500 bound values: 1203 ERIs take three statements of 500,
// 500 and 203.
constexpr int kInChunk = 500;   // ERIs per IN (...) statement
QPointer<KxnPDInfo> g_pdInfo;

KxnRepository *activeRepository()
{
    KxnRepository *rps = Repository();
    // A repository that exists but is not active counts as absent, so callers give their empty
    // answers.
    return rps && rps->Active() ? rps : nullptr;
}

} // namespace

KxnPDInfo *PDInfo()
{
    return g_pdInfo.data();
}

bool IsFourDigitYear()
{
    return DelphiFormatSettings::global().shortDateFormat.toUpper().contains(QLatin1String("YYYY"));
}

// --- KxnPDPrcInfo -----------------------------------------------------------------------------

QVariant KxnPDPrcInfo::GetAttr(const QString &name) const
{
    // Trimmed and upper-cased, so " cp " returns the caption.
    const QString n = name.trimmed().toUpper();
    if (n == QLatin1String("ERI"))
        return ERI;
    if (n == QLatin1String("NR"))
        return NR;
    if (n == QLatin1String("NA"))
        return NA;
    if (n == QLatin1String("CP"))
        return CP;
    return QString();
}

// --- KxnPDInfo ----------------------------------------------------------------------------------

KxnPDInfo::KxnPDInfo(QObject *owner)
    : QObject(owner)
{
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *sender, const QString &msg, const QVariant &arg,
                                          int &result) { result = DoMessage(sender, msg, arg); });
    SetAsGlobal(this);
    AddRPSClient(this);
}

KxnPDInfo::~KxnPDInfo()
{
    // Leaves the client list before giving up the global, the reverse of the constructor's order.
    DelRPSClient(this);
    if (g_pdInfo == this)
        SetAsGlobal(nullptr);
}

QObject *KxnPDInfo::KxMsgObj() const
{
    return m_msgObj;
}

void KxnPDInfo::SetAsGlobal(KxnPDInfo *info)
{
    KxnPDInfo *old = g_pdInfo.data();
    g_pdInfo = info;
    KxnSystemInfo *sys = SysInfo();
    if (!sys)
        return;
    if (info)
        sys->RegisterSingleton(QLatin1String(kRegName), info);
    else if (old)
        sys->UnregisterSingleton(QLatin1String(kRegName), old);
}

void KxnPDInfo::AddPrc(const QString &eri, int nr, const QString &name, const QString &caption)
{
    m_prcs.push_back(std::make_unique<KxnPDPrcInfo>(eri, nr, name, caption));
    KxnPDPrcInfo *prc = m_prcs.back().get();
    // insert replaces the pointer for an existing key, but the older record stays owned in m_prcs,
    // so Count also counts records replaced in both hashes.
    m_byName.insert(name.trimmed().toUpper(), prc);
    m_byNr.insert(QString::number(nr), prc);
}

void KxnPDInfo::Clear()
{
    m_byName.clear();
    m_byNr.clear();
    m_prcs.clear();
}

void KxnPDInfo::SetRootERI(const QString &eri)
{
    // Setting the same root again keeps the cached instance list.
    if (eri == m_rootERI)
        return;
    m_rootERI = eri;
    ClearInstanceCache();
}

QVariant KxnPDInfo::GetEmptyAttr(const QString &name)
{
    // Only "NR" maps to the integer 0; every other attribute, known or not, gets empty text.
    if (name.trimmed().compare(QLatin1String("NR"), Qt::CaseInsensitive) == 0)
        return 0;
    return QString();
}

KxnPDPrcInfo *KxnPDInfo::FindPrcByNr(int nr) const
{
    return m_byNr.value(QString::number(nr));
}

KxnPDPrcInfo *KxnPDInfo::FindPrcByName(const QString &name) const
{
    return m_byName.value(name.trimmed().toUpper());
}

QVariant KxnPDInfo::GetPrcAttrByNr(int nr, const QString &attr) const
{
    const KxnPDPrcInfo *prc = FindPrcByNr(nr);
    return prc ? prc->GetAttr(attr) : GetEmptyAttr(attr);
}

QVariant KxnPDInfo::GetPrcAttrByName(const QString &name, const QString &attr) const
{
    const KxnPDPrcInfo *prc = FindPrcByName(name);
    return prc ? prc->GetAttr(attr) : GetEmptyAttr(attr);
}

QVariant KxnPDInfo::GetPrcERIByName(const QString &name) const
{
    return GetPrcAttrByName(name, QStringLiteral("ERI"));
}

QVariant KxnPDInfo::GetPrcERIByNr(int nr) const
{
    return GetPrcAttrByNr(nr, QStringLiteral("ERI"));
}

int KxnPDInfo::GetPrcNrByERI(const QString &eri) const
{
    if (eri.isEmpty())
        return 0;
    for (const auto &prc : m_prcs)
        if (prc->ERI == eri && m_byName.value(prc->NA.trimmed().toUpper()) == prc.get())
            return prc->NR;
    return 0;
}

QString KxnPDInfo::GetPrcNameByERI(const QString &eri) const
{
    if (eri.isEmpty())
        return {};
    for (const auto &prc : m_prcs)
        if (prc->ERI == eri && m_byName.value(prc->NA.trimmed().toUpper()) == prc.get())
            return prc->NA;
    return {};
}

std::unique_ptr<kx::Query> KxnPDInfo::OpenPrcRow(const QString &eri) const
{
    KxnRepository *rps = activeRepository();
    // The ERI is checked before any statement exists and is then bound as :ERI, never spliced into
    // the SQL text.
    if (!rps || !IsValidERI(eri))
        return nullptr;
    return rps->OpenSQL(QStringLiteral("SELECT * FROM P_PRC WHERE ERI=:ERI"), {eri});
}

QString KxnPDInfo::GetPrcColumn(const QString &eri, const QString &column) const
{
    // The row is read whole and the column taken from it by name, so the name never
    // enters the statement.
    std::unique_ptr<kx::Query> row = OpenPrcRow(eri);
    if (!row)
        return {};
    kx::Field *field = row->findField(column.trimmed());
    // findField gives null for an unknown column, and this becomes an exception, so a wrong column
    // name is told apart from an empty value.
    if (!field)
        throw kx::EDatabaseError(QStringLiteral("P_PRC has no column '%1'").arg(column));
    return field->asString();
}

QHash<QString, QString> KxnPDInfo::symbolColumn(const QStringList &eris, const QString &column) const
{
    QHash<QString, QString> values;
    KxnRepository *rps = activeRepository();
    if (!rps)
        return values;
    for (qsizetype from = 0; from < eris.size(); from += kInChunk) {
        const QStringList chunk = eris.mid(from, kInChunk);
        QStringList marks;
        QVariantList bound;
        for (const QString &eri : chunk) {
            // Invalid ERIs are skipped, so placeholders are numbered by bound values: the chunk
            // [valid, bad, valid] gives ":E0,:E1".
            if (!IsValidERI(eri))
                continue;
            marks << QStringLiteral(":E%1").arg(bound.size());
            bound << eri;
        }
        // A chunk with no valid ERI issues no statement at all.
        if (bound.isEmpty())
            continue;
        std::unique_ptr<kx::Query> q = rps->OpenSQL(
            QStringLiteral("SELECT * FROM P_SYM WHERE ERI IN (%1)").arg(marks.join(QLatin1Char(','))), bound);
        if (!q)
            continue;
        kx::Field *eriField = q->findField(QStringLiteral("ERI"));
        kx::Field *field = q->findField(column.trimmed());
        // The columns are checked on the first query that opens, even if it returns no rows.
        if (!field || !eriField)
            throw kx::EDatabaseError(QStringLiteral("P_SYM has no column '%1'").arg(column));
        for (q->first(); !q->eof(); q->next())
            values.insert(eriField->asString(), field->asString());
    }
    return values;
}

const QStringList *KxnPDInfo::GetInstanceList()
{
    if (!m_instancesRead) {
        KxnRepository *rps = activeRepository();
        // Without an active repository or a root, nothing is marked as read, so the next call
        // tries again.
        if (!rps || m_rootERI.isEmpty())
            return nullptr;
        m_instances.clear();
        m_instanceCodes.clear();
        m_hasInstances = rps->FillLinkItems(m_instances, m_rootERI, QString(), QStringLiteral("Asso_Instance"));
        // The list is marked as read even when no link was found, so an empty result is not
        // queried again until the cache is dropped.
        m_instancesRead = true;
        if (m_hasInstances) {
            QHash<QString, QString> codes;
            try {
                codes = symbolColumn(m_instances, QStringLiteral("CODE"));
            } catch (const kx::EDatabaseError &e) {
                KxRepositoryDebugLog(QStringLiteral("Instance codes not read: %1").arg(e.message()));
            }
            for (const QString &eri : std::as_const(m_instances))
                m_instanceCodes += codes.value(eri) + QStringLiteral("\r\n");
        }
    }
    return m_hasInstances ? &m_instances : nullptr;
}

QString KxnPDInfo::InstanceCodes()
{
    // Called to read the list and its codes on first use; its return value is not needed.
    GetInstanceList();
    return m_instanceCodes;
}

std::unique_ptr<QStringList> KxnPDInfo::GetInstanceColumn(const QString &column)
{
    const QStringList *list = GetInstanceList();
    if (!list)
        return nullptr;
    auto lines = std::make_unique<QStringList>();
    // "ERI" is answered from the cached list itself, without any query.
    if (column.trimmed().compare(QLatin1String("ERI"), Qt::CaseInsensitive) == 0) {
        *lines = *list;
        return lines;
    }
    const QHash<QString, QString> values = symbolColumn(*list, column);
    for (const QString &eri : *list)
        lines->append(values.value(eri));
    return lines;
}

void KxnPDInfo::ClearInstanceCache()
{
    m_instancesRead = false;
    m_hasInstances = false;
    m_instances.clear();
    m_instanceCodes.clear();
}

QDomElement KxnPDInfo::GetPrcNode(const QString &name) const
{
    return GetKxnXMLPcSchemas()->GetPrcNode(name);
}

int KxnPDInfo::DoMessage(QObject *, const QString &msg, const QVariant &)
{
    if (KxMsg::is(msg, KxMsg::RPS_ACTIVE) || KxMsg::is(msg, KxMsg::DBCHANGED)) {
        ClearInstanceCache();
    } else if (KxMsg::is(msg, KxMsg::SYSINFOCHANGED)) {
        if (KxnSystemInfo *sys = SysInfo())
            g_pdInfo = qobject_cast<KxnPDInfo *>(sys->Singleton(QLatin1String(kRegName)));
    }
    return 0;
}
