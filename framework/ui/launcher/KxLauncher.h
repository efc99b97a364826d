#pragma once

// KxnLauncher: opens business processes (forms) by name, by process-definition ERI or by
// a record, keeps one instance per process, loads the runtime packages holding their
// classes, starts external programs defined as processes, and passes requests between
// processes. The host program creates it after its login; the SMS server never does.
//
// Forms are made through the class registry (KxClassRegistry.h) and shown as sub-windows
// of the MDI area when one is set. Every error box has an empty title, button code 0 and
// a 10000 ms time-out, and is logged instead of shown while the launcher is silent.
//
// What the launcher asks of the process definitions, rights and activity log goes
// through Services, which start out with the framework's own objects: the process schema
// (KxnXMLPcSchemas), the rights (IsPrcNrPermitted with the number the launcher read from
// the definition, so a process the registry does not list is checked under its own
// number) and the activity log (KxnActLog). A host or a test may replace an entry; an
// empty entry means no schema element, everything permitted, no log. Process names and ERIs come from the process registry (KxnPDInfo)
// and, for processes it does not list, from P_PRC.

#include "framework/data/controller/KxTransferHost.h"

#include <QDomElement>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class KxnPackage;
class KxnProcess;
class QMdiArea;
class QMdiSubWindow;

class KxnLauncher : public QObject, public KxnTransferHost
{
    Q_OBJECT
    Q_PROPERTY(bool Silent READ Silent WRITE SetSilent)
    Q_PROPERTY(bool Busy READ Busy)
    Q_PROPERTY(QString LastERI READ LastERI)
    Q_PROPERTY(int LastNr READ LastNr)
    Q_PROPERTY(QString LastName READ LastName)
    Q_PROPERTY(bool isShowLoadTime MEMBER isShowLoadTime)
    Q_PROPERTY(bool isOpenDetailPage MEMBER isOpenDetailPage)

public:
    struct ServiceHooks
    {
        // The schema element of a process definition (attributes NR, CP, CL, PK, PM, AT, BO).
        std::function<QDomElement(const QString &prcName)> GetPrcNode;
        // Whether the user may do action ("X": run) in the process; prcNr is the number
        // of the process's definition (schema element or P_PRC row).
        std::function<bool(const QString &prcName, int prcNr, const QString &action)> IsPrcPermitted;
        // Whether the repository marks a process without schema element as modal.
        std::function<bool(const QString &prcERI)> IsPrcModal;
        // Activity log: an entry for the process number (its ERI), closing it, an action row.
        std::function<QString(int prcNr)> OpenLog;
        std::function<void(const QString &logERI)> CloseLog;
        std::function<void(const QString &logERI, const QString &action, const QString &content)> LogAction;
    };

    using LauncherEvent = std::function<void(KxnLauncher *launcher, KxnProcess *process)>;

    explicit KxnLauncher(QObject *owner = nullptr);
    ~KxnLauncher() override;

    QMdiArea *MdiArea() const;
    void SetMdiArea(QMdiArea *area);

    bool Silent() const { return m_silent; }
    void SetSilent(bool on) { m_silent = on; }
    bool Busy() const { return m_busy; }
    bool ClosingAll() const { return m_closingAll; }
    bool OpeningRecord() const { return m_openingRecord; }
    QString LastERI() const { return m_lastERI; }
    int LastNr() const { return m_lastNr; }
    QString LastName() const { return m_lastName; }
    // Milliseconds since the last ExecProcess started (-1 before the first).
    qint64 ElapsedSinceLastRequest() const;

    QList<KxnProcess *> Processes() const;
    int ProcessCount() const;
    KxnProcess *CurrentProcess() const;
    QList<KxnPackage *> Packages() const;

    KxnPackage *FindPackage(const QString &fileName) const;
    KxnProcess *FindProcess(const QString &name) const;
    KxnProcess *RunProcess(const QString &name, bool transporting = false, bool modal = false);
    KxnProcess *ExecProcess(const QString &prcERI, bool transporting = false, bool modal = false);
    // Whether the user may do action (an operation letter) in the process of that ERI,
    // checked as ExecProcess checks the run right: under the number of the process's
    // definition. False for a process without definition.
    bool IsPrcActionPermitted(const QString &prcERI, const QString &action);
    QObject *CreateDataModule(const QString &prcName);
    // The transfer host: the launcher installs itself while it lives, so a document
    // transfer reaches the forms and data modules of processes.
    QObject *FindProcessForm(const QString &prcName) override;
    QObject *NewProcessDataModule(const QString &prcName) override;
    // Starts an external program; returns whether it started.
    bool RunExternal(const QString &commandLine, bool wait);
    void ActivateProcess(KxnProcess *process, bool modal);
    void LoadPackages(const QString &packageName, const QString &caption);
    void SetCurrentProcess(KxnProcess *process);
    void RemoveProcess(KxnProcess *process);
    bool SendProcessMsg(QObject *sender, const QString &prcName, const QString &msg, const QVariant &arg,
                        int &result);
    // Opens the record's process and shows the record there; null (the user told why)
    // when no process opened or the process did not show the record.
    KxnProcess *OpenRecordByERI(const QString &eri);
    KxnProcess *OpenRecordByKey(const QString &table, const QString &field, const QString &condition,
                                const QString &value);
    // Closes every open form, the last opened first; a form may refuse to close.
    void CloseAll();
    // The close query of the host (the main window, else the window of the MDI area): the
    // open forms close as CloseAll closes them, the last opened first, each asking its own
    // close query (a document being edited: save, drop or stay). The first form that stays
    // ends it (false; the forms before it are not asked) and keeps the host open; true when
    // no form is left. The launcher runs it on every close of the host, whoever closes it
    // (the user, CloseMainForm).
    bool CloseQuery();

    // A transport shows its form with drawing suspended and resumes it here when done.
    void EndTransport();
    void NoteTransportRedraw() { m_transportRedraw = true; }

    // The information file RunExternal writes for a program (folder created when missing).
    static QString InfoFileName(const QString &program);
    static void WriteInfoFile(const QString &fileName);
    // The program and arguments of a command line with the macros [I] [S] [U] [C] [D] [P]
    // [V] expanded, each argument expanded on its own. Raises for a program outside the
    // install's folders.
    static QStringList ExpandCommand(const QString &commandLine, const QString &infoFile);

    static bool IsValidERI(const QString &eri);

    // A form shows how long its process took to open ("caption (seconds)") in its title.
    bool isShowLoadTime = false;
    // One-shot: the next form that wakes up starts on its detail page (the form clears it).
    bool isOpenDetailPage = false;

    ServiceHooks Services;
    std::function<void(KxnLauncher *launcher, const QString &eri, const QString &name)> OnBeforeRun;
    LauncherEvent OnProcessActivate;
    LauncherEvent OnProcessCreated;
    LauncherEvent OnCurrentChanged;
    LauncherEvent OnProcessClosed;
    LauncherEvent OnModalChanged;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct BusyFlag;
    bool isHost(const QObject *watched) const;
    // Closes the form of a process (its sub-window); false when the form refused.
    bool closeProcess(KxnProcess *process);
    // A process whose form runs a command now (its record navigator acting, one of its
    // controllers busy); null when none does.
    const KxnProcess *busyProcess() const;
    // Closes the host again once no nested loop of a form runs and no command is on the
    // stack (one close waits at a time).
    void closeHostLater(QWidget *host);
    // Notes the event loop level the host's events come in at while no box, menu, modal
    // window or counted nested loop is up.
    void noteHostLoopLevel();
    // Whether the thread runs an event loop deeper than the host's own (a menu, a dialog
    // or a drag run by exec() inside a form's work).
    bool deeperLoopRuns() const;
    // How soon a host close put off by a running command is tried again.
    static constexpr int kBusyCloseRetryMs = 20;
    void error(const QString &text) const;
    QString prcERIByName(const QString &name) const;
    QString prcNameByERI(const QString &eri) const;
    QObject *createForm(const QString &className, const QString &prcName, const QString &caption,
                        QString &cause);
    void trackForm(KxnProcess *process, QObject *form);
    void onSubWindowActivated(QMdiSubWindow *window);

    QPointer<QMdiArea> m_mdiArea;
    QList<QPointer<KxnProcess>> m_processes;
    QList<QPointer<KxnPackage>> m_packages;
    QPointer<KxnProcess> m_current;
    bool m_busy = false;
    bool m_closingAll = false;
    bool m_openingRecord = false;
    bool m_silent = false;
    bool m_transportRedraw = false;
    bool m_hostCloseWaits = false;
    int m_hostLoopLevel = -1;   // none noted yet
    QString m_lastERI, m_lastName;
    int m_lastNr = 0;
    QElapsedTimer m_started;
};

// The launcher the host created; null when none exists.
KxnLauncher *Launcher();
