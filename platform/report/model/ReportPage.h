#pragma once
// kx::ReportPage: a page of a template: paper (Windows paper number, 256 custom),
// size and margins in tenths of a millimetre, orientation and paper bin; its views
// are its children, in order.

#include "platform/report/model/KeptProperties.h"
#include "platform/report/model/ReportTypes.h"

#include <QList>
#include <QObject>
#include <QPageSize>

namespace kx {

class BandView;
class ReportView;

class ReportPage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int PaperNumber MEMBER m_paperNumber)
    Q_PROPERTY(int PaperWidth MEMBER m_paperWidth)
    Q_PROPERTY(int PaperHeight MEMBER m_paperHeight)
    Q_PROPERTY(int Orientation MEMBER m_orientation)
    Q_PROPERTY(int Bin MEMBER m_bin)
    Q_PROPERTY(int MarginLeft MEMBER m_marginLeft)
    Q_PROPERTY(int MarginTop MEMBER m_marginTop)
    Q_PROPERTY(int MarginRight MEMBER m_marginRight)
    Q_PROPERTY(int MarginBottom MEMBER m_marginBottom)

public:
    static constexpr int kCustomPaper = 256;
    enum { Portrait = 0, Landscape = 1 };

    explicit ReportPage(QObject *parent = nullptr);

    // Sets the paper by Windows number (A4 = 9, Letter = 1 ...), taking its size
    // from QPageSize; 256 or an unknown number keeps the given custom size.
    void setPaper(int windowsNumber, int widthTenthMm = 0, int heightTenthMm = 0);
    int paperNumber() const { return m_paperNumber; }
    int paperWidth() const { return m_paperWidth; }   // portrait width, tenths of a mm
    int paperHeight() const { return m_paperHeight; } // portrait height, tenths of a mm
    int orientation() const { return m_orientation; }
    void setOrientation(int o) { m_orientation = o; }
    bool isLandscape() const { return m_orientation == Landscape; }
    int bin() const { return m_bin; }
    void setBin(int b) { m_bin = b; }
    int marginLeft() const { return m_marginLeft; }
    int marginTop() const { return m_marginTop; }
    int marginRight() const { return m_marginRight; }
    int marginBottom() const { return m_marginBottom; }
    void setMargins(int left, int top, int right, int bottom);

    // The page as printed (orientation applied), in report units.
    int widthUnits() const;
    int heightUnits() const;
    QPageSize pageSize() const;
    // The paper of a Windows paper number; 256 or an unknown number gives a custom
    // size from the width and height (tenths of a millimetre, portrait).
    static QPageSize pageSizeFor(int windowsNumber, int widthTenthMm, int heightTenthMm);

    QList<ReportView *> views() const;
    QList<BandView *> bands() const;
    ReportView *findView(const QString &name) const; // case-insensitive
    // The band that holds a view (the band whose span holds the view's top edge).
    BandView *bandOf(const ReportView *view) const;
    // The same among the page's bands as listed (bands()), for callers that place
    // many views at once.
    static BandView *bandOf(const ReportView *view, const QList<BandView *> &bands);
    // Views of a band, in page order (the band itself excluded).
    QList<ReportView *> viewsOf(const BandView *band) const;

    // Attributes of the template that this build does not know, written back as read.
    KeptProperties &keptProperties() { return m_kept; }
    const KeptProperties &keptProperties() const { return m_kept; }

private:
    KeptProperties m_kept;
    int m_paperNumber = 9; // A4
    int m_paperWidth = 2100;
    int m_paperHeight = 2970;
    int m_orientation = Portrait;
    int m_bin = 0;
    int m_marginLeft = 100, m_marginTop = 100, m_marginRight = 100, m_marginBottom = 100;
};

} // namespace kx
