#pragma once

// A snapshot of a dataset's current record by upper-case field name. The
// framework queries keep their old values and record backups in it.
//
// A null field stays null in the snapshot (a null text field is kept as "").

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace kx {
class DataSet;
}

class KxnField
{
public:
    KxnField(const QVariant &value, const QString &name);
    virtual ~KxnField() = default;

    QString Name;
    QVariant Value;
};

class KxnFields
{
public:
    KxnFields() = default;
    virtual ~KxnFields() = default;
    KxnFields(const KxnFields &) = delete;
    KxnFields &operator=(const KxnFields &) = delete;

    // Nothing for a null or closed dataset. The first load takes the dataset's
    // fields; later loads write only the entries of the same names.
    void LoadFromDataSet(kx::DataSet *dataSet);
    void Clear();
    int Count() const { return int(m_entries.size()); }
    // Appends an entry (the object may be null: such an entry reads null).
    int Add(const QString &name, std::unique_ptr<KxnField> field = {});
    int IndexOf(const QString &name) const; // case-insensitive; -1 when missing

    KxnField *GetField(int index) const; // null outside the list
    QString GetName(int index) const;
    QVariant GetValue(int index) const;  // null without an object
    void SetValue(int index, const QVariant &value);
    QVariant GetValueByName(const QString &name) const;
    void SetValueByName(const QString &name, const QVariant &value);

private:
    struct Entry
    {
        QString name;
        std::unique_ptr<KxnField> field;
    };
    std::vector<Entry> m_entries;
};
