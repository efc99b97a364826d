#pragma once

// Named messages between framework components, and access to published properties by name.
//
// A participating component creates one KxnMsgObj owned by itself (the QObject parent),
// publishes it as Q_PROPERTY(QObject* KxMsgObj ...) and answers in the message object's
// OnMsg. A sender needs only the target and the message name (see KxMsgNames.h); names are
// compared without regard to case by the handlers (KxMsg::is).
//
// Arguments travel as QVariant: an invalid QVariant for "nil", a QString for a text, a
// QObject* for an object, and KxMsgArgPtr(&record) for a record the handler may write back.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class KxnMsgObj;
class KxnVarPack;

// OnMsg(oMsgObj, oSender, tMsg, pArg, lResult): lResult is preset to 0.
using KxnMsgObjEvent = std::function<void(KxnMsgObj *msgObj, QObject *sender, const QString &msg,
                                          const QVariant &arg, int &result)>;

class KxnMsgObj : public QObject
{
    Q_OBJECT
public:
    // The owner is the QObject parent.
    explicit KxnMsgObj(QObject *owner = nullptr);
    KxnMsgObj(QObject *owner, KxnMsgObjEvent onMsg);

    QObject *Owner() const { return parent(); }

    // Sends with this object's owner as the sender (SendKxnMsg). 0 while designing.
    virtual int SendMsg(QObject *target, const QString &msg, const QVariant &arg = {});
    // Fires OnMsg with the result preset to 0 and returns the result; 0 without a handler
    // or while designing. The handler may delete this object or its owner: nothing of this
    // object is touched after the handler has run.
    virtual int DoMsg(QObject *sender, const QString &msg, const QVariant &arg = {});

    // There is no form designer; the flag exists so that design-time paths stay testable.
    bool Designing() const { return m_designing; }
    void SetDesigning(bool on) { m_designing = on; }

    KxnMsgObjEvent OnMsg;

private:
    bool m_designing = false;
};

// Delivers a message synchronously: to the target's KxMsgObj property, else to the last
// KxnMsgObj the target owns directly. 0 for a null target or when no message object is found.
// An exception thrown by the handler passes on to the caller.
int SendKxnMsg(QObject *sender, QObject *target, const QString &msg, const QVariant &arg = {});
// True when upperText (a message already upper-cased) is the message name upper-cased;
// compares in place, as handlers test a message against many names.
bool KxIsMsg(const QString &upperText, const char *name);
// A message name in capitals, as KxIsMsg compares it (what QString::toUpper gives);
// ASCII names, all of the framework's, are converted without the general case tables.
QString KxMsgUpper(const QString &msg);

// The value of the target's published property KxMsgObj; null when it has none.
QObject *GetKxnMsgObj(const QObject *target);
// The last KxnMsgObj among the components the target owns itself (direct children only:
// message objects of nested controls belong to those controls).
KxnMsgObj *FindKxnMsgObj(const QObject *target);

// Sends msg to the object of every line of the registry, in order, with sender as the
// sender and no argument. With a non-empty category only lines whose value equals it
// (without regard to case) are reached. An empty msg sends "SysInfoChanged". The lines are
// copied first, so handlers may register, unregister or destroy singletons meanwhile; an
// object destroyed during the walk is skipped. Returns the number of objects reached.
int BroadcastKxnMsg(QObject *sender, const KxnVarPack *registry, const QString &msg,
                    const QString &category = {});

// --- Published properties by name (Q_PROPERTY declarations; names ignore case) -------------
// A null object or a missing property gives the default or does nothing. "Ordinal" means an
// integer, Boolean, enumeration or character property. A 64-bit property reads whole when its
// value fits an int; otherwise GetOrdPropValue reports it not found (and the Def readers give
// their default) rather than a cut value.
bool HasPublishedProp(const QObject *obj, const QString &name);
int GetOrdPropValue(const QObject *obj, const QString &name, bool *found = nullptr);
int GetOrdPropDef(const QObject *obj, const QString &name, int def);
bool GetBoolPropDef(const QObject *obj, const QString &name, bool def);
bool SetOrdPropValue(QObject *obj, const QString &name, int value);
QString GetStrPropValue(const QObject *obj, const QString &name, bool *found = nullptr);
QString GetStrPropDef(const QObject *obj, const QString &name, const QString &def);
bool SetStrPropValue(QObject *obj, const QString &name, const QString &value);
// Object properties (a pointer does not fit an ordinal on 64-bit systems).
QObject *GetObjProp(const QObject *obj, const QString &name);
bool SetObjProp(QObject *obj, const QString &name, QObject *value);

// A record passed by address as a message argument; the handler may write into it.
template<typename T>
QVariant KxMsgArgPtr(T *record)
{
    return QVariant::fromValue(record);
}
template<typename T>
T *KxMsgArgAs(const QVariant &arg)
{
    return arg.metaType() == QMetaType::fromType<T *>() ? arg.value<T *>() : nullptr;
}
