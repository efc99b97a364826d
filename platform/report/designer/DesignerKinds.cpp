/*
 * Keeps the pop-up and editor callbacks for each object kind in one process-wide table, guarded by
 * a mutex so registration and lookup may come from any thread. Kinds are keyed upper-case, so
 * "Memo" and "MEMO" name one entry, and a later set for a kind replaces the earlier one.
 */
#include "platform/report/designer/DesignerKinds.h"

#include <QHash>
#include <QMutex>

namespace kx {

namespace {
struct KindAdditions
{
    QMutex mutex;
    QHash<QString, DesignerKinds::Popup> popups;   // upper-case kind
    QHash<QString, DesignerKinds::Editor> editors; // upper-case kind
};
KindAdditions &kindAdditions()
{
    // A function-local static is built on first use, so a registration made during static
    // initialization still finds the table ready.
    static KindAdditions a;
    return a;
}
} // namespace

void DesignerKinds::setPopup(const QString &kind, Popup popup)
{
    QMutexLocker lock(&kindAdditions().mutex);
    kindAdditions().popups.insert(kind.toUpper(), std::move(popup));
}

DesignerKinds::Popup DesignerKinds::popup(const QString &kind)
{
    QMutexLocker lock(&kindAdditions().mutex);
    // An unregistered kind yields an empty std::function, which the caller must test before
    // calling it.
    return kindAdditions().popups.value(kind.toUpper());
}

void DesignerKinds::setEditor(const QString &kind, Editor editor)
{
    QMutexLocker lock(&kindAdditions().mutex);
    kindAdditions().editors.insert(kind.toUpper(), std::move(editor));
}

DesignerKinds::Editor DesignerKinds::editor(const QString &kind)
{
    QMutexLocker lock(&kindAdditions().mutex);
    return kindAdditions().editors.value(kind.toUpper());
}

} // namespace kx
