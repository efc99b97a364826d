#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class DiagramControl;

// One class a diagram can hold: what the designer's palette shows (caption, category)
// and how the loader makes it.
struct DiagramClassInfo
{
    QString className;
    QString caption;
    QString category;
    std::function<DiagramControl *()> create;
};

// The diagram classes known to a designer and a loader, keyed by class name (two
// classes may share a caption; their class names tell them apart). Kept in
// registration order, which is the order a palette lists them in.
class DiagramRegistry
{
public:
    DiagramRegistry();

    template <class T>
    void registerClass(const QString &caption, const QString &category)
    {
        add({QString::fromLatin1(T::staticMetaObject.className()), caption, category, [] { return new T; }});
    }
    // A class registered again replaces its entry and keeps its place.
    void add(const DiagramClassInfo &info);
    // The kernel's own classes, in the category "Diagram".
    void registerKernelClasses();

    const DiagramClassInfo *find(const QString &className) const;
    bool contains(const QString &className) const { return find(className) != nullptr; }
    // The classes of a category (all classes for an empty one), in registration order.
    QList<DiagramClassInfo> classes(const QString &category = QString()) const;
    QStringList categories() const;
    // A new object of the class, or null for a class not registered.
    DiagramControl *create(const QString &className) const;

private:
    QList<DiagramClassInfo> m_classes;
};
