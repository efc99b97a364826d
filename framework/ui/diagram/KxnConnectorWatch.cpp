/*
 * Shares one event filter per parent widget among the connectors drawn on it. of() finds the watch
 * kept in the parent's dynamic property, or makes one. add() lists every connector, and follow()
 * indexes connectors by the controls their ends are joined to. Parent events are gathered into one
 * zero-delay run() that relayouts every connector or only the unresolved ones, while a control's
 * move or resize reaches its connectors at once. Both lists hold QPointers, so a destroyed
 * connector leaves a null that is skipped or pruned.
 */
#include "framework/ui/diagram/KxnConnectorWatch.h"

#include "framework/ui/diagram/KxConnection.h"

#include <QChildEvent>
#include <QTimer>
#include <QWidget>

namespace {
// Dynamic property on the parent that points back to its watch, so of() returns the same watch
// instead of filtering the parent twice.
const char *const kConnectorWatchProperty = "_kxConnectorWatch";
}

KxnConnectorWatch::KxnConnectorWatch(QWidget *parent)
    : QObject(parent)
{
    parent->installEventFilter(this);
    parent->setProperty(kConnectorWatchProperty, QVariant::fromValue<QObject *>(this));
}

KxnConnectorWatch *KxnConnectorWatch::of(QWidget *parent)
{
    if (!parent)
        return nullptr;
    // qobject_cast gives null when the property is unset or holds another kind of object; only
    // then is a new watch made.
    if (auto *watch = qobject_cast<KxnConnectorWatch *>(parent->property(kConnectorWatchProperty).value<QObject *>()))
        return watch;
    return new KxnConnectorWatch(parent);
}

void KxnConnectorWatch::add(KxnConnector *connector)
{
    // Connectors gone are dropped now and then (a destroyed one only leaves a null).
    if (++m_added % 64 == 0)
        m_connectors.removeAll(nullptr);
    // A null connector still counts toward the prune every 64th call (64, 128, ...) but is not
    // stored.
    if (connector)
        m_connectors.append(connector);
}

void KxnConnectorWatch::follow(KxnConnector *connector, QWidget *from, QWidget *to)
{
    // The same control at both ends, including both null, changes nothing; returning keeps the
    // connector from being removed from and appended to the same list.
    if (from == to)
        return;
    if (from) {
        auto it = m_byControl.find(from);
        if (it != m_byControl.end())
            it.value().removeOne(connector);   // one entry per end
    }
    // An end that is detached (to is null) only leaves the old control's list.
    if (!to)
        return;
    auto it = m_byControl.find(to);
    // First connector on this control: its filter and destroyed connection are made only when its
    // entry is created, so each is set up once per control.
    if (it == m_byControl.end()) {
        it = m_byControl.insert(to, {});
        to->installEventFilter(this);
        connect(to, &QObject::destroyed, this, &KxnConnectorWatch::controlGone);
    }
    it.value().append(connector);
}

void KxnConnectorWatch::controlGone(QObject *control)
{
    // take() removes the control's entry before its connectors are told, and the copied list is
    // walked.
    const QList<QPointer<KxnConnector>> connectors = m_byControl.take(control);
    for (const QPointer<KxnConnector> &c : connectors)
        if (c)
            c->controlDestroyed(control);
}

bool KxnConnectorWatch::eventFilter(QObject *watched, QEvent *event)
{
    // Any watched object other than the parent is a joined control; its events are passed on,
    // never consumed.
    if (watched != parent()) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            const auto it = m_byControl.constFind(watched);
            if (it != m_byControl.cend()) {
                // Copied so that a connector calling follow() from controlMoved does not alter the
                // list being walked.
                const QList<QPointer<KxnConnector>> connectors = it.value();
                for (const QPointer<KxnConnector> &c : connectors)
                    if (c)
                        c->controlMoved();
            }
        }
        return QObject::eventFilter(watched, event);
    }
    {
        // A child that is itself a connector cannot be a missing control, so it queues no pass.
        if (event->type() == QEvent::ChildAdded) {
            // A control named by a connector may just have come.
            if (!qobject_cast<KxnConnector *>(static_cast<QChildEvent *>(event)->child()))
                queue(Pass::Unresolved);
        } else if (event->type() == QEvent::Resize) {
            queue(Pass::All);
        }
    }
    return QObject::eventFilter(watched, event);
}

void KxnConnectorWatch::queue(Pass pass)
{
    // A pending pass is widened to All but never narrowed: an Unresolved request after an All
    // keeps m_all set.
    m_all = m_all || pass == Pass::All;
    if (m_queued)
        return;
    m_queued = true;
    // While m_queued is set, later requests share this one zero-delay shot, which runs after the
    // events in hand.
    QTimer::singleShot(0, this, [this] { run(); });
}

void KxnConnectorWatch::run()
{
    // Both flags are read and reset before the loop, so a relayout that queues again gets a fresh
    // pass.
    const bool all = m_all;
    m_queued = false;
    m_all = false;
    m_connectors.removeAll(nullptr);
    const QList<QPointer<KxnConnector>> connectors = m_connectors;
    for (const QPointer<KxnConnector> &c : connectors)
        if (c && (all || c->isUnresolved()))
            c->relayout();
}
