/*
 * Declares the panel's designer properties, its bevel, alignment and gradient-border enums, the
 * custom event that carries picture changes to child panels, and the OnTracking hook for limiting
 * splitter drags. The defaults give a raised one-pixel outer bevel, no inner bevel, a tiled
 * picture, transparency on and colour steps of 64.
 */
#pragma once

#include <QColor>
#include <QEvent>
#include <QFrame>
#include <QPixmap>

#include <functional>

// The framework panel: background picture that transparent child panels continue
// seamlessly, scheme colours, gradient bevels and borders, splitter mode.
class KxnPanel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(QPixmap Picture READ picture WRITE setPicture)
    Q_PROPERTY(bool TilePicture READ tilePicture WRITE setTilePicture)
    Q_PROPERTY(bool PictureOverscan READ pictureOverscan WRITE setPictureOverscan)
    Q_PROPERTY(bool Transparent READ isTransparent WRITE setTransparent)
    Q_PROPERTY(int ColorType READ colorType WRITE setColorType)
    Q_PROPERTY(int ColorStep READ colorStep WRITE setColorStep)
    Q_PROPERTY(int ColorStepO READ colorStepO WRITE setColorStepO)
    Q_PROPERTY(bool GradBevel READ gradBevel WRITE setGradBevel)
    Q_PROPERTY(bool GradBevelO READ gradBevelO WRITE setGradBevelO)
    Q_PROPERTY(bool GradMesa READ gradMesa WRITE setGradMesa)
    Q_PROPERTY(bool GradMesaO READ gradMesaO WRITE setGradMesaO)
    Q_PROPERTY(int BevelWidthO READ bevelWidthO WRITE setBevelWidthO)
    Q_PROPERTY(int BevelWidth READ bevelWidth WRITE setBevelWidth)
    Q_PROPERTY(TPanelBevel BevelInner READ bevelInner WRITE setBevelInner)
    Q_PROPERTY(TPanelBevel BevelOuter READ bevelOuter WRITE setBevelOuter)
    Q_PROPERTY(int BorderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(TileGradBorders GradBorders READ gradBorders WRITE setGradBorders)
    Q_PROPERTY(int GradBorderWidth READ gradBorderWidth WRITE setGradBorderWidth)
    Q_PROPERTY(bool Splitter READ isSplitter WRITE setSplitter)
    Q_PROPERTY(TAlign Align READ align WRITE setAlign)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(Qt::Alignment Alignment READ alignment WRITE setAlignment)
public:
    // bvNone skips that bevel, and it then does not count toward the picture offset.
    enum TPanelBevel { bvNone, bvLowered, bvRaised };
    Q_ENUM(TPanelBevel)
    enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
    Q_ENUM(TAlign)
    enum TTileGradBorderValue { tbTop = 1, tbBottom = 2, tbLeft = 4, tbRight = 8 };
    Q_DECLARE_FLAGS(TileGradBorders, TTileGradBorderValue)
    Q_FLAG(TileGradBorders)

    // Sent to child controls when the picture changes; framework panels pass it on.
    static constexpr QEvent::Type BackgroundChanged = QEvent::Type(45193);

    explicit KxnPanel(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    QPixmap picture() const { return m_picture; }
    void setPicture(const QPixmap &p);
    bool tilePicture() const { return m_tile; }
    void setTilePicture(bool on);
    bool pictureOverscan() const { return m_overscan; }
    void setPictureOverscan(bool on);
    bool isTransparent() const { return m_transparent; }
    void setTransparent(bool on);
    int colorType() const { return m_colorType; }
    void setColorType(int slot);
    int colorStep() const { return m_colorStep; }
    void setColorStep(int s);
    int colorStepO() const { return m_colorStepO; }
    void setColorStepO(int s);
    bool gradBevel() const { return m_gradBevel; }
    void setGradBevel(bool on);
    bool gradBevelO() const { return m_gradBevelO; }
    void setGradBevelO(bool on);
    bool gradMesa() const { return m_gradMesa; }
    void setGradMesa(bool on);
    bool gradMesaO() const { return m_gradMesaO; }
    void setGradMesaO(bool on);
    int bevelWidthO() const { return m_bevelWidthO; }
    void setBevelWidthO(int w);
    int bevelWidth() const { return m_bevelWidth; }
    void setBevelWidth(int w);
    TPanelBevel bevelInner() const { return m_bevelInner; }
    void setBevelInner(TPanelBevel b);
    TPanelBevel bevelOuter() const { return m_bevelOuter; }
    void setBevelOuter(TPanelBevel b);
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int w);
    TileGradBorders gradBorders() const { return m_gradBorders; }
    void setGradBorders(TileGradBorders b);
    int gradBorderWidth() const { return m_gradBorderWidth; }
    void setGradBorderWidth(int w);
    bool isSplitter() const { return m_splitter; }
    // Splitter and Align affect no painting, so these setters only store the value.
    void setSplitter(bool on) { m_splitter = on; }
    TAlign align() const { return m_align; }
    void setAlign(TAlign a) { m_align = a; }
    QString caption() const { return m_caption; }
    void setCaption(const QString &c);
    // The caption as drawn: one wider than the panel ends in "…".
    QString ShownCaption() const;
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment a);

    // The panel whose picture shows here and the offset of that picture, in the
    // offsets of the framework's rule; null when no picture shows.
    const KxnPanel *pictureSource(QPoint *offset) const;
    // Where the first tile is drawn in this panel's coordinates.
    QPoint tileOrigin() const;
    // The strip at the inner edge that drags the panel's size in splitter mode.
    static QRect splitterStrip(TAlign align, int borderWidth, const QSize &size);

    // Lets the owner limit the size while the user drags the edge (min, max sizes).
    std::function<void(QPoint &minSize, QPoint &maxSize)> OnTracking;

Q_SIGNALS:
    void painted();   // OnPaint: after the panel has painted itself
    void moved();     // OnMove

protected:
    void paintEvent(QPaintEvent *) override;
    void moveEvent(QMoveEvent *) override;
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void backgroundChanged();
    int bevelCount() const;
    // Draws width rings into r, then shrinks r by width.
    void drawBevel(class QPainter &p, QRect &r, TPanelBevel bevel, int width, int step, bool grad, bool mesa) const;

    // Set from KxEnv::tcolor(clBtnFace) at construction, and the base of every derived shade.
    QColor m_color;
    QPixmap m_picture;
    bool m_tile = true;
    // When on, the default, border rings are not painted over the background.
    bool m_overscan = true;
    // Lets a panel without a picture show an ancestor panel's picture; on by default.
    bool m_transparent = true;
    // The last slot given to setColorType; giving it again is ignored.
    int m_colorType = 0;
    int m_colorStep = 64;
    // Step for both the outer bevel and the gradient border lines.
    int m_colorStepO = 64;
    // Gradient bevels shade ring by ring, and Mesa flips which ring is nearest Color; the inner
    // and outer (O) flags are separate.
    bool m_gradBevel = false, m_gradBevelO = false, m_gradMesa = false, m_gradMesaO = false;
    int m_bevelWidthO = 1;
    int m_bevelWidth = 1;
    TPanelBevel m_bevelInner = bvNone;
    TPanelBevel m_bevelOuter = bvRaised;
    // Zero means no border and a 3-pixel splitter strip.
    int m_borderWidth = 0;
    // Empty by default: no gradient lines until edges are set and GradBorderWidth is above zero.
    TileGradBorders m_gradBorders;
    int m_gradBorderWidth = 0;
    bool m_splitter = false;
    TAlign m_align = alNone;
    QString m_caption;
    // Only the horizontal part is used for the caption; vertical centring is fixed.
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    // Drag state: set by a press on the splitter strip and cleared on release. The start point is
    // global, and the size is the one at the press.
    bool m_dragging = false;
    QPoint m_dragStart;
    QSize m_sizeAtDrag;
};

// Gives the enum values a | operator that yields TileGradBorders.
Q_DECLARE_OPERATORS_FOR_FLAGS(KxnPanel::TileGradBorders)
