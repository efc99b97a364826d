#pragma once

#include "framework/core/files/KXFile.h"

enum KxnTmpFileOptValues : int {
    kxtpfAutoDelete = 0x1, // delete the file when the object goes
    kxtpfUseTmpPath = 0x2, // place the file in the temporary folder (else the executable's folder)
};

// A file device that takes the first free name <folder><LeadingName><n>.<ext>
// (n = 0 .. 10000, extension "KXT") and by default deletes the file when it goes.
//
// The file is always created exclusively (O_CREAT | O_EXCL): a name that exists,
// a planted symbolic link included, is never opened or followed; the next number
// is tried instead. Two processes never share a name.
class KxnTmpFile : public KxnFile
{
    Q_OBJECT
    Q_PROPERTY(int Options READ Options WRITE SetOptions)
    Q_PROPERTY(QString LeadingName READ LeadingName WRITE SetLeadingName)
public:
    explicit KxnTmpFile(QObject *owner = nullptr);
    ~KxnTmpFile() override;

    // True at once when open. Allowed dispositions: create-new and create-always
    // (both create a new file here); any other gives false. False when no name is free.
    bool Open() override;

    int Options() const { return m_options; }
    void SetOptions(int options) { m_options = options; }
    QString LeadingName() const { return m_leadingName; }
    void SetLeadingName(const QString &name) { m_leadingName = name; }

    // The folder names are taken from (ends in "/").
    QString Folder() const;

    static constexpr int MaxTries = 10001;

private:
    int m_options = kxtpfAutoDelete | kxtpfUseTmpPath;
    QString m_leadingName = QStringLiteral("Kx");
    QString m_createdName;
};
