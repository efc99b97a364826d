/*
 * Implements paper selection, printed size and view lookup for a page. A Windows paper number that
 * QPageSize knows fixes the size in tenths of a millimetre; any other number becomes custom (256)
 * with the given size. Printed width and height swap the stored portrait sizes when landscape.
 * Views and bands are found by scanning the page's QObject children in order, and a view's band is
 * chosen from its top edge alone.
 */
#include "platform/report/model/ReportPage.h"

#include "platform/report/model/BandView.h"

#include <QSizeF>

#include <cmath>

namespace kx {

ReportPage::ReportPage(QObject *parent)
    : QObject(parent)
{
}

void ReportPage::setPaper(int windowsNumber, int widthTenthMm, int heightTenthMm)
{
    m_paperNumber = windowsNumber;
    const QPageSize::PageSizeId id = QPageSize::id(windowsNumber);
    // A known number takes its size from QPageSize, e.g. 9 gives 210 x 297 mm, stored as 2100 x
    // 2970. An unknown number, e.g. 999 with 1500 x 2000, is stored as 256 with that size.
    if (windowsNumber != kCustomPaper && id != QPageSize::Custom) {
        const QSizeF mm = QPageSize::size(id, QPageSize::Millimeter);
        m_paperWidth = int(std::lround(mm.width() * 10));
        m_paperHeight = int(std::lround(mm.height() * 10));
    } else {
        m_paperNumber = kCustomPaper;
        m_paperWidth = widthTenthMm;
        m_paperHeight = heightTenthMm;
    }
}

void ReportPage::setMargins(int left, int top, int right, int bottom)
{
    m_marginLeft = left;
    m_marginTop = top;
    m_marginRight = right;
    m_marginBottom = bottom;
}

int ReportPage::widthUnits() const
{
    // Example: A4 portrait gives 2100 × 96 / 254 ≈ 793.7, which rounds to 794. In landscape the
    // 2970 height is used, giving 1123.
    return int(std::lround(unitsFromTenthMm(isLandscape() ? m_paperHeight : m_paperWidth)));
}

int ReportPage::heightUnits() const
{
    return int(std::lround(unitsFromTenthMm(isLandscape() ? m_paperWidth : m_paperHeight)));
}

QPageSize ReportPage::pageSize() const
{
    return pageSizeFor(m_paperNumber, m_paperWidth, m_paperHeight);
}

QPageSize ReportPage::pageSizeFor(int windowsNumber, int widthTenthMm, int heightTenthMm)
{
    const QPageSize::PageSizeId id = QPageSize::id(windowsNumber);
    if (windowsNumber != kCustomPaper && id != QPageSize::Custom)
        return QPageSize(id);
    return QPageSize(QSizeF(widthTenthMm / 10.0, heightTenthMm / 10.0), QPageSize::Millimeter);
}

QList<ReportView *> ReportPage::views() const
{
    QList<ReportView *> out;
    for (QObject *o : children())
        if (auto *v = qobject_cast<ReportView *>(o))
            out.append(v);
    return out;
}

QList<BandView *> ReportPage::bands() const
{
    QList<BandView *> out;
    for (QObject *o : children())
        if (auto *b = qobject_cast<BandView *>(o))
            out.append(b);
    return out;
}

ReportView *ReportPage::findView(const QString &name) const
{
    // With duplicate names, the first view in child order wins.
    for (ReportView *v : views())
        if (v->name().compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return nullptr;
}

BandView *ReportPage::bandOf(const ReportView *view) const
{
    return bandOf(view, bands());
}

BandView *ReportPage::bandOf(const ReportView *view, const QList<BandView *> &bands)
{
    // A band never belongs to another band.
    if (qobject_cast<const BandView *>(view))
        return nullptr;
    for (BandView *b : bands)
        if (view->top() >= b->top() && view->top() < qint64(b->top()) + b->height())
            return b;
    return nullptr;
}

QList<ReportView *> ReportPage::viewsOf(const BandView *band) const
{
    // The bands are listed once, so that each view's lookup does not rescan the children.
    const QList<BandView *> all = bands();
    QList<ReportView *> out;
    for (ReportView *v : views())
        if (v != band && bandOf(v, all) == band)
            out.append(v);
    return out;
}

} // namespace kx
