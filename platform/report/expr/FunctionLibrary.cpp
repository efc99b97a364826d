/*
 * Keeps one process-wide list of function libraries behind a mutex and looks functions up by name
 * across it. The list is a function-local static that starts with a BuiltinFunctions instance.
 * registerLibrary replaces a library with the same className in place or appends it, and
 * unregisterLibrary drops it. callRegistered asks each library in list order, so the first library
 * that knows a name runs it.
 */
#include "platform/report/expr/FunctionLibrary.h"

#include "platform/report/expr/BuiltinFunctions.h"

#include <QMutex>

namespace kx {

namespace {
struct Libraries
{
    QMutex mutex;
    QList<std::shared_ptr<FunctionLibrary>> list{std::make_shared<BuiltinFunctions>()};
};
Libraries &libs()
{
    static Libraries l;
    return l;
}
} // namespace

// Names match case-insensitively; the index is a position in m_names, which add keeps parallel to
// m_categories and m_descriptions, and it is what doFunction receives.
int FunctionLibrary::indexOf(const QString &name) const
{
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void FunctionLibrary::add(const QString &name, const QString &category, const QString &description)
{
    m_names.append(name);
    m_categories.append(category);
    m_descriptions.append(description);
}

void FunctionLibrary::registerLibrary(std::shared_ptr<FunctionLibrary> library)
{
    QMutexLocker lock(&libs().mutex);
    for (auto &l : libs().list)
        if (l->className() == library->className()) {
            l = std::move(library);
            return;
        }
    libs().list.append(std::move(library));
}

void FunctionLibrary::unregisterLibrary(const QString &className)
{
    QMutexLocker lock(&libs().mutex);
    libs().list.removeIf([&](const auto &l) { return l->className() == className; });
}

std::shared_ptr<FunctionLibrary> FunctionLibrary::find(const QString &className)
{
    QMutexLocker lock(&libs().mutex);
    for (const auto &l : libs().list)
        if (l->className() == className)
            return l;
    return nullptr;
}

QList<std::shared_ptr<FunctionLibrary>> FunctionLibrary::libraries()
{
    QMutexLocker lock(&libs().mutex);
    return libs().list;
}

bool FunctionLibrary::callRegistered(const QString &name, const QVariantList &args, QVariant &result)
{
    // libraries() returns a copy made under the lock, so doFunction runs without the mutex held.
    for (const auto &l : libraries()) {
        const int i = l->indexOf(name);
        if (i >= 0) {
            l->doFunction(i, args, result);
            return true;
        }
    }
    return false;
}

} // namespace kx
