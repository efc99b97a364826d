/*
 * Each setter stores a value only when it differs, then tells the owning grid: setFieldName and
 * setCaption through their own grid hooks, and changed() passes layout true for field name,
 * visibility and band, false for width and image items. The field and the shown caption are looked
 * up through the grid's data set when asked.
 */
#include "framework/ui/grid/KxDBGridColumn.h"

#include "framework/ui/grid/KXDBGrid.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

KxnDBGridColumn::KxnDBGridColumn(KxnDBGrid *grid, ColumnClass columnClass)
    : QObject(grid), m_grid(grid), m_class(columnClass)
{
}

KxnDBGridColumn::~KxnDBGridColumn() = default;

KxnDBGrid *KxnDBGridColumn::grid() const
{
    return m_grid;
}

void KxnDBGridColumn::setFieldName(const QString &name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    // The widest text measured belongs to the old field, so the automatic width starts over.
    resetWidestText();
    if (m_grid)
        m_grid->columnFieldNamed(this);
    changed(true);
}

kx::Field *KxnDBGridColumn::field() const
{
    kx::DataSet *ds = m_grid ? m_grid->dataSet() : nullptr;
    // Null without grid, data set or field name.
    return ds && !m_fieldName.isEmpty() ? ds->findField(m_fieldName) : nullptr;
}

void KxnDBGridColumn::setCaption(const QString &caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    if (m_grid)
        m_grid->columnCaptionChanged(this);
}

QString KxnDBGridColumn::shownCaption() const
{
    if (!m_caption.isEmpty())
        return m_caption;
    if (kx::Field *f = field())
        return m_grid ? KxMapCaption(f->displayLabel(), m_grid->captionPairs()) : f->displayLabel();
    return m_fieldName;
}

void KxnDBGridColumn::setWidth(int width)
{
    // Negative widths store as 0, e.g. setWidth(-5) gives 0.
    width = qMax(width, 0);
    if (m_width == width)
        return;
    m_width = width;
    changed(false);
}

void KxnDBGridColumn::setVisible(bool on)
{
    if (m_visible == on)
        return;
    m_visible = on;
    changed(true);
}

void KxnDBGridColumn::setBandIndex(int band)
{
    band = qMax(band, 0);
    if (m_band == band)
        return;
    m_band = band;
    changed(true);
}

int KxnDBGridColumn::index() const
{
    return m_grid ? m_grid->columns().indexOf(const_cast<KxnDBGridColumn *>(this)) : -1;
}

void KxnDBGridColumn::setIndex(int index)
{
    if (m_grid)
        m_grid->moveColumn(this, index);
}

void KxnDBGridColumn::setImageItems(const QStringList &values, const QStringList &descriptions)
{
    m_values = values;
    m_descriptions = descriptions;
    // Missing descriptions take their value's text, and extra ones are cut off. For example,
    // values {A,B,C} with descriptions {x} give {x,B,C}.
    while (m_descriptions.size() < m_values.size())
        m_descriptions.append(m_values.at(m_descriptions.size()));
    m_descriptions = m_descriptions.mid(0, m_values.size());
    changed(false);
}

QString KxnDBGridColumn::imageText(const QString &value) const
{
    if (!m_showDescription)
        return value;
    const qsizetype i = m_values.indexOf(value);
    return i >= 0 ? m_descriptions.at(i) : value;
}

void KxnDBGridColumn::changed(bool layout)
{
    if (m_grid)
        m_grid->columnChanged(this, layout);
}
