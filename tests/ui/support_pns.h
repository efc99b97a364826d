#pragma once

// An installation for the process-navigation diagrams: an environment object whose
// program lives in <home>/Binaries/Bin (so that its install root is <home>/Binaries/),
// with the profile in <home>/Profile/ and the system folder in <home>/System/, the system
// variant "STD", and helpers that write catalogue and diagram files. A recording viewer
// stands for TFormPNS where only its messages matter.

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <memory>

class PnsFixture
{
public:
    explicit PnsFixture(int shareMode = 0)
    {
        QDir().mkpath(path("Binaries/Bin"));
        KxnSystemInfoOptions opt;
        opt.exePath = path("Binaries/Bin");
        opt.runAsDaemon = true;
        opt.runUpdater = false;
        m_sys = std::make_unique<KxnSystemInfo>(opt);
        m_sys->RunAsDaemon = false;
        m_sys->ShareMode = shareMode;
        m_sys->SystemVariant = QStringLiteral("STD");
        m_sys->SetSystemPath(path("System"));
        m_sys->SetProfilePath(path("Profile"));
        SetSysInfo(m_sys.get());
    }
    ~PnsFixture()
    {
        SetSysInfo(nullptr);
        m_sys.reset();
    }

    KxnSystemInfo *sys() const { return m_sys.get(); }
    QString path(const QString &relative) const { return QDir(m_home.path()).filePath(relative); }
    // Writes a file (folders made), UTF-8.
    QString write(const QString &relative, const QByteArray &content) const
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(file));
        return file;
    }
    // A catalogue with a home and items "NAME=FI|CP".
    QString writeCatalogue(const QString &relative, const QString &home, const QStringList &items) const
    {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PNS><Params><Home NA=\"" + home.toUtf8()
                         + "\"/></Params><Items>";
        for (const QString &item : items) {
            const QString name = item.section('=', 0, 0);
            const QString fi = item.section('=', 1).section('|', 0, 0);
            const QString cp = item.section('=', 1).section('|', 1);
            xml += "<" + name.toUtf8() + " FI=\"" + fi.toUtf8() + "\" CP=\"" + cp.toUtf8() + "\"/>";
        }
        return write(relative, xml + "</Items></PNS>\n");
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<KxnSystemInfo> m_sys;
};

// Stands for the viewer: records the messages the manager sends it (to the message
// object it owns).
class RecordingViewer : public QWidget
{
public:
    RecordingViewer()
    {
        new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &) { log << msg; });
    }
    QStringList log;
};
