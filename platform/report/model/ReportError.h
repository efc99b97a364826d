#pragma once
// kx::ReportError: a failure of the report engine (a template that does not load, an
// expression that does not parse or evaluate, a file that cannot be written). The
// message names the object or file and the cause.

#include <QString>

#include <stdexcept>

namespace kx {

class ReportError : public std::runtime_error
{
public:
    explicit ReportError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace kx
