#pragma once

// The dictionary view the framework queries read (KxQueryDictionary.h), answered by
// the global repository and the dictionary that owns it. A schema handed out counts
// as one user of the dictionary's schema until the query drops its pointer.

#include "framework/data/query/KxQueryDictionary.h"

#include <QPointer>

class KxnDD;

class KxnRepositoryQueryDictionary : public KxnQueryDictionary
{
public:
    explicit KxnRepositoryQueryDictionary(KxnDD *dictionary);

    bool IsAvailable() override;
    QString TableNameOfNr(int tableNr) override;
    int TableNrOfName(const QString &tableName) override;
    QString TableNameOfERI(const QString &eri) override;
    QString ShortTableCaptionOfERI(const QString &eri) override;
    std::shared_ptr<const KxnTableSchemaView> TableSchema(const QString &tableName) override;

private:
    QPointer<KxnDD> m_dictionary;
};
