#include "framework/ui/edits/KXSpinEdt.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/edits/KxEditLook.h"

KxnSpinEdit::KxnSpinEdit(QWidget *parent)
    : QSpinBox(parent)
{
    resize(width(), KxEditLook::EditHeight);
    setFont(KxEditLook::font(QStringLiteral("Fixedsys")));
    KxEditLook::apply(this, Qt::white, KxEnv::lighten(KxEnv::schemeColor(KxEnv::kxcFont), 16), Qt::white);
}
