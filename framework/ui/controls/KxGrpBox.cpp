/*
 * The constructors give the radio button and group the environment's framework font. The button
 * also gets its text colour through the palette.
 */
#include "framework/ui/controls/KxGrpBox.h"

#include "framework/core/env/KxEnvAccess.h"

KxnRadioButton::KxnRadioButton(QWidget *parent)
    : TTrnRadioButton(parent)
{
    setFont(KxEnv::frameworkFont());
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, KxEnv::tcolor(2635832));
    setPalette(pal);
}

KxnRadioGroup::KxnRadioGroup(QWidget *parent)
    : TTrnRadioGroup(parent)
{
    setFont(KxEnv::frameworkFont());
}
