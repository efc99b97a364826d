/*
 * Implements the shared query state and its message routing. Partners live in guarded lists: prune
 * drops destroyed entries, link adds or removes them, and the send routines walk copies so a
 * receiver may relink during a send. Each setter compares with the stored value first.
 * SetDataState goes through the query's HandleMsg, and RequiredField falls back to a look-up by
 * name in the sender's data set.
 */
#include "framework/data/query/KxQueryLinks.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

KxQueryLinks::KxQueryLinks(QObject *sender)
    : m_sender(sender)
{
}

KxQueryLinks::~KxQueryLinks() = default;

void KxQueryLinks::SetDataState(int state)
{
    // An unchanged state sends nothing. Otherwise the query's handler does the storing, and its
    // result is discarded.
    if (state == m_dataState)
        return;
    int result = 0;
    HandleMsg(QString::fromLatin1(KxMsg::SETDATASTATE), state, result);
}

void KxQueryLinks::SetInitialing(bool on)
{
    // This is a depth counter, so nested on/off pairs stay initialising until the outermost off.
    // An off at zero is ignored.
    if (on)
        ++m_initialing;
    else if (m_initialing > 0)
        --m_initialing;
}

void KxQueryLinks::SetOpMaster(bool on)
{
    if (on == m_isOpMaster)
        return;
    m_isOpMaster = on;
    // Only the switch to on is announced, with false as the argument; switching off tells no one.
    if (on)
        notify(KxMsg::SETOPMASTER, false);
}

kx::Field *KxQueryLinks::RequiredField() const
{
    // A live field pointer wins, and with no stored name there is nothing to look up. After a
    // reopen the old field is destroyed and the guarded pointer reads null, so the field of the
    // stored name in the sender's new layout is returned.
    if (m_requiredField || m_requiredFieldName.isEmpty())
        return m_requiredField;
    const auto *ds = qobject_cast<const kx::DataSet *>(m_sender);
    // A sender that is not a kx::DataSet gives null.
    return ds ? ds->findField(m_requiredFieldName) : nullptr;
}

void KxQueryLinks::SetRequiredField(kx::Field *field)
{
    m_requiredField = field;
    // A null field also clears the name, so RequiredField then returns null.
    m_requiredFieldName = field ? field->fieldName() : QString();
}

QObject *KxQueryLinks::RequiredFieldObject() const
{
    return RequiredField();
}

void KxQueryLinks::SetRequiredFieldObject(QObject *field)
{
    // An object that is not a kx::Field clears the required field.
    SetRequiredField(qobject_cast<kx::Field *>(field));
}

QList<QObject *> KxQueryLinks::Chains() const
{
    QList<QObject *> out;
    for (const auto &p : m_chains)
        if (p)
            out << p.data();
    return out;
}

void KxQueryLinks::prune()
{
    m_clients.removeIf([](const QPointer<QObject> &p) { return p.isNull(); });
    m_chains.removeIf([](const QPointer<QObject> &p) { return p.isNull(); });
}

void KxQueryLinks::link(QList<QPointer<QObject>> &list, QObject *partner, bool add)
{
    prune();
    qsizetype index = -1;
    // Partners compare by pointer. After prune the list holds no nulls, so a null partner is never
    // found and removing one does nothing.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i) == partner) {
            index = i;
            break;
        }
    if (partner && add && index < 0)
        list << QPointer<QObject>(partner);
    else if (!add && index >= 0)
        list.removeAt(index);
}

void KxQueryLinks::sendToChains(const QString &msg, const QVariant &arg)
{
    prune();
    const auto chains = m_chains;
    for (const auto &c : chains)
        if (c)
            SendKxnMsg(m_sender, c, msg, arg);
}

void KxQueryLinks::forward(const QString &msg, const QVariant &arg)
{
    sendToChains(msg, arg);
    const auto clients = m_clients;
    for (const auto &c : clients)
        if (c)
            SendKxnMsg(m_sender, c, msg, arg);
}

void KxQueryLinks::notify(const char *msg, const QVariant &arg)
{
    // Checked before pruning, so lists holding only destroyed partners still reach forward, which
    // prunes them.
    if (m_chains.isEmpty() && m_clients.isEmpty())
        return;   // nobody listens (a data set filled without a form)
    forward(QString::fromLatin1(msg), arg);
}

void KxQueryLinks::notifyClients(const char *msg, const QVariant &arg)
{
    prune();
    const auto clients = m_clients;
    for (const auto &c : clients)
        if (c)
            SendKxnMsg(m_sender, c, QString::fromLatin1(msg), arg);
}

void KxQueryLinks::notifyChain(const char *msg)
{
    // Sent with no argument; a destroyed or unset chain gets nothing.
    if (m_dbChain)
        SendKxnMsg(m_sender, m_dbChain, QString::fromLatin1(msg));
}
