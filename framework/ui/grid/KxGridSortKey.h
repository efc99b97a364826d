#pragma once

// KxGridSortKey: the values a grid groups or sorts by, one column of its data-set model,
// kept for every row of the model: the text shown and, for a numeric field, the number
// (EditRole text without thousands separators; a blank or unreadable one sorts first).
// Rows come and go with the model's rows (insertRows, removeRows) and a row's values are
// read again on their own (reload), so a change of one row costs one row.

#include <QString>

#include <vector>

class QAbstractItemModel;

namespace kx {
class Field;
}

class KxGridSortKey
{
public:
    KxGridSortKey() = default;
    KxGridSortKey(int column, const kx::Field *field) : m_column(column), m_numeric(isNumeric(field)) {}

    int column() const { return m_column; }
    bool valid() const { return m_column >= 0; }
    int rowCount() const { return int(m_text.size()); }

    // Every row of the model read.
    void load(const QAbstractItemModel *model);
    // The values of one row read again; true when they differ from those kept.
    bool reload(const QAbstractItemModel *model, int row);
    // Rows [first, first + count) added before row first (values read from the model),
    // or taken out.
    void insertRows(const QAbstractItemModel *model, int first, int count);
    void removeRows(int first, int count);

    // A row's values, kept apart from the rows (a group keeps the values it groups by).
    struct Value
    {
        QString text;
        double number = 0;
        bool blank = false;
    };
    Value value(int row) const;
    const QString &text(int row) const { return m_text[size_t(row)]; }
    // Order of two rows' values: numbers as numbers (blank first), texts without regard to case.
    int compare(int a, int b) const;
    // The order of groups: one group per text shown, so values that compare alike but read
    // differently ("abc", "ABC") are different groups, ordered by their text.
    int compareGroups(int a, int b) const;
    // A group's values against a row's.
    int compareGroup(const Value &group, int row) const;

private:
    static bool isNumeric(const kx::Field *field);
    int compareValues(const QString &textA, double numberA, bool blankA, const QString &textB, double numberB,
                      bool blankB, bool groups) const;
    void read(const QAbstractItemModel *model, int row, QString &text, double &number, bool &blank) const;

    int m_column = -1;
    bool m_numeric = false;
    std::vector<QString> m_text;
    std::vector<double> m_number;
    std::vector<char> m_blank;
};
