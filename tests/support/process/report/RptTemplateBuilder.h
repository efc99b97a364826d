#pragma once

// Builds a template page of a report as a designer would: bands and memos at their
// places (report units), memos in 宋体 unless told otherwise. Tests and the sample
// process's templates use it.

#include "platform/report/model/ReportTypes.h"

#include <QString>

namespace kx {
class BandView;
class MemoView;
class Report;
class ReportPage;
} // namespace kx

class RptTemplateBuilder
{
public:
    // A new A4 page of the report with margins in tenths of a millimetre.
    explicit RptTemplateBuilder(kx::Report &report, int marginX = 150, int marginY = 120);

    kx::BandView *band(kx::BandType type, int top, int height, const QString &name, const QString &dataSet = {});
    // A memo; "\n" in the text separates its lines.
    kx::MemoView *memo(const QString &name, int left, int top, int width, int height, const QString &text,
                       int size = 10, int frame = 0);
    // The company block of a page header: PictureCompany (the logo), MemoCompany and
    // MemoECompany (the names) and MemoTitle ([ReportTitle]).
    void companyHeader(int top);
    // A page footer band with the printing user and date and "第 N 页，共 M 页".
    void pageFooter(int top);

    kx::ReportPage *page() const { return m_page; }

private:
    kx::ReportPage *m_page;
};
