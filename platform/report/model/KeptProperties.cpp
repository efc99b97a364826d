/*
 * Kept properties are a list searched in order: set matches names exactly and appends unknown
 * ones, while value matches ignoring case.
 */
#include "platform/report/model/KeptProperties.h"

namespace kx {

void KeptProperties::set(const QString &name, const QVariant &value)
{
    for (Entry &e : m_entries)
        if (e.name == name) {
            e.value = value;
            return;
        }
    m_entries.append({name, value});
}

QVariant KeptProperties::value(const QString &name) const
{
    for (const Entry &e : m_entries)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return e.value;
    return QVariant();
}

} // namespace kx
