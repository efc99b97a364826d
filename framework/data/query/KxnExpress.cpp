/*
 * Keeps records in insertion order behind unique pointers, so returned pointers stay valid until
 * Clear even as the vector grows.
 */
#include "framework/data/query/KxnExpress.h"

// Duplicates are not checked. FindExpress then finds only the first record for a name, and later
// ones only through Item.
KxnExpressRec *KxnExpress::Add(const QString &fieldName, const QString &express)
{
    auto rec = std::make_unique<KxnExpressRec>();
    rec->FieldName = fieldName;
    rec->Express = express;
    m_items.push_back(std::move(rec));
    return m_items.back().get();
}

KxnExpressRec *KxnExpress::FindExpress(const QString &fieldName) const
{
    for (const auto &item : m_items)
        if (item->FieldName == fieldName)
            return item.get();
    return nullptr;
}

KxnExpressRec *KxnExpress::Item(int index) const
{
    return index >= 0 && index < Count() ? m_items[size_t(index)].get() : nullptr;
}
