#pragma once

#include <QTabBar>
#include <QTabWidget>

class KxnPageControl;

// Tab bar of the framework page control: tabs shaded by distance from the active one.
class KxnPageTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit KxnPageTabBar(KxnPageControl *owner);

protected:
    void paintEvent(QPaintEvent *) override;
    QSize tabSizeHint(int index) const override;

private:
    KxnPageControl *m_owner;
};

// The framework's tabbed page control: scheme colours, shaded tabs and
// keyboard accelerators "(&n)" added to the tab captions.
class KxnPageControl : public QTabWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Accelerators READ accelerators WRITE setAccelerators)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
public:
    explicit KxnPageControl(QWidget *parent = nullptr);

    bool accelerators() const { return m_accelerators; }
    void setAccelerators(bool on);
    QColor color() const { return m_color; }
    void setColor(const QColor &c) { m_color = c; update(); }

    // What the form does after building the pages: scheme colours, first page
    // active, accelerators added when the switch is on.
    void Loaded();

    // Fill colour of the tab at index (the active tab: Color).
    QColor tabShade(int index) const;
    QColor hotTrackTextColor() const { return m_hotText; }
    QColor selectedTextColor() const { return m_selText; }
    QColor unselectedTextColor() const { return m_unselText; }
    bool sideTabs() const { return tabPosition() == West || tabPosition() == East; }

private:
    QString accelerator(int index) const;
    void addAccelerators();
    void removeAccelerators();

    bool m_accelerators = true;
    bool m_applied = false;
    QColor m_color{255, 255, 255};
    QColor m_hotText;
    QColor m_selText;
    QColor m_unselText;
};
