#pragma once

// TKxGridLinkDesigner: the designer of the component printer's grid link ("报表设定"):
// the thirteen styles (a style assigned shows in bold; choosing a colour or a font
// assigns it from the look it had, "不指定" gives it back to the printer's own look),
// which parts print and which print on every page, the native styles switch and the
// grid line colour. It edits a copy; Styles() is the result.

#include "framework/ui/panels/KxPrintStyles.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QListWidget;
class QPushButton;

class TKxGridLinkDesigner : public QDialog
{
    Q_OBJECT
public:
    TKxGridLinkDesigner(const KxnGridLinkStyles &styles,
                        std::function<KxnPrintStyle(const QString &styleName)> defaultStyle, QWidget *parent = nullptr);

    KxnGridLinkStyles Styles() const { return m_styles; }
    // The style chosen in the list, as it prints now.
    QString CurrentStyleName() const;
    KxnPrintStyle CurrentStyle() const;

    QListWidget *lbxStyles;
    QPushButton *btnColor, *btnFontColor, *btnFont, *btnClear, *btnGridLineColor;
    QCheckBox *chkNativeStyles;
    // The options by section and key ("OptionsView", "Headers").
    QCheckBox *optionBox(const QString &section, const QString &key) const;
    QPushButton *btnOK, *btnCancel;

    // The colour and font choosers (dialogs unless a test answers them); an invalid
    // colour or false means cancelled.
    std::function<QColor(const QColor &current)> OnChooseColor;
    std::function<bool(QFont &font)> OnChooseFont;

private:
    void changeStyle(const std::function<void(KxnPrintStyle &)> &change);
    void showStyles();
    QColor chooseColor(const QColor &current);

    KxnGridLinkStyles m_styles;
    std::function<KxnPrintStyle(const QString &)> m_default;
    QList<QPair<QString, QCheckBox *>> m_options; // "section/key" -> box
};
