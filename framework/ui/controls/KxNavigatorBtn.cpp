/*
 * Paints the framework's toolbar buttons itself: an optional opaque fill, an optional dropdown
 * arrow strip, a glyph and caption in one of two layouts, and a hover outline. Font and colours
 * come from the environment in parented(), which runs at construction and again on each
 * re-parenting. Hovering swaps the font colour for the hot-track colour and restores it on leave.
 * The separator subclass is an opaque, disabled button whose painting stops after the fill. The
 * caption button builds its process menu from whichever ProcessMenuManagers callbacks exist when
 * it is constructed.
 */
#include "framework/ui/controls/KxNavigatorBtn.h"

#include "framework/core/boxes/KxColorUtil.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KxUIUtils.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>

KxnNavigatorBtn::KxnNavigatorBtn(QWidget *parent)
    : QToolButton(parent)
    , m_color(KxEnv::tcolor(clBtnFace))
{
    resize(34, 60);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    setFont(KxEnv::frameworkFont());
    // The call is qualified because during construction only this class's version can run.
    // KxnPrcCaptionBtn makes its own call after its members are set up.
    if (parent)
        KxnNavigatorBtn::parented();
}

void KxnNavigatorBtn::setGlyph(const QPixmap &p)
{
    m_glyph = p;
    update();
}

bool KxnNavigatorBtn::event(QEvent *e)
{
    // A ParentChange event to no parent is skipped, so the font and scheme colour are only
    // reapplied once a parent exists.
    if (e->type() == QEvent::ParentChange && parentWidget())
        parented();
    return QToolButton::event(e);
}

void KxnNavigatorBtn::parented()
{
    setFont(KxEnv::frameworkFont());
    setFontColor(KxEnv::schemeColor(KxEnv::kxcPrcCapFont));
}

void KxnNavigatorBtn::enterEvent(QEnterEvent *e)
{
    // The guard keeps repeated enter events from saving the hot colour as the normal one, which
    // would make leaving never restore it.
    if (!m_hovering) {
        m_hovering = true;
        m_savedFontColor = m_fontColor;
        setFontColor(m_hotTrack);
    }
    QToolButton::enterEvent(e);
}

void KxnNavigatorBtn::leaveEvent(QEvent *e)
{
    if (m_hovering) {
        m_hovering = false;
        setFontColor(m_savedFontColor);
    }
    QToolButton::leaveEvent(e);
}

QColor KxnNavigatorBtn::captionColor() const
{
    // Drawn on its own colour when opaque, else on what its parent paints.
    const QColor fill = m_opaque || !parentWidget() ? m_color : parentWidget()->palette().color(QPalette::Window);
    return ReadableCaptionColor(m_fontColor, fill);
}

void KxnNavigatorBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A transparent button paints no background, so whatever the parent paints shows through.
    if (m_opaque)
        p.fillRect(rect(), m_color);
    // Separators stop here, so a 1 px wide separator is just a line of its colour.
    if (qobject_cast<const KxnSeparaterBtn *>(this))
        return;
    QRect r = rect();
    if (m_arrow) {
        // The arrow strip is cut from the right edge. With width 90 and an arrow width of 12, the
        // strip covers x 78 to 89, and the caption area ends at 77.
        const QRect a(r.right() - m_arrowWidth + 1, 0, m_arrowWidth, r.height());
        r.setRight(a.left() - 1);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(captionColor());
        p.setPen(Qt::NoPen);
        const QPointF c = QRectF(a).center();
        // The arrow is a downward triangle, 7 px wide and 4 px tall, centred in the strip.
        p.drawPolygon(QPolygonF({c + QPointF(-3.5, -2), c + QPointF(3.5, -2), c + QPointF(0, 2)}));
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    // The pressed offset is applied after the arrow is drawn, so only the glyph and caption shift
    // by one pixel.
    if (isDown())
        r.translate(1, 1);
    p.setFont(font());
    p.setPen(isEnabled() ? captionColor() : QColor(128, 128, 128));
    if (!m_glyph.isNull()) {
        const QSize g = m_glyph.size();
        if (m_layout == blGlyphTop) {
            const QFontMetrics fm(font());
            const int textHeight = text().isEmpty() ? 0 : fm.height();
            // The glyph, spacing and one text line are centred as a block. For height 60, glyph
            // 32, spacing 3 and text 15, the offset is (60−32−3−15)/2 = 5, so the text starts at
            // 5+32+3 = 40. qMax stops the block from starting above the top when it is taller than
            // the button.
            const int top = r.top() + qMax(0, (r.height() - g.height() - m_spacing - textHeight) / 2);
            p.drawPixmap(r.left() + (r.width() - g.width()) / 2, top, m_glyph);
            p.drawText(QRect(r.left(), top + g.height() + m_spacing, r.width(), textHeight + 2),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
        } else {
            const int tw = QFontMetrics(font()).horizontalAdvance(text());
            // Here the centring is horizontal. For width 90, glyph 16, spacing 3 and text 40, the
            // offset is (90−16−3−40)/2 = 15.
            const int left = r.left() + qMax(0, (r.width() - g.width() - m_spacing - tw) / 2);
            p.drawPixmap(left, r.top() + (r.height() - g.height()) / 2, m_glyph);
            p.drawText(QRect(left + g.width() + m_spacing, r.top(), tw + 2, r.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, text());
        }
    } else {
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text());
    }
    // The outline appears only on transparent buttons with a caption, in a lighter shade of the
    // button colour. The −1 adjustment keeps its right and bottom edges inside the widget.
    if (underMouse() && isEnabled() && m_opaque == false && !text().isEmpty()) {
        p.setPen(KxEnv::lighten(m_color, 48));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

KxnSeparaterBtn::KxnSeparaterBtn(QWidget *parent)
    : KxnNavigatorBtn(parent)
{
    unsetCursor();
    // Displays with 256 colours or fewer use the scheme's separator colour. Deeper displays use a
    // lightened navigator colour.
    if (KxEnv::colorDepth() <= 256)
        setColor(KxEnv::schemeColor(KxEnv::kxcNavSep));
    else
        setColor(KxEnv::lighten(KxEnv::schemeColor(KxEnv::kxcNav), 32));
    setOpaque(true);
    setSpacing(0);
    setEnabled(false);
}

KxnSeparaterBtn *CreateSeparatorBtn(QWidget *toolbar, int height)
{
    auto *sep = new KxnSeparaterBtn(toolbar);
    sep->setFixedSize(1, height);
    return sep;
}

KxnProcessMenuManagers &ProcessMenuManagers()
{
    // This function-local static is created on the first call and shared by every caption button
    // for the life of the process.
    static KxnProcessMenuManagers managers;
    return managers;
}

KxnPrcCaptionBtn::KxnPrcCaptionBtn(QWidget *parent)
    : KxnNavigatorBtn(parent)
    , m_menu(new QMenu(this))
{
    m_windowItem = NewTBMenuItem(m_menu, QStringLiteral("视窗放大/还原"), 1, false);
    connect(m_windowItem, &QAction::triggered, this, [this] {
        // The form's own frame: inside a host's MDI area its sub-window, never the host.
        QWidget *frame = KxnFormFrameOf(KxnFormWidgetOf(parentWidget()));
        if (!frame)
            return;
        if (frame->isMaximized())
            frame->showNormal();
        else
            frame->showMaximized();
    });
    // The callback is checked at construction: a button made before the host sets it never gets
    // this item. The click handler checks again, because the callback can be cleared later.
    if (ProcessMenuManagers().addFavorite) {
        m_favoritesItem = NewTBMenuItem(m_menu, QStringLiteral("加到我的最爱"), 0, false);
        // The item stays hidden until setProcess receives a non-null process.
        m_favoritesItem->setVisible(false);
        connect(m_favoritesItem, &QAction::triggered, this, [this] {
            // m_process is a QPointer, so a destroyed process reads as null and the click does
            // nothing.
            if (m_process && ProcessMenuManagers().addFavorite)
                ProcessMenuManagers().addFavorite(GetStrPropDef(m_process, QStringLiteral("Name"), QString()),
                                                  GetStrPropDef(m_process, QStringLiteral("Caption"), QString()));
        });
    }
    if (ProcessMenuManagers().showDiagram) {
        // NewTBMenuItem turns a "-" caption into a separator. It is created together with the
        // diagram item, so the two always exist together.
        m_diagramSep = NewTBMenuItem(m_menu, QStringLiteral("-"), 0, false);
        m_diagramSep->setVisible(false);
        m_diagramItem = NewTBMenuItem(m_menu, QStringLiteral("流程导航"), 0, false);
        m_diagramItem->setVisible(false);
        connect(m_diagramItem, &QAction::triggered, this, [this] {
            if (ProcessMenuManagers().showDiagram)
                ProcessMenuManagers().showDiagram(m_diagram);
        });
    }
    // This attaches the menu in instant-popup mode, so a press opens the menu instead of emitting
    // a click.
    setDropdown(true);
    setDropdownArrow(true, 12);
    setToolTip(QStringLiteral("作业选单"));
    setOpaque(false);
    setSpacing(0);
    // The 90×32 size holds until setPrcCaption sets the width from the text.
    setFixedSize(90, 32);
    // The button stays hidden until it gets a non-empty caption.
    setVisible(false);
    if (parent)
        KxnPrcCaptionBtn::parented();
}

void KxnPrcCaptionBtn::parented()
{
    KxnNavigatorBtn::parented();
    // This runs after the base version, so the 16-point caption font and caption colours replace
    // the ones the base just set.
    setFont(KxEnv::captionFont(16));
    setFontColor(KxEnv::schemeColor(KxEnv::kxcPrcCapFont));
    setHotTrackFontColor(KxEnv::schemeColor(KxEnv::kxcPrcCapFontSpot));
}

void KxnPrcCaptionBtn::setPrcCaption(const QString &value)
{
    // The width is measured in the current font, so it depends on parented() having set the
    // caption font. For text 60 px wide: 60 + 12 + 12 = 84.
    const int textWidth = QFontMetrics(font()).horizontalAdvance(value);
    setFixedWidth(textWidth + dropdownArrowWidth() + 12);
    setText(value);
    setVisible(!value.isEmpty());
}

void KxnPrcCaptionBtn::setProcess(QObject *value)
{
    m_process = value;
    if (m_favoritesItem)
        m_favoritesItem->setVisible(value != nullptr);
    // A null process hides both items. The separator follows the diagram item's visibility.
    if (m_diagramItem) {
        m_diagramItem->setVisible(value != nullptr);
        m_diagramSep->setVisible(m_diagramItem->isVisible());
    }
}

void KxnPrcCaptionBtn::setDiagram(const QString &value)
{
    m_diagram = value;
    // A non-empty diagram shows the diagram item even without a process. An empty one leaves
    // visibility as it was.
    if (!value.isEmpty() && m_diagramItem) {
        m_diagramItem->setVisible(true);
        m_diagramSep->setVisible(true);
    }
}

void KxnPrcCaptionBtn::setDropdown(bool on)
{
    m_dropdown = on;
    // The arrow is toggled with its current width, so a custom width survives.
    setDropdownArrow(on, dropdownArrowWidth());
    if (on) {
        setCursor(Qt::PointingHandCursor);
        setMenu(m_menu);
        setPopupMode(QToolButton::InstantPopup);
    } else {
        unsetCursor();
        // The menu stays a child of the button and is reattached by the next setDropdown(true).
        setMenu(nullptr);
    }
}
