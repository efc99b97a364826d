#pragma once
// kx::PreviewCanvas: the page area of the preview. It paints only the page(s) shown at
// the current zoom (one page, or two side by side), hit-tests objects under the mouse
// and reports clicks and mouse-over with the object; a mouse-over handler may give a
// hint and a cursor (the hand for drill-down values).

#include "platform/report/fill/PreparedReport.h"

#include <QAbstractScrollArea>

#include <functional>

namespace kx {

class PreviewCanvas : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum ZoomMode { Zoom100 = 0, ZoomPageWidth = 1, ZoomWholePage = 2, ZoomTwoPages = 3, ZoomCustom = 4 };

    explicit PreviewCanvas(QWidget *parent = nullptr);

    void setReport(const PreparedReport *report);
    int page() const { return m_page; }
    void setPage(int page);
    ZoomMode zoomMode() const { return m_mode; }
    void setZoomMode(ZoomMode mode);
    void setZoom(double factor); // custom zoom
    double zoom() const { return m_zoom; }
    int pagesShown() const { return m_mode == ZoomTwoPages ? 2 : 1; }
    void setMarked(int page, int object); // the found object, drawn marked

    // The object at a viewport position, or nullptr; page gets its page index.
    const PreparedObject *objectAt(const QPoint &pos, int *page = nullptr) const;

    std::function<void(const PreparedObject &object)> OnObjectClick;
    std::function<void(const PreparedObject &object, QString &hint, Qt::CursorShape &cursor)> OnMouseOverObject;

Q_SIGNALS:
    void pageChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void relayout();
    QRect pageRect(int slot) const; // viewport rectangle of the shown page in slot 0 or 1
    QSize pageSizeUnits(int page) const;

    const PreparedReport *m_report = nullptr;
    int m_page = 0;
    ZoomMode m_mode = Zoom100;
    double m_zoom = 1.0;
    int m_markedPage = -1, m_markedObject = -1;
};

} // namespace kx
