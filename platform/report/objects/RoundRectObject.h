#pragma once
// kx::RoundRectObject: the rounded rectangle add-in ("RoundRect"): a memo (text,
// font, alignment, stretching) whose frame and fill have rounded corners of
// Radius units, with an optional shadow ShadowWidth units to the lower right.

#include "platform/report/model/MemoView.h"
#include "platform/report/objects/ReportObjectKind.h"

namespace kx {

class RoundRectView : public MemoView
{
    Q_OBJECT
    Q_PROPERTY(int Radius MEMBER m_radius)
    Q_PROPERTY(int ShadowWidth MEMBER m_shadowWidth)
    Q_PROPERTY(int ShadowColor MEMBER m_shadowColor)
public:
    explicit RoundRectView(QObject *parent = nullptr) : MemoView(parent) { setFrameTyp(FrameSide::All); }
    QString kind() const override { return QStringLiteral("RoundRect"); }
    int radius() const { return m_radius; }
    int shadowWidth() const { return m_shadowWidth; }
    TColor shadowColor() const { return m_shadowColor; }

private:
    int m_radius = 8;
    int m_shadowWidth = 0;
    int m_shadowColor = clGray;
};

class RoundRectObject : public ReportObjectKind
{
public:
    QString kind() const override { return QStringLiteral("RoundRect"); }
    QString hint() const override { return QStringLiteral("插入圆角矩形"); }
    ReportView *create() const override { return new RoundRectView; }
    void prepare(ReportView &view, ObjectFillContext &context, QList<PreparedObject> &out) const override;
    void draw(QPainter &painter, const PreparedObject &object) const override;
};

} // namespace kx
