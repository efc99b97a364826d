/*
 * A button widget whose look is set through colour, width and transparency fields, each exposed as
 * a Qt property so it can be read and written by name. Paint, enter and leave handlers are
 * overridden, and a hover flag is kept beside them that isHovered reports. redrawBitmap builds the
 * gradient pixmap for a given size into m_bitmap, and gradientBitmap hands out that stored pixmap.
 * The modal result is only kept as a number.
 */
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

// Speed button drawn on a vertical gradient with a 3-D frame; the caption takes
// SpotLabelColor while the mouse is over the button or it is pressed.
class TGradButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QColor GradColor READ gradColor WRITE setGradColor)
    Q_PROPERTY(QColor FaceColor READ faceColor WRITE setFaceColor)
    Q_PROPERTY(QColor HighlightColor READ highlightColor WRITE setHighlightColor)
    Q_PROPERTY(QColor ShadowColor READ shadowColor WRITE setShadowColor)
    Q_PROPERTY(QColor SpotLabelColor READ spotLabelColor WRITE setSpotLabelColor)
    Q_PROPERTY(QColor FontColor READ fontColor WRITE setFontColor)
    Q_PROPERTY(int BevelWidth READ bevelWidth WRITE setBevelWidth)
    Q_PROPERTY(int BorderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(bool Transparent READ isTransparent WRITE setTransparent)
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(int ModalResult READ modalResult WRITE setModalResult)
public:
    explicit TGradButton(QWidget *parent = nullptr);

    QColor gradColor() const { return m_grad; }
    void setGradColor(const QColor &c);
    QColor faceColor() const { return m_face; }
    void setFaceColor(const QColor &c);
    QColor highlightColor() const { return m_highlight; }
    void setHighlightColor(const QColor &c);
    QColor shadowColor() const { return m_shadow; }
    void setShadowColor(const QColor &c);
    QColor spotLabelColor() const { return m_spot; }
    void setSpotLabelColor(const QColor &c);
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &c);
    int bevelWidth() const { return m_bevel; }
    void setBevelWidth(int w);
    int borderWidth() const { return m_border; }
    void setBorderWidth(int w);
    bool isTransparent() const { return m_transparent; }
    void setTransparent(bool on);
    int modalResult() const { return m_modalResult; }
    // Defined inline: it only stores the value and triggers nothing else.
    void setModalResult(int r) { m_modalResult = r; }
    bool isHovered() const { return m_hover; }

    // The gradient bitmap (256 bands from GradColor at the top to FaceColor).
    QPixmap gradientBitmap() const { return m_bitmap; }
    // 75 by 20 pixels unless a layout chooses another size.
    QSize sizeHint() const override { return QSize(75, 20); }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    // Fills m_bitmap for the given size; m_bitmap starts as a null QPixmap, so gradientBitmap
    // returns a null pixmap until this has run.
    void redrawBitmap(const QSize &size);

    // Defaults: a white-to-grey gradient, a white highlight and caption, a black shadow and a red
    // spot colour.
    QColor m_grad{255, 255, 255};
    QColor m_face{128, 128, 128};
    QColor m_highlight{255, 255, 255};
    QColor m_shadow{0, 0, 0};
    QColor m_spot{255, 0, 0};
    QColor m_fontColor{255, 255, 255};
    // A one-pixel bevel and no border unless set otherwise.
    int m_bevel = 1;
    int m_border = 0;
    // Transparency is on by default, while hover starts off.
    bool m_transparent = true;
    bool m_hover = false;
    int m_modalResult = 0;
    QPixmap m_bitmap;
};
