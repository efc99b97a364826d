#pragma once

#include <QImage>
#include <QString>

// Picture of the program's own visible windows, placed as they stand on the
// screen (other programs' windows never appear in it); black elsewhere.
QImage KxnCaptureOwnWindows();

// In share modes 1 and 2 a file under the system folder is kept under the
// executable's folder instead, without a "Bin" folder; mode 0 keeps the name.
QString KxnSharedReportPath(const QString &fileName);

// Whether the error report (KxErrorReport.h) asks for its pictures to be sent to the
// share server in share modes 1 and 2 (on by default; a program may turn it off, for
// instance when the pictures can show customer data and the share channel crosses an
// untrusted net).
extern bool CaptureScreenUpload;

// Saves the picture of the program's windows as a JPEG of the given quality.
// Nothing for an empty name or a share mode other than 0, 1 and 2; creates the
// folder. The picture leaves the machine only when the caller asks for it: with
// upload in share modes 1 and 2 it is then sent to the share server
// (KxnFile::UploadToServer; a failed upload keeps the local file).
// Answers the file written (empty when nothing was written).
QString CaptureScreenToJPEG(const QString &fileName, int quality, bool upload = false);
