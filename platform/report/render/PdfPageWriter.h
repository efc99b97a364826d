#pragma once
// kx::PdfPageWriter: a PDF document written page by page through QPdfWriter. Each
// page takes the paper and orientation of its prepared page; objects are drawn one
// at a time in report units. PdfOutput writes whole reports with it, export filters
// object by object, so both give the same file.

#include <QPainter>
#include <QString>

#include <memory>

class QIODevice;
class QPdfWriter;

namespace kx {

struct PreparedObject;
struct PreparedPage;

class PdfPageWriter
{
public:
    // A document written to a file, or to an open device (an export's stream); name
    // is what errors call it. The title goes into the document's information.
    PdfPageWriter(const QString &fileName, const QString &title);
    PdfPageWriter(QIODevice *device, const QString &name, const QString &title);
    ~PdfPageWriter();
    PdfPageWriter(const PdfPageWriter &) = delete;
    PdfPageWriter &operator=(const PdfPageWriter &) = delete;

    // Starts a page with the paper of the prepared page. Throws ReportError when the
    // document cannot be started.
    void beginPage(const PreparedPage &page);
    void drawObject(const PreparedObject &object);
    void drawPage(const PreparedPage &page); // every object of the page
    int pageCount() const { return m_pages; }
    // The painter of the page being written, in report units (for drawing that the
    // page renderer does not do, such as texts with links).
    QPainter &painter() { return m_painter; }
    // Ends the document. Throws ReportError when it cannot be written. A document
    // that is not finished is abandoned when the writer goes.
    void finish();

private:
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    QString m_name;
    int m_pages = 0;
};

} // namespace kx
