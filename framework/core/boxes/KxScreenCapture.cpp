/*
 * Saves a JPEG picture of the program's own windows for error reports, and in share modes 1 and 2
 * can send it to the share server. CaptureScreenToJPEG checks the name and the share mode, maps
 * the name through KxnSharedReportPath, creates the folder, paints the windows with
 * KxnCaptureOwnWindows, saves, and uploads only when the caller asks. Every failed step answers an
 * empty string; a failed upload only logs and still answers the saved file.
 */
#include "framework/core/boxes/KxScreenCapture.h"

#include "framework/core/files/KXFile.h"
#include "framework/core/env/KxEnvAccess.h"
#include "platform/win/PathPolicy.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

bool CaptureScreenUpload = true;

QImage KxnCaptureOwnWindows()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // The picture spans the whole virtual desktop, so a box on a second screen is included;
    // without a screen it is 800x600, and expandedTo keeps the image at least 1x1.
    const QRect area = screen ? screen->virtualGeometry() : QRect(0, 0, 800, 600);
    QImage image(area.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::black);
    // Without a QApplication there are no widgets to grab, so the answer is the black picture.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return image;
    QPainter p(&image);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (!w->isVisible() || w->isMinimized() || w->windowType() == Qt::Desktop)
            continue;
        // Positions are taken relative to the virtual desktop's corner, so a window at a negative
        // screen coordinate still lands inside the image; a window painted later covers one
        // painted earlier where they overlap.
        p.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
    }
    return image;
}

QString KxnSharedReportPath(const QString &fileName)
{
    const KxEnv::Values v = KxEnv::current();
    if (v.shareMode != 1 && v.shareMode != 2)
        return fileName;
    QString path = QDir::cleanPath(fileName);
    const QString sys = QDir::cleanPath(v.systemPath);
    const QString exe = QDir::cleanPath(v.exePath);
    // Example: with system folder A/Sys and executable folder A/Exe, A/Sys/Bin/x.jpg becomes
    // A/Exe/Bin/x.jpg here, and then A/Exe/x.jpg once the Bin part is dropped below.
    if (!sys.isEmpty() && !exe.isEmpty() && PathPolicy::isUnder(path, sys))
        path = exe + path.mid(sys.size());   // same components, compared without case
    QStringList parts = path.split(QLatin1Char('/'));
    // Every path part named Bin is dropped, in any letter case and at any depth.
    parts.removeIf([](const QString &part) { return part.compare(QLatin1String("Bin"), Qt::CaseInsensitive) == 0; });
    return parts.join(QLatin1Char('/'));
}

QString CaptureScreenToJPEG(const QString &fileName, int quality, bool upload)
{
    if (fileName.isEmpty())
        return QString();
    const int mode = KxEnv::current().shareMode;
    if (mode < 0 || mode > 2)
        return QString();
    const QString target = KxnSharedReportPath(fileName);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return QString();
    const QImage image = KxnCaptureOwnWindows();
    // The quality is handed to QImage unchanged.
    if (!image.save(target, "JPG", quality))
        return QString();
    if ((mode == 1 || mode == 2) && upload) {
        KxnFile file;
        if (!file.UploadToServer(target))
            qWarning().noquote() << "screen picture not sent to the share server:" << QFileInfo(target).fileName();
    }
    return target;
}
