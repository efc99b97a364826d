/*
 * Linear lookups over the name-value list: value and contains stop at the first match, and set
 * overwrites the first match in place or appends, so read order is kept.
 */
#include "platform/diagram/DiagramAttributes.h"

QString DiagramAttributes::value(const QString &name) const
{
    for (const Item &item : m_items)
        if (item.first == name)
            return item.second;
    return {};
}

bool DiagramAttributes::contains(const QString &name) const
{
    for (const Item &item : m_items)
        if (item.first == name)
            return true;
    return false;
}

void DiagramAttributes::set(const QString &name, const QString &value)
{
    for (Item &item : m_items) {
        if (item.first == name) {
            item.second = value;
            return;
        }
    }
    m_items.append({name, value});
}
