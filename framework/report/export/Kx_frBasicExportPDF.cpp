/*
 * Registers the basic PDF filter with the engine under its caption and "*.pdf" mask, unless a
 * derived filter passes registerSelf false.
 */
#include "framework/report/export/Kx_frBasicExportPDF.h"

KxfrBasicPDFExport::KxfrBasicPDFExport(QObject *owner)
    : KxfrBasicPDFExport(owner, true)
{
}

KxfrBasicPDFExport::KxfrBasicPDFExport(QObject *owner, bool registerSelf)
    : KxnPdfExportFilter(owner)
{
    if (registerSelf)
        registerFilter(this, QString::fromUtf8(kCaption), QString::fromLatin1(kMask));
}

KxfrBasicPDFExport::~KxfrBasicPDFExport() = default;
