#pragma once

// KxnRptDesigner: the framework's report designer component, what a report form's
// design command opens. Its settings, given by the form before each design run:
//   SHAREMODE   the environment's share mode (0 local, 1 and 2 networked)
//   SystemPath  the environment's system folder
//   ClientPath  the executable's folder
//
//   KxnRptDesigner designer(form);
//   designer.setShareMode(SysInfo()->ShareMode); ...
//   designer.DesignReport(report, templateFile, form);   // modal; true when saved
//
// DesignReport opens the engine's designer (kx::ReportDesigner) on the report with
// the framework's message boxes for its questions, and saves by share mode:
//   0      the template file, then a copy in the matching "Update/Reports" folder
//          (a "Reports" folder of the path gets "Update" in front of it);
//   1, 2   the file name is made local (the system folder becomes the client
//          folder, "Bin" folders are left out; the designer shows the new name),
//          the template is saved there and uploaded to the share server
//          (KxnRptDesignTransfer, connected when the designer opens);
//   other  the template file only.
// Folders are created as needed. A report still named "Untitled" is saved as a
// new file first.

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

class KxnRptDesigner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int SHAREMODE READ shareMode WRITE setShareMode)
    Q_PROPERTY(QString SystemPath READ systemPath WRITE setSystemPath)
    Q_PROPERTY(QString ClientPath READ clientPath WRITE setClientPath)

public:
    explicit KxnRptDesigner(QObject *owner = nullptr);
    ~KxnRptDesigner() override;

    int shareMode() const { return m_shareMode; }
    void setShareMode(int mode) { m_shareMode = mode; }
    QString systemPath() const { return m_systemPath; }
    void setSystemPath(const QString &path) { m_systemPath = path; }
    QString clientPath() const { return m_clientPath; }
    void setClientPath(const QString &path) { m_clientPath = path; }
    // The share server's port for designer uploads (7702; tests use their own).
    void setTransferPort(quint16 port) { m_port = port; }

    // Runs the designer modally on the report and its template file; true when the
    // template was saved.
    bool DesignReport(kx::Report &report, const QString &fileName, QWidget *parent = nullptr);
    // The designer window DesignReport runs, not yet shown (hosts and tests).
    kx::ReportDesigner *createDesigner(kx::Report &report, const QString &fileName, QWidget *parent = nullptr);
    // The transfer of the last designer window opened in share mode 1 or 2.
    KxnRptDesignTransfer *transfer() const { return m_transfer; }

    // The designer's save by share mode (see above); true when the template was saved.
    bool SaveReport(kx::DesignDocument &document);

    // Path rules of the save.
    // "…/Reports/…" -> "…/Update/Reports/…" (every "Reports" folder of the path).
    static QString updateCopyPath(const QString &fileName);
    // The file of a template in the system folder as seen from the client: the
    // system folder becomes the client folder (other paths stay).
    static QString clientFilePath(const QString &fileName, const QString &systemPath, const QString &clientPath);
    // The path without its "Bin" folders.
    static QString withoutBinFolders(const QString &fileName);
    // The client folder without its "Bin": the root uploads are allowed from.
    QString clientRoot() const;

private:
    int m_shareMode = 0;
    QString m_systemPath;
    QString m_clientPath;
    quint16 m_port = 7702;
    QPointer<KxnRptDesignTransfer> m_transfer;
};
