#pragma once

#include <QLabel>
#include <QPointer>

// The field caption: its colour marks normal, required and important fields; it
// can stick to the control it describes and take its caption from that control's field.
class KxnLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(KxnLabelType LabelType READ labelType WRITE setLabelType)
    Q_PROPERTY(QWidget *_AttachTo READ attachTo WRITE setAttachTo)
    Q_PROPERTY(KxnAlignTo _AlignTo READ alignTo WRITE setAlignTo)
    Q_PROPERTY(int _Gap READ gap WRITE setGap)
    Q_PROPERTY(int _Margin READ margin WRITE setMargin)
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(bool Transparent READ isTransparent WRITE setTransparent)
public:
    enum KxnLabelType { kxltNormal, kxltNonBlank, kxltImportant, kxltFree };
    Q_ENUM(KxnLabelType)
    enum KxnAlignTo { kxalLeft, kxalTop, kxalBottom, kxalRight };
    Q_ENUM(KxnAlignTo)

    explicit KxnLabel(QWidget *parent = nullptr);
    ~KxnLabel() override;

    KxnLabelType labelType() const { return m_type; }
    void setLabelType(KxnLabelType t);
    QWidget *attachTo() const { return m_attachTo; }
    void setAttachTo(QWidget *control);
    KxnAlignTo alignTo() const { return m_alignTo; }
    void setAlignTo(KxnAlignTo a);
    int gap() const { return m_gap; }
    void setGap(int g);
    int margin() const { return m_margin; }
    void setMargin(int m);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    bool isTransparent() const { return m_transparent; }
    void setTransparent(bool on);

    // Where a label of size labelSize goes beside a control with geometry control.
    static QPoint placeBeside(const QRect &control, const QSize &labelSize, KxnAlignTo align, int gap, int margin);
    void reposition();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void captionFromField();
    void applyColours();

    KxnLabelType m_type = kxltNormal;
    QPointer<QWidget> m_attachTo;
    KxnAlignTo m_alignTo = kxalLeft;
    int m_gap = 2;
    int m_margin = 1;
    QColor m_color;
    QColor m_fontColor{0, 0, 0};
    bool m_transparent = false;
};
