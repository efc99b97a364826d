#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// An ordered bag of name=value lines, each of which may carry an object.
//
// Names match without regard to case; the first line of a name wins; the order of
// insertion is kept and never sorted. Objects stored with lines are not owned: destroying
// the bag leaves them alive. An object that is destroyed takes its line(s) with it, so a
// registry of singletons never hands out a dangling pointer.
//
// A name may not contain "=" (the name part of a line ends at the first "="): such a name
// could never be found again and is refused.
class KxnVarPack : public QObject
{
    Q_OBJECT
public:
    // Kinds of GetVarAs.
    enum VarKind : unsigned {
        vkString = 0,
        vkBool = 1,
        vkBool2 = 2,
        vkFloat = 3,
        vkInt = 4,
        vkInt2 = 5,
        vkDate = 6,
    };

    struct Entry
    {
        QString name;
        QString value;
        QPointer<QObject> object;
    };

    explicit KxnVarPack(QObject *parent = nullptr);
    ~KxnVarPack() override;

    // Replaces the line of that name in place (keeping its object), or appends one.
    // False (and nothing changed) for an empty name or one containing "=".
    bool SetVar(const QString &name, const QString &value);
    // As SetVar, and the line carries obj (which may be null) from now on.
    bool SetVarObj(const QString &name, const QString &value, QObject *obj);
    // Deletes the line of that name; a missing name does nothing.
    void DelVar(const QString &name);
    // Deletes the line of that name only while it carries obj.
    void DelVarIfObj(const QString &name, const QObject *obj);

    // The object of the line; null when the name is absent or its object is gone.
    QObject *GetVarObj(const QString &name) const;
    // The value converted by kind (see the .cpp); kind 0 is the text, "" when absent.
    QVariant GetVarAs(const QString &name, unsigned kind) const;
    QVariant GetVar(const QString &name) const { return GetVarAs(name, vkString); }

    // Typed readers: the default when the name is absent, empty or does not convert.
    QString GetValue(const QString &name, const QString &def = {}) const;
    bool GetVarBool(const QString &name, bool def = false) const;
    int GetVarInt(const QString &name, int def = 0) const;

    bool HasVar(const QString &name) const { return indexOf(name) >= 0; }
    int IndexOfName(const QString &name) const { return indexOf(name); }
    int Count() const { return int(m_entries.size()); }
    void Clear();

    // A copy of the lines: safe to walk while handlers change the bag.
    std::vector<Entry> Snapshot() const;
    // The lines as "name=value" texts, in order.
    QStringList Lines() const;

    static bool IsValidName(const QString &name);

private:
    int indexOf(const QString &name) const;
    void watch(QObject *obj);
    void objectDestroyed(QObject *obj);

    struct Line
    {
        Entry entry;
        const QObject *key = nullptr;   // identity of the object, kept after it is destroyed
    };
    std::vector<Line> m_entries;
    QHash<const QObject *, QMetaObject::Connection> m_watched;
};
