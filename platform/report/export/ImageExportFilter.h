#pragma once
// kx::ImageExportFilter: writes each page as a picture (PNG or JPEG, by the format
// given) at a resolution (96 dots per inch by default). The first page goes to the
// export file; page n goes to "<name>_n.<ext>" beside it.

#include "platform/report/export/ExportFilter.h"

namespace kx {

class ImageExportFilter : public ExportFilter
{
    Q_OBJECT
public:
    // format: "PNG" or "JPEG".
    explicit ImageExportFilter(const QByteArray &format, QObject *parent = nullptr);
    void setResolution(int dpi) { m_dpi = dpi; }
    void OnBeginDoc() override { m_pageNo = 0; }
    void OnBeginPage() override { m_page = PreparedPage(); }
    void OnData(const PreparedObject &object) override { m_page.objects.append(object); }
    void OnEndPage() override;
    // The file of page n (1-based) for an export file name.
    static QString pageFileName(const QString &fileName, int page);

private:
    QByteArray m_format;
    int m_dpi = 96;
    int m_pageNo = 0;
    PreparedPage m_page;
};

} // namespace kx
