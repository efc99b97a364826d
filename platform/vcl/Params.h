#pragma once

// kx::Params: the named, typed parameters (":NAME") of a query's SQL text.
// Values are bound as positional parameters at execution; the text keeps the
// names (Qt turns nothing into anything: the query rewrites ":NAME" to "?").

#include "platform/vcl/DataSetTypes.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QVariant>

namespace kx {

struct Param
{
    QString name;
    FieldType dataType = FieldType::Unknown;
    QVariant value; // invalid: NULL

    bool isNull() const { return !value.isValid() || value.isNull(); }
    void clear() { value = QVariant(); }
    // Setters type the parameter as Delphi's AsXxx did.
    void setAsString(const QString &v) { dataType = FieldType::String; value = v; }
    void setAsMemo(const QString &v) { dataType = FieldType::Memo; value = v; }
    void setAsInteger(int v) { dataType = FieldType::Integer; value = v; }
    void setAsLargeInt(qint64 v) { dataType = FieldType::LargeInt; value = qlonglong(v); }
    void setAsFloat(double v) { dataType = FieldType::Float; value = v; }
    void setAsCurrency(double v) { dataType = FieldType::Currency; value = v; }
    void setAsBoolean(bool v) { dataType = FieldType::Boolean; value = v; }
    void setAsDateTime(const QDateTime &v) { dataType = FieldType::DateTime; value = v; }
    void setAsDate(const QDate &v) { dataType = FieldType::Date; value = v; }
    void setValue(const QVariant &v) { value = v; }
    QString asString() const { return value.toString(); }
    // The value converted to dataType for binding (a typed NULL when null).
    QVariant bindValue() const;
};

class Params
{
public:
    int count() const { return int(m_params.size()); }
    bool isEmpty() const { return m_params.isEmpty(); }
    Param &operator[](int index) { return m_params[index]; }
    const Param &operator[](int index) const { return m_params[index]; }
    Param *findParam(const QString &name);
    // The position of a name in the list (case-insensitive); -1 when absent.
    int indexOf(const QString &name) const;
    // The parameter at index when it carries that name, else the one found by name
    // (throws as paramByName): callers that remember positions stay right when the
    // list is rebuilt.
    Param &paramAt(int index, const QString &name);
    const Param *findParam(const QString &name) const;
    Param &paramByName(const QString &name); // throws "Parameter 'X' not found"
    const Param &paramByName(const QString &name) const;
    void clear() { m_params.clear(); }
    Param &add(const QString &name, FieldType type = FieldType::Unknown);
    QList<Param>::iterator begin() { return m_params.begin(); }
    QList<Param>::iterator end() { return m_params.end(); }
    QList<Param>::const_iterator begin() const { return m_params.begin(); }
    QList<Param>::const_iterator end() const { return m_params.end(); }

    // Rebuilds the list from an SQL text, keeping type and value of names that stay.
    void parseSql(const QString &sql);

    // ":NAME" markers of a text replaced by "?"; names gets the names in order of
    // appearance (a name used twice appears twice). Quoted texts, [names],
    // comments and "::" are left alone. A "?" that a name character, "(" or ":"
    // follows gets a blank behind it: Qt hands SQLite each "?" as a name of its own
    // (":f1"), and SQLite would read ":f1(x)" or ":f1::y" as one longer name.
    static QString toPositional(const QString &sql, QStringList *names);
    // toPositional, and besides every text literal compared with a value (one that
    // follows =, <>, !=, <, >, <= or >=, blanks between) replaced by "?" as well: the
    // text of statements that differ only in such values ("ERI='...'") comes out the
    // same. names gets an empty entry at a literal's position and literals the
    // literal's text there (a null QVariant at a name's). Answers an empty text for a
    // statement that holds a "?" of its own.
    static QString toPositional(const QString &sql, QStringList *names, QVariantList *literals);

private:
    QList<Param> m_params;
};

} // namespace kx
