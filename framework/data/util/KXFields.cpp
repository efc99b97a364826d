/*
 * KxnFields keeps named values copied from a dataset's current record, as an ordered list of
 * entries that each own a KxnField. LoadFromDataSet creates the entries, with upper-cased names,
 * only on the first load into an empty list; later loads only overwrite values. Name lookups
 * ignore case, and index accessors give empty values or do nothing when the index is out of range.
 */
#include "framework/data/util/KXFields.h"

#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"
#include <utility>

KxnField::KxnField(const QVariant &value, const QString &name) : Name(name), Value(value) {}

void KxnFields::LoadFromDataSet(kx::DataSet *dataSet)
{
    if (!dataSet || !dataSet->active())
        return;
    // Decided once before the loop, because Add grows m_entries during the first pass.
    const bool first = m_entries.empty();
    const QList<kx::Field *> &fields = dataSet->fields();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        kx::Field *f = fields.at(i);
        const QString fieldName = f->fieldName();
        QVariant value = f->value();
        // A null or invalid string field is stored as empty text, so readers get "" instead of an
        // invalid variant.
        if (f->isString() && (!value.isValid() || value.isNull()))
            value = QString(QLatin1String(""));
        if (first) {
            const QString name = fieldName.toUpper();
            Add(name, std::make_unique<KxnField>(value, name));
            continue;
        }
        // Loaded again for every record of the same layout: the entry at the field's own
        // position is the one its name finds (names in a dataset are unique).
        Entry *at = size_t(i) < m_entries.size() ? &m_entries[size_t(i)] : nullptr;
        if (at && (at->name == fieldName || at->name.compare(fieldName, Qt::CaseInsensitive) == 0))
            at->field->Value = std::move(value);
        else
            SetValueByName(fieldName.toUpper(), value);
    }
}

void KxnFields::Clear()
{
    m_entries.clear();
}

int KxnFields::Add(const QString &name, std::unique_ptr<KxnField> field)
{
    m_entries.push_back({name, std::move(field)});
    // Duplicate names are not rejected; IndexOf finds the earliest one, so a later duplicate can
    // only be reached by index.
    return int(m_entries.size()) - 1;
}

int KxnFields::IndexOf(const QString &name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

KxnField *KxnFields::GetField(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_entries[size_t(index)].field.get();
}

QString KxnFields::GetName(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return m_entries[size_t(index)].name;
}

QVariant KxnFields::GetValue(int index) const
{
    KxnField *f = GetField(index);
    return f ? f->Value : QVariant();
}

void KxnFields::SetValue(int index, const QVariant &value)
{
    if (KxnField *f = GetField(index))
        f->Value = value;
}

QVariant KxnFields::GetValueByName(const QString &name) const
{
    return GetValue(IndexOf(name));
}

void KxnFields::SetValueByName(const QString &name, const QVariant &value)
{
    SetValue(IndexOf(name), value);
}
