/*
 * Makes a tab widget act as a client of a database controller, once loaded. It blocks any change
 * of tab while the controller's dataset is in data state 2 or 3, and it sets up the browse and
 * search panels found on the tab being shown. Tab switches by click, wheel or keys on the tab bar
 * pass through eventFilter, and Ctrl+Tab-style keys pass through keyPressEvent. Both ask
 * PageChanging, which tells the controller when the change may go ahead. Loaded must run first:
 * until then, SetDBController only stores the controller and pageChanged does nothing.
 */
#include "framework/ui/panels/KXDBPageCtl.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KXDBSrhPanel.h"
#include "platform/vcl/DataSet.h"

#include <QKeyEvent>
#include <QTabBar>

namespace {

// A match nested under an earlier child is returned before a later direct child of the page,
// because each child is tested and then searched before its next sibling.
template<typename T>
T *pageCtlFirstChild(QWidget *page)
{
    if (!page)
        return nullptr;
    // Depth first: the first panel of its kind among the page's controls.
    for (QObject *c : page->children()) {
        if (auto *t = qobject_cast<T *>(c))
            return t;
        if (auto *w = qobject_cast<QWidget *>(c))
            if (T *t = pageCtlFirstChild<T>(w))
                return t;
    }
    return nullptr;
}

} // namespace

KxnDbPageControl::KxnDbPageControl(QWidget *parent)
    : KxnPageControl(parent)
{
    m_msgObj = new KxnMsgObj(this);
    // Filtering the tab bar lets eventFilter swallow a switching event before QTabBar acts on it.
    tabBar()->installEventFilter(this);
    // Programmatic tab changes also land here; pageChanged ignores them until Loaded has set
    // m_loaded.
    connect(this, &QTabWidget::currentChanged, this, [this] { pageChanged(); });
}

KxnDbPageControl::~KxnDbPageControl()
{
    // m_controller is a QPointer, so a controller already destroyed is not messaged.
    if (m_controller)
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::DELCLIENT), QVariant::fromValue<QObject *>(this));
}

QObject *KxnDbPageControl::KxMsgObjObject() const
{
    return m_msgObj;
}

KxnDBController *KxnDbPageControl::DBController() const
{
    return m_controller;
}

QObject *KxnDbPageControl::dbControllerObject() const
{
    return m_controller;
}

void KxnDbPageControl::setDBControllerObject(QObject *controller)
{
    SetDBController(qobject_cast<KxnDBController *>(controller));
}

void KxnDbPageControl::SetDBController(KxnDBController *controller)
{
    if (controller == m_controller)
        return;
    // Before Loaded the controller is only stored; Loaded sends ADDCLIENT itself, so the
    // controller is never added twice.
    if (m_controller && m_loaded)
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::DELCLIENT), QVariant::fromValue<QObject *>(this));
    m_controller = controller;
    if (m_controller && m_loaded)
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::ADDCLIENT), QVariant::fromValue<QObject *>(this));
}

void KxnDbPageControl::Loaded()
{
    if (m_loaded)
        return;
    setAccelerators(false);
    KxnPageControl::Loaded();
    const QVariant parentColour = parentWidget() ? parentWidget()->property("Color") : QVariant();
    // The parent's "Color" property is used only when it holds a valid colour; otherwise the
    // control is white, and the frame border takes the same colour.
    setColor(parentColour.canConvert<QColor>() && parentColour.value<QColor>().isValid() ? parentColour.value<QColor>()
                                                                                         : QColor(Qt::white));
    setFrameBorderColor(color());
    if (m_controller)
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::ADDCLIENT), QVariant::fromValue<QObject *>(this));
    // Set before pageChanged, which returns early while m_loaded is false; it also makes a second
    // Loaded call return at once.
    m_loaded = true;
    pageChanged();
}

int KxnDbPageControl::dataState() const
{
    kx::DataSet *ds = m_controller ? m_controller->GetDataSet() : nullptr;
    // With no controller or dataset the state is 1, so tab changes are allowed.
    return ds ? GetOrdPropDef(ds, QStringLiteral("DataState"), 1) : 1;
}

bool KxnDbPageControl::PageChanging()
{
    const int state = dataState();
    // Editing states refuse the change without any message to the controller.
    if (state == 2 || state == 3)
        return false;
    if (m_controller)
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::DBPAGECHANGING), QVariant::fromValue<QObject *>(this));
    return true;
}

bool KxnDbPageControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tabBar()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            // tabAt gives -1 for empty bar space; that, and a click on the current tab, pass
            // straight through.
            const int at = tabBar()->tabAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            // Returning true consumes the event, so the tab bar never switches.
            if (at >= 0 && at != currentIndex() && !PageChanging())
                return true;
            break;
        }
        case QEvent::Wheel:
            // Any wheel event on the bar is checked, even one that would not move to another tab.
            if (!PageChanging())
                return true;
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if ((key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End)
                && !PageChanging())
                return true;
            break;
        }
        default:
            break;
        }
    }
    return KxnPageControl::eventFilter(watched, event);
}

void KxnDbPageControl::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageUp and Ctrl+PageDown switch tabs from the control itself;
    // when refused, the accepted event stops the base class from switching.
    const bool switching = event->modifiers().testFlag(Qt::ControlModifier)
                           && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab
                               || event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown);
    if (switching && !PageChanging()) {
        event->accept();
        return;
    }
    KxnPageControl::keyPressEvent(event);
}

KxnDBBrwPanel *KxnDbPageControl::BrowsePanel() const
{
    return m_browse;
}

KxnDBSrhPanel *KxnDbPageControl::SearchPanel() const
{
    return m_search;
}

void KxnDbPageControl::pageChanged()
{
    QWidget *page = currentWidget();
    if (!m_loaded || !page || !m_controller)
        return;
    // The panel is searched for only until found, then remembered with its page; if it is
    // destroyed the QPointer clears and the search runs again.
    if (!m_browse) {
        m_browse = pageCtlFirstChild<KxnDBBrwPanel>(page);
        m_browsePage = m_browse ? page : nullptr;
    }
    if (m_browse && m_browsePage == page) {
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::BROWSEMODE));
        // A controller the browse panel already has is kept.
        if (!m_browse->DBController())
            m_browse->SetDBController(m_controller);
        m_browse->Build();
    }
    if (!m_search) {
        m_search = pageCtlFirstChild<KxnDBSrhPanel>(page);
        m_searchPage = m_search ? page : nullptr;
    }
    if (m_search && m_searchPage == page)
        m_search->ShowPage();
}
