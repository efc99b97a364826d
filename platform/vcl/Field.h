#pragma once

// kx::Field: one column of a DataSet as the program sees it.
//
// A field does not hold its value: it reads and writes the dataset's current
// record (the edit buffer while editing). Data fields map to a result column;
// calculated and lookup fields get their values in the dataset's calculation
// pass (OnCalcFields; lookups from LookupDataSet).
//
// Fields created by the dataset at open ("default fields") live until the
// dataset closes. Fields created by code before open are persistent: they
// stay across close/open and bind to the result column of the same name.
// Their owner (QObject parent) is whoever created them.

#include "platform/vcl/DataSetTypes.h"
#include "platform/vcl/Decimal.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

namespace kx {

// A value that holds nothing: invalid or null.
inline bool isNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

class DataSet;

class Field : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ fieldName WRITE setFieldName)
    Q_PROPERTY(int DataType READ dataTypeNumber)
    Q_PROPERTY(int FieldKind READ fieldKindNumber)
    Q_PROPERTY(int Size READ size WRITE setSize)
    Q_PROPERTY(int Precision READ precision WRITE setPrecision)
    Q_PROPERTY(int Index READ index WRITE setIndex)
    Q_PROPERTY(QString DisplayLabel READ displayLabel WRITE setDisplayLabel)
    Q_PROPERTY(int DisplayWidth READ displayWidth WRITE setDisplayWidth)
    Q_PROPERTY(QString DisplayFormat READ displayFormat WRITE setDisplayFormat)
    Q_PROPERTY(QString EditFormat READ editFormat WRITE setEditFormat)
    Q_PROPERTY(QString EditMask READ editMask WRITE setEditMask)
    Q_PROPERTY(QString DisplayValues READ displayValues WRITE setDisplayValues)
    Q_PROPERTY(bool ReadOnly READ readOnly WRITE setReadOnly)
    Q_PROPERTY(bool Required READ required WRITE setRequired)
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)
    Q_PROPERTY(QString KeyFields READ keyFields WRITE setKeyFields)
    Q_PROPERTY(QString LookupKeyFields READ lookupKeyFields WRITE setLookupKeyFields)
    Q_PROPERTY(QString LookupResultField READ lookupResultField WRITE setLookupResultField)
    Q_PROPERTY(QVariant Value READ value WRITE setValue)
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(QString DisplayText READ displayText)
    Q_PROPERTY(bool IsNull READ isNull)
    Q_PROPERTY(int Tag READ tag WRITE setTag)

public:
    using FieldEvent = std::function<void(Field &)>;
    // text: in/out; displayText: true for display, false for editing.
    using GetTextEvent = std::function<void(Field &, QString &text, bool displayText)>;
    using SetTextEvent = std::function<void(Field &, const QString &text)>;

    explicit Field(QObject *owner = nullptr);
    Field(const QString &fieldName, FieldType type, int size = 0,
          FieldKind kind = FieldKind::Data, QObject *owner = nullptr);
    ~Field() override;

    // Events. OnValidate runs before a new value is stored (value() already
    // reads the new value; throw to refuse it); OnChange after it was stored.
    FieldEvent OnValidate;
    FieldEvent OnChange;
    GetTextEvent OnGetText;
    SetTextEvent OnSetText;

    // Joins a dataset (closed) as a persistent field, or leaves it (nullptr).
    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const { return m_dataSet; }

    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    FieldType dataType() const { return m_dataType; }
    void setDataType(FieldType type); // only while not in an open dataset
    int dataTypeNumber() const { return int(m_dataType); }
    FieldKind fieldKind() const { return m_kind; }
    void setFieldKind(FieldKind kind); // only while not in an open dataset
    int fieldKindNumber() const { return int(m_kind); }
    bool isCalculated() const { return m_kind != FieldKind::Data; }
    bool isString() const;
    bool isNumeric() const;
    int size() const { return m_size; } // characters for strings (0 = unlimited), decimals of a BCD field
    void setSize(int size) { m_size = size; }
    int precision() const { return m_precision; } // digits of a BCD field (0: not declared)
    void setPrecision(int precision) { m_precision = precision; }
    int index() const; // position in the dataset's field list, -1 without dataset
    void setIndex(int index);
    // Slot of the value in a record; -1 while the dataset is closed.
    int fieldNo() const { return m_fieldNo; }

    QString displayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    // A change of the label or of Visible reaches the open data set's sources as a LayoutChange.
    void setDisplayLabel(const QString &label);
    int displayWidth() const;
    void setDisplayWidth(int width) { m_displayWidth = width; }
    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format) { m_displayFormat = format; }
    QString editFormat() const { return m_editFormat; }
    void setEditFormat(const QString &format) { m_editFormat = format; }
    // Kept for edit controls, which apply it; the field itself does not check it.
    QString editMask() const { return m_editMask; }
    void setEditMask(const QString &mask) { m_editMask = mask; }
    // Boolean fields: "TrueText;FalseText" (default "True;False").
    QString displayValues() const { return m_displayValues; }
    void setDisplayValues(const QString &values) { m_displayValues = values; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool required() const { return m_required; }
    void setRequired(bool on) { m_required = on; }
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    // Free for the program's own use; the layer never reads it.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Lookup fields: KeyFields of this dataset are looked up in LookupDataSet's
    // LookupKeyFields; the value is LookupResultField of the row found.
    QString keyFields() const { return m_keyFields; }
    void setKeyFields(const QString &names) { m_keyFields = names; }
    DataSet *lookupDataSet() const { return m_lookupDataSet; }
    void setLookupDataSet(DataSet *dataSet) { m_lookupDataSet = dataSet; }
    QString lookupKeyFields() const { return m_lookupKeyFields; }
    void setLookupKeyFields(const QString &names) { m_lookupKeyFields = names; }
    QString lookupResultField() const { return m_lookupResultField; }
    void setLookupResultField(const QString &name) { m_lookupResultField = name; }

    // Value of the current record, converted to the field's type (null: invalid QVariant).
    QVariant value() const;
    // Stores a value in the edit buffer (dataset in Edit or Insert), converted
    // to the field's type; throws EDatabaseError when the field is read-only,
    // the dataset is not editing, or the value does not convert.
    void setValue(const QVariant &value);
    void clear() { setValue(QVariant()); }
    bool isNull() const;

    // Value as in the database: before any change of the row (cached updates:
    // before the first change since the last commit); null for a new row.
    QVariant oldValue() const;
    // Value of the current record including the pending edit.
    QVariant newValue() const { return value(); }

    QString asString() const;
    void setAsString(const QString &text);
    int asInteger() const;
    void setAsInteger(int v) { setValue(v); }
    qint64 asLargeInt() const;
    void setAsLargeInt(qint64 v) { setValue(v); }
    double asFloat() const;
    void setAsFloat(double v) { setValue(v); }
    double asCurrency() const { return asFloat(); }
    void setAsCurrency(double v) { setValue(v); }
    // Exact value of a numeric field (a BCD field's own value; others converted).
    Decimal asDecimal() const;
    void setAsDecimal(const Decimal &v) { setValue(QVariant::fromValue(v)); }
    bool asBoolean() const;
    void setAsBoolean(bool v) { setValue(v); }
    QDateTime asDateTime() const;
    void setAsDateTime(const QDateTime &v) { setValue(v); }
    QDate asDate() const { return asDateTime().date(); }
    QByteArray asBytes() const;

    // Text for editing (EditFormat) and for showing (DisplayFormat); OnGetText may replace both.
    QString text() const;
    void setText(const QString &text); // OnSetText, else setAsString
    QString displayText() const;

    // Conversion of a value to this field's type; throws EDatabaseError when it does not convert.
    QVariant convertValue(const QVariant &value) const;
    // The value setValue stores in the record for value: converted, a string passed
    // through the dataset's translate hook. Throws as convertValue does.
    QVariant storedValue(const QVariant &value) const;
    // The value setAsString stores for text (an all-blank text is null for a non-string field).
    QVariant storedValueOfText(const QString &text) const;
    // Text of a stored value (the dataset's translate hook applied to strings).
    QString formatValue(const QVariant &value, bool displayText) const;
    // asString's text of a value as value() gives it.
    QString plainText(const QVariant &value) const { return defaultText(value, TextKind::Plain); }

    // Sets the value without events, read-only and state checks: used while
    // calculating (calculated/lookup fields) and by the dataset itself.
    void setCalculatedValue(const QVariant &value);

    // The old value as the record holds it, without the field type's conversion: what the
    // reading gave (the engine's value with its own type; decimals and dates of the
    // engine's standard text as the reading made them), or what a save wrote. A
    // comparison with the row binds this: it compares equal to what the row holds.
    QVariant rawOldValue() const;

private:
    friend class DataSet;
    QVariant rawValue() const;
    QVariant parseText(const QString &text) const;
    // A string field's stored text as value() shows it (the dataset's translate hook).
    QString shownText(const QVariant &raw) const;
    // A string field's text cut to its size (a memo's is kept whole).
    QString fittedText(QString text) const;
    enum class TextKind { Plain, Edit, Display };
    QString defaultText(const QVariant &v, TextKind kind) const;
    void layoutChanged();

    DataSet *m_dataSet = nullptr;
    QString m_fieldName;
    FieldType m_dataType = FieldType::Unknown;
    FieldKind m_kind = FieldKind::Data;
    int m_size = 0;
    int m_precision = 0;
    int m_fieldNo = -1;
    bool m_default = false; // created by the dataset at open
    QString m_displayLabel;
    int m_displayWidth = 0;
    QString m_displayFormat;
    QString m_editFormat;
    QString m_editMask;
    QString m_displayValues;
    bool m_readOnly = false;
    bool m_required = false;
    bool m_visible = true;
    int m_tag = 0;
    QString m_keyFields;
    QPointer<DataSet> m_lookupDataSet;
    QString m_lookupKeyFields;
    QString m_lookupResultField;
};

} // namespace kx
