/*
 * Keeps the process-wide list of add-in kinds behind a mutex and registers a view factory with
 * ReportView for each kind. The list is a function-local static built on the first call to add,
 * find or all, so the six built-in kinds are registered only then. find and all read under the
 * same lock, and all returns a copy of the list.
 */
#include "platform/report/objects/ReportObjectKind.h"

#include "platform/report/model/ReportView.h"
#include "platform/report/objects/BarcodeObject.h"
#include "platform/report/objects/CheckBoxObject.h"
#include "platform/report/objects/CrossTableObject.h"
#include "platform/report/objects/RichTextObject.h"
#include "platform/report/objects/RoundRectObject.h"
#include "platform/report/objects/ShapeObject.h"

#include <QMutex>

namespace kx {

namespace {
struct ObjectKinds
{
    QMutex mutex;
    QList<std::shared_ptr<ReportObjectKind>> list;
    ObjectKinds()
    {
        // The engine's own add-ins.
        const QList<std::shared_ptr<ReportObjectKind>> own = {
            std::make_shared<CheckBoxObject>(), std::make_shared<ShapeObject>(), std::make_shared<BarcodeObject>(),
            std::make_shared<RichTextObject>(), std::make_shared<CrossTableObject>(),
            std::make_shared<RoundRectObject>()};
        for (const auto &k : own) {
            list.append(k);
            // The factory captures the shared pointer, keeping the kind alive for as long as
            // ReportView holds the factory.
            ReportView::registerKind(k->kind(), [k] { return k->create(); });
        }
    }
};
ObjectKinds &objectKinds()
{
    static ObjectKinds kinds;
    return kinds;
}
} // namespace

void ReportObjectKind::add(std::shared_ptr<ReportObjectKind> kind)
{
    ObjectKinds &kinds = objectKinds();
    {
        QMutexLocker lock(&kinds.mutex);
        // Names compare without case, so adding a kind named "checkbox" replaces the built-in
        // CheckBox kind.
        kinds.list.removeIf([&](const auto &k) { return k->kind().compare(kind->kind(), Qt::CaseInsensitive) == 0; });
        kinds.list.append(kind);
    }
    ReportView::registerKind(kind->kind(), [kind] { return kind->create(); });
}

std::shared_ptr<ReportObjectKind> ReportObjectKind::find(const QString &kind)
{
    ObjectKinds &kinds = objectKinds();
    QMutexLocker lock(&kinds.mutex);
    // At most one entry can match, since add removes any kind with the same name before appending.
    for (const auto &k : kinds.list)
        if (k->kind().compare(kind, Qt::CaseInsensitive) == 0)
            return k;
    return nullptr;
}

QList<std::shared_ptr<ReportObjectKind>> ReportObjectKind::all()
{
    ObjectKinds &kinds = objectKinds();
    QMutexLocker lock(&kinds.mutex);
    return kinds.list;
}

} // namespace kx
