#pragma once

#include <QColor>
#include <QWidget>

// The dock that holds the function-button toolbars, coloured from the scheme. Docked
// at the left or right edge its toolbars stack their buttons top to bottom.
class KxnNavigatorDock : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(TDockPosition Position READ position WRITE setPosition)
public:
    enum TDockPosition { dpTop, dpBottom, dpLeft, dpRight };
    Q_ENUM(TDockPosition)

    explicit KxnNavigatorDock(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    TDockPosition position() const { return m_position; }
    void setPosition(TDockPosition position);
    bool isColumn() const { return m_position == dpLeft || m_position == dpRight; }

protected:
    bool event(QEvent *e) override;

private:
    QColor m_color;
    TDockPosition m_position = dpTop;
};
