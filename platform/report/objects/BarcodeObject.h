#pragma once
// kx::BarcodeObject: the bar code add-in ("Barcode"). Its memo text (with
// [expressions]) is the code; BarType names the symbology ("Code39", "Code128",
// "EAN13"); ShowText prints the code under the bars. The bars fill the object's
// width (whole device pixels are not enforced: print at a resolution the scanner
// reads). A code the symbology cannot carry fails the fill naming the object.

#include "platform/report/model/AddInView.h"
#include "platform/report/objects/ReportObjectKind.h"

namespace kx {

class BarcodeView : public AddInView
{
    Q_OBJECT
    Q_PROPERTY(QString BarType MEMBER m_barType)
    Q_PROPERTY(bool ShowText MEMBER m_showText)
public:
    explicit BarcodeView(QObject *parent = nullptr) : AddInView(QStringLiteral("Barcode"), parent) {}
    QString barType() const { return m_barType; }
    void setBarType(const QString &t) { m_barType = t; }
    bool showText() const { return m_showText; }
    void setShowText(bool on) { m_showText = on; }

private:
    QString m_barType = QStringLiteral("Code128");
    bool m_showText = true;
};

class BarcodeObject : public ReportObjectKind
{
public:
    QString kind() const override { return QStringLiteral("Barcode"); }
    QString hint() const override { return QStringLiteral("插入条码"); }
    ReportView *create() const override { return new BarcodeView; }
    void prepare(ReportView &view, ObjectFillContext &context, QList<PreparedObject> &out) const override;
    void draw(QPainter &painter, const PreparedObject &object) const override;
};

} // namespace kx
