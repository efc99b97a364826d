#pragma once

// KxnRptEngineDesigner: the report designer a report form's design command opens
// (the engine's designer, kx::ReportDesigner, with the framework's additions).
// Register() makes it the designer of every report form (KxnRptDesigner's
// factory). Its settings, given by the form before each design run:
//   SHAREMODE   the environment's share mode (0 local, 1 and 2 networked)
//   SystemPath  the environment's system folder
//   ClientPath  the executable's folder (ExePath)
//
//   KxnRptEngineDesigner::Register();          // once, at the program's start
//   form->DesignReport();                       // the form runs it on its report
// or directly:
//   KxnRptEngineDesigner designer;
//   designer.setShareMode(SysInfo()->ShareMode); ...
//   designer.DesignReport(report, templateFile, parent);   // modal; true when saved
//
// DesignReport opens the engine's designer (kx::ReportDesigner) on the report with
// the framework's message boxes for its questions, and saves by share mode:
//   0      the template file, then a copy in the matching "Update/Reports" folder
//          (a "Reports" folder of the path gets "Update" in front of it);
//   1, 2   a template of the system folder gets its local name (the system folder
//          becomes the client folder, "Bin" folders are left out; the designer
//          shows the new name), any other keeps its own; the template is saved
//          there and uploaded to the share server (KxnRptDesignTransfer, connected
//          when the designer opens), with a progress window that can cancel it
//          (KxnRptUploadProgress);
//   other  the template file only.
// Folders are created as needed. A report still named "Untitled" is saved as a
// new file first.

#include "framework/report/form/KxRptDesigner.h"

#include <QObject>
#include <QPointer>
#include <QString>

class KxnRptDesignTransfer;
class QWidget;

namespace kx {
class DesignDocument;
class Report;
class ReportDesigner;
}

class KxnRptEngineDesigner : public QObject, public KxnRptDesigner
{
    Q_OBJECT
    Q_PROPERTY(int SHAREMODE READ shareMode WRITE setShareMode)
    Q_PROPERTY(QString SystemPath READ systemPath WRITE setSystemPath)
    Q_PROPERTY(QString ClientPath READ clientPath WRITE setClientPath)

public:
    explicit KxnRptEngineDesigner(QObject *owner = nullptr);
    ~KxnRptEngineDesigner() override;

    // Makes this the designer every report form opens.
    static void Register();

    int shareMode() const { return ShareMode; }
    void setShareMode(int mode) { ShareMode = mode; }
    QString systemPath() const { return SystemPath; }
    void setSystemPath(const QString &path) { SystemPath = path; }
    QString clientPath() const { return ExePath; }
    void setClientPath(const QString &path) { ExePath = path; }
    // The share server's port for designer uploads (7702; tests use their own).
    void setTransferPort(quint16 port) { m_port = port; }

    // The report form's design run: its report and template file, the form as the
    // designer's parent.
    void DesignReport(TKxnRptForm &form, KxnReport &report) override;
    // Runs the designer modally on the report and its template file; true when the
    // template was saved.
    bool DesignReport(kx::Report &report, const QString &fileName, QWidget *parent = nullptr);
    // The designer window DesignReport runs, not yet shown (hosts and tests).
    kx::ReportDesigner *createDesigner(kx::Report &report, const QString &fileName, QWidget *parent = nullptr);
    // The transfer of the last designer window opened in share mode 1 or 2.
    KxnRptDesignTransfer *transfer() const;

    // The designer's save by share mode (see above); true when the template was saved.
    bool SaveReport(kx::DesignDocument &document);

    // The client folder without its "Bin": the root uploads are allowed from.
    QString clientRoot() const;

private:
    quint16 m_port = 7702;
    QPointer<KxnRptDesignTransfer> m_transfer;
};
