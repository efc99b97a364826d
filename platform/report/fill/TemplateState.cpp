/*
 * Takes a snapshot of each view on each page and can write it back later. The snapshot holds the
 * view's stored, writable properties, kept by meta-property index, plus a memo's resolved format.
 * restore() writes back only the values that now differ, and the destructor calls restore(), so
 * leaving the scope undoes a fill. Views are held through QPointer, so a view deleted in the
 * meantime is skipped. Views created after the snapshot are not in the list and are left as they
 * are.
 */
#include "platform/report/fill/TemplateState.h"

#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportPage.h"

#include <QMetaProperty>

namespace kx {

TemplateState::TemplateState(const Report &report)
{
    for (ReportPage *page : report.pages()) {
        for (ReportView *v : page->views()) {
            Saved s;
            s.view = v;
            const QMetaObject *mo = v->metaObject();
            for (int i = 0; i < mo->propertyCount(); ++i) {
                const QMetaProperty p = mo->property(i);
                // This filter matches the template writer's, so restore touches exactly what a
                // save would write and never renames a view.
                if (!p.isStored() || !p.isWritable() || qstrcmp(p.name(), "objectName") == 0)
                    continue;
                s.properties.append(i);
                s.values.append(p.read(v));
            }
            // The resolved format is not a Q_PROPERTY, so it is saved here on its own.
            if (auto *m = qobject_cast<MemoView *>(v))
                s.extra = m->resolvedFormat();
            m_views.append(std::move(s));
        }
    }
}

TemplateState::~TemplateState()
{
    restore();
}

void TemplateState::restore()
{
    for (const Saved &s : m_views) {
        ReportView *v = s.view;
        // The QPointer is null here when the view was destroyed after the snapshot.
        if (!v)
            continue;
        const QMetaObject *mo = v->metaObject();
        for (int k = 0; k < s.properties.size(); ++k) {
            const QMetaProperty p = mo->property(s.properties[k]);
            // Only changed values are written, so unchanged properties never see a setter call.
            if (p.read(v) != s.values[k])
                p.write(v, s.values[k]);
        }
        // The display format's setter also resets the resolved format.
        if (auto *m = qobject_cast<MemoView *>(v))
            m->setResolvedFormat(s.extra.toString());
    }
}

} // namespace kx
