/*
 * Runs the engine's report designer for a report form and saves its template according to
 * ShareMode. createDesigner connects the designer's save hook to SaveReport and its questions and
 * errors to the framework's message boxes. In modes 1 and 2 it also creates a transfer and an
 * upload progress window, both children of the designer. SaveReport derives the update copy or the
 * client-side path with KxnRptClientPaths, saves, and passes the local file to the transfer.
 * Register installs a factory that creates this class, and the form overload of DesignReport
 * forwards to the modal run with the form as the parent.
 */
#include "framework/report/design/KxRptEngineDesigner.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/report/component/KxReport.h"
#include "framework/report/form/fmKxRptForm.h"
#include "framework/report/design/KxRptClientPaths.h"
#include "framework/report/design/KxRptDesignTransfer.h"
#include "framework/report/design/KxRptUploadProgress.h"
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

// Saves a template to a file, creating its folder first.
void saveTemplateTo(const kx::DesignDocument &document, const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        throw kx::ReportError(QStringLiteral("%1: 无法建立资料夹").arg(folder));
    document.saveToFile(file);
}

} // namespace

KxnRptEngineDesigner::KxnRptEngineDesigner(QObject *owner)
    : QObject(owner)
{
}

KxnRptEngineDesigner::~KxnRptEngineDesigner() = default;

QString KxnRptEngineDesigner::clientRoot() const
{
    // An empty ExePath gives an empty root, without consulting PathPolicy.
    return ExePath.isEmpty() ? QString() : PathPolicy::installRoot(PathPolicy::fromWindows(ExePath));
}

bool KxnRptEngineDesigner::SaveReport(kx::DesignDocument &document)
{
    const QString file = PathPolicy::fromWindows(document.fileName());
    switch (ShareMode) {
    case 0: {
        saveTemplateTo(document, file);
        const QString copy = KxnRptClientPaths::updateCopyPath(file);
        // An unchanged path means there is no "Reports" folder to copy into, so the copy is
        // skipped.
        if (copy != file)
            saveTemplateTo(document, copy);
        return true;
    }
    case 1:
    case 2: {
        // A template of the system folder is kept in the client's own folder; each
        // step becomes the designer's file name, as the user sees it. Any other file
        // is saved where it is.
        if (KxnRptClientPaths::isInSystemFolder(file, SystemPath)) {
            document.setFileName(KxnRptClientPaths::clientFilePath(file, SystemPath, ExePath));
            document.setFileName(KxnRptClientPaths::withoutBinFolders(document.fileName()));
        }
        // The name is normalised again because a file outside the system folder keeps the
        // document's name as it was given.
        const QString local = PathPolicy::fromWindows(document.fileName());
        saveTemplateTo(document, local);
        // With no transfer, either because the mode was different at creation or because the
        // window is gone, the file stays saved locally and only a warning is shown. The result is
        // true either way.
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

kx::ReportDesigner *KxnRptEngineDesigner::createDesigner(kx::Report &report, const QString &fileName, QWidget *parent)
{
    auto *designer = new kx::ReportDesigner(&report, parent);
    // Closing does not delete the window. DesignReport's unique_ptr owns it.
    designer->setAttribute(Qt::WA_DeleteOnClose, false);
    kx::DesignDocument *document = designer->document();
    document->setFileName(fileName);
    document->setModified(false);
    // The hook captures this, so this object must outlive the designer.
    document->OnSaveReport = [this](kx::DesignDocument &d) { return SaveReport(d); };
    designer->OnAskSaveChanges = [designer](const QString &question) {
        // An answer of 6 maps to Save, 7 maps to Discard, and any other answer maps to Cancel.
        switch (ShowKxnMessage(QStringLiteral("~~") + question, designer->windowTitle(), 3)) {
        case 6: return int(QMessageBox::Save);
        case 7: return int(QMessageBox::Discard);
        default: return int(QMessageBox::Cancel);
        }
    };
    designer->OnError = [designer](const QString &message) {
        ShowKxnError(QStringLiteral("~~") + message, designer->windowTitle());
    };
    if (ShareMode == 1 || ShareMode == 2) {
        // The transfer and the progress window are children of the designer and are deleted with
        // it. The progress window is hooked to the transfer before connectToServer starts.
        m_transfer = new KxnRptDesignTransfer(clientRoot(), designer);
        new KxnRptUploadProgress(m_transfer, designer);
        m_transfer->connectToServer(SystemPath, m_port);
    }
    return designer;
}

KxnRptDesignTransfer *KxnRptEngineDesigner::transfer() const
{
    return m_transfer;
}

void KxnRptEngineDesigner::Register()
{
    // Each call of the factory makes a new designer that has no QObject owner.
    KxnRptDesigner::SetFactory([] { return std::make_unique<KxnRptEngineDesigner>(); });
}

void KxnRptEngineDesigner::DesignReport(TKxnRptForm &form, KxnReport &report)
{
    // The template file comes from the report, and the result of the modal run is dropped.
    DesignReport(report, report.TemplateFileName(), &form);
}

bool KxnRptEngineDesigner::DesignReport(kx::Report &report, const QString &fileName, QWidget *parent)
{
    // nested is declared before designer, so it lives through the whole modal run and is destroyed
    // after the designer.
    KxnNestedLoop nested;
    std::unique_ptr<kx::ReportDesigner> designer(createDesigner(report, fileName, parent));
    return designer->exec();
}
