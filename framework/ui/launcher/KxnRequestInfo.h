#pragma once

// KxnRequestInfo: a request one process leaves for another (pick a customer and answer
// with its key). The requester registers it under "REQUESTINFO_" + the target process's
// ERI (RegisterFor) before running that process; the process takes it when it is shown
// (KxnProcess::ShowForm) and answers it once.
//
// Messages go through the requester's message object with the request as the sender:
// "ProcessConnected" when a process took it, "ProcessRepliedOk" / "ProcessRepliedCancel"
// on the answer (only while the requester waits).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class KxnMsgObj;
class KxnProcess;

class KxnRequestInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList Params READ Params WRITE SetParams)
    Q_PROPERTY(bool IsWaiting READ IsWaiting WRITE SetWaiting)
    Q_PROPERTY(bool IsReplied READ IsReplied)
    Q_PROPERTY(bool IsCancelled READ IsCancelled)
    Q_PROPERTY(QString ReplyText READ ReplyText)

public:
    explicit KxnRequestInfo(KxnMsgObj *requester = nullptr, QObject *owner = nullptr);
    ~KxnRequestInfo() override;

    // name=value lines (CATCHFLD, WHERE2, WHEREC, ORDERBY, BEGINVALUE, MULTISELECT, ...)
    QStringList Params() const { return m_params; }
    void SetParams(const QStringList &params) { m_params = params; }
    QString Param(const QString &name) const;
    void SetParam(const QString &name, const QString &value);

    KxnProcess *Target() const;
    KxnMsgObj *Requester() const;
    void SetRequester(KxnMsgObj *requester);
    bool IsWaiting() const { return m_waiting; }
    void SetWaiting(bool on) { m_waiting = on; }
    bool IsReplied() const { return m_replied; }
    bool IsCancelled() const { return m_cancelled; }
    QString ReplyText() const { return m_reply; }

    // Leaves the request in the environment object's registry for the process of that ERI.
    void RegisterFor(const QString &prcERI);
    void Unregister();

    void Connect(KxnProcess *process);
    void ReplyOk(const QString &text);
    void ReplyCancel(const QString &text);

    std::function<void(KxnRequestInfo *request)> OnConnected;
    std::function<void(KxnRequestInfo *request, bool ok)> OnReplied;

private:
    void reply(bool ok, const QString &text);

    QStringList m_params;
    QPointer<KxnProcess> m_target;
    QPointer<KxnMsgObj> m_requester;
    QString m_registeredAs;
    bool m_waiting = false;
    bool m_replied = false;
    bool m_cancelled = false;
    QString m_reply;
};
