/*
 * Supplies the shared colours, font and lookup-button icon of the edits, and styles an edit
 * through a generated style sheet. The sheet selects the widget's own class name and adds flat
 * drop-down or spin buttons drawn with borders. apply remembers, for each widget, the colours and
 * rule it last set, and skips rebuilding while nothing changed. An entry is removed when its
 * widget is destroyed.
 */
#include "framework/ui/edits/KxEditLook.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/env/KxFonts.h"

#include <QPainter>
#include <QPixmap>
#include <QVariant>
#include <QHash>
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
    // A parent's "Color" property wins only when it converts to a valid colour; otherwise the
    // palette colour of its background role is used.
    if (own.canConvert<QColor>() && own.value<QColor>().isValid())
        return own.value<QColor>();
    return parent->palette().color(parent->backgroundRole());
}

QColor stateColour(const QWidget *w, bool editable)
{
    if (editable)
        return Qt::white;
    const QColor parent = parentColour(w);
    // On a low-colour display the parent's colour is used unchanged, since a darkened shade may
    // not display.
    return KxEnv::isLowColor() ? parent : KxEnv::darken(parent, 16);
}

QIcon dotsIcon()
{
    // The icon is three 2×2 dark squares at x 1, 5 and 9 on row 8 of a transparent 12×12 pixmap:
    // dots along the bottom.
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(64, 64, 64));
    for (int x : {1, 5, 9})
        p.drawRect(x, 8, 2, 2);
    return QIcon(pm);
}

QFont font(const QString &fontName)
{
    QFont f = KxEnv::frameworkFont();
    if (!fontName.isEmpty()) {
        // The substitutions are set up before the family is applied, so a named font can fall
        // back.
        KxEnsureFontSubstitutions();
        f.setFamily(fontName);
    }
    return f;
}

namespace {

// A styled border takes the buttons of a list or spin edit out of the platform style's
// hands: they are drawn here, flat, with arrows made of borders.
QString editButtonRules(const QWidget *w, const QString &cls, const QColor &background)
{
    const QString arrow = QStringLiteral("#404040");
    // The button face is the background darkened by 24. The arrow is a zero-size box whose side
    // borders have the face colour and whose top or bottom border has the arrow colour, which
    // leaves a triangle.
    const QString face = KxEnv::darken(background, 24).name();
    if (w->inherits("QComboBox"))
        return QStringLiteral("%1::drop-down { subcontrol-origin: padding; subcontrol-position: center right; "
                              "width: 14px; border: none; background: %2; }"
                              "%1::down-arrow { image: none; width: 0px; height: 0px; border-left: 4px solid %2; "
                              "border-right: 4px solid %2; border-top: 5px solid %3; }")
            .arg(cls, face, arrow);
    if (w->inherits("QAbstractSpinBox"))
        return QStringLiteral("%1::up-button, %1::down-button { subcontrol-origin: border; width: 14px; "
                              "border: none; background: %2; }"
                              "%1::up-button { subcontrol-position: top right; }"
                              "%1::down-button { subcontrol-position: bottom right; }"
                              "%1::up-arrow { image: none; width: 0px; height: 0px; border-left: 4px solid %2; "
                              "border-right: 4px solid %2; border-bottom: 4px solid %3; }"
                              "%1::down-arrow { image: none; width: 0px; height: 0px; border-left: 4px solid %2; "
                              "border-right: 4px solid %2; border-top: 4px solid %3; }")
            .arg(cls, face, arrow);
    return {};
}

// The colours each widget was last given and the rule made of them. An edit is
// coloured again at every record it follows, mostly with the colours it has.
struct AppliedLook {
    QRgb background = 0, text = 0, border = 0;
    bool bordered = false;
    QString rule;
};

QHash<const QWidget *, AppliedLook> &appliedLooks()
{
    static QHash<const QWidget *, AppliedLook> looks;
    return looks;
}

} // namespace

void apply(QWidget *w, const QColor &background, const QColor &text, const QColor &border)
{
    if (!w)
        return;
    // The rule is made again only when a colour changed or someone else set the style sheet.
    auto &looks = appliedLooks();
    const auto known = looks.constFind(w);
    // Comparing the stored rule with the current style sheet catches a sheet replaced elsewhere.
    // Border colour counts only when a border is drawn.
    if (known != looks.cend() && known->background == background.rgba() && known->text == text.rgba()
        && known->bordered == border.isValid() && (!border.isValid() || known->border == border.rgba())
        && known->rule == w->styleSheet())
        return;
    // Selecting by the exact class name keeps the rule off child widgets of other classes.
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    const QString rule = QStringLiteral("%1 { background-color: %2; color: %3; %4 }")
                             .arg(cls, background.name(), text.name(),
                                  border.isValid() ? QStringLiteral("border: 1px solid %1;").arg(border.name())
                                                   : QStringLiteral("border: none;"))
        + editButtonRules(w, cls, background);
    // The sheet is set only when its text differs, so an identical rule does not restyle the
    // widget again.
    if (w->styleSheet() != rule)
        w->setStyleSheet(rule);
    if (known == looks.cend())
        QObject::connect(w, &QObject::destroyed, [w] { appliedLooks().remove(w); });
    looks.insert(w, {background.rgba(), text.rgba(), border.isValid() ? border.rgba() : QRgb(0), border.isValid(), rule});
}

} // namespace KxEditLook
