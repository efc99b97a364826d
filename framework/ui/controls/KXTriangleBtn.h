/*
 * Declares the triangle arrow button and exposes direction, fill colours and border colours as
 * named properties for forms. Each setter stores its value and calls update(), so a change
 * repaints on the next paint cycle. There are two colour pairs: the plain pair is used normally,
 * and the hot pair while the hover flag set by enter and leave is on. The static trianglePoints is
 * public, so other code can compute the same outline for a given size.
 */
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPolygon>

// Triangular arrow button that only reacts to clicks inside its triangle.
class KxnTriangleBtn : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(KxButtonDirection Direction READ direction WRITE setDirection)
    Q_PROPERTY(QColor ButtonColor READ buttonColor WRITE setButtonColor)
    Q_PROPERTY(QColor ButtonColorHotTrack READ buttonColorHotTrack WRITE setButtonColorHotTrack)
    Q_PROPERTY(QColor BorderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor BorderColorHotTrack READ borderColorHotTrack WRITE setBorderColorHotTrack)
public:
    // Q_ENUM lets the Direction property accept these names as text, for example through
    // setProperty or a form loader.
    enum KxButtonDirection { kxarwUP, kxarwRIGHT, kxarwLEFT, kxarwDOWN };
    Q_ENUM(KxButtonDirection)

    explicit KxnTriangleBtn(QWidget *parent = nullptr);

    KxButtonDirection direction() const { return m_direction; }
    void setDirection(KxButtonDirection d) { m_direction = d; update(); }
    QColor buttonColor() const { return m_button; }
    void setButtonColor(const QColor &c) { m_button = c; update(); }
    QColor buttonColorHotTrack() const { return m_buttonHot; }
    void setButtonColorHotTrack(const QColor &c) { m_buttonHot = c; update(); }
    QColor borderColor() const { return m_borderCol; }
    void setBorderColor(const QColor &c) { m_borderCol = c; update(); }
    QColor borderColorHotTrack() const { return m_borderHot; }
    void setBorderColorHotTrack(const QColor &c) { m_borderHot = c; update(); }
    bool isHovered() const { return m_hover; }
    // A bar across the arrow's point: "all the way" (to the top, to the end).
    bool toEnd() const { return m_toEnd; }
    // This changes only the drawing. hitButton still tests the full triangle from trianglePoints.
    void setToEnd(bool on) { m_toEnd = on; update(); }

    // The arrow's three points for a direction and size.
    static QPolygon trianglePoints(KxButtonDirection d, const QSize &size);
    // This matches the 33×33 the constructor resizes to, so layouts keep that size by default.
    QSize sizeHint() const override { return QSize(33, 33); }

Q_SIGNALS:
    // Emitted after the hover flag and repaint are set, and only while the button is enabled.
    void mouseEntered();
    void mouseLeft();

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    // The defaults are a right arrow, white fill with a black hot fill, and a teal border with a
    // red hot border.
    KxButtonDirection m_direction = kxarwRIGHT;
    QColor m_button{255, 255, 255};
    QColor m_buttonHot{0, 0, 0};
    QColor m_borderCol{0, 128, 128};
    QColor m_borderHot{255, 0, 0};
    // Set only by enterEvent and leaveEvent, and only while enabled. It chooses between the plain
    // and hot colour pairs.
    bool m_hover = false;
    bool m_toEnd = false;
};
