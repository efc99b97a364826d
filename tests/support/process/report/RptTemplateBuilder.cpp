/*
 * Adds one page to a report and places bands and memos on it at fixed report-unit coordinates,
 * with every band 680 wide. Each object is created with the page as parent and returned, so
 * callers can adjust alignment, style or format afterwards. companyHeader and pageFooter combine
 * these calls into the shared header block and footer band.
 */
#include "tests/support/process/report/RptTemplateBuilder.h"

#include "framework/report/component/frAdvPicture.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportPage.h"

RptTemplateBuilder::RptTemplateBuilder(kx::Report &report, int marginX, int marginY)
    : m_page(report.addPage())
{
    m_page->setPaper(9);
    m_page->setMargins(marginX, marginY, marginX, marginY);
}

kx::BandView *RptTemplateBuilder::band(kx::BandType type, int top, int height, const QString &name,
                                       const QString &dataSet)
{
    // The band spans the full 680 width at the given top; dataSet defaults to an empty string.
    auto *b = new kx::BandView(m_page);
    b->setName(name);
    b->setBandType(type);
    b->setGeometry(0, top, 680, height);
    b->setDataSet(dataSet);
    return b;
}

kx::MemoView *RptTemplateBuilder::memo(const QString &name, int left, int top, int width, int height,
                                       const QString &text, int size, int frame)
{
    auto *m = new kx::MemoView(m_page);
    m->setName(name);
    m->setGeometry(left, top, width, height);
    // Each part of the text between newlines becomes one memo line.
    m->setMemo(text.split(u'\n'));
    m->setFontName(QStringLiteral("宋体"));
    m->setFontSize(size);
    m->setFrameTyp(frame);
    return m;
}

void RptTemplateBuilder::companyHeader(int top)
{
    // The logo takes 0 to 150 on the left, the company names start at 160, and the title occupies
    // 520 to 680.
    auto *logo = new TfrAdvPictureView(m_page);
    logo->setName(QStringLiteral("PictureCompany"));
    logo->setGeometry(0, top, 150, 56);
    memo(QStringLiteral("MemoCompany"), 160, top, 360, 28, QStringLiteral("[CompanyName]"), 16)
        ->setFontStyle(kx::FontStyle::Bold);
    memo(QStringLiteral("MemoECompany"), 160, top + 30, 360, 20, QStringLiteral("[CompanyEName]"), 9);
    memo(QStringLiteral("MemoTitle"), 520, top, 160, 30, QStringLiteral("[ReportTitle]"), 15)
        ->setAlignment(kx::MemoAlign::Right);
}

void RptTemplateBuilder::pageFooter(int top)
{
    band(kx::BandType::PageFooter, top, 28, QStringLiteral("BandPageFooter"));
    // The printed-by memo keeps only a top frame line, which separates the footer from the body.
    memo(QStringLiteral("MemoPrinted"), 0, top + 6, 360, 20, QStringLiteral("列印: [KxnLoginUserName]  [KxnCurrentDate]"), 9)
        ->setFrameTyp(kx::FrameSide::Top);
    memo(QStringLiteral("MemoPageNo"), 360, top + 6, 320, 20, QStringLiteral("第 [PAGE#] 页，共 [TOTALPAGES] 页"), 9)
        ->setAlignment(kx::MemoAlign::Right);
}
