#include "framework/ui/edits/KxEditLook.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/env/KxFonts.h"

#include <QVariant>
#include <QWidget>

namespace KxEditLook {

QColor darkGreen()
{
    return KxEnv::tcolor(16384);
}

QColor parentColour(const QWidget *w)
{
    const QWidget *parent = w ? w->parentWidget() : nullptr;
    if (!parent)
        return KxEnv::tcolor(int(kxClBtnFace));
    const QVariant own = parent->property("Color");
    if (own.canConvert<QColor>() && own.value<QColor>().isValid())
        return own.value<QColor>();
    return parent->palette().color(parent->backgroundRole());
}

QColor stateColour(const QWidget *w, bool editable)
{
    if (editable)
        return Qt::white;
    const QColor parent = parentColour(w);
    return KxEnv::isLowColor() ? parent : KxEnv::darken(parent, 16);
}

QFont font(const QString &fontName)
{
    QFont f = KxEnv::frameworkFont();
    if (!fontName.isEmpty()) {
        KxEnsureFontSubstitutions();
        f.setFamily(fontName);
    }
    return f;
}

void apply(QWidget *w, const QColor &background, const QColor &text, const QColor &border)
{
    if (!w)
        return;
    const QString rule = QStringLiteral("%1 { background-color: %2; color: %3; %4 }")
                             .arg(QString::fromLatin1(w->metaObject()->className()), background.name(), text.name(),
                                  border.isValid() ? QStringLiteral("border: 1px solid %1;").arg(border.name())
                                                   : QStringLiteral("border: none;"));
    if (w->styleSheet() != rule)
        w->setStyleSheet(rule);
}

} // namespace KxEditLook
