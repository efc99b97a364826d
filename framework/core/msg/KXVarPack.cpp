/*
 * Stores lines in a vector searched linearly by case-insensitive name, and each line pairs its
 * visible entry with a raw key pointer set when an object is attached. SetVarObj watches each
 * attached object through a direct connection to its destroyed signal, and the slot removes every
 * line keyed by that object. Lookups and snapshots skip any line whose key is set but whose
 * pointer has already gone null. GetVarAs, GetVarBool and GetVarInt all read through GetValue and
 * convert with the platform text converters.
 */
#include "framework/core/msg/KXVarPack.h"

#include "platform/vcl/DelphiFormat.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <optional>

namespace {

std::optional<int> delphiStrToInt(const QString &text)
{
    int v = 0;
    if (!TryStrToInt(text, v))
        return std::nullopt;
    return v;
}

std::optional<double> delphiStrToFloat(const QString &text)
{
    double v = 0;
    if (!TryStrToFloat(text, v))
        return std::nullopt;
    return v;
}

} // namespace

KxnVarPack::KxnVarPack(QObject *parent)
    : QObject(parent)
{
}

KxnVarPack::~KxnVarPack()
{
    // Each watch is dropped so that an object destroyed later cannot call objectDestroyed on a bag
    // that no longer exists.
    for (auto it = m_watched.cbegin(); it != m_watched.cend(); ++it)
        QObject::disconnect(it.value());
}

bool KxnVarPack::IsValidName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('='));
}

int KxnVarPack::indexOf(const QString &name) const
{
    // The first matching line wins. The result indexes the full vector, and skipped lines still
    // count in it, so it is what IndexOfName returns.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Line &line = m_entries[i];
        if (line.key && line.entry.object.isNull())
            continue;   // its object is being destroyed: the line is already gone
        if (line.entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool KxnVarPack::SetVar(const QString &name, const QString &value)
{
    if (!IsValidName(name))
        return false;
    const int i = indexOf(name);
    if (i >= 0) {
        // The name is rewritten as well, so the latest spelling is kept: "Foo" set again as "FOO"
        // becomes the line "FOO". The object and key stay as they were.
        m_entries[size_t(i)].entry.name = name;
        m_entries[size_t(i)].entry.value = value;
    } else {
        m_entries.push_back(Line{Entry{name, value, nullptr}, nullptr});
    }
    return true;
}

bool KxnVarPack::SetVarObj(const QString &name, const QString &value, QObject *obj)
{
    if (!IsValidName(name))
        return false;
    const int i = indexOf(name);
    if (i >= 0) {
        Line &line = m_entries[size_t(i)];
        line.entry.name = name;
        line.entry.value = value;
        line.entry.object = obj;
        // A null obj clears the key too, which turns the line back into a plain one. An object
        // attached before keeps its watch.
        line.key = obj;
    } else {
        m_entries.push_back(Line{Entry{name, value, obj}, obj});
    }
    watch(obj);
    return true;
}

void KxnVarPack::DelVar(const QString &name)
{
    const int i = indexOf(name);
    if (i >= 0)
        m_entries.erase(m_entries.begin() + i);
}

void KxnVarPack::DelVarIfObj(const QString &name, const QObject *obj)
{
    const int i = indexOf(name);
    // The comparison is by key, so a null obj matches only a line that carries no object.
    if (i >= 0 && m_entries[size_t(i)].key == obj)
        m_entries.erase(m_entries.begin() + i);
}

void KxnVarPack::Clear()
{
    m_entries.clear();
}

QObject *KxnVarPack::GetVarObj(const QString &name) const
{
    const int i = indexOf(name);
    return i >= 0 ? m_entries[size_t(i)].entry.object.data() : nullptr;
}

QString KxnVarPack::GetValue(const QString &name, const QString &def) const
{
    const int i = indexOf(name);
    return i >= 0 ? m_entries[size_t(i)].entry.value : def;
}

// GetVarAs: the preset is "" for kind 0, false for kind 1 and the integer 0 for every other
// kind; an absent or empty value gives the preset. Otherwise:
//   1, 2  the text as an integer, greater than 0 (Boolean)
//   3     the text as a floating-point number
//   4, 5  the text as an integer
//   6     the text read as a date and time, written back as "mm/dd/yyyy"
//   other the text
// When the text does not convert, the result is the raw text (a string variant).
QVariant KxnVarPack::GetVarAs(const QString &name, unsigned kind) const
{
    // Kind 0 presets an empty string, kind 1 presets false, and every other kind, including 2 and
    // 6, presets the integer 0.
    QVariant preset;
    if (kind == vkString)
        preset = QString();
    else if (kind == vkBool)
        preset = false;
    else
        preset = 0;

    const QString text = GetValue(name);
    if (text.isEmpty())
        return preset;

    switch (kind) {
    case vkString:
        return text;
    case vkBool:
    case vkBool2:
        // For example, "3" gives true, "0" gives false and "abc" gives the string "abc".
        if (const auto v = delphiStrToInt(text))
            return *v > 0;
        return text;
    case vkFloat:
        if (const auto v = delphiStrToFloat(text))
            return *v;
        return text;
    case vkInt:
    case vkInt2:
        if (const auto v = delphiStrToInt(text))
            return *v;
        return text;
    case vkDate:
        if (QDateTime v; TryStrToDateTime(text, v))
            return FormatDateTime(QStringLiteral("mm/dd/yyyy"), v);
        return text;
    default:
        return text;
    }
}

bool KxnVarPack::GetVarBool(const QString &name, bool def) const
{
    const QString text = GetValue(name);
    // Only converted text counts, and it must be greater than zero: "-1" gives false, not def.
    if (const auto v = delphiStrToInt(text))
        return *v > 0;
    return def;
}

int KxnVarPack::GetVarInt(const QString &name, int def) const
{
    const QString text = GetValue(name);
    if (const auto v = delphiStrToInt(text))
        return *v;
    return def;
}

std::vector<KxnVarPack::Entry> KxnVarPack::Snapshot() const
{
    std::vector<Entry> out;
    out.reserve(m_entries.size());
    for (const Line &line : m_entries) {
        // Each copy keeps its QPointer, so an object destroyed after the snapshot still reads as
        // null from the copy.
        if (line.key && line.entry.object.isNull())
            continue;
        out.push_back(line.entry);
    }
    return out;
}

QStringList KxnVarPack::Lines() const
{
    QStringList out;
    for (const Entry &e : Snapshot())
        out << e.name + QLatin1Char('=') + e.value;
    return out;
}

void KxnVarPack::watch(QObject *obj)
{
    // There is one connection per object, however many lines carry it. The lambda has this as its
    // context, so Qt also drops the connection if the bag dies first.
    if (!obj || m_watched.contains(obj))
        return;
    m_watched.insert(obj, connect(obj, &QObject::destroyed, this,
                                  [this, obj] { objectDestroyed(obj); }, Qt::DirectConnection));
}

void KxnVarPack::objectDestroyed(QObject *obj)
{
    // Lines are matched by key, because by now the QPointer inside each entry is already null.
    m_watched.remove(obj);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [obj](const Line &line) { return line.key == obj; }),
                    m_entries.end());
}
