/*
 * Creates a temporary file under the first free numbered name in a chosen folder and, by default,
 * deletes it when the object is destroyed. Folder picks the system temporary folder or the
 * application's folder. Open briefly switches the creation disposition to CreateNew and tries
 * names such as "/tmp/Kx0.KXT", "/tmp/Kx1.KXT" and so on. It stops at the first name that opens,
 * or at the first failure other than EEXIST. The name it created is kept in m_createdName so the
 * destructor can remove that file.
 */
#include "framework/data/files/KxTmpFile.h"

#include "framework/core/env/KXWinUtil.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>

KxnTmpFile::KxnTmpFile(QObject *owner) : KxnFile(owner)
{
    // CreateAlways is the starting disposition; Open accepts only it or CreateNew and turns either
    // one into CreateNew while it tries names.
    SetCreationDisposition(CreateAlways);
    SetFileDefaultExt(QStringLiteral("KXT"));
}

KxnTmpFile::~KxnTmpFile()
{
    kx::RunCleanupQuietly("temporary file closed while leaving", [this] { Close(); });
    // Only a file this object created is removed; after a failed Open m_createdName stays empty,
    // so nothing is deleted.
    if ((m_options & kxtpfAutoDelete) && !m_createdName.isEmpty())
        QFile::remove(m_createdName);
}

QString KxnTmpFile::Folder() const
{
    QString folder;
    if (m_options & kxtpfUseTmpPath)
        folder = GetTempDir();
    else
        folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

bool KxnTmpFile::Open()
{
    if (IsOpen())
        return true;
    const Disposition wanted = CreationDisposition();
    if (wanted != CreateNew && wanted != CreateAlways)
        return false;
    // The leading name and extension become part of a path: no folder parts.
    static const QRegularExpression unsafe(QStringLiteral(R"([/\\\x00]|^\.\.?$)"));
    if (unsafe.match(m_leadingName).hasMatch() || unsafe.match(FileDefaultExt()).hasMatch())
        return false;
    const QString folder = Folder();
    // CreateNew makes an existing name fail with EEXIST, which sends the loop on to the next
    // number instead of reusing that file.
    SetCreationDisposition(CreateNew);
    bool ok = false;
    for (int n = 0; n < MaxTries && !ok; ++n) {
        // The first two placeholders take the folder and the leading name, and the later arg calls
        // fill the number and the extension: folder "/tmp/", "Kx", n 3 and "KXT" give
        // "/tmp/Kx3.KXT".
        SetFileName(QStringLiteral("%1%2%3.%4").arg(folder, m_leadingName).arg(n).arg(FileDefaultExt()));
        ok = KxnFile::Open();
        if (!ok && LastErrno() != EEXIST)
            break; // a folder that refuses files refuses every name
    }
    // The caller's disposition comes back whether or not a name was found, so the property reads
    // the same after Open.
    SetCreationDisposition(wanted);
    if (ok)
        m_createdName = FileName();
    else
        SetFileName({});
    return ok;
}
