/*
 * Sets up a raised teal panel of NodeWidth by NodeHeight with white centred text, and drags it
 * with the left button. A press stores the offset from the node to the cursor; each move places
 * the node at the cursor minus that offset. A double click ends dragging and reports the node.
 */
#include "framework/ui/diagram/KxnPNSMapNode.h"

#include "framework/core/env/KxEnvAccess.h"
#include "platform/vcl/TColor.h"

#include <QMouseEvent>

KxnPNSMapNode::KxnPNSMapNode(QWidget *parent)
    : KxnPanel(parent)
{
    setTransparent(false);
    setBevelOuter(bvRaised);
    setBevelWidthO(2);
    setColor(KxEnv::tcolor(clTeal));
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    setAlignment(Qt::AlignCenter);
    resize(NodeWidth, NodeHeight);
    setCursor(Qt::PointingHandCursor);
}

void KxnPNSMapNode::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        KxnPanel::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    // Global positions keep the offset steady while the node moves under the cursor: cursor
    // (300,200) with node at (250,190) gives (50,10).
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void KxnPNSMapNode::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        KxnPanel::mouseMoveEvent(event);
        return;
    }
    move(event->globalPosition().toPoint() - m_dragOffset);
}

void KxnPNSMapNode::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    KxnPanel::mouseReleaseEvent(event);
}

void KxnPNSMapNode::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Dragging stops even for a non-left double click.
    m_dragging = false;
    if (event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
}
