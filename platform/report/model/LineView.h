#pragma once
// kx::LineView: a horizontal or vertical line (width or height 0), drawn with the
// view's frame colour, style and width. A stretched line keeps its distance to the
// bottom of its band when the band grows (a vertical rule of a table row).

#include "platform/report/model/ReportView.h"

namespace kx {

class LineView : public ReportView
{
    Q_OBJECT
    Q_PROPERTY(bool Stretched MEMBER m_stretched)
public:
    explicit LineView(QObject *parent = nullptr);
    QString kind() const override { return QStringLiteral("Line"); }
    bool stretched() const { return m_stretched; }
    void setStretched(bool on) { m_stretched = on; }

private:
    bool m_stretched = false;
};

} // namespace kx
