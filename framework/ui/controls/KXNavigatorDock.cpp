/*
 * Paints the toolbar dock in a flat Color and lays its children out in one row, or in one column
 * when docked at a side. Changing Position flips the layout direction and has each direct child
 * navigator re-arrange its buttons.
 */
#include "framework/ui/controls/KXNavigatorDock.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KXNavigator.h"

#include <QEvent>
#include <QHBoxLayout>

KxnNavigatorDock::KxnNavigatorDock(QWidget *parent)
    : QWidget(nullptr)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setAutoFillBackground(true);
    setColor(KxEnv::tcolor(9346970));
    // The parent is attached last so the ParentChange event reaches this class's event(), which
    // replaces the initial colour with the scheme's navigator colour.
    if (parent)
        setParent(parent);
}

void KxnNavigatorDock::setColor(const QColor &c)
{
    m_color = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c);
    setPalette(pal);
}

void KxnNavigatorDock::setPosition(TDockPosition position)
{
    if (position == m_position)
        return;
    m_position = position;
    if (auto *box = qobject_cast<QBoxLayout *>(layout()))
        box->setDirection(isColumn() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (KxnNavigator *n : findChildren<KxnNavigator *>(Qt::FindDirectChildrenOnly))
        n->ArrangeButtons();
}

bool KxnNavigatorDock::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange && parentWidget())
        setColor(KxEnv::schemeColor(KxEnv::kxcNav));
    return QWidget::event(e);
}
