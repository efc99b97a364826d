#pragma once

#include <QByteArray>
#include <QString>

// One member of a zip file (an .xlsx part), read with the system's unzip; empty when
// it cannot be read.
QByteArray ZipPart(const QString &zipFile, const QString &part);
