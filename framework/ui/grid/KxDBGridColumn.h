#pragma once

// KxnDBGridColumn: one column of a KxnDBGrid. A column shows one field of the
// grid's data set (by name); its place in the grid's column list is its
// absolute index, and the grid shows the visible columns in that order (the
// first band's columns, when the grid has two bands, stay fixed at the left).
//
// The column class says which cell editor and which drawing the column gets
// (ColumnClassForField picks it for a field). An image column lists values with
// their descriptions; the cell shows the description of the field's value.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace kx {
class Field;
}
class KxnDBGrid;

class KxnDBGridColumn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ fieldName WRITE setFieldName)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(int Width READ width WRITE setWidth)
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)
    Q_PROPERTY(bool ReadOnly READ readOnly WRITE setReadOnly)
    Q_PROPERTY(bool DisableEditor READ disableEditor WRITE setDisableEditor)
    Q_PROPERTY(int Tag READ tag WRITE setTag)
    Q_PROPERTY(int BandIndex READ bandIndex WRITE setBandIndex)
    Q_PROPERTY(int Index READ index WRITE setIndex)
    Q_PROPERTY(int ColumnClass READ columnClassNumber)

public:
    // The column classes of the grid (what ColumnClassForField answers).
    enum ColumnClass { Mask = 0, Lookup, Check, Date, Button, Memo, Graphic, Image };
    Q_ENUM(ColumnClass)

    // A column is made by the grid (KxnDBGrid::CreateColumn), which owns it.
    KxnDBGridColumn(KxnDBGrid *grid, ColumnClass columnClass);
    ~KxnDBGridColumn() override;

    KxnDBGrid *grid() const;
    ColumnClass columnClass() const { return m_class; }
    int columnClassNumber() const { return int(m_class); }

    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    // The field of the grid's data set (null without data set or field).
    kx::Field *field() const;
    // The caption set for the column; empty: the field's display label shows.
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // The caption the header shows.
    QString shownCaption() const;
    int width() const { return m_width; }
    void setWidth(int width);
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool disableEditor() const { return m_disableEditor; }
    void setDisableEditor(bool on) { m_disableEditor = on; }
    // 99: read-only by field rights (the grid refuses editing it).
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    int bandIndex() const { return m_band; }
    void setBandIndex(int band);
    // The absolute index in the grid's column list; setting it moves the column.
    int index() const;
    void setIndex(int index);

    // Image columns: values with their descriptions (same length), and whether
    // the cell shows the description (else the value).
    QStringList imageValues() const { return m_values; }
    QStringList imageDescriptions() const { return m_descriptions; }
    void setImageItems(const QStringList &values, const QStringList &descriptions);
    bool showDescription() const { return m_showDescription; }
    void setShowDescription(bool on) { m_showDescription = on; }
    // The text an image column shows for a value (the value when not listed).
    QString imageText(const QString &value) const;

    // A text column with a button: while this is set, the column's cell editor shows a
    // lookup button that runs it.
    std::function<void(KxnDBGridColumn *column)> OnButtonClick;

    // The cell texts drawn so far, for the automatic width: the widest one by its
    // characters (a wide East Asian character counts twice), measured only when asked.
    void noteText(const QString &text)
    {
        if (text.size() * 2 <= m_widestWeight)
            return; // cannot be wider: nothing to count
        int weight = 0;
        for (const QChar c : text)
            weight += c.unicode() >= 0x2E80 ? 2 : 1;
        if (weight > m_widestWeight) {
            m_widestWeight = weight;
            m_widest = text;
        }
    }
    QString widestText() const { return m_widest; }
    void resetWidestText()
    {
        m_widest.clear();
        m_widestWeight = 0;
    }

private:
    void changed(bool layout);

    QPointer<KxnDBGrid> m_grid;
    ColumnClass m_class;
    QString m_fieldName;
    QString m_caption;
    int m_width = 64;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_disableEditor = false;
    int m_tag = 0;
    int m_band = 0;
    QStringList m_values;
    QStringList m_descriptions;
    bool m_showDescription = true;
    QString m_widest;
    int m_widestWeight = 0;
};
