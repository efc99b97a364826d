#pragma once

#include "framework/core/files/KxnDevice.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include "framework/core/env/KxShareChannel.h"

// A thin object around a POSIX file descriptor: open dispositions, positioning,
// raw and line-wise reading, writing with optional flush, and byte-range locks
// (open-file-description locks, which like Windows locks belong to the handle).
// Windows share-deny modes have no POSIX counterpart and are not applied.
//
// It also carries the client side of the share server's file service and lock
// requests; the work is done by the environment object's KxnShareChannel.
class KxnFile : public KxnDevice
{
    Q_OBJECT
    Q_PROPERTY(bool AutoFlushBuffer READ AutoFlushBuffer WRITE SetAutoFlushBuffer)
    Q_PROPERTY(int FileHandle READ FileHandle)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString FileDefaultExt READ FileDefaultExt WRITE SetFileDefaultExt)
    Q_PROPERTY(QString FileFilter READ FileFilter WRITE SetFileFilter)
    Q_PROPERTY(QString FileTag READ FileTag WRITE SetFileTag)
    Q_PROPERTY(bool FinishTrance READ FinishTrance)
public:
    enum Disposition { CreateNew, CreateAlways, OpenExistingFile, OpenAlwaysFile, TruncateExisting };
    enum SeekOrigin { FromBegin = 0, FromCurrent = 1, FromEnd = 2 };

    explicit KxnFile(QObject *owner = nullptr);
    ~KxnFile() override;

    // KxnDevice
    bool Open() override;
    bool Reopen() override;
    bool IsOpen() const override;
    bool OpenCreateNew() override;
    void Close() override;

    virtual void SetFileName(const QString &name); // a different name closes the file
    virtual bool OpenExisting();
    virtual bool OpenAlways();
    virtual bool OpenCreateAlways();
    virtual bool OpenTruncate();

    // New position, or -1 on failure.
    virtual qint64 Seek(qint64 distance, SeekOrigin origin);
    qint64 SeekFromBegin(qint64 distance) { return Seek(distance, FromBegin); }
    qint64 SeekFromCurrent(qint64 distance) { return Seek(distance, FromCurrent); }
    qint64 SeekFromEnd(qint64 distance) { return Seek(distance, FromEnd); }
    qint64 Position() { return Seek(0, FromCurrent); }

    // Bytes read; 0 with the error flag set on failure (end of file included when
    // nothing could be read).
    virtual qint64 Read(char *buffer, qint64 count);
    QByteArray Read(qint64 count);

    // Reads one line of at most maxLength - 1 bytes into `line` (the line break
    // included when one ended the line) and returns its length. LF mode: a line
    // ends at LF; CR LF mode: only at LF directly after CR. A failed read (end
    // of file) sets the error flag and ends the line. maxLength below 2 reads
    // nothing and sets the error flag. Reads are buffered; Position(), Seek and
    // every other operation see the exact logical position.
    virtual int ReadLn(QByteArray &line, int maxLength = 65536);

    // Bytes written; 0 on failure. Flushes to disk when AutoFlushBuffer.
    virtual qint64 Write(const char *buffer, qint64 count);
    qint64 Write(const QByteArray &bytes) { return Write(bytes.constData(), bytes.size()); }
    qint64 WriteStr(const QByteArray &bytes) { return Write(bytes); }
    // Writes text in code page 936, the framework's file code page.
    qint64 WriteStr(const QString &text);

    virtual bool Lock(quint32 offset, quint32 count);
    virtual bool Unlock(quint32 offset, quint32 count);
    // Adopts `handle` (closing the current one) and sets the variable to -1.
    virtual void TakeHandle(int &handle);
    // The target adopts this file's handle and name; this file's handle becomes -1.
    virtual void HandOver(KxnFile *target);
    // Size of a named file; throws std::runtime_error when it cannot be read.
    static qint64 GetFileSize(const QString &fileName);

    // Share server. An empty name means FileName. Paths under the install root
    // travel as "SystemPath...". Download: true when the whole file arrived
    // (FinishTrance). Upload: true when the server took every byte.
    virtual bool DownloadFromServer(const QString &fileName = {});
    virtual bool UploadToServer(const QString &fileName = {});
    // Sends a lock ("E:" key) or release ("#!0DE") request and sets `reply` to
    // this request's answer, or "-1" when none came in time. `mode` is unused.
    void SendCCInfo(const QString &request, int mode, QString &reply);
    // The channel used (default: the environment object's).
    void SetShareChannel(KxnShareChannel *channel) { m_channel = channel; }
    KxnShareChannel *ShareChannel() const;

    bool AutoFlushBuffer() const { return m_autoFlush; }
    void SetAutoFlushBuffer(bool on) { m_autoFlush = on; }
    int FileHandle() const { return m_fd; }
    QString FileName() const { return m_fileName; }
    QString FileDefaultExt() const { return m_defaultExt; }
    void SetFileDefaultExt(const QString &ext) { m_defaultExt = ext; }
    QString FileFilter() const { return m_filter; }
    void SetFileFilter(const QString &filter) { m_filter = filter; }
    QString FileTag() const { return m_tag; }
    void SetFileTag(const QString &tag) { m_tag = tag; }
    bool FinishTrance() const { return m_finishTrance; }

    bool ErrorFlag() const { return m_error; }
    int LineLength() const { return m_lineLength; }
    bool CrLfMode() const { return m_crlf; }
    void SetCrLfMode(bool on) { m_crlf = on; }
    Disposition CreationDisposition() const { return m_disposition; }
    void SetCreationDisposition(Disposition d) { m_disposition = d; }
    // Read-only opening (desired access without write).
    void SetReadOnly(bool on) { m_readOnly = on; }
    // errno of the last failed open or I/O call.
    int LastErrno() const { return m_errno; }

private:
    bool openWith(Disposition d);
    void dropReadBuffer(); // moves the kernel position back to the logical one
    bool connectedChannel(KxnShareChannel *&channel);

    int m_fd = -1;
    QString m_fileName;
    QString m_defaultExt = QStringLiteral("TXT");
    QString m_filter = QStringLiteral("Text file(*.txt)|*.txt");
    QString m_tag;
    bool m_autoFlush = false;
    bool m_finishTrance = false;
    bool m_error = false;
    int m_lineLength = 0;
    bool m_crlf = false;
    bool m_readOnly = false;
    int m_errno = 0;
    Disposition m_disposition = OpenAlwaysFile;
    QByteArray m_rbuf;
    qsizetype m_rpos = 0;
    QPointer<KxnShareChannel> m_channel;
};
