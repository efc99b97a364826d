#pragma once

// KxnRptDesignTransfer: the report designer's line to the share server's file
// service (port 7702), over which a saved template goes to the server so that the
// other clients load it. It lives with the designer window.
//
// The server is the host of a network system folder ("\\server\TOVIN\",
// "//server/TOVIN/"), else this machine (127.0.0.1). A connection that cannot be
// made shows "连接服务器失败！请联系管理员或稍后再试。"; the designer goes on without
// transfer and saves locally.
//
// An upload announces the file under its share name (the client root replaced by
// "SystemPath", backslashes, code page 936) with its size, and sends it in blocks of
// 1024 bytes, each as the server asks for it. Only files under the client root are
// sent: another file would be written at that path on the server, so it is refused
// with a message; so is a name the wire cannot carry (characters outside GBK, ";").
// While a file goes out, uploadProgress reports it; cancel() ends the upload (the
// designer's progress window offers it), and a server that does not answer ends it
// after the channel's transfer time-out. The designer never asks the server for a file, so whatever the
// server announces on its own is not written anywhere.

#include <QObject>
#include <QString>

class KxnShareChannel;

class KxnRptDesignTransfer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 7702;

    // clientRoot: the install root of the client (the executable's folder without
    // its "Bin").
    explicit KxnRptDesignTransfer(const QString &clientRoot, QObject *parent = nullptr);
    ~KxnRptDesignTransfer() override;

    // The host the file service runs on for a system folder.
    static QString serverHost(const QString &systemPath);
    static QString connectFailedText() { return QStringLiteral("连接服务器失败！请联系管理员或稍后再试。"); }

    // Connects to the file service of the system folder's server; shows the
    // connect-failure message and answers false when it cannot.
    bool connectToServer(const QString &systemPath, quint16 port = kDefaultPort, int timeoutMs = 3000);
    bool isConnected() const;
    QString clientRoot() const { return m_clientRoot; }
    // The name the server is given for a local file.
    QString remoteName(const QString &localFile) const;

    // Sends a saved template. False, with a message shown, when the file is outside
    // the client root, there is no connection, or the transfer fails.
    bool upload(const QString &localFile);
    QString lastError() const { return m_lastError; }
    KxnShareChannel *channel() const { return m_channel; }
    // Ends the upload running now; it fails as cancelled.
    void cancel();
    static QString cancelledText() { return QStringLiteral("报表格式已存档，但未上传到服务器：上传已取消。"); }

Q_SIGNALS:
    void blockSent(int size);
    // An upload starts (sent 0), goes on, and ends (finished).
    void uploadProgress(qint64 sent, qint64 total);
    void uploadFinished();

private:
    bool fail(const QString &message);

    KxnShareChannel *m_channel;
    QString m_clientRoot;
    QString m_lastError;
};
