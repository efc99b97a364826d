#pragma once

#include <QList>
#include <QString>

#include <utility>

// Attributes of a diagram file that no property of the object's class takes (a newer
// program's property, a class this one does not know): kept by name in the order they
// were read, and written back as they were, so that a file opened and saved again keeps
// them. The names are the file's own, in any script; nothing passes through Latin-1.
class DiagramAttributes
{
public:
    using Item = std::pair<QString, QString>;

    bool isEmpty() const { return m_items.isEmpty(); }
    qsizetype size() const { return m_items.size(); }
    const QList<Item> &items() const { return m_items; }
    // The value of the attribute; empty when there is none of that name.
    QString value(const QString &name) const;
    bool contains(const QString &name) const;
    // Sets the attribute; one of the same name keeps its place and takes the value.
    void set(const QString &name, const QString &value);
    void clear() { m_items.clear(); }

    bool operator==(const DiagramAttributes &other) const { return m_items == other.m_items; }
    bool operator!=(const DiagramAttributes &other) const { return !(*this == other); }

private:
    QList<Item> m_items;
};
