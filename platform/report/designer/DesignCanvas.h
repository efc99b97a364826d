#pragma once
// kx::DesignCanvas: the designer's page area. It draws the current page (paper,
// margins, bands under objects, the selection with its handles) at a zoom, and
// turns the mouse and keys into the document's operations:
//   - with a tool chosen (an object kind), a drag (or a click, for the kind's
//     default size) inserts an object; the band tool asks for the band's type;
//   - a click selects (Shift adds or removes), a drag moves the selection by a
//     snapped distance on release (one undo step), a handle of a single selected
//     object resizes it, a drag on empty paper or on a band's empty area selects
//     what it encloses;
//   - bands show their captions in a gutter left of the paper (never over the
//     band's objects); a band is moved by dragging its caption;
//   - arrows move the selection by a unit (Ctrl: by the grid), Shift+arrows
//     resize it, Delete deletes it;
//   - a double click asks for the object's editor, the right button for its menu.

#include <QAbstractScrollArea>
#include <QPointer>

namespace kx {

class DesignDocument;
class ReportView;

class DesignCanvas : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit DesignCanvas(DesignDocument *document, QWidget *parent = nullptr);

    DesignDocument *document() const { return m_document; }
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // The kind the next click inserts; empty for selecting.
    QString tool() const { return m_tool; }
    void setTool(const QString &kind);

    // Viewport position of a point in report units (margin corner at 0, 0), and back.
    QPointF toViewport(const QPointF &units) const;
    QPointF toUnits(const QPointF &viewportPos) const;
    // The default size of an object inserted with a click.
    static QSize defaultSize(const QString &kind);
    // Where a band's caption is drawn (viewport), and the band whose caption is at a
    // position.
    QRectF bandCaptionRect(const ReportView *band) const;
    ReportView *bandCaptionAt(const QPointF &viewportPos) const;

Q_SIGNALS:
    void objectActivated(kx::ReportView *view);
    void contextMenuRequested(kx::ReportView *view, const QPoint &globalPos);
    // The band tool was used at a height (units): the host chooses the band's type.
    void bandRequested(int top);
    // An object was inserted with the tool; hosts go back to selecting.
    void toolUsed();
    void positionChanged(const QPoint &units);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Drag { None, Move, Resize, Rubber, Insert };
    void relayout();
    QSizeF pageSizeUnits() const;
    QPointF marginOffset() const; // the margin corner from the paper corner, units
    QPointF paperOrigin() const;  // the paper corner on the viewport
    QRectF viewRectOnViewport(const QRect &units) const;
    int handleAt(const QPointF &viewportPos) const;
    QRect resizedRect() const;
    QPoint snappedMove() const;

    QPointer<DesignDocument> m_document;
    double m_zoom = 1.0;
    QString m_tool;
    Drag m_drag = Drag::None;
    QPointF m_pressUnits;
    QPointF m_currentUnits;
    QPointer<ReportView> m_anchor; // the object pressed on (move) or resized
    int m_handle = -1;
    bool m_shift = false;
};

} // namespace kx
