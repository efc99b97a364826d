/*
 * Extracts one zip member by running unzip -p and returning what it writes to standard output.
 */
#include "tests/support/ZipPart.h"

#include <QProcess>

QByteArray ZipPart(const QString &zipFile, const QString &part)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zipFile, part});
    // Gives up after 10 s, or when unzip cannot start, with empty data.
    if (!p.waitForFinished(10000))
        return {};
    return p.readAllStandardOutput();
}
