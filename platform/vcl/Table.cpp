#include "platform/vcl/Table.h"

#include "platform/vcl/UpdateResolver.h"

namespace kx {

Table::Table(QObject *owner) : Query(owner) { setRequestLive(true); }

void Table::setTableName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty() && !UpdateResolver::isValidIdentifier(trimmed))
        throw EDatabaseError(QStringLiteral("%1: Invalid table name \"%2\"").arg(objectName(), name));
    close();
    m_tableName = trimmed;
    setSql(trimmed.isEmpty() ? QStringList() : QStringList{QStringLiteral("SELECT * FROM ") + trimmed});
}

} // namespace kx
