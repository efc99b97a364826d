/*
 * Answers the query layer's dictionary questions from the dictionary object it was given, but only
 * while the global repository is active and the dictionary is loaded. Every lookup passes through
 * IsAvailable first, so a missing dictionary, an inactive repository or a failed load gives that
 * lookup's empty answer (empty string, -1 or null). Schemas are handed out in a shared pointer
 * whose deleter returns the held schema to the dictionary.
 */
#include "framework/data/repository/KxRepositoryQueryDictionary.h"

#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"

KxnRepositoryQueryDictionary::KxnRepositoryQueryDictionary(KxnDD *dictionary)
    : m_dictionary(dictionary)
{
}

bool KxnRepositoryQueryDictionary::IsAvailable()
{
    KxnRepository *rps = Repository();
    // m_dictionary is a QPointer, so a dictionary that has been destroyed reads as null here.
    if (!m_dictionary || !rps || !rps->Active())
        return false;
    // A failed load leaves the dictionary unloaded, so this returns false and the load is tried
    // again on the next call.
    if (!m_dictionary->IsLoaded())
        m_dictionary->Load();
    return m_dictionary->IsLoaded();
}

QString KxnRepositoryQueryDictionary::TableNameOfNr(int tableNr)
{
    if (!IsAvailable())
        return {};
    return m_dictionary->GetTblAttrByNr(tableNr, QStringLiteral("NA")).toString();
}

int KxnRepositoryQueryDictionary::TableNrOfName(const QString &tableName)
{
    if (!IsAvailable())
        return -1;
    const int nr = m_dictionary->GetTblAttr(tableName, QStringLiteral("NR")).toInt();
    // A missing NR attribute also converts to 0, so 0 means "no such table" only when the table
    // has no ERI either; a table with an ERI and NR 0 gives 0.
    return m_dictionary->GetTblERI(tableName).isEmpty() && nr == 0 ? -1 : nr;
}

QString KxnRepositoryQueryDictionary::TableNameOfERI(const QString &eri)
{
    if (!IsAvailable())
        return {};
    return m_dictionary->GetTblNameOfRecERI(eri);
}

QString KxnRepositoryQueryDictionary::ShortTableCaptionOfERI(const QString &eri)
{
    if (!IsAvailable())
        return {};
    return KxnDD::StripCaptionSuffix(m_dictionary->GetTblCapOfRecERI(eri));
}

std::shared_ptr<const KxnTableSchemaView> KxnRepositoryQueryDictionary::TableSchema(const QString &tableName)
{
    if (!IsAvailable())
        return nullptr;
    std::shared_ptr<KxnXMLTbSchema> schema;
    try {
        schema = m_dictionary->GetSchema(tableName);
    } catch (const std::exception &) {
        return nullptr;
    }
    // The query's pointer keeps the schema alive; dropping it tells the dictionary.
    QPointer<KxnDD> dd = m_dictionary;
    // The deleter holds its own copy of the schema pointer, and it calls releaseHeldSchema only if
    // the dictionary still exists when the last copy goes.
    return std::shared_ptr<const KxnTableSchemaView>(schema.get(), [schema, dd](const KxnTableSchemaView *) {
        if (dd)
            dd->releaseHeldSchema(schema.get());
    });
}
