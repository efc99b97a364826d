#pragma once
// kx::FunctionLibrary: a library of functions that templates call by name. A library
// lists its names (the list order is the dispatch index), with a category and a
// description of each for the designer, and answers a call with up to three
// evaluated arguments. The engine keeps one library per class: registering a second
// instance of a class replaces the first.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace kx {

class FunctionLibrary
{
public:
    virtual ~FunctionLibrary() = default;

    // A name for the one-per-class rule ("BuiltinFunctions", "KxnRptFunctionLibrary").
    virtual QString className() const = 0;
    QStringList names() const { return m_names; }
    int indexOf(const QString &name) const; // case-insensitive, -1 when absent
    QString category(int index) const { return m_categories.value(index); }
    QString description(int index) const { return m_descriptions.value(index); }

    // Runs function index with the arguments; throws ReportError on bad arguments.
    virtual void doFunction(int index, const QVariantList &args, QVariant &result) = 0;

    // Registry. The built-in library is always there.
    static void registerLibrary(std::shared_ptr<FunctionLibrary> library);
    static void unregisterLibrary(const QString &className);
    static std::shared_ptr<FunctionLibrary> find(const QString &className);
    static QList<std::shared_ptr<FunctionLibrary>> libraries();
    static bool callRegistered(const QString &name, const QVariantList &args, QVariant &result);

protected:
    void add(const QString &name, const QString &category, const QString &description);

private:
    QStringList m_names;
    QStringList m_categories;
    QStringList m_descriptions;
};

} // namespace kx
