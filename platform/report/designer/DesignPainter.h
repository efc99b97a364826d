#pragma once
// kx::DesignPainter: how the designer draws the views of a page: memos with their
// template text (expressions as written), lines and pictures as the page renderer
// draws them, bands as labelled strips, subreports as boxes naming their page, and
// add-in kinds by their own design drawing or as a box with the kind's name; a band's
// caption is drawn apart, where the designer puts it beside the paper. Objects
// without a frame get a light dotted outline so they can be seen. The painter works
// in report units with the page's margin corner at (0, 0).

#include "platform/report/fill/PreparedObject.h"
#include "platform/report/model/ReportTypes.h"

#include <QString>

class QPainter;

namespace kx {

class BandView;
class ReportView;

class DesignPainter
{
public:
    static void drawView(QPainter &painter, const ReportView &view);
    // The band's caption in the designer ("主项资料").
    static QString bandCaption(BandType type);
    // "主项资料: Band1  [QryMain]", and drawn into a rectangle (viewport pixels).
    static QString bandLabel(const BandView &band);
    static void drawBandCaption(QPainter &painter, const QRectF &rect, const BandView &band, bool selected);
    // The prepared object the renderer draws for a memo, line or picture view.
    static PreparedObject designObject(const ReportView &view);
};

} // namespace kx
