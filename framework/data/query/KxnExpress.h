#pragma once

#include <QString>

#include <memory>
#include <vector>

// One per-field formula of a framework query (filled and read by the data source).
struct KxnExpressRec
{
    QString FieldName;
    QString Express;
};

// The formula holder of a framework query; it owns its records.
class KxnExpress
{
public:
    KxnExpress() = default;
    KxnExpress(const KxnExpress &) = delete;
    KxnExpress &operator=(const KxnExpress &) = delete;

    KxnExpressRec *Add(const QString &fieldName, const QString &express);
    // The first record whose field name equals fieldName exactly; null when none.
    KxnExpressRec *FindExpress(const QString &fieldName) const;
    int Count() const { return int(m_items.size()); }
    KxnExpressRec *Item(int index) const;
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<KxnExpressRec>> m_items;
};
