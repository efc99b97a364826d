#pragma once

#include "framework/ui/controls/KXPanel.h"

#include <QPointer>
#include <QString>

#include <functional>

// A diagram on the navigation window's map: a small teal panel with the diagram's
// caption, dragged with the mouse; a double click is reported to the map.
class KxnPNSMapNode : public KxnPanel
{
    Q_OBJECT
    Q_PROPERTY(QString DiagramName READ DiagramName WRITE SetDiagramName)
public:
    static constexpr int NodeWidth = 100;
    static constexpr int NodeHeight = 18;

    explicit KxnPNSMapNode(QWidget *parent = nullptr);

    QString DiagramName() const { return m_diagramName; }
    void SetDiagramName(const QString &name) { m_diagramName = name; }

    std::function<void(KxnPNSMapNode *)> OnDblClick;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString m_diagramName;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
