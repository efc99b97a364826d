/*
 * Paints a flat pill-shaped button whose fill, outline and text take their highlight colours while
 * m_hover is set. At a colour depth below 257, fill and outline both take the scheme colour
 * kxcExtBtn, whatever the hover state. paintEvent reads the three colour getters, so a setter's
 * update() is all a colour change needs.
 */
#include "framework/ui/controls/KXCapsuleBtn.h"

#include "framework/core/boxes/KxColorUtil.h"
#include "framework/core/env/KxEnvAccess.h"

#include <QPainter>
#include <QPainterPath>

KxnCapsuleBtn::KxnCapsuleBtn(QWidget *parent)
    : QAbstractButton(parent)
    , m_color(KxEnv::tcolor(clBtnFace))
{
    setText(QStringLiteral("关 闭"));
    setFont(KxEnv::frameworkFont());
    setCursor(Qt::PointingHandCursor);
    resize(65, 20);
}

QColor KxnCapsuleBtn::fillColor() const
{
    if (KxEnv::colorDepth() < 257)
        return KxEnv::schemeColor(KxEnv::kxcExtBtn);
    return m_hover ? m_high : m_color;
}

QColor KxnCapsuleBtn::outlineColor() const
{
    if (KxEnv::colorDepth() < 257)
        return KxEnv::schemeColor(KxEnv::kxcExtBtn);
    return m_hover ? m_borderHigh : m_border;
}

QColor KxnCapsuleBtn::textColor() const
{
    return m_hover ? m_fontHigh : m_fontColor;
}

void KxnCapsuleBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the height plus half a pixel rounds each end fully: a 20-pixel button gets radius 10.5.
    const qreal radius = (height() + 1) / 2.0;
    p.setBrush(fillColor());
    p.setPen(outlineColor());
    // Insetting by half a pixel puts the one-pixel outline on pixel centres, so antialiasing does
    // not smear it over two pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(text());
    QPoint at((width() - tw) / 2, (height() - fm.height()) / 2);
    // The text shifts one pixel down and right only while pressed with the pointer counted as over
    // the button.
    if (isDown() && m_hover)
        at += QPoint(1, 1);
    p.setFont(font());
    p.setPen(isEnabled() ? ReadableCaptionColor(textColor(), fillColor()) : QColor(128, 128, 128));
    p.drawText(QRect(at, QSize(tw, fm.height())), Qt::AlignLeft | Qt::AlignTop, text());
}

void KxnCapsuleBtn::mousePressEvent(QMouseEvent *e)
{
    // A press counts as hover even when no enter event came first.
    m_hover = true;
    QAbstractButton::mousePressEvent(e);
    update();
}

void KxnCapsuleBtn::enterEvent(QEnterEvent *e)
{
    QAbstractButton::enterEvent(e);
    // While disabled, entering or leaving neither changes m_hover nor emits a signal.
    if (!isEnabled())
        return;
    m_hover = true;
    update();
    Q_EMIT mouseEntered();
}

void KxnCapsuleBtn::leaveEvent(QEvent *e)
{
    QAbstractButton::leaveEvent(e);
    if (!isEnabled())
        return;
    m_hover = false;
    update();
    Q_EMIT mouseLeft();
}
