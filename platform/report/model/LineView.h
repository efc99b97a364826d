#pragma once
// kx::LineView: a horizontal or vertical line (width or height 0), drawn with the
// view's frame colour, style and width.

#include "platform/report/model/ReportView.h"

namespace kx {

class LineView : public ReportView
{
    Q_OBJECT
public:
    explicit LineView(QObject *parent = nullptr);
    QString kind() const override { return QStringLiteral("Line"); }
};

} // namespace kx
