#pragma once

// What the record navigator asks of framework pieces that it does not build itself. Each
// piece fills its entry when it is linked in (the lookup window, the query schemes); an
// empty entry means the piece is not there, and the navigator then does what it can
// without it (see each entry).

#include <QString>

#include <functional>

class QObject;

namespace kx {
class DataSet;
}

struct KxnDBNavigatorHooks
{
    // Opens the lookup window in search mode for the controller ("普通查询"). Empty: the
    // controller is only put into its find mode ("FindMode").
    std::function<void(QObject *controller)> OpenLookupSearch;
    // Opens the query-scheme manager ("高级查询") with the key cursor's data set, the
    // controller's data set, the slave data set of its chain (null when none) and the
    // process number. Empty: only the form's browse panel is shown.
    std::function<void(kx::DataSet *keys, kx::DataSet *master, kx::DataSet *slave, int prcNr)> OpenQuerySchemes;
};

KxnDBNavigatorHooks &DBNavigatorHooks();
