/*
 * Saves the templates of a modal report designer window, choosing the files by the share mode.
 * createDesigner builds the engine's designer and routes its save hook to SaveReport. It routes
 * the designer's questions and errors to the framework's message boxes. In share modes 1 and 2 it
 * also opens a transfer that the window owns. DesignReport runs that window modally and deletes it
 * when the run ends. SaveReport rewrites the document's path with the static helpers, which split
 * a path at '/', add or drop folders and join the parts again. m_transfer is shared by
 * createDesigner and SaveReport and reads null once its window has been deleted.
 */
#include "framework/report/design/KxRptDesigner.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/report/design/KxRptDesignTransfer.h"
#include "platform/report/designer/DesignDocument.h"
#include "platform/report/designer/ReportDesigner.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/win/PathPolicy.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <memory>

namespace {

// The components of a path ("" first for an absolute one).
QStringList designPathParts(const QString &path)
{
    return PathPolicy::fromWindows(path).split(QLatin1Char('/'));
}

QString designPathJoin(const QStringList &parts)
{
    // The empty first part of an absolute path becomes a leading '/', so a split followed by a
    // join gives back the normalised path.
    return parts.join(QLatin1Char('/'));
}

// Saves a template to a file, creating its folder first.
void saveTemplateTo(const kx::DesignDocument &document, const QString &file)
{
    // mkpath also succeeds for a folder that already exists, so it throws only when the folder
    // cannot be made, and nothing is written in that case.
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        throw kx::ReportError(QStringLiteral("%1: 无法建立资料夹").arg(folder));
    document.saveToFile(file);
}

} // namespace

KxnRptDesigner::KxnRptDesigner(QObject *owner)
    : QObject(owner)
{
}

KxnRptDesigner::~KxnRptDesigner() = default;

QString KxnRptDesigner::updateCopyPath(const QString &fileName)
{
    // Example: "/data/Reports/a.rpt" splits into "", "data", "Reports" and "a.rpt", and joins to
    // "/data/Update/Reports/a.rpt". A path with no "Reports" folder comes back unchanged.
    QStringList out;
    const QStringList parts = designPathParts(fileName);
    for (int i = 0; i < parts.size(); ++i) {
        // The last part is the file itself, never a folder.
        if (i + 1 < parts.size() && parts[i].compare(QLatin1String("Reports"), Qt::CaseInsensitive) == 0)
            out << QStringLiteral("Update");
        out << parts[i];
    }
    return designPathJoin(out);
}

QString KxnRptDesigner::clientFilePath(const QString &fileName, const QString &systemPath, const QString &clientPath)
{
    const QString path = PathPolicy::fromWindows(fileName);
    const QString system = PathPolicy::folder(PathPolicy::fromWindows(systemPath));
    // With no system path or client path, or for a file outside the system folder, the normalised
    // path is returned. Otherwise the text after the system folder is appended to the client
    // folder, so the layout below the system folder is kept.
    if (system.isEmpty() || clientPath.isEmpty() || !PathPolicy::isUnder(path, system))
        return path;
    return PathPolicy::folder(PathPolicy::fromWindows(clientPath)) + path.mid(system.size());
}

QString KxnRptDesigner::withoutBinFolders(const QString &fileName)
{
    // Example: "/opt/app/Bin/Reports/a.rpt" becomes "/opt/app/Reports/a.rpt". Every "Bin" folder
    // is removed, in any case. The loop walks backwards so that removing a part does not shift the
    // parts still to be checked.
    QStringList parts = designPathParts(fileName);
    // The last part is the file itself, never a folder.
    for (int i = int(parts.size()) - 2; i >= 0; --i)
        if (parts[i].compare(QLatin1String("Bin"), Qt::CaseInsensitive) == 0)
            parts.removeAt(i);
    return designPathJoin(parts);
}

QString KxnRptDesigner::clientRoot() const
{
    // An empty client path gives an empty root. PathPolicy is not consulted then.
    return m_clientPath.isEmpty() ? QString() : PathPolicy::installRoot(PathPolicy::fromWindows(m_clientPath));
}

bool KxnRptDesigner::SaveReport(kx::DesignDocument &document)
{
    const QString file = PathPolicy::fromWindows(document.fileName());
    switch (m_shareMode) {
    case 0: {
        saveTemplateTo(document, file);
        const QString copy = updateCopyPath(file);
        // An equal path means the file has no "Reports" folder, and this check keeps the same file
        // from being written twice.
        if (copy != file)
            saveTemplateTo(document, copy);
        return true;
    }
    case 1:
    case 2: {
        // Each step becomes the designer's file name, as the user sees it.
        document.setFileName(clientFilePath(file, m_systemPath, m_clientPath));
        // The name is set before saving, so a later save starts from the local path.
        const QString local = withoutBinFolders(document.fileName());
        document.setFileName(local);
        saveTemplateTo(document, local);
        // The transfer is null if this designer was created outside modes 1 and 2, or if its
        // window was deleted. The template stays saved locally, and the result is still true.
        if (m_transfer)
            m_transfer->upload(local);
        else
            ShowKxnWarning(QStringLiteral("~~报表格式已存档，但无法上传到服务器：") + KxnRptDesignTransfer::connectFailedText());
        return true;
    }
    default:
        saveTemplateTo(document, file);
        return true;
    }
}

kx::ReportDesigner *KxnRptDesigner::createDesigner(kx::Report &report, const QString &fileName, QWidget *parent)
{
    auto *designer = new kx::ReportDesigner(&report, parent);
    // Closing the window does not delete it. The caller owns it, as DesignReport does through
    // unique_ptr.
    designer->setAttribute(Qt::WA_DeleteOnClose, false);
    kx::DesignDocument *document = designer->document();
    document->setFileName(fileName);
    document->setModified(false);
    // The hook captures this, so this object must outlive the designer window.
    document->OnSaveReport = [this](kx::DesignDocument &d) { return SaveReport(d); };
    // An answer of 6 from the message box maps to Save, 7 maps to Discard, and any other answer
    // maps to Cancel.
    designer->OnAskSaveChanges = [designer](const QString &question) {
        switch (ShowKxnMessage(QStringLiteral("~~") + question, designer->windowTitle(), 3)) {
        case 6: return int(QMessageBox::Save);
        case 7: return int(QMessageBox::Discard);
        default: return int(QMessageBox::Cancel);
        }
    };
    designer->OnError = [designer](const QString &message) {
        ShowKxnError(QStringLiteral("~~") + message, designer->windowTitle());
    };
    if (m_shareMode == 1 || m_shareMode == 2) {
        // The transfer is a child of the designer, so it is deleted with the designer and
        // m_transfer then reads null. The transfer is given the system path and m_port, which
        // defaults to 7702.
        m_transfer = new KxnRptDesignTransfer(clientRoot(), designer);
        m_transfer->connectToServer(m_systemPath, m_port);
    }
    return designer;
}

bool KxnRptDesigner::DesignReport(kx::Report &report, const QString &fileName, QWidget *parent)
{
    // When exec returns, the unique_ptr deletes the designer and any transfer it owns.
    std::unique_ptr<kx::ReportDesigner> designer(createDesigner(report, fileName, parent));
    return designer->exec();
}
