/*
 * Builds the OK/Cancel function-button toolbar inside its own dock, gives both the same
 * environment colour, and appends the dock to the given layout. The caller connects the returned
 * bar's button clicks.
 */
#include "framework/report/form/KxOkCancelBar.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KXNavigatorDock.h"

#include <QBoxLayout>

KxnNavigator *KxAddOkCancelBar(QWidget *window, QBoxLayout *layout)
{
    auto *dock = new KxnNavigatorDock(window);
    dock->setObjectName(QStringLiteral("KxnNavigatorDock1"));
    dock->setColor(KxEnv::tcolor(13160660));
    auto *bar = new KxnNavigator(dock);
    bar->setObjectName(QStringLiteral("KxnNavigator1"));
    bar->setUseButtons({QStringLiteral("OK=确定"), QStringLiteral("CANCEL=取消")});
    bar->setVertical(false);
    bar->setDefaultBtnWidth(54);
    bar->setDefaultBtnHeight(32);
    bar->setColor(KxEnv::tcolor(13160660));
    dock->layout()->addWidget(bar);
    layout->addWidget(dock);
    return bar;
}
