/*
 * Ties a grid's print styles to their designer dialog. EffectiveStyle picks the style a printout
 * uses. designReport edits a copy of Styles in TKxGridLinkDesigner and writes it back only when
 * the dialog is accepted.
 */
#include "framework/ui/panels/KxGridReportLink.h"

#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/ui/panels/KxGridLinkDesigner.h"

KxnGridReportLink::KxnGridReportLink(QObject *componentPrinter)
    : KxnReportLink(componentPrinter)
{
    setObjectName(QStringLiteral("GridReportLink"));
}

KxnPrintStyle KxnGridReportLink::EffectiveStyle(const QString &styleName) const
{
    if (!Styles.UseNativeStyles) {
        const auto it = Styles.Styles.constFind(styleName);
        if (it != Styles.Styles.constEnd())
            return *it;
    }
    // Without a DefaultStyle callback, an unassigned name yields a default-constructed
    // KxnPrintStyle.
    return DefaultStyle ? DefaultStyle(styleName) : KxnPrintStyle();
}

bool KxnGridReportLink::designReport()
{
    KxnNestedLoop nested;
    TKxGridLinkDesigner window(Styles, DefaultStyle, DesignerParent);
    const int result = OnExecDesigner ? OnExecDesigner(window) : window.exec();
    if (result != QDialog::Accepted)
        return false;
    Styles = window.Styles();
    return true;
}
