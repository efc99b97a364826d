#pragma once

// kx::DataModule: a non-visual container of data components (databases,
// queries, data sources) that forms and controllers share. Components are
// its QObject children. The controller and the process launcher look for the
// data module nearest to a component: the component's own owner chain first.
//
//   auto *dm = new kx::DataModule(form);     // or without owner, application-wide
//   auto *q = new kx::Query(dm);
//   kx::DataModule::nearest(q) == dm;

#include <QObject>

#include <functional>

namespace kx {

class DataModule : public QObject
{
    Q_OBJECT

public:
    explicit DataModule(QObject *owner = nullptr);
    ~DataModule() override;

    // Run by created() (once the owner has set the module up) and by the
    // destructor, as the component model runs OnCreate and OnDestroy.
    std::function<void(DataModule &)> OnCreate;
    std::function<void(DataModule &)> OnDestroy;

    // Called once the components are in place; runs OnCreate once.
    void created();
    bool isCreated() const { return m_created; }

    // The data module that owns component (directly or through its owners),
    // the component itself when it is one; nullptr when there is none.
    static DataModule *nearest(const QObject *component);

private:
    bool m_created = false;
};

} // namespace kx
