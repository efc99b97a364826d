#pragma once

#include <QColor>
#include <QWidget>

// The dock that holds the function-button toolbars, coloured from the scheme.
class KxnNavigatorDock : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor Color READ color WRITE setColor)
public:
    explicit KxnNavigatorDock(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &c);

protected:
    bool event(QEvent *e) override;

private:
    QColor m_color;
};
