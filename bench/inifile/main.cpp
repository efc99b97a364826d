// Reading every key of a large section (4,000 aliases) through IniFile, key by key
// as the framework reads settings, beside QSettings reading the same file.
#include "platform/vcl/IniFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The temporary directory and the Alias.ini inside it are removed when dir goes out of scope
    // at the end of main.
    QTemporaryDir dir;
    const QString path = dir.filePath("Alias.ini");
    const int keys = 4000;
    {
        // The inner scope destroys f, which closes it and flushes every written line before
        // IniFile and QSettings open the file.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("[Alias]\r\n");
        for (int i = 0; i < keys; ++i)
            f.write("Key" + QByteArray::number(i) + "=Value" + QByteArray::number(i) + "\r\n");
    }

    QElapsedTimer t;
    t.start();
    // The timer starts before IniFile is constructed, so its load of the file counts, as
    // QSettings' construction counts after the restart.
    IniFile ini(path);
    qint64 chars = 0;
    // chars is a checksum of the value lengths: "Value0" adds 6 and "Value3999" adds 9, so both
    // readers should print the same total.
    for (const QString &k : ini.readSection(QStringLiteral("Alias")))
        chars += ini.readString(QStringLiteral("Alias"), k).size();
    const double iniMs = t.nsecsElapsed() / 1e6;

    t.restart();
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Alias"));
    qint64 chars2 = 0;
    for (const QString &k : settings.childKeys())
        chars2 += settings.value(k).toString().size();
    const double settingsMs = t.nsecsElapsed() / 1e6;

    std::printf("IniFile: %d keys read one by one in %.1f ms (%lld chars)\n", keys, iniMs, (long long)chars);
    std::printf("QSettings (bare library): same keys in %.1f ms (%lld chars)\n", settingsMs, (long long)chars2);
    return 0;
}
