#pragma once
// kx::KeptProperties: properties a template carries that this build does not know
// (an attribute of a later version, an add-in's setting), kept in their order by
// their exact names and written back as they were read. Names are kept as text of
// their own, never as C strings, so any name the file holds survives a save.

#include <QList>
#include <QString>
#include <QVariant>

namespace kx {

class KeptProperties
{
public:
    struct Entry
    {
        QString name;
        QVariant value; // text, lines (QStringList) or data (QByteArray)
        bool operator==(const Entry &o) const = default;
    };

    // Sets the value of the name (exact), appending a new name at the end.
    void set(const QString &name, const QVariant &value);
    // The value of a name (case-insensitive); invalid when absent.
    QVariant value(const QString &name) const;
    bool contains(const QString &name) const { return value(name).isValid(); }
    const QList<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    void clear() { m_entries.clear(); }
    bool operator==(const KeptProperties &o) const = default;

private:
    QList<Entry> m_entries;
};

} // namespace kx
