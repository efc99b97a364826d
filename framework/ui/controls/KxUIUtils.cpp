#include "framework/ui/controls/KxUIUtils.h"

#include "framework/ui/controls/KXPageCtl.h"

#include <QAction>
#include <QMenu>
#include <QStackedWidget>

QAction *NewTBMenuItem(QMenu *parentItem, const QString &caption, int tag, bool isSubmenu)
{
    if (!parentItem)
        return nullptr;
    QAction *action = nullptr;
    if (isSubmenu) {
        auto *sub = new QMenu(caption, parentItem);
        action = sub->menuAction();
        parentItem->addAction(action);
    } else if (caption == QLatin1String("-")) {
        action = parentItem->addSeparator();
    } else {
        action = parentItem->addAction(caption);
    }
    action->setData(tag);
    return action;
}

QObject *FindComponentByName(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    for (QObject *child : root->children()) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
        if (QObject *found = FindComponentByName(child, name))
            return found;
    }
    return nullptr;
}

QObject *FindComponentByClassName(QObject *root, const QString &className)
{
    if (!root)
        return nullptr;
    for (QObject *child : root->children())
        if (QString::fromLatin1(child->metaObject()->className()).compare(className, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

void RevealAndFocus(QWidget *control)
{
    if (!control)
        return;
    for (QWidget *w = control; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget *parent = w->parentWidget();
        auto *stack = qobject_cast<QStackedWidget *>(parent);
        auto *pages = stack ? qobject_cast<KxnPageControl *>(stack->parentWidget()) : nullptr;
        if (pages && pages->indexOf(w) >= 0)
            pages->setCurrentWidget(w);
        else if (w->isHidden())
            w->show();
    }
    control->setFocus();
}
