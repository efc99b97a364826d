/*
 * Image edit coloured once at construction: white background and border, dark green text.
 */
#include "framework/ui/edits/KxImgEdt.h"

#include "framework/ui/edits/KxEditLook.h"

KxnImgEdit::KxnImgEdit(QWidget *parent)
    : KxnCustomImgEdit(parent)
{
    KxEditLook::apply(this, Qt::white, KxEditLook::darkGreen(), Qt::white);
}
