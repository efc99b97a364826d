#pragma once

#include <QString>

#include <stdexcept>

// An error of the runtime services (packages, expressions, launcher) with its text;
// what() is the UTF-8 of text().
class KxnRuntimeError : public std::runtime_error
{
public:
    explicit KxnRuntimeError(const QString &text)
        : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};
