/*
 * Builds the designer's vertical tool palette as one exclusive group of checkable actions: the
 * arrow and built-in tools first, then a separator, then each registered add-in kind. Each
 * action's data holds its kind, and a hash keyed by the upper-cased kind finds the action, so
 * lookups ignore case. Triggering an action stores its kind as the current tool and emits
 * toolChosen. Tool pictures are drawn here for the built-ins, taken from the kind for add-ins, or
 * lettered from the kind's name when an add-in has none.
 */
#include "platform/report/designer/DesignPalette.h"

#include "platform/report/objects/ReportObjectKind.h"

#include <QAction>
#include <QActionGroup>
#include <QPainter>
#include <QPainterPath>

namespace kx {

namespace {

constexpr int kToolSide = 24;

// A transparent square the size of the toolbar icons, so all tool pictures line up.
QImage blankToolImage()
{
    QImage img(kToolSide, kToolSide, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Pictures of the built-in tools.
QImage builtInToolPicture(const QString &kind)
{
    QImage img = blankToolImage();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x2B, 0x3A, 0x55);
    p.setPen(QPen(ink, 1.5));
    // An empty kind is the selection arrow.
    if (kind.isEmpty()) {
        QPainterPath arrow;
        arrow.moveTo(7, 3);
        arrow.lineTo(7, 19);
        arrow.lineTo(11, 15);
        arrow.lineTo(14, 21);
        arrow.lineTo(16, 20);
        arrow.lineTo(13, 14);
        arrow.lineTo(18, 14);
        arrow.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(arrow);
    } else if (kind == QLatin1String("Memo")) {
        p.drawRect(QRectF(3, 4, 18, 16));
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(3, 4, 18, 16), Qt::AlignCenter, QStringLiteral("A"));
    } else if (kind == QLatin1String("Band")) {
        p.setBrush(QColor(0xDD, 0xE4, 0xEE));
        p.drawRect(QRectF(2, 5, 20, 6));
        p.drawRect(QRectF(2, 13, 20, 6));
    } else if (kind == QLatin1String("Picture")) {
        p.drawRect(QRectF(3, 4, 18, 16));
        QPainterPath hill;
        hill.moveTo(4, 19);
        hill.lineTo(10, 11);
        hill.lineTo(14, 16);
        hill.lineTo(16, 13);
        hill.lineTo(20, 19);
        p.drawPath(hill);
        p.drawEllipse(QPointF(16, 8), 2, 2);
    } else if (kind == QLatin1String("Line")) {
        p.drawLine(QPointF(3, 20), QPointF(21, 4));
    } else if (kind == QLatin1String("SubReport")) {
        p.drawRect(QRectF(3, 3, 18, 18));
        p.drawRect(QRectF(8, 9, 10, 8));
    }
    return img;
}

} // namespace

// Shows the first two characters of the kind in a rounded box. A one-character kind shows that
// character; an empty kind shows an empty box.
QImage DesignPalette::letterPicture(const QString &kind)
{
    QImage img = blankToolImage();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2B, 0x3A, 0x55), 1));
    p.setBrush(QColor(0xF4, 0xF1, 0xE6));
    p.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 3, 3);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, kind.left(2));
    return img;
}

DesignPalette::DesignPalette(QWidget *parent)
    : QToolBar(parent)
    , m_group(new QActionGroup(this))
{
    setObjectName(QStringLiteral("DesignPalette"));
    setWindowTitle(QStringLiteral("物件"));
    setOrientation(Qt::Vertical);
    setIconSize(QSize(kToolSide, kToolSide));
    m_group->setExclusive(true);
    // The arrow starts checked, matching the empty m_tool, so the palette opens with no insertion
    // tool chosen.
    addTool(QString(), QStringLiteral("选取物件"), builtInToolPicture(QString()))->setChecked(true);
    addTool(QStringLiteral("Memo"), QStringLiteral("插入文字框"), builtInToolPicture(QStringLiteral("Memo")));
    addTool(QStringLiteral("Band"), QStringLiteral("插入区段"), builtInToolPicture(QStringLiteral("Band")));
    addTool(QStringLiteral("Picture"), QStringLiteral("插入图形"), builtInToolPicture(QStringLiteral("Picture")));
    addTool(QStringLiteral("Line"), QStringLiteral("插入线条"), builtInToolPicture(QStringLiteral("Line")));
    addTool(QStringLiteral("SubReport"), QStringLiteral("插入子报表"), builtInToolPicture(QStringLiteral("SubReport")));
    addSeparator();
    // refreshKinds skips kinds already present, so an add-in whose name matches a built-in in any
    // case keeps the built-in tool.
    refreshKinds();
}

QAction *DesignPalette::addTool(const QString &kind, const QString &hint, const QImage &picture)
{
    // A null picture is replaced by the lettered one.
    QAction *a = addAction(QIcon(QPixmap::fromImage(picture.isNull() ? letterPicture(kind) : picture)), hint);
    a->setObjectName(kind.isEmpty() ? QStringLiteral("ToolSelect") : QStringLiteral("Tool") + kind);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    a->setCheckable(true);
    a->setData(kind);
    m_group->addAction(a);
    // Upper-cased keys let toolAction and refreshKinds find a kind whatever its case; m_kinds
    // keeps the kinds in the order they were added.
    m_actions.insert(kind.toUpper(), a);
    m_kinds.append(kind);
    // kind is captured by value, so each action reports its own kind.
    connect(a, &QAction::triggered, this, [this, kind] {
        m_tool = kind;
        Q_EMIT toolChosen(kind);
    });
    return a;
}

void DesignPalette::refreshKinds()
{
    for (const auto &k : ReportObjectKind::all())
        if (!m_actions.contains(k->kind().toUpper()))
            addTool(k->kind(), k->hint(), k->toolPicture());
}

// An unknown kind falls back to the arrow. m_tool is read from the action's data, so it holds the
// kind as registered, not the caller's spelling. setChecked does not trigger the action, so
// toolChosen is not emitted here.
void DesignPalette::setTool(const QString &kind)
{
    QAction *a = toolAction(kind);
    if (!a)
        a = toolAction(QString());
    a->setChecked(true);
    m_tool = a->data().toString();
}

QAction *DesignPalette::toolAction(const QString &kind) const
{
    return m_actions.value(kind.toUpper());
}

QStringList DesignPalette::kinds() const
{
    return m_kinds;
}

} // namespace kx
