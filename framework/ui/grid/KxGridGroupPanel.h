#pragma once

// KxGridGroupPanel: the strip above a grid's header where the user groups the
// rows: a column header dropped here groups by that column, the captions of the
// group columns show in order, and a caption dragged away ends that grouping.

#include <QPoint>
#include <QStringList>
#include <QWidget>

class KxnDBGrid;

class KxGridGroupPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *kFieldMimeType = "application/x-kx-grid-field";
    static QString emptyText() { return QStringLiteral("群组栏位区 (拖放栏名至此处)"); }

    explicit KxGridGroupPanel(KxnDBGrid *grid);

    // The captions' rectangles, one per group field in order.
    QList<QRect> captionRects() const;
    // Where a caption dropped at x goes among the group fields.
    int positionAt(int x) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QStringList captions() const;

    KxnDBGrid *m_grid;
    int m_pressed = -1;
    QPoint m_pressPos;
};
