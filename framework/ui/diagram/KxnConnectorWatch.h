#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class KxnConnector;
class QWidget;

// Watches one parent widget and the controls its connectors join, for all those
// connectors at once, so that a parent or a control with many connectors passes each
// of its events to one filter, not to every connector: a child added lets the
// connectors whose controls are not found yet look again, and a resize of the parent
// lets every connector fit its bounds to the parent again, each once the events in
// hand are done (however many events came meanwhile); a control that moves or changes
// size has its connectors follow at once, and one that goes leaves their ends loose.
// One watch per parent, made on first use and owned by the parent.
class KxnConnectorWatch : public QObject
{
    Q_OBJECT
public:
    static KxnConnectorWatch *of(QWidget *parent);

    void add(KxnConnector *connector);
    // The connector's end moved from one control to another (either may be null).
    void follow(KxnConnector *connector, QWidget *from, QWidget *to);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KxnConnectorWatch(QWidget *parent);
    enum class Pass { Unresolved, All };
    void queue(Pass pass);
    void run();

    void controlGone(QObject *control);

    QList<QPointer<KxnConnector>> m_connectors;
    QHash<QObject *, QList<QPointer<KxnConnector>>> m_byControl;
    int m_added = 0;
    bool m_queued = false;
    bool m_all = false;
};
