/*
 * Shows a grid's group fields as a row of caption boxes and lets the user change the grouping by
 * drag and drop. The boxes' geometry comes from captionRects, recomputed from the grid's group
 * fields on every call, so painting, hit-testing a press and placing a drop always agree. A press
 * on a box followed by a drag carries that field's name out under kFieldMimeType. A drop here
 * moves or adds the field at the slot under the cursor, and a drag that ends ignored removes it.
 */
#include "framework/ui/grid/KxGridGroupPanel.h"

#include "framework/core/boxes/KxColorUtil.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/ui/grid/KXDBGrid.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kGroupPanelCaptionGap = 14;
constexpr int kGroupPanelCaptionPadding = 8;
}

KxGridGroupPanel::KxGridGroupPanel(KxnDBGrid *grid) : QWidget(grid), m_grid(grid)
{
    setAcceptDrops(true);
    setAutoFillBackground(false);
}

QSize KxGridGroupPanel::sizeHint() const
{
    // The height leaves room for boxes of font height + 6 set 4 to 6 pixels down.
    return QSize(200, fontMetrics().height() + 16);
}

QStringList KxGridGroupPanel::captions() const
{
    QStringList out;
    for (const QString &field : m_grid->groupFields()) {
        const KxnDBGridColumn *c = m_grid->columnByFieldName(field);
        // A field with no matching grid column shows its field name.
        out.append(c ? c->shownCaption() : field);
    }
    return out;
}

QList<QRect> KxGridGroupPanel::captionRects() const
{
    QList<QRect> out;
    int x = 6;
    const int h = fontMetrics().height() + 6;
    int level = 0;
    for (const QString &caption : captions()) {
        // A caption 40 pixels wide gives a 56-pixel box, and the next box starts 70 pixels further
        // right.
        const int w = fontMetrics().horizontalAdvance(caption) + 2 * kGroupPanelCaptionPadding;
        // Each deeper group sits a little lower, as a staircase.
        out.append(QRect(x, 4 + qMin(level, 1) * 2, w, h));
        x += w + kGroupPanelCaptionGap;
        ++level;
    }
    return out;
}

// Returns the index of the first box whose centre lies right of x, so a drop left of a box's
// middle goes before it. Boxes centred at 34 and 104 with x = 60 give 1, and any x past every
// centre gives the count, which appends.
int KxGridGroupPanel::positionAt(int x) const
{
    const QList<QRect> rects = captionRects();
    for (qsizetype i = 0; i < rects.size(); ++i)
        if (x < rects.at(i).center().x())
            return int(i);
    return int(rects.size());
}

void KxGridGroupPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor fill = m_grid->schemeColor(kxcGrdGrpPnl);
    p.fillRect(rect(), fill);
    const QColor text = ReadableTextColor(m_grid->schemeColor(kxcGrdGrpPnlFont), fill);
    const QStringList names = captions();
    // With no group fields only the prompt text is drawn.
    if (names.isEmpty()) {
        p.setPen(text);
        p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, emptyText());
        return;
    }
    const QList<QRect> rects = captionRects();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRect r = rects.at(i);
        p.fillRect(r, m_grid->schemeColor(kxcGrdHdr));
        p.setPen(m_grid->schemeColor(kxcGrdLine));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(ReadableTextColor(m_grid->schemeColor(kxcGrdHdrFont), m_grid->schemeColor(kxcGrdHdr)));
        p.drawText(r, Qt::AlignCenter, names.at(i));
        // A connector line joins each box to the next one.
        if (i + 1 < rects.size()) {
            p.setPen(text);
            const int y = r.center().y();
            p.drawLine(r.right() + 2, y, rects.at(i + 1).left() - 3, y);
        }
    }
}

void KxGridGroupPanel::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QLatin1String(kFieldMimeType)))
        event->acceptProposedAction();
}

void KxGridGroupPanel::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(QLatin1String(kFieldMimeType)))
        event->acceptProposedAction();
}

void KxGridGroupPanel::dropEvent(QDropEvent *event)
{
    const QString field = QString::fromUtf8(event->mimeData()->data(QLatin1String(kFieldMimeType)));
    if (field.isEmpty())
        return;
    int position = positionAt(event->position().toPoint().x());
    // Taking out a field that already sits before the target shifts the target left by one. For
    // [A, B, C], dropping A at position 2 becomes position 1, giving [B, A, C].
    const qsizetype old = m_grid->groupFields().indexOf(field);
    if (old >= 0 && old < position)
        --position;
    m_grid->removeGroupField(field);
    m_grid->addGroupField(field, position);
    event->acceptProposedAction();
}

void KxGridGroupPanel::mousePressEvent(QMouseEvent *event)
{
    // Remembers which box, if any, was pressed, so a later move can start dragging it.
    m_pressed = -1;
    const QList<QRect> rects = captionRects();
    for (qsizetype i = 0; i < rects.size(); ++i)
        if (rects.at(i).contains(event->position().toPoint()))
            m_pressed = int(i);
    m_pressPos = event->position().toPoint();
}

void KxGridGroupPanel::mouseMoveEvent(QMouseEvent *event)
{
    // A drag starts only while the left button is held and after moving at least the platform's
    // drag distance.
    if (m_pressed < 0 || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const QString field = m_grid->groupFields().value(m_pressed);
    // Cleared so that one press starts at most one drag.
    m_pressed = -1;
    if (field.isEmpty())
        return;
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(kFieldMimeType), field.toUtf8());
    drag->setMimeData(mime);
    // Dropped anywhere but on the panel: the grouping by that field ends.
    if (drag->exec(Qt::MoveAction) == Qt::IgnoreAction)
        m_grid->removeGroupField(field);
}
