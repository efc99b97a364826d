/*
 * Check box that takes the framework font and recolours itself from its parent on construction and
 * again whenever it is reparented.
 */
#include "framework/ui/edits/KXChkbx.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/edits/KxEditLook.h"

#include <QEvent>

KxnChkbox::KxnChkbox(QWidget *parent)
    : QCheckBox(parent)
{
    setFont(KxEditLook::font());
    applyLook();
}

void KxnChkbox::applyLook()
{
    KxEditLook::apply(this, KxEditLook::parentColour(this), KxEnv::schemeColor(KxEnv::kxcFont), QColor());
}

bool KxnChkbox::event(QEvent *e)
{
    // The base class handles the event first, so on a parent change the new parent is already in
    // place when the look is read from it.
    const bool done = QCheckBox::event(e);
    if (e->type() == QEvent::ParentChange)
        applyLook();
    return done;
}
