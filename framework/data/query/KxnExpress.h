#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The rules of one field of a framework query, run by the data source when the field
// changes (KxnDataSrc):
//   - Formulas computed into TargetFields, paired by position (the shorter list decides
//     how many), with the rounding markers R#n, E#n, D#n and FUNCTION lookups;
//   - ValidateRule: a condition with VALIDATE and FUNCTION calls the field's value must
//     satisfy;
//   - LookupRule: one FUNCTION call whose second component names the field it fills.
struct KxnExpressRec
{
    QString FieldName;
    QString Express;
    QStringList TargetFields;
    QStringList Formulas;
    QString ValidateRule;
    QString LookupRule;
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
