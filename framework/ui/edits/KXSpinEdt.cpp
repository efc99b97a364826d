#include "framework/ui/edits/KXSpinEdt.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/edits/KxEditLook.h"

#include <limits>

KxnSpinEdit::KxnSpinEdit(QWidget *parent)
    : QSpinBox(parent)
{
    // No bounds until the form sets them (Qt's own default would stop at 0 and 99).
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    resize(width(), KxEditLook::EditHeight);
    setFont(KxEditLook::font(QStringLiteral("Fixedsys")));
    KxEditLook::apply(this, Qt::white, KxEnv::lighten(KxEnv::schemeColor(KxEnv::kxcFont), 16), Qt::white);
}
