#pragma once

// KxfrAdvancePDFExport: the framework's advanced PDF export ("Tovin PDF 文件 (进阶
// 输出 *.pdf)"). Its options window chooses the pages (all, the page the preview
// shows, or a custom range such as "1,3,5-12"), whether the file is opened
// afterwards and whether links in texts are detected: a memo whose text holds a web
// or mail address gets a link on it in the file (kx::TextLinks finds the addresses
// and encodes their targets; only http, https and mailto links are made). The document's title is the
// report's title. Compression, JPEG pictures, standard-font emulation, font lists
// and protection are kept as options but do not change the file: the PDF writer
// always compresses and embeds the glyphs it uses, and writes no protection.

#include "framework/report/export/KxPdfExportFilter.h"

#include <QStringList>

class TFormExportPDFOptions;

class KxfrAdvancePDFExport : public KxnPdfExportFilter
{
    Q_OBJECT
    Q_PROPERTY(bool Compressed MEMBER m_compressed)
    Q_PROPERTY(QStringList NonEmbeddedFonts READ nonEmbeddedFonts WRITE setNonEmbeddedFonts)
    Q_PROPERTY(bool OpenAfterExport MEMBER m_openAfterExport)
    Q_PROPERTY(bool ProtectedPDF MEMBER m_protectedPDF)
    Q_PROPERTY(bool ImagesAsJpeg MEMBER m_imagesAsJpeg)
    Q_PROPERTY(bool EmulateStandardFonts MEMBER m_emulateStandardFonts)
    Q_PROPERTY(bool URLDetection MEMBER m_urlDetection)
    Q_PROPERTY(TPDFKeyLength KeyLength MEMBER m_keyLength)
    Q_PROPERTY(int ProtectionOptions MEMBER m_protectionOptions)
    Q_PROPERTY(QString PageRange READ pageRange WRITE setPageRange)

public:
    static constexpr const char *kCaption = "Tovin PDF 文件 (进阶输出 *.pdf)";
    static constexpr const char *kMask = "*.pdf";

    enum TPDFKeyLength { kl40, kl128 };
    Q_ENUM(TPDFKeyLength)
    // ProtectionOptions bits.
    enum TPDFCriptoOption {
        coPrint = 1, coModifyStructure = 2, coCopyInformation = 4, coModifyAnnotation = 8,
        coPrintHi = 16, coFillAnnotation = 32, coExtractInfo = 64, coAssemble = 128
    };
    Q_ENUM(TPDFCriptoOption)

    // Registers the filter with the engine; the filter's entry goes with it.
    explicit KxfrAdvancePDFExport(QObject *owner = nullptr);
    ~KxfrAdvancePDFExport() override;

    bool compressed() const { return m_compressed; }
    QStringList nonEmbeddedFonts() const { return m_nonEmbeddedFonts; }
    void setNonEmbeddedFonts(const QStringList &fonts) { m_nonEmbeddedFonts = fonts; }
    bool isOpenAfterExport() const { return m_openAfterExport; }
    void setOpenAfterExport(bool on) { m_openAfterExport = on; }
    bool protectedPDF() const { return m_protectedPDF; }
    bool imagesAsJpeg() const { return m_imagesAsJpeg; }
    bool emulateStandardFonts() const { return m_emulateStandardFonts; }
    bool urlDetection() const { return m_urlDetection; }
    void setURLDetection(bool on) { m_urlDetection = on; }
    // The pages of the next export (see KxnPdfPageRange); empty for every page.
    QString pageRange() const { return m_pageRange; }
    void setPageRange(const QString &text) { m_pageRange = text; }

    // The options window; its result is a QDialog code.
    int ShowModal() override;
    // The window's boxes from the filter's options, and back on OK.
    void initDialog(TFormExportPDFOptions &dialog) const;
    void applyDialog(const TFormExportPDFOptions &dialog);
    // The addresses a text would link to, as found by link detection.
    static QStringList detectLinks(const QString &text);

protected:
    KxfrAdvancePDFExport(QObject *owner, bool registerSelf);
    QList<int> selectPages(int pageCount) override;
    bool openAfterExport() const override { return m_openAfterExport; }
    void drawMemo(kx::PdfPageWriter &writer, const kx::PreparedObject &memo) override;

private:
    bool m_compressed = true;
    QStringList m_nonEmbeddedFonts;
    bool m_openAfterExport = true;
    bool m_protectedPDF = false;
    bool m_imagesAsJpeg = true;
    bool m_emulateStandardFonts = false;
    bool m_urlDetection = true;
    TPDFKeyLength m_keyLength = kl40;
    int m_protectionOptions = 0;
    QString m_pageRange;
    // The page choice the options window had when it was last confirmed (0 all, 1
    // current page, 2 custom) and the range typed there: it opens with them again.
    int m_rangeChoice = 0;
    QString m_typedRange;
};
