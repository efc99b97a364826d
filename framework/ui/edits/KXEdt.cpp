/*
 * Plain line edit with the framework height, font, colours and a clipboard popup menu; it is bound
 * to no data.
 */
#include "framework/ui/edits/KXEdt.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/edits/KxEditLook.h"
#include "framework/ui/edits/KxEditPopupMenu.h"

KxnEdit::KxnEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_menu(new KxnEditPopupMenu(this, KxnEditPopupMenu::kxcsCut))
{
    resize(width(), KxEditLook::EditHeight);
    setFont(KxEditLook::font());
    KxEditLook::apply(this, Qt::white, KxEnv::schemeColor(KxEnv::kxcFont), Qt::white);
}
