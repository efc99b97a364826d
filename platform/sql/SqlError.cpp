#include "platform/sql/SqlError.h"

#include <QSqlError>
#include <QStringList>

#include <algorithm>

SqlError::SqlError(QString message, QString statement, QString nativeCode)
    : std::runtime_error(message.toStdString())
    , m_message(std::move(message))
    , m_statement(std::move(statement))
    , m_nativeCode(std::move(nativeCode))
{
}

bool IsSqlConnectionFailure(const QSqlError &error)
{
    if (error.type() == QSqlError::ConnectionError)
        return true;
    // QODBC reports the SQLSTATE of each diagnostic record, ";"-separated.
    const QStringList states = error.nativeErrorCode().split(u';', Qt::SkipEmptyParts);
    return std::any_of(states.begin(), states.end(), [](const QString &state) {
        const QString s = state.trimmed();
        return s.size() == 5 && s.startsWith(QLatin1String("08"));
    });
}

void ThrowSqlError(const QSqlError &error, const QString &statement, const QString &prefix)
{
    const QString message = prefix.isEmpty() ? error.text() : prefix + QStringLiteral(": ") + error.text();
    if (IsSqlConnectionFailure(error))
        throw SqlConnectionError(message, statement, error.nativeErrorCode());
    throw SqlError(message, statement, error.nativeErrorCode());
}
