/*
 * Routes named messages to KxnMsgObj handlers and reads or writes QObject properties by name
 * through Qt's meta-object system. SendKxnMsg finds a target's KxnMsgObj first through a readable
 * object-valued KxMsgObj property, then among its direct children, and runs that object's OnMsg
 * handler; BroadcastKxnMsg repeats this over a snapshot of a registry. Every property helper goes
 * through findProperty, which matches a name exactly, then case-insensitively, and remembers the
 * answer per thread for each class and name. Both caches are emptied once they pass 4096 entries.
 * KxMsgUpper and KxIsMsg compare message names on ASCII fast paths and fall back to general
 * upper-casing for other characters.
 */
#include "framework/core/msg/KXMsgObj.h"

#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"

#include <QHash>
#include <QMetaProperty>

#include <cstring>
#include <limits>

KxnMsgObj::KxnMsgObj(QObject *owner)
    : QObject(owner)
{
}

KxnMsgObj::KxnMsgObj(QObject *owner, KxnMsgObjEvent onMsg)
    : QObject(owner)
    , OnMsg(std::move(onMsg))
{
}

int KxnMsgObj::SendMsg(QObject *target, const QString &msg, const QVariant &arg)
{
    if (m_designing)
        return 0;
    // The target sees the owner, parent(), as the sender, not this message object.
    return SendKxnMsg(parent(), target, msg, arg);
}

int KxnMsgObj::DoMsg(QObject *sender, const QString &msg, const QVariant &arg)
{
    // Design state or a missing handler answers 0, as does a handler that leaves result untouched.
    if (m_designing || !OnMsg)
        return 0;
    // The handler may destroy this object (for example by freeing its owner): run a copy
    // and touch no member afterwards.
    const KxnMsgObjEvent handler = OnMsg;
    int result = 0;
    handler(this, sender, msg, arg, result);
    return result;
}

namespace {

int lookUpProperty(const QMetaObject *meta, const QString &name)
{
    // The exact, case-sensitive name is tried first; only on a miss does the scan run, returning
    // the lowest matching index, so "tablenr" finds "TableNr".
    const int exact = meta->indexOfProperty(name.toLatin1().constData());
    if (exact >= 0)
        return exact;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        if (QLatin1String(meta->property(i).name()).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QMetaProperty findProperty(const QObject *obj, const QString &name)
{
    // A null object or an empty name gives an invalid property, so every caller reports not found.
    if (!obj || name.isEmpty())
        return {};
    // Class descriptions never change: the answer for a class and a name is looked up
    // once (per thread) and remembered, as properties are read on every data event.
    thread_local QHash<std::pair<const QMetaObject *, QString>, int> known;
    const QMetaObject *meta = obj->metaObject();
    const auto key = std::make_pair(meta, name);
    auto it = known.constFind(key);
    if (it == known.constEnd()) {
        // Misses are stored too, as -1, so arbitrary names could grow the cache; past 4096 entries
        // it is dropped whole and rebuilt on demand.
        if (known.size() > 4096)
            known.clear();
        it = known.insert(key, lookUpProperty(meta, name));
    }
    return it.value() >= 0 ? meta->property(it.value()) : QMetaProperty();
}

bool isOrdinal(const QMetaProperty &p)
{
    // Enum properties count as ordinal and are later read with toInt.
    if (p.isEnumType())
        return true;
    switch (p.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
        return true;
    default:
        return false;
    }
}

bool isString(const QMetaProperty &p)
{
    const int id = p.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray;
}

bool isObject(const QMetaProperty &p)
{
    return p.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

} // namespace

bool HasPublishedProp(const QObject *obj, const QString &name)
{
    return findProperty(obj, name).isValid();
}

int GetOrdPropValue(const QObject *obj, const QString &name, bool *found)
{
    const QMetaProperty p = findProperty(obj, name);
    if (!p.isValid() || !p.isReadable() || !isOrdinal(p)) {
        if (found)
            *found = false;
        return 0;
    }
    const QVariant v = p.read(obj);
    const int type = p.metaType().id();
    // LongLong and ULongLong always take this path; Long and ULong only where long is wider than
    // int.
    if (type == QMetaType::LongLong || type == QMetaType::ULongLong
        || ((type == QMetaType::Long || type == QMetaType::ULong) && sizeof(long) > sizeof(int))) {
        // A 64-bit value comes back whole or not at all: cutting it would give a
        // different number that looks valid.
        bool fits = false;
        qint64 whole = 0;
        if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
            const quint64 u = v.toULongLong();
            // For example an unsigned 3000000000 is above 2147483647, so found is false and 0 is
            // returned.
            fits = u <= quint64(std::numeric_limits<int>::max());
            whole = qint64(u);
        } else {
            whole = v.toLongLong();
            fits = whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max();
        }
        if (found)
            *found = fits;
        return fits ? int(whole) : 0;
    }
    if (found)
        *found = true;
    // A QChar comes back as its UTF-16 code unit, so 'A' gives 65.
    if (type == QMetaType::QChar)
        return v.value<QChar>().unicode();
    if (p.isEnumType())
        return v.toInt();
    return int(v.toLongLong());
}

int GetOrdPropDef(const QObject *obj, const QString &name, int def)
{
    bool found = false;
    const int v = GetOrdPropValue(obj, name, &found);
    return found ? v : def;
}

bool GetBoolPropDef(const QObject *obj, const QString &name, bool def)
{
    bool found = false;
    const int v = GetOrdPropValue(obj, name, &found);
    // A missing or unfitting property gives def; otherwise only positive values are true, and 0 or
    // negative is false.
    return found ? v > 0 : def;
}

bool SetOrdPropValue(QObject *obj, const QString &name, int value)
{
    const QMetaProperty p = findProperty(obj, name);
    if (!p.isValid() || !p.isWritable() || !isOrdinal(p))
        return false;
    QVariant v;
    // Any nonzero int, negative included, writes true.
    if (p.metaType().id() == QMetaType::Bool)
        v = value != 0;
    else if (p.metaType().id() == QMetaType::QChar)
        v = QVariant::fromValue(QChar(char16_t(value)));
    else
        v = value;
    // Enum properties take the int as it is; other types must convert to the property's type or
    // nothing is written and false is returned.
    if (!p.isEnumType() && !v.convert(p.metaType()))
        return false;
    return p.write(obj, v);
}

QString GetStrPropValue(const QObject *obj, const QString &name, bool *found)
{
    const QMetaProperty p = findProperty(obj, name);
    // Only QString and QByteArray properties are strings here; a QByteArray is turned into text by
    // the variant's toString.
    if (!p.isValid() || !p.isReadable() || !isString(p)) {
        if (found)
            *found = false;
        return {};
    }
    if (found)
        *found = true;
    return p.read(obj).toString();
}

QString GetStrPropDef(const QObject *obj, const QString &name, const QString &def)
{
    bool found = false;
    const QString v = GetStrPropValue(obj, name, &found);
    return found ? v : def;
}

bool SetStrPropValue(QObject *obj, const QString &name, const QString &value)
{
    const QMetaProperty p = findProperty(obj, name);
    if (!p.isValid() || !p.isWritable() || !isString(p))
        return false;
    // A QByteArray property receives the UTF-8 bytes of the text.
    if (p.metaType().id() == QMetaType::QByteArray)
        return p.write(obj, value.toUtf8());
    return p.write(obj, value);
}

QObject *GetObjProp(const QObject *obj, const QString &name)
{
    const QMetaProperty p = findProperty(obj, name);
    if (!p.isValid() || !p.isReadable() || !isObject(p))
        return nullptr;
    const QVariant v = p.read(obj);
    // Any QObject-derived pointer type: the stored value is the pointer itself.
    return *static_cast<QObject *const *>(v.constData());
}

bool SetObjProp(QObject *obj, const QString &name, QObject *value)
{
    const QMetaProperty p = findProperty(obj, name);
    if (!p.isValid() || !p.isWritable() || !isObject(p))
        return false;
    if (value) {
        // The value must be of the property's class.
        const QMetaObject *wanted = p.metaType().metaObject();
        // A property type without a known meta-object lets any object through; a null value skips
        // the check and is written as null.
        if (wanted && !value->metaObject()->inherits(wanted))
            return false;
    }
    // The variant is built with the property's own pointer type from the QObject pointer's bits,
    // so the write needs no conversion.
    QVariant v(p.metaType(), &value);
    return p.write(obj, v);
}

QObject *GetKxnMsgObj(const QObject *target)
{
    if (!target)
        return nullptr;
    // Asked for every message sent: whether a class publishes KxMsgObj (and where) is
    // remembered by the class alone, and the pointer is read as the property's reader
    // writes it, without a variant around it.
    thread_local QHash<const QMetaObject *, int> indexOfClass;
    const QMetaObject *meta = target->metaObject();
    auto it = indexOfClass.constFind(meta);
    if (it == indexOfClass.constEnd()) {
        if (indexOfClass.size() > 4096)
            indexOfClass.clear();
        const QMetaProperty p = findProperty(target, QStringLiteral("KxMsgObj"));
        // Classes without a readable object-valued KxMsgObj property are remembered as -1 and
        // answered with null at once.
        it = indexOfClass.insert(meta, p.isValid() && p.isReadable() && isObject(p) ? p.propertyIndex() : -1);
    }
    if (it.value() < 0)
        return nullptr;
    // Any QObject-derived pointer type: the value written is the pointer itself (as
    // GetObjProp reads it).
    QObject *value = nullptr;
    int status = -1;
    // The property reader writes the pointer into slot 0; if it writes nothing, value stays null
    // and null is returned.
    void *argv[] = {&value, nullptr, &status};
    QMetaObject::metacall(const_cast<QObject *>(target), QMetaObject::ReadProperty, it.value(), argv);
    return value;
}

KxnMsgObj *FindKxnMsgObj(const QObject *target)
{
    if (!target)
        return nullptr;
    // Only direct children count; with several, the last in child order handles the message.
    const QList<KxnMsgObj *> owned = target->findChildren<KxnMsgObj *>(Qt::FindDirectChildrenOnly);
    return owned.isEmpty() ? nullptr : owned.last();
}

QString KxMsgUpper(const QString &msg)
{
    // Message names are ASCII: their capitals are made here, without the general case
    // conversion's tables; any other character takes the general conversion.
    const qsizetype n = msg.size();
    const QChar *in = msg.constData();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t u = in[i].unicode();
        // Any character from 0x80 up sends the whole text to the general toUpper.
        if (u >= 0x80)
            return msg.toUpper();
        if (u >= 'a' && u <= 'z')
            break;
    }
    // With no lowercase ASCII letter the text is returned as it is, so "CLOSE" gives itself.
    if (i == n)
        return msg;
    QString out(n, Qt::Uninitialized);
    QChar *o = out.data();
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t u = in[k].unicode();
        // Characters after the first lowercase letter are checked again, since the first loop
        // stopped there.
        if (u >= 0x80)
            return msg.toUpper();
        o[k] = QChar(char16_t(u >= 'a' && u <= 'z' ? u - ('a' - 'A') : u));
    }
    return out;
}

bool KxIsMsg(const QString &upperText, const char *name)
{
    // upperText is expected already upper-case; name's ASCII letters are raised before comparing,
    // so name "close" matches text "CLOSE" but text "Close" fails.
    const qsizetype n = qsizetype(std::strlen(name));
    if (upperText.size() != n)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const uchar c = uchar(name[i]);
        if (c >= 0x80) // not ASCII: the general comparison
            return upperText == QString::fromLatin1(name).toUpper();
        const char16_t up = (c >= 'a' && c <= 'z') ? char16_t(c - 'a' + 'A') : char16_t(c);
        if (upperText.at(i).unicode() != up)
            return false;
    }
    return true;
}

int SendKxnMsg(QObject *sender, QObject *target, const QString &msg, const QVariant &arg)
{
    if (!target)
        return 0;
    // The published property wins over children; qobject_cast turns an object that is not a
    // KxnMsgObj into null, which sends the search to the children.
    KxnMsgObj *mo = qobject_cast<KxnMsgObj *>(GetKxnMsgObj(target));
    if (!mo)
        mo = FindKxnMsgObj(target);
    if (!mo)
        return 0;
    return mo->DoMsg(sender, msg, arg);
}

int BroadcastKxnMsg(QObject *sender, const KxnVarPack *registry, const QString &msg,
                    const QString &category)
{
    if (!registry)
        return 0;
    // An empty message name is replaced by the SYSINFOCHANGED_DEFAULT name.
    const QString name = msg.isEmpty() ? QString::fromLatin1(KxMsg::SYSINFOCHANGED_DEFAULT) : msg;
    // The guard notices a sender destroyed by an earlier handler; later sends then pass null
    // instead of the stale pointer.
    QPointer<QObject> guardSender(sender);
    int reached = 0;
    for (const KxnVarPack::Entry &e : registry->Snapshot()) {
        // An empty category reaches every entry; otherwise the entry's value must equal it
        // ignoring case.
        if (!category.isEmpty() && e.value.compare(category, Qt::CaseInsensitive) != 0)
            continue;
        if (e.object.isNull())
            continue;   // never stored, or destroyed by an earlier handler
        SendKxnMsg(sender && guardSender.isNull() ? nullptr : sender, e.object.data(), name);
        // Counts each live entry sent to, whether or not it had a message object or handler.
        ++reached;
    }
    return reached;
}
