/*
 * Keeps a registry of view factories keyed by upper-case kind name and gives views
 * case-insensitive property access by name. The registry is a function-local static filled with
 * the five built-in kinds on first use, and a mutex guards it. Lookups first call
 * ReportObjectKind::all() so that add-in kinds are registered before the map is read. Property
 * access goes through the Qt meta-object, and assignFrom copies stored properties from another
 * view.
 */
#include "platform/report/model/ReportView.h"

#include "platform/report/model/BandView.h"
#include "platform/report/model/LineView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/PictureView.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/model/SubReportView.h"
#include "platform/report/objects/ReportObjectKind.h"

#include <QHash>
#include <QMetaProperty>
#include <QMutex>

namespace kx {

namespace {
struct KindRegistry
{
    QMutex mutex;
    QHash<QString, ReportView::Factory> factories; // key: upper-case kind
    KindRegistry()
    {
        factories.insert(QStringLiteral("MEMO"), [] { return new MemoView; });
        factories.insert(QStringLiteral("BAND"), [] { return new BandView; });
        factories.insert(QStringLiteral("PICTURE"), [] { return new PictureView; });
        factories.insert(QStringLiteral("LINE"), [] { return new LineView; });
        factories.insert(QStringLiteral("SUBREPORT"), [] { return new SubReportView; });
    }
};
KindRegistry &kinds()
{
    static KindRegistry r;
    return r;
}

// Linear scan over all properties, including inherited ones such as objectName. It returns the
// first name that matches without case, or -1.
int findProperty(const QMetaObject *mo, const QString &name)
{
    for (int i = 0; i < mo->propertyCount(); ++i)
        if (QString::fromLatin1(mo->property(i).name()).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
} // namespace

ReportView::ReportView(QObject *parent)
    : QObject(parent)
{
}

ReportPage *ReportView::page() const
{
    return qobject_cast<ReportPage *>(parent());
}

void ReportView::setGeometry(int left, int top, int width, int height)
{
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
}

bool ReportView::setProp(const QString &propName, const QVariant &value)
{
    const int i = findProperty(metaObject(), propName);
    if (i < 0)
        return false;
    QMetaProperty p = metaObject()->property(i);
    QVariant v = value;
    // A plain string sent to a list property is split into lines, so "a\nb" becomes ["a", "b"].
    if (p.metaType().id() == QMetaType::QStringList && v.metaType().id() == QMetaType::QString)
        v = v.toString().split(u'\n');
    // If conversion fails, nothing is written.
    if (!v.convert(p.metaType()))
        return false;
    return p.write(this, v);
}

QVariant ReportView::prop(const QString &propName) const
{
    const int i = findProperty(metaObject(), propName);
    return i < 0 ? QVariant() : metaObject()->property(i).read(this);
}

bool ReportView::callMethod(const QString &method, const QVariantList &args)
{
    // The base view has no script methods, so it always answers false.
    Q_UNUSED(method);
    Q_UNUSED(args);
    return false;
}

void ReportView::registerKind(const QString &kind, Factory factory)
{
    QMutexLocker lock(&kinds().mutex);
    // Registering a kind again, in any letter case, replaces the earlier factory.
    kinds().factories.insert(kind.toUpper(), std::move(factory));
}

bool ReportView::isKindRegistered(const QString &kind)
{
    ReportObjectKind::all();
    QMutexLocker lock(&kinds().mutex);
    return kinds().factories.contains(kind.toUpper());
}

ReportView *ReportView::create(const QString &kind)
{
    ReportObjectKind::all(); // the engine's add-in kinds are registered on first use
    Factory f;
    {
        QMutexLocker lock(&kinds().mutex);
        // The factory is copied out under the lock and called after the lock is released.
        f = kinds().factories.value(kind.toUpper());
    }
    return f ? f() : nullptr;
}

void ReportView::assignFrom(const ReportView &other)
{
    const QMetaObject *mo = other.metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        QMetaProperty p = mo->property(i);
        // objectName is skipped, while the Name property still carries the name through setName.
        // Properties are written by name; one this view lacks would become a dynamic property,
        // hence the same-kind precondition.
        if (p.isStored() && p.isWritable() && qstrcmp(p.name(), "objectName") != 0)
            setProperty(p.name(), p.read(&other));
    }
    m_kept = other.m_kept;
}

} // namespace kx
