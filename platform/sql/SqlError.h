#pragma once

#include <QString>

#include <stdexcept>

class QSqlError;

// A database failure with its cause. what() is the UTF-8 of message().
// The message never contains a password: SqlConnection scrubs it before throwing.
class SqlError : public std::runtime_error
{
public:
    SqlError(QString message, QString statement = {}, QString nativeCode = {});

    QString message() const { return m_message; }
    QString statement() const { return m_statement; }
    QString nativeCode() const { return m_nativeCode; }

private:
    QString m_message;
    QString m_statement;
    QString m_nativeCode;
};

// The database cannot be reached: the connection could not be opened, or the driver
// reports that it was lost while a statement ran. Programs end on it (the record
// navigator's error handler closes the main window) instead of showing it as one
// more refused statement.
class SqlConnectionError : public SqlError
{
public:
    using SqlError::SqlError;
};

// True when the driver's error means the connection failed: Qt's connection error
// type, or an ODBC state of class 08 (connection exception, "08S01" link failure).
bool IsSqlConnectionFailure(const QSqlError &error);
// Raises the error of a failed statement: SqlConnectionError for a connection failure,
// SqlError otherwise; message the driver's text (or prefix + ": " + it).
[[noreturn]] void ThrowSqlError(const QSqlError &error, const QString &statement, const QString &prefix = {});
