/*
 * Keeps DiagramClassInfo entries in a list in registration order. Each look-up is a linear scan by
 * class name, and create calls the stored factory. registerClass takes the class name from the
 * type's meta-object.
 */
#include "platform/diagram/DiagramRegistry.h"

#include "platform/diagram/DiagramArrowBlock.h"
#include "platform/diagram/DiagramBlock.h"
#include "platform/diagram/DiagramLine.h"

DiagramRegistry::DiagramRegistry() = default;

void DiagramRegistry::add(const DiagramClassInfo &info)
{
    // A duplicate class name overwrites the entry in place, so the palette order is unchanged.
    for (DiagramClassInfo &c : m_classes) {
        if (c.className == info.className) {
            c = info;
            return;
        }
    }
    m_classes.append(info);
}

void DiagramRegistry::registerKernelClasses()
{
    const QString category = QStringLiteral("Diagram");
    registerClass<DiagramBlock>(QStringLiteral("Block"), category);
    registerClass<DiagramArrowBlock>(QStringLiteral("Arrow"), category);
    registerClass<DiagramLine>(QStringLiteral("Line"), category);
}

const DiagramClassInfo *DiagramRegistry::find(const QString &className) const
{
    for (const DiagramClassInfo &c : m_classes)
        if (c.className == className)
            return &c;
    return nullptr;
}

QList<DiagramClassInfo> DiagramRegistry::classes(const QString &category) const
{
    QList<DiagramClassInfo> out;
    for (const DiagramClassInfo &c : m_classes)
        if (category.isEmpty() || c.category == category)
            out << c;
    return out;
}

QStringList DiagramRegistry::categories() const
{
    QStringList out;
    // Categories come out in the order they first appear, each listed once.
    for (const DiagramClassInfo &c : m_classes)
        if (!out.contains(c.category))
            out << c.category;
    return out;
}

DiagramControl *DiagramRegistry::create(const QString &className) const
{
    const DiagramClassInfo *info = find(className);
    // This returns null both for an unknown class and for an entry without a factory.
    return info && info->create ? info->create() : nullptr;
}
