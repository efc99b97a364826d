#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

// Gradient fill: paints a colour gradient in bands, with an optional corner effect.
class TGradientFill : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor BeginColor READ beginColor WRITE setBeginColor)
    Q_PROPERTY(QColor EndColor READ endColor WRITE setEndColor)
    Q_PROPERTY(TFillDirection FillDirection READ fillDirection WRITE setFillDirection)
    Q_PROPERTY(int NumberOfColors READ numberOfColors WRITE setNumberOfColors)
    Q_PROPERTY(bool MakeCorner READ makeCorner WRITE setMakeCorner)
    Q_PROPERTY(bool AutoSize READ autoSize WRITE setAutoSize)
public:
    enum TFillDirection { fdTopToBottom, fdBottomToTop, fdLeftToRight, fdRightToLeft };
    Q_ENUM(TFillDirection)

    explicit TGradientFill(QWidget *parent = nullptr);

    QColor beginColor() const { return m_begin; }
    void setBeginColor(const QColor &c);
    QColor endColor() const { return m_end; }
    void setEndColor(const QColor &c);
    TFillDirection fillDirection() const { return m_direction; }
    void setFillDirection(TFillDirection d);
    int numberOfColors() const { return m_colors; }
    void setNumberOfColors(int n);            // clamped to 1..255
    bool makeCorner() const { return m_corner; }
    void setMakeCorner(bool on);
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on) { m_autoSize = on; }   // stored only

    // Windows MulDiv: a * b / c rounded to nearest, halves away from zero.
    static int mulDiv(int a, int b, int c);
    // Start (inclusive) and end (exclusive) of band i of n over an extent.
    static QPair<int, int> bandRange(int i, int extent, int n);
    // Colour of band i of n from begin to end.
    static QColor bandColor(const QColor &begin, const QColor &end, int i, int n);
    // The painted gradient (also what paintEvent draws).
    QPixmap render() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void invalidate();

    QColor m_begin;
    QColor m_end;
    TFillDirection m_direction = fdTopToBottom;
    int m_colors = 100;
    bool m_corner = false;
    bool m_autoSize = false;
    mutable QPixmap m_cache;
};
