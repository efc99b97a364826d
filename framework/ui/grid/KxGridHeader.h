#pragma once

// KxGridHeader: the column header of the grid's views. It draws the sections
// in the scheme's header colours (the input-edge column's caption in yellow, or
// red when the header font is yellow already), moves a column dragged along the
// header, and hands a column dragged up out of the header to the group panel.

#include <QColor>
#include <QHeaderView>

#include <functional>

class KxGridHeader : public QHeaderView
{
    Q_OBJECT

public:
    // The narrowest a column can be dragged.
    static constexpr int NarrowestSection = 8;

    explicit KxGridHeader(QWidget *parent = nullptr);

    void setColors(const QColor &background, const QColor &text, const QColor &lines);
    QColor textColor() const { return m_text; }
    // The caption colour as drawn: the configured one, or a readable one on the fill.
    QColor shownTextColor() const;
    // The section drawn as the input edge (-1: none).
    void setInputEdgeSection(int logicalIndex);
    int inputEdgeSection() const { return m_edge; }
    // The caption colour of the input-edge section.
    QColor inputEdgeColor() const;
    QColor inputEdgeFill() const;
    // Called when a section is dragged up out of the header (the grid starts
    // the drag to its group panel); unset: no such drag.
    std::function<void(int logicalIndex)> OnGroupDrag;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool onHandle(int x) const;
    // Ends the base class's press without a click.
    void cancelBasePress(QMouseEvent *event);
    int targetVisual(int x) const;

    QColor m_background;
    QColor m_text;
    QColor m_lines;
    int m_edge = -1;
    int m_pressed = -1;
    QPoint m_pressPos;
    bool m_moving = false;
    int m_target = -1;
};
