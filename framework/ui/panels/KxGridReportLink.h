#pragma once

// KxnGridReportLink: the component printer's report link for its grid: the styles and
// options the grid is printed with (KxnGridLinkStyles; a style not assigned prints as
// the printer's own look, DefaultStyle) and its designer, the window "报表设定"
// (TKxGridLinkDesigner) in which the user changes them.

#include "framework/ui/panels/KxPrintStyles.h"

#include <functional>

class TKxGridLinkDesigner;
class QWidget;

class KxnGridReportLink : public KxnReportLink
{
    Q_OBJECT
public:
    explicit KxnGridReportLink(QObject *componentPrinter);

    QObject *componentPrinter() const override { return parent(); }
    KxnGridLinkStyles *gridStyles() override { return &Styles; }
    // Opens the designer on a copy of the styles; OK takes the copy.
    bool designReport() override;

    KxnGridLinkStyles Styles;
    // The look of a style that is not assigned (the printer's own).
    std::function<KxnPrintStyle(const QString &styleName)> DefaultStyle;
    // The style a printout uses: the assigned one, else the default; with
    // UseNativeStyles always the default.
    KxnPrintStyle EffectiveStyle(const QString &styleName) const;
    // The designer's parent window.
    QWidget *DesignerParent = nullptr;
    // Runs the designer window (a test answers it through the real window).
    std::function<int(TKxGridLinkDesigner &window)> OnExecDesigner;
};
