/*
 * Paints a framework panel in layers (background, outer bevel, border, inner bevel, gradient
 * border lines, caption) and lets it be resized by dragging one edge. A transparent panel without
 * a picture borrows the nearest ancestor panel's picture, shifted by the summed child positions so
 * the tiles line up across nesting. Picture and tiling changes travel down the child tree as
 * BackgroundChanged. In splitter mode a strip on the edge named by Align starts a drag clamped to
 * limits that OnTracking may narrow.
 */
#include "framework/ui/controls/KXPanel.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/env/KxFonts.h"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

KxnPanel::KxnPanel(QWidget *parent)
    : QFrame(parent)
    , m_color(KxEnv::tcolor(clBtnFace))
{
    KxEnsureFontSubstitutions();
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
}

void KxnPanel::setColor(const QColor &c) { if (c != m_color) { m_color = c; update(); } }
// Tiling and the picture change what transparent child panels show, so these setters go through
// backgroundChanged rather than a plain update.
void KxnPanel::setTilePicture(bool on) { if (on != m_tile) { m_tile = on; backgroundChanged(); } }
void KxnPanel::setPictureOverscan(bool on) { if (on != m_overscan) { m_overscan = on; update(); } }
void KxnPanel::setTransparent(bool on) { if (on != m_transparent) { m_transparent = on; update(); } }
void KxnPanel::setColorStep(int s) { if (s != m_colorStep) { m_colorStep = s; update(); } }
void KxnPanel::setColorStepO(int s) { if (s != m_colorStepO) { m_colorStepO = s; update(); } }
void KxnPanel::setGradBevel(bool on) { if (on != m_gradBevel) { m_gradBevel = on; update(); } }
void KxnPanel::setGradBevelO(bool on) { if (on != m_gradBevelO) { m_gradBevelO = on; update(); } }
void KxnPanel::setGradMesa(bool on) { if (on != m_gradMesa) { m_gradMesa = on; update(); } }
void KxnPanel::setGradMesaO(bool on) { if (on != m_gradMesaO) { m_gradMesaO = on; update(); } }
void KxnPanel::setBevelWidthO(int w) { if (w != m_bevelWidthO) { m_bevelWidthO = w; update(); } }
void KxnPanel::setBevelWidth(int w) { if (w != m_bevelWidth) { m_bevelWidth = w; update(); } }
void KxnPanel::setBevelInner(TPanelBevel b) { if (b != m_bevelInner) { m_bevelInner = b; update(); } }
void KxnPanel::setBevelOuter(TPanelBevel b) { if (b != m_bevelOuter) { m_bevelOuter = b; update(); } }
void KxnPanel::setBorderWidth(int w) { if (w != m_borderWidth) { m_borderWidth = w; update(); } }
void KxnPanel::setGradBorders(TileGradBorders b) { if (b != m_gradBorders) { m_gradBorders = b; update(); } }
void KxnPanel::setGradBorderWidth(int w) { if (w != m_gradBorderWidth) { m_gradBorderWidth = w; update(); } }
void KxnPanel::setCaption(const QString &c) { if (c != m_caption) { m_caption = c; update(); } }

QString KxnPanel::ShownCaption() const
{
    // Elided to the width inside the outer bevel, the same area paintEvent centres the caption in.
    QRect r = rect();
    if (m_bevelOuter != bvNone)
        r.adjust(m_bevelWidthO, m_bevelWidthO, -m_bevelWidthO, -m_bevelWidthO);
    return QFontMetrics(font()).elidedText(m_caption, Qt::ElideRight, r.width());
}
void KxnPanel::setAlignment(Qt::Alignment a) { if (a != m_alignment) { m_alignment = a; update(); } }

void KxnPanel::setPicture(const QPixmap &p)
{
    m_picture = p;
    backgroundChanged();
}

void KxnPanel::setColorType(int slot)
{
    if (slot == m_colorType)
        return;
    m_colorType = slot;
    // BgHi and BgLo lighten or darken the parent's "Color" property by 32, with white when the
    // parent has no valid one. kxcNone keeps the current colour, and any other slot reads the
    // scheme. The same slot again does nothing, even if the parent's colour changed.
    auto parentColor = [this] {
        const QVariant v = parentWidget() ? parentWidget()->property("Color") : QVariant();
        return v.canConvert<QColor>() && v.value<QColor>().isValid() ? v.value<QColor>() : QColor(Qt::white);
    };
    if (slot == KxEnv::kxcBgHi)
        setColor(KxEnv::lighten(parentColor(), 32));
    else if (slot == KxEnv::kxcBgLo)
        setColor(KxEnv::darken(parentColor(), 32));
    else if (slot != KxEnv::kxcNone)
        setColor(KxEnv::schemeColor(slot));
}

void KxnPanel::backgroundChanged()
{
    update();
    // Only direct widget children receive it; a child KxnPanel handles it in event() by repainting
    // and forwarding, so the notice reaches every nested panel.
    for (QObject *child : children())
        if (child->isWidgetType()) {
            QEvent e(BackgroundChanged);
            QCoreApplication::sendEvent(child, &e);
        }
}

bool KxnPanel::event(QEvent *e)
{
    if (e->type() == BackgroundChanged) {
        backgroundChanged();
        return true;
    }
    return QFrame::event(e);
}

int KxnPanel::bevelCount() const
{
    return (m_bevelInner != bvNone ? 1 : 0) + (m_bevelOuter != bvNone ? 1 : 0);
}

const KxnPanel *KxnPanel::pictureSource(QPoint *offset) const
{
    const int k = bevelCount();
    // The offset starts one pixel back per bevel of this panel (0 to 2).
    QPoint off(-k, -k);
    const KxnPanel *current = this;
    // Only this panel's Transparent flag is checked. The walk climbs KxnPanel parents while the
    // current one has no picture, adding each panel's position, and stops at a non-panel parent.
    if (m_transparent) {
        while (current->m_picture.width() < 1) {
            auto *parentPanel = qobject_cast<const KxnPanel *>(current->parentWidget());
            if (!parentPanel)
                break;
            off += current->pos();
            current = parentPanel;
        }
    }
    if (offset)
        *offset = off;
    if (current->m_picture.width() > 0 && current->m_picture.height() > 0)
        return current;
    return nullptr;
}

QPoint KxnPanel::tileOrigin() const
{
    QPoint off;
    const KxnPanel *source = pictureSource(&off);
    if (!source)
        return QPoint();
    // Reduced modulo the picture size and negated. Example: a child at (10,20) with one bevel
    // inside a panel with a 64x64 picture has offset (9,19) and origin (-9,-19). A panel with its
    // own picture and one bevel has offset (-1,-1) and origin (1,1).
    return QPoint(-(off.x() % source->m_picture.width()), -(off.y() % source->m_picture.height()));
}

QRect KxnPanel::splitterStrip(TAlign align, int borderWidth, const QSize &size)
{
    // The strip is 3 pixels wide with no border, otherwise the border plus 2. It lies on the edge
    // facing the rest of the parent: the bottom of a top panel, the right of a left panel. Other
    // alignments get an empty rect, so no drag starts.
    const int w = borderWidth == 0 ? 3 : borderWidth + 2;
    switch (align) {
    case alTop: return QRect(0, size.height() - w, size.width(), w);
    case alBottom: return QRect(0, 0, size.width(), w);
    case alLeft: return QRect(size.width() - w, 0, w, size.height());
    case alRight: return QRect(0, 0, w, size.height());
    default: return QRect();
    }
}

void KxnPanel::drawBevel(QPainter &p, QRect &r, TPanelBevel bevel, int width, int step, bool grad, bool mesa) const
{
    if (bevel == bvNone || width <= 0)
        return;
    const bool raised = bevel == bvRaised;
    auto ring = [&p](const QRect &rr, const QColor &tl, const QColor &br) {
        p.setPen(tl);
        p.drawLine(rr.left(), rr.bottom(), rr.left(), rr.top());
        p.drawLine(rr.left(), rr.top(), rr.right(), rr.top());
        p.setPen(br);
        p.drawLine(rr.left(), rr.bottom(), rr.right(), rr.bottom());
        p.drawLine(rr.right(), rr.bottom(), rr.right(), rr.top());
    };
    // Each successive ring moves one more step from Color, and innerOut picks whether the first
    // step lands on the innermost or the outermost ring. Example: raised, no mesa, width 3: ring 2
    // gets one step, ring 0 three.
    if (grad && width > 1) {
        // innermost ring outwards for a raised bevel without mesa and a lowered one with it
        const bool innerOut = raised != mesa;
        QColor tl = m_color, br = m_color;
        for (int n = 0; n < width; ++n) {
            const int ringIndex = innerOut ? width - 1 - n : n;
            tl = raised ? KxEnv::lighten(tl, step) : KxEnv::darken(tl, step);
            br = raised ? KxEnv::darken(br, step) : KxEnv::lighten(br, step);
            ring(r.adjusted(ringIndex, ringIndex, -ringIndex, -ringIndex), tl, br);
        }
    } else {
        QColor tl = KxEnv::lighten(m_color, step), br = KxEnv::darken(m_color, step);
        if (!raised)
            std::swap(tl, br);
        for (int i = 0; i < width; ++i)
            ring(r.adjusted(i, i, -i, -i), tl, br);
    }
    // r shrinks in place so the next layer is drawn inside this bevel.
    r.adjust(width, width, -width, -width);
}

void KxnPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // 1. background
    QPoint off;
    if (const KxnPanel *source = pictureSource(&off)) {
        const QPixmap &pic = source->m_picture;
        // With tiling, tiles cover the panel from the origin rightward and downward. Without it,
        // one copy is drawn at the origin and the rest is left unfilled.
        const QPoint origin = tileOrigin();
        if (m_tile) {
            for (int y = origin.y(); y < height(); y += pic.height())
                for (int x = origin.x(); x < width(); x += pic.width())
                    p.drawPixmap(x, y, pic);
        } else {
            p.drawPixmap(origin, pic);
        }
    } else {
        p.fillRect(rect(), m_color);
    }
    // 2. outer bevel
    QRect r = rect();
    drawBevel(p, r, m_bevelOuter, m_bevelWidthO, m_colorStepO, m_gradBevelO, m_gradMesaO);
    const QRect captionRect = r;
    // 3. border
    if (m_borderWidth > 0) {
        // Border rings are painted in Color only when PictureOverscan is off. Either way the
        // drawing area shrinks by the border width.
        if (!m_overscan) {
            for (int i = 0; i < m_borderWidth; ++i) {
                p.setPen(m_color);
                p.drawRect(r.adjusted(i, i, -i - 1, -i - 1));
            }
        }
        r.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    }
    // 4. inner bevel
    drawBevel(p, r, m_bevelInner, m_bevelWidth, m_colorStep, m_gradBevel, m_gradMesa);
    // 5. gradient borders over the whole client area
    for (int n = 0; n < m_gradBorderWidth; ++n) {
        const int inset = m_gradBorderWidth - 1 - n;   // innermost line first
        const QColor light = KxEnv::lighten(m_color, m_colorStepO * (n + 1));
        const QColor dark = KxEnv::darken(m_color, m_colorStepO * (n + 1));
        // Lines use the whole panel rect, not r, so they lie over the bevels. Line n differs from
        // Color by ColorStepO times n+1, so the outermost line differs most.
        const QRect g = rect().adjusted(inset, inset, -inset, -inset);
        if (m_gradBorders & tbTop) { p.setPen(light); p.drawLine(g.topLeft(), g.topRight()); }
        if (m_gradBorders & tbLeft) { p.setPen(light); p.drawLine(g.topLeft(), g.bottomLeft()); }
        if (m_gradBorders & tbBottom) { p.setPen(dark); p.drawLine(g.bottomLeft(), g.bottomRight()); }
        if (m_gradBorders & tbRight) { p.setPen(dark); p.drawLine(g.topRight(), g.bottomRight()); }
    }
    // 6. caption, one line high, centred vertically
    if (!m_caption.isEmpty()) {
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const int lineHeight = QFontMetrics(font()).boundingRect(QStringLiteral("W")).height();
        const QRect line(captionRect.left(), captionRect.top() + (captionRect.height() - lineHeight) / 2,
                         captionRect.width(), lineHeight);
        // A caption wider than the panel ends in "…" (never cut at both ends).
        p.drawText(line, int(m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextExpandTabs
                             | Qt::TextSingleLine, ShownCaption());
    }
    p.end();
    Q_EMIT painted();
}

void KxnPanel::moveEvent(QMoveEvent *e)
{
    QFrame::moveEvent(e);
    Q_EMIT moved();
}

void KxnPanel::mousePressEvent(QMouseEvent *e)
{
    // The drag is measured in global coordinates, which stay steady while the panel resizes and
    // moves. The press is not passed on to QFrame.
    if (m_splitter && e->button() == Qt::LeftButton
        && splitterStrip(m_align, m_borderWidth, size()).contains(e->position().toPoint())) {
        m_dragging = true;
        m_dragStart = e->globalPosition().toPoint();
        m_sizeAtDrag = size();
        return;
    }
    QFrame::mousePressEvent(e);
}

void KxnPanel::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragging) {
        const QPoint d = e->globalPosition().toPoint() - m_dragStart;
        QSize s = m_sizeAtDrag;
        switch (m_align) {
        // Size grows toward the drag for top and left panels and against it for bottom and right
        // ones. Example: a bottom panel 100 high dragged up 10 pixels: d.y is -10, so the height
        // is 110. Limits default to zero and the parent's size.
        case alTop: s.rheight() += d.y(); break;
        case alBottom: s.rheight() -= d.y(); break;
        case alLeft: s.rwidth() += d.x(); break;
        case alRight: s.rwidth() -= d.x(); break;
        default: break;
        }
        QPoint minSize(0, 0);
        QPoint maxSize = parentWidget() ? QPoint(parentWidget()->width(), parentWidget()->height())
                                        : QPoint(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (OnTracking)
            OnTracking(minSize, maxSize);
        s.setWidth(qBound(minSize.x(), s.width(), maxSize.x()));
        s.setHeight(qBound(minSize.y(), s.height(), maxSize.y()));
        const bool vertical = m_align == alTop || m_align == alBottom;
        const bool inLayout = parentWidget() && parentWidget()->layout()
                              && parentWidget()->layout()->indexOf(this) >= 0;
        // In a layout the panel fixes its height or width so the layout keeps it. Otherwise bottom
        // and right panels move so their far edge stays put while the near edge follows the mouse.
        if (inLayout) {
            if (vertical) setFixedHeight(s.height()); else setFixedWidth(s.width());
        } else {
            const QRect g = geometry();
            if (m_align == alBottom) setGeometry(g.x(), g.bottom() + 1 - s.height(), g.width(), s.height());
            else if (m_align == alRight) setGeometry(g.right() + 1 - s.width(), g.y(), s.width(), g.height());
            else resize(vertical ? QSize(g.width(), s.height()) : QSize(s.width(), g.height()));
        }
        return;
    }
    if (m_splitter) {
        const bool over = splitterStrip(m_align, m_borderWidth, size()).contains(e->position().toPoint());
        if (over)
            setCursor((m_align == alTop || m_align == alBottom) ? Qt::SizeVerCursor : Qt::SizeHorCursor);
        else
            unsetCursor();
    }
    QFrame::mouseMoveEvent(e);
}

void KxnPanel::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_dragging) {
        m_dragging = false;
        return;
    }
    QFrame::mouseReleaseEvent(e);
}
