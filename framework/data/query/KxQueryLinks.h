#pragma once

// KxQueryLinks: the state and the links a framework query shares with its chains.
//
// Both framework queries (KxnQuery and KxnAdoQry) keep the same run-time state (data
// state, initialising depth, operating-master flag, the aborted-update flag, the
// required field) and talk to the same partners: the chains registered by "AddChn"
// (detail datasets, master-slave links), the clients registered by "AddClient"
// (KxnQuery only; the list stays empty elsewhere) and the one DBChain the query is the
// detail of. This mix-in owns that state and the routines around it; the query class
// inherits it next to its dataset base and passes itself as the sender of the messages.
//
// Messages go to the chains first, then the clients, each list pruned of destroyed
// objects first and walked as a copy, so a partner may register or unregister while
// it is being told.

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace kx {
class Field;
}

class KxQueryLinks
{
public:
    KxQueryLinks(const KxQueryLinks &) = delete;
    KxQueryLinks &operator=(const KxQueryLinks &) = delete;

    // The command handler of the query's message object.
    virtual void HandleMsg(const QString &command, const QVariant &arg, int &result) = 0;

    int DataState() const { return m_dataState; }
    // A changed state runs the query's SETDATASTATE command (stored, then forwarded).
    void SetDataState(int state);
    QObject *DBChain() const { return m_dbChain; }
    void SetDBChain(QObject *chain) { m_dbChain = chain; }
    bool isInitialing() const { return m_initialing > 0; }
    void SetInitialing(bool on); // True adds one, False subtracts one (not below 0)
    bool isOpMaster() const { return m_isOpMaster; }
    // Turning it on tells the chains and clients that they are not the master.
    void SetOpMaster(bool on);
    bool isUpdateAborted() const { return m_isUpdateAborted; }

    // The field that must not be blank in a detail row ("CHKRQRFLD"). It is kept by name
    // as well: a data set's default fields are made anew at each open, and the field of
    // that name in the new layout is the required one.
    kx::Field *RequiredField() const;
    void SetRequiredField(kx::Field *field);
    QObject *RequiredFieldObject() const;
    void SetRequiredFieldObject(QObject *field);

    // Registered chains (destroyed ones left out).
    QList<QObject *> Chains() const;

protected:
    explicit KxQueryLinks(QObject *sender);
    virtual ~KxQueryLinks();

    // Drops destroyed chains and clients.
    void prune();
    // Adds (once) or removes a partner of one list; a null partner is never added.
    void link(QList<QPointer<QObject>> &list, QObject *partner, bool add);
    // Sends msg to the chains only.
    void sendToChains(const QString &msg, const QVariant &arg = {});
    // Sends msg to the chains, then the clients.
    void forward(const QString &msg, const QVariant &arg = {});
    void notify(const char *msg, const QVariant &arg = {});
    // Sends msg to the clients only.
    void notifyClients(const char *msg, const QVariant &arg = {});
    // Sends msg to the DBChain only.
    void notifyChain(const char *msg);

    QList<QPointer<QObject>> m_chains;
    QList<QPointer<QObject>> m_clients;
    QPointer<QObject> m_dbChain;
    QPointer<kx::Field> m_requiredField;
    QString m_requiredFieldName;
    int m_dataState = 1;
    int m_initialing = 0;
    bool m_isOpMaster = false;
    bool m_isUpdateAborted = false;

private:
    QObject *m_sender;
};
