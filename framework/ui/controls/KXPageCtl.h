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

    // The tab under the mouse (hot tracking), -1 for none.
    int hotTab() const { return m_hot; }

protected:
    void paintEvent(QPaintEvent *) override;
    QSize tabSizeHint(int index) const override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    void setHot(int index);

    KxnPageControl *m_owner;
    int m_hot = -1;
};

// The framework's tabbed page control: scheme colours, shaded tabs and
// keyboard accelerators "(&n)" added to the tab captions (as pages are added),
// captions drawn in a colour that reads on their tab. It draws its pane itself:
// filled with Color inside a one-pixel frame border (grey at creation).
class KxnPageControl : public QTabWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Accelerators READ accelerators WRITE setAccelerators)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(QColor FrameBorderColor READ frameBorderColor WRITE setFrameBorderColor)
public:
    explicit KxnPageControl(QWidget *parent = nullptr);

    bool accelerators() const { return m_accelerators; }
    void setAccelerators(bool on);
    QColor color() const { return m_color; }
    void setColor(const QColor &c) { m_color = c; update(); }
    QColor frameBorderColor() const { return m_frameBorder; }
    void setFrameBorderColor(const QColor &c) { m_frameBorder = c; update(); }
    // Where the pages sit, inside the frame border.
    QRect paneRect() const;

    // What the form does after building the pages: scheme colours, first page
    // active, accelerators added when the switch is on.
    void Loaded();

    // Fill colour of the tab at index (the active tab: Color).
    QColor tabShade(int index) const;
    QColor hotTrackTextColor() const { return m_hotText; }
    QColor selectedTextColor() const { return m_selText; }
    QColor unselectedTextColor() const { return m_unselText; }
    // The tabs' frame: grey at creation; after loading, Color lightened and darkened by 48.
    QColor frameHighlightColor() const { return m_frameHi; }
    QColor frameShadowColor() const { return m_frameShadow; }
    bool sideTabs() const { return tabPosition() == West || tabPosition() == East; }

protected:
    void paintEvent(QPaintEvent *) override;
    // Pages get their accelerators as they are added, whether or not the form calls Loaded().
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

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
    QColor m_frameHi{128, 128, 128};
    QColor m_frameShadow{128, 128, 128};
    QColor m_frameBorder{128, 128, 128};
};
