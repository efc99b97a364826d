#pragma once

// KxfrBasicPDFExport: the report engine's PDF export as the framework offers it
// ("Tovin PDF 文件 (基本输出 *.pdf)"): every page, memos in the framework's standard
// font, and the file opened with the desktop's program afterwards.

#include "framework/report/export/KxPdfExportFilter.h"

class KxfrBasicPDFExport : public KxnPdfExportFilter
{
    Q_OBJECT
public:
    static constexpr const char *kCaption = "Tovin PDF 文件 (基本输出 *.pdf)";
    static constexpr const char *kMask = "*.pdf";

    // Registers the filter with the engine; the filter's entry goes with it.
    explicit KxfrBasicPDFExport(QObject *owner = nullptr);
    ~KxfrBasicPDFExport() override;

protected:
    // For a derived filter, which registers its own entry.
    KxfrBasicPDFExport(QObject *owner, bool registerSelf);
};
