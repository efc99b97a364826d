#pragma once

// What the record navigator asks of framework pieces that it does not build itself. Each
// piece fills its entry when it is linked in (the relation view, the lookup window, the
// query schemes); an empty entry means the piece is not there, and the navigator then
// does what it can without it (see each entry).

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace kx {
class DataSet;
}

struct KxnDBNavigatorHooks
{
    // Draws the relation view of the document eri on the relation panel, for the
    // navigator (which the panel speaks to by messages), and answers the view's root
    // node; the navigator forgets the node when it is destroyed and frees it to close
    // the view. Errors are raised. Empty: "抛转关系图  " and "REDRAWVCHRREL" draw nothing.
    std::function<QWidget *(QWidget *relPanel, QObject *navigator, const QString &eri)> DrawRelationView;
    // Opens the lookup window in search mode for the controller ("普通查询"). Empty: the
    // controller is only put into its find mode ("FindMode").
    std::function<void(QObject *controller)> OpenLookupSearch;
    // Opens the query-scheme manager ("高级查询") with the key cursor's data set, the
    // controller's data set, the slave data set of its chain (null when none) and the
    // process number. Empty: only the form's browse panel is shown.
    std::function<void(kx::DataSet *keys, kx::DataSet *master, kx::DataSet *slave, int prcNr)> OpenQuerySchemes;
};

KxnDBNavigatorHooks &DBNavigatorHooks();
