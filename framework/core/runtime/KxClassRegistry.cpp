/*
 * Holds one process-wide table of class factories, keyed by the trimmed, upper-cased class name,
 * and a second map from upper-cased module name to guarded pointers of every object made through
 * CreateObject. Registration, lookup and module queries read the first table; CreateObject calls
 * the factory, reparents the result to the owner and records it in the second map;
 * FreeObjectsOfModule later deletes what that map still holds. Dead pointers are dropped lazily,
 * on each append and each read. Class-table module matches ignore case; the object map relies on
 * its upper-cased key.
 */
#include "framework/core/runtime/KxClassRegistry.h"

#include <QHash>

namespace {

struct ClassEntry
{
    QString name;      // as registered
    QString module;
    KxnClassFactory factory;
};

struct Registry
{
    QHash<QString, ClassEntry> classes;                    // upper-cased name
    QHash<QString, QList<QPointer<QObject>>> objects;      // module -> objects made
};

Registry &registry()
{
    // A function-local static, built on first use, so registration from other static initialisers
    // finds it ready.
    static Registry r;
    return r;
}

QString key(const QString &className)
{
    // " Form1 " and "form1" both give "FORM1", so registering either replaces the other's entry.
    return className.trimmed().toUpper();
}

void prune(QList<QPointer<QObject>> &list)
{
    list.removeIf([](const QPointer<QObject> &p) { return p.isNull(); });
}

} // namespace

namespace KxClassRegistry {

bool RegisterClass(const QString &className, KxnClassFactory factory, const QString &module)
{
    if (className.trimmed().isEmpty() || !factory)
        return false;
    // insert replaces an entry with the same key; the stored name keeps its written case for
    // ClassesOfModule.
    registry().classes.insert(key(className), ClassEntry{className.trimmed(), module, std::move(factory)});
    return true;
}

void UnregisterClass(const QString &className)
{
    registry().classes.remove(key(className));
}

void UnregisterModule(const QString &module)
{
    auto &classes = registry().classes;
    // erase hands back the next iterator; stepping the erased one instead would be undefined.
    for (auto it = classes.begin(); it != classes.end();) {
        if (it->module.compare(module, Qt::CaseInsensitive) == 0)
            it = classes.erase(it);
        else
            ++it;
    }
}

bool HasClass(const QString &className)
{
    return registry().classes.contains(key(className));
}

QString ModuleOfClass(const QString &className)
{
    const auto it = registry().classes.constFind(key(className));
    // An unknown class and a class of the program itself both answer an empty string.
    return it == registry().classes.cend() ? QString() : it->module;
}

QStringList ClassesOfModule(const QString &module)
{
    QStringList names;
    for (const ClassEntry &e : std::as_const(registry().classes))
        if (e.module.compare(module, Qt::CaseInsensitive) == 0)
            names << e.name;
    // Sorted because QHash iteration order is arbitrary.
    names.sort(Qt::CaseInsensitive);
    return names;
}

QObject *CreateObject(const QString &className, QObject *owner)
{
    const auto it = registry().classes.constFind(key(className));
    if (it == registry().classes.cend())
        return nullptr;
    // The factory may register or unregister classes: keep what is needed first.
    const KxnClassFactory factory = it->factory;
    // Upper-cased to match the object map's key, which ObjectsOfModule and FreeObjectsOfModule
    // also upper-case.
    const QString module = it->module.toUpper();
    QObject *obj = factory(owner);
    if (!obj)
        return nullptr;
    // Reparented when the factory ignored the owner, so the owner's destruction also deletes the
    // object.
    if (owner && obj->parent() != owner)
        obj->setParent(owner);
    auto &list = registry().objects[module];
    // Pruned before appending so a module that makes and frees many objects does not grow its list
    // with null entries.
    prune(list);
    list.append(QPointer<QObject>(obj));
    return obj;
}

QList<QPointer<QObject>> ObjectsOfModule(const QString &module)
{
    auto it = registry().objects.find(module.toUpper());
    if (it == registry().objects.end())
        return {};
    // Pruned in place so the stored list shrinks too; the returned QPointers turn null if their
    // objects are deleted later.
    prune(*it);
    return *it;
}

int FreeObjectsOfModule(const QString &module)
{
    // Taken out first: a destructor that makes new objects of the module adds them to
    // a fresh list, which the next round frees.
    int freed = 0;
    // At most eight rounds; a list that destructors fill during the eighth round stays in the map.
    for (int round = 0; round < 8; ++round) {
        const QList<QPointer<QObject>> list = registry().objects.take(module.toUpper());
        if (list.isEmpty())
            break;
        // Last made first, so a child made after its parent is deleted before the parent; a
        // pointer already nulled by an earlier deletion is passed over.
        for (auto it = list.crbegin(); it != list.crend(); ++it) {
            if (QObject *obj = it->data()) {
                delete obj;
                // Counts only direct deletions, not children freed with them.
                ++freed;
            }
        }
    }
    return freed;
}

} // namespace KxClassRegistry
