/*
 * Caches one model column's sort values per row. Every row gets its display text, and a numeric
 * field also gets a parsed number and a blank flag, held in vectors indexed by the model's row
 * number. load fills the cache from scratch. insertRows, removeRows and reload must then mirror
 * each row change of the model, or the indices drift. compare orders two rows. compareGroups and
 * compareGroup count rows with identical text as one group and break case-only ties, so different
 * spellings form separate groups.
 */
#include "framework/ui/grid/KxGridSortKey.h"

#include "platform/vcl/Field.h"

#include <QAbstractItemModel>

bool KxGridSortKey::isNumeric(const kx::Field *field)
{
    // A null field counts as not numeric.
    return field && field->isNumeric();
}

void KxGridSortKey::read(const QAbstractItemModel *model, int row, QString &text, double &number, bool &blank) const
{
    const QModelIndex i = model->index(row, m_column);
    text = model->data(i, Qt::DisplayRole).toString();
    if (!m_numeric)
        return;
    // The edit value has its commas removed and is trimmed before parsing, so "1,234.5" gives
    // 1234.5. Text that does not parse, including empty text, is blank with a number of 0.
    QString edit = model->data(i, Qt::EditRole).toString();
    edit.remove(QLatin1Char(','));
    bool ok = false;
    number = edit.trimmed().toDouble(&ok);
    blank = !ok;
}

void KxGridSortKey::load(const QAbstractItemModel *model)
{
    m_text.clear();
    m_number.clear();
    m_blank.clear();
    // Room for rows added later without moving every value.
    const int rows = model ? model->rowCount() : 0;
    // The reserve adds an eighth plus 64, so 800 rows reserve 964 slots.
    m_text.reserve(size_t(rows) + size_t(rows) / 8 + 64);
    if (m_numeric) {
        m_number.reserve(m_text.capacity());
        m_blank.reserve(m_text.capacity());
    }
    // A full load is an insertion of every model row at position 0.
    insertRows(model, 0, rows);
}

bool KxGridSortKey::reload(const QAbstractItemModel *model, int row)
{
    QString text;
    double number = 0;
    bool blank = false;
    read(model, row, text, number, blank);
    const size_t r = size_t(row);
    // The result says whether any cached value of the row changed.
    bool changed = text != m_text[r];
    m_text[r] = std::move(text);
    if (m_numeric) {
        changed |= number != m_number[r] || blank != bool(m_blank[r]);
        m_number[r] = number;
        m_blank[r] = blank;
    }
    return changed;
}

void KxGridSortKey::insertRows(const QAbstractItemModel *model, int first, int count)
{
    if (count <= 0)
        return;
    // Placeholders are inserted first so that the cache indices line up with the model rows before
    // reading; first must lie within the current size.
    m_text.insert(m_text.begin() + first, size_t(count), QString());
    if (m_numeric) {
        m_number.insert(m_number.begin() + first, size_t(count), 0.0);
        m_blank.insert(m_blank.begin() + first, size_t(count), char(0));
    }
    for (int r = first; r < first + count; ++r) {
        double number = 0;
        bool blank = false;
        // The text is read straight into its cached slot.
        read(model, r, m_text[size_t(r)], number, blank);
        if (m_numeric) {
            m_number[size_t(r)] = number;
            m_blank[size_t(r)] = blank;
        }
    }
}

void KxGridSortKey::removeRows(int first, int count)
{
    if (count <= 0)
        return;
    // The range must lie within the cache.
    m_text.erase(m_text.begin() + first, m_text.begin() + first + count);
    if (m_numeric) {
        m_number.erase(m_number.begin() + first, m_number.begin() + first + count);
        m_blank.erase(m_blank.begin() + first, m_blank.begin() + first + count);
    }
}

KxGridSortKey::Value KxGridSortKey::value(int row) const
{
    Value v;
    v.text = m_text[size_t(row)];
    if (m_numeric) {
        v.number = m_number[size_t(row)];
        v.blank = m_blank[size_t(row)];
    }
    return v;
}

int KxGridSortKey::compareValues(const QString &textA, double numberA, bool blankA, const QString &textB,
                                 double numberB, bool blankB, bool groups) const
{
    if (groups && textA == textB)
        return 0;
    int c = 0;
    if (m_numeric) {
        // Blanks sort before any number, and two blanks compare equal: with only A blank, 0 - 1
        // gives -1.
        if (blankA || blankB)
            c = int(!blankA) - int(!blankB);
        else
            c = numberA < numberB ? -1 : (numberA > numberB ? 1 : 0);
    } else {
        // Non-numeric values compare as text, ignoring case.
        c = textA.compare(textB, Qt::CaseInsensitive);
    }
    // For grouping, values that compare equal but are spelled differently, such as "abc" and
    // "ABC", or "1.0" and "1" in a numeric column, are ordered case-sensitively, so they stay
    // separate groups.
    if (c != 0 || !groups)
        return c;
    return textA.compare(textB, Qt::CaseSensitive);
}

int KxGridSortKey::compare(int a, int b) const
{
    const size_t x = size_t(a), y = size_t(b);
    // The text-only path gives the same result as compareValues without grouping.
    if (!m_numeric)
        return m_text[x].compare(m_text[y], Qt::CaseInsensitive);
    return compareValues(m_text[x], m_number[x], m_blank[x], m_text[y], m_number[y], m_blank[y], false);
}

int KxGridSortKey::compareGroups(int a, int b) const
{
    const size_t x = size_t(a), y = size_t(b);
    // For a text column, the number and blank arguments are placeholders that compareValues never
    // reads.
    if (!m_numeric)
        return compareValues(m_text[x], 0, false, m_text[y], 0, false, true);
    return compareValues(m_text[x], m_number[x], m_blank[x], m_text[y], m_number[y], m_blank[y], true);
}

int KxGridSortKey::compareGroup(const Value &group, int row) const
{
    const size_t y = size_t(row);
    // The group's cached value, as taken by value(), is compared with a row's cache under the same
    // grouping rules as compareGroups.
    if (!m_numeric)
        return compareValues(group.text, 0, false, m_text[y], 0, false, true);
    return compareValues(group.text, group.number, group.blank, m_text[y], m_number[y], m_blank[y], true);
}
