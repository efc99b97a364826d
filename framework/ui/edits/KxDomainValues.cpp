/*
 * Reads a domain's select values from the repository's P_DMN table, parses them into items and
 * caches each list under the upper-cased domain name. The cache belongs to one repository and is
 * emptied when a different one becomes current.
 */
#include "framework/ui/edits/KxDomainValues.h"

#include "framework/data/repository/KXRepository.h"

#include <QDebug>
#include <QHash>
#include <QPointer>

#include <exception>

namespace {

struct DomainValueCache
{
    QPointer<KxnRepository> repository;
    // The key is trimmed and upper-cased, so " code " and "CODE" share one entry.
    QHash<QString, QList<KxnSelectValue>> lists;   // by upper-cased domain name
};

DomainValueCache &domainValueCache()
{
    static DomainValueCache cache;
    return cache;
}

} // namespace

QList<KxnSelectValue> KxnDomainValues::Parse(const QString &selectValues)
{
    QList<KxnSelectValue> items;
    // Whitespace-only parts pass the split and are dropped by the trimmed check below. For
    // "A=x;;B", B gets image index 1, with both value and description "B".
    const QStringList parts = selectValues.split(u';', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part.trimmed().isEmpty())
            continue;
        const qsizetype eq = part.indexOf(u'=');
        KxnSelectValue item;
        item.value = eq < 0 ? part : part.left(eq);
        item.description = eq < 0 ? part : part.mid(eq + 1);
        item.imageIndex = int(items.size());
        items.append(item);
    }
    return items;
}

QList<KxnSelectValue> KxnDomainValues::Of(const QString &domainName)
{
    KxnRepository *rps = Repository();
    const QString key = domainName.trimmed().toUpper();
    if (!rps || key.isEmpty())
        return {};
    DomainValueCache &cache = domainValueCache();
    // A QPointer that went null also differs from the current repository, so a freed repository's
    // lists are dropped too.
    if (cache.repository != rps) {
        cache.lists.clear();
        cache.repository = rps;
    }
    const auto found = cache.lists.constFind(key);
    if (found != cache.lists.cend())
        return found.value();
    QString text;
    try {
        text = rps->GetSQLValue(QStringLiteral("SELECT SELECTVALUES FROM P_DMN WHERE UPPER(NAME)=:NAME"), {key});
    } catch (const std::exception &e) {
        qWarning().noquote() << "KxnDomainValues: select values of" << domainName.left(60)
                             << "not read:" << QString::fromUtf8(e.what());
        // Nothing is cached on failure, so the next call reads the repository again.
        return {};
    }
    const QList<KxnSelectValue> items = Parse(text);
    cache.lists.insert(key, items);
    return items;
}

void KxnDomainValues::ClearCache()
{
    // Only the lists are cleared; the remembered repository stays as it is.
    domainValueCache().lists.clear();
}
