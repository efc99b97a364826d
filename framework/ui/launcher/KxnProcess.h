#pragma once

// KxnProcess: one opened process of the launcher (its form, definition, request and
// activity-log entry). It lives from its creation in KxnLauncher::ExecProcess until the
// launcher removes it, which happens when its form is destroyed (DoClose).

#include "framework/ui/launcher/KxnRequestInfo.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class KxnLauncher;

class KxnProcess : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Nr READ Nr)
    Q_PROPERTY(QString ERI READ ERI)
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(QString Caption READ Caption)
    Q_PROPERTY(QObject *Form READ Form)
    Q_PROPERTY(int DataState READ DataState WRITE SetDataState)
    Q_PROPERTY(bool Activated READ Activated)
    Q_PROPERTY(QString PM READ PM)
    Q_PROPERTY(QString LogERI READ LogERI)
    Q_PROPERTY(bool Modal READ Modal WRITE SetModal)
    Q_PROPERTY(bool Transporting READ Transporting WRITE SetTransporting)

public:
    struct Definition
    {
        QString ERI, Name, Caption, PM;
        int Nr = 0;
    };

    explicit KxnProcess(KxnLauncher *launcher);
    KxnProcess(KxnLauncher *launcher, const Definition &definition, QObject *form);
    ~KxnProcess() override;   // closes the activity-log entry

    int Nr() const { return m_def.Nr; }
    QString ERI() const { return m_def.ERI; }
    QString Name() const { return m_def.Name; }
    QString Caption() const { return m_def.Caption; }
    QString PM() const { return m_def.PM; }
    QObject *Form() const { return m_form; }
    int DataState() const { return m_dataState; }
    void SetDataState(int state) { m_dataState = state; }
    bool Activated() const { return m_activated; }
    QString LogERI() const { return m_logERI; }
    bool Modal() const { return m_modal; }
    void SetModal(bool modal);
    bool Transporting() const { return m_transporting; }
    void SetTransporting(bool on) { m_transporting = on; }
    KxnProcess *Caller() const { return m_caller; }
    void SetCaller(KxnProcess *caller) { m_caller = caller; }
    KxnRequestInfo *Request() const { return m_request; }
    KxnLauncher *Launcher() const;

    // Opens the activity-log entry and sends "SetProcess" (sender: the process) to the form.
    void AttachForm();
    // Takes a request left for this process, then shows the form (see the .cpp).
    void ShowForm();
    // "LOCATE" with the ERI to the form; true when the form answered that it shows the
    // record (its data controller says why when it does not).
    bool Locate(const QString &eri);
    // Invokable: the function-button toolbar logs its clicks through it by name.
    Q_INVOKABLE void LogAction(const QString &action, const QString &content);
    // Whether the user may use the operation letter in this process: the launcher's rights
    // check under the number of the process's definition (everything is allowed while the
    // launcher has no check, or without a launcher the rights object's check by name).
    bool IsPermitted(const QString &letter) const;
    void DoActivate();
    // Cancels an unanswered request, fires OnClose and lets the launcher remove the
    // process (which frees it: nothing of it may be used afterwards).
    void DoClose();
    bool SendFormMsg(QObject *sender, const QString &msg, int &result, const QVariant &arg = {});

    std::function<void(KxnProcess *process)> OnClose;

private:
    QPointer<KxnLauncher> m_launcher;
    Definition m_def;
    QPointer<QObject> m_form;
    QPointer<KxnProcess> m_caller;
    QPointer<KxnRequestInfo> m_request;
    QString m_logERI;
    int m_dataState = 1;
    bool m_activated = false;
    bool m_modal = false;
    bool m_transporting = false;
    bool m_closing = false;
};
