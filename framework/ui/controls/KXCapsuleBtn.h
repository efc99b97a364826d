/*
 * Declares a QAbstractButton drawn as a capsule, with designer-visible properties for the caption
 * and six colours. The defaults are white text and border, yellow highlighted text and border, and
 * a grey highlight fill; the constructor takes the normal fill from clBtnFace.
 */
#pragma once

#include <QAbstractButton>
#include <QColor>

// Flat button with fully rounded ends.
class KxnCapsuleBtn : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(QColor Color_High READ colorHigh WRITE setColorHigh)
    Q_PROPERTY(QColor Color_Border READ colorBorder WRITE setColorBorder)
    Q_PROPERTY(QColor Color_BorderHigh READ colorBorderHigh WRITE setColorBorderHigh)
    Q_PROPERTY(QColor Color_FontHigh READ colorFontHigh WRITE setColorFontHigh)
    Q_PROPERTY(QColor FontColor READ fontColor WRITE setFontColor)
public:
    explicit KxnCapsuleBtn(QWidget *parent = nullptr);

    // Each colour setter stores the value and calls update(), so the next paint uses it.
    QColor color() const { return m_color; }
    void setColor(const QColor &c) { m_color = c; update(); }
    QColor colorHigh() const { return m_high; }
    void setColorHigh(const QColor &c) { m_high = c; update(); }
    QColor colorBorder() const { return m_border; }
    void setColorBorder(const QColor &c) { m_border = c; update(); }
    QColor colorBorderHigh() const { return m_borderHigh; }
    void setColorBorderHigh(const QColor &c) { m_borderHigh = c; update(); }
    QColor colorFontHigh() const { return m_fontHigh; }
    void setColorFontHigh(const QColor &c) { m_fontHigh = c; update(); }
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &c) { m_fontColor = c; update(); }
    // Set by a press or by entering while enabled, and cleared only by leaving while enabled.
    bool isHovered() const { return m_hover; }

    // The colours the button paints with now (fill, outline, text).
    QColor fillColor() const;
    QColor outlineColor() const;
    QColor textColor() const;
    // Matches the 65 by 20 size the constructor gives with resize().
    QSize sizeHint() const override { return QSize(65, 20); }

Q_SIGNALS:
    void mouseEntered();   // OnMouseEnter
    void mouseLeft();      // OnMouseLeave

protected:
    void paintEvent(QPaintEvent *) override;
    // enterEvent and leaveEvent set or clear the hover state and emit the two signals, but only
    // while the button is enabled.
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    QColor m_color;
    QColor m_high{128, 128, 128};
    QColor m_border{255, 255, 255};
    QColor m_borderHigh{255, 255, 0};
    QColor m_fontHigh{255, 255, 0};
    QColor m_fontColor{255, 255, 255};
    bool m_hover = false;
};
