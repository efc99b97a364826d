/*
 * Renders a form of themed edits bound to an orders query in three states, plus a panel of radio
 * controls and an HTML viewer, saving each as a PNG. saveEditScreenshots builds one EditFixture,
 * returns without saving anything when it is not ready, and passes it to each saveEditForm call.
 * saveEditForm fills a KxnFieldRights for the state, builds the form on the stack with a
 * TShotOrdersDM holding the query and its data source, positions each control with place, binds
 * data controls with bind, then shows and grabs the form.
 */
#include "tests/ui/screenshots_edits.h"

#include "tests/ui/support_editfixture.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/data/rights/KxFieldRights.h"
#include "framework/ui/controls/KXHtmlViewer.h"
#include "framework/ui/controls/KXLbl.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/controls/KxGrpBox.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXDateEdt.h"
#include "framework/ui/edits/KXDbDateEdt.h"
#include "framework/ui/edits/KXDbEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/edits/KXPickEdt.h"
#include "framework/ui/edits/KXSpinEdt.h"
#include "framework/ui/edits/KxDbImgEdt.h"
#include "framework/ui/edits/KxImgEdt.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/DataSource.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <memory>

namespace {

// Q_OBJECT gives the module its own class name, which matches the first part of the FieldKey
// strings used in saveEditForm.
class TShotOrdersDM : public kx::DataModule
{
    Q_OBJECT
public:
    using kx::DataModule::DataModule;
};

enum class EditFormState { Editing, ReadOnly, Hidden };

// A label to the left of the control.
void captionFor(QWidget *control, const QString &caption, KxnLabel::KxnLabelType type = KxnLabel::kxltNormal)
{
    // The label is parented to the control's parent, so the control must already be placed on the
    // panel before captionFor is called.
    auto *label = new KxnLabel(control->parentWidget());
    label->setText(caption);
    label->setLabelType(type);
    label->adjustSize();
    label->setAttachTo(control);
}

void saveEditForm(EditFixture &fx, EditFormState state, const QString &file)
{
    // The ReadOnly state denies right "E" on CODE, ORDDATE and STATUS. The Hidden state denies
    // right "S" on ORDDATE and STATUS. Editing denies nothing.
    KxnFieldRights rights;
    if (state == EditFormState::ReadOnly)
        for (const char *field : {"CODE", "ORDDATE", "STATUS"})
            rights.SetDenied(KxnFieldRights::FieldKey("TShotOrdersDM", "ORDERS", field), "E");
    if (state == EditFormState::Hidden)
        for (const char *field : {"ORDDATE", "STATUS"})
            rights.SetDenied(KxnFieldRights::FieldKey("TShotOrdersDM", "ORDERS", field), "S");

    QWidget form;
    form.setWindowTitle(QStringLiteral("销售订单"));
    form.resize(560, 250);
    auto *panel = new KxnPanel(&form);
    // The form is resized first, so the panel covers the whole 560×250 area.
    panel->setGeometry(form.rect());
    panel->setColor(KxEnv::schemeColor(KxEnv::kxcNav));
    panel->setBevelOuter(KxnPanel::bvNone);
    auto *dm = new TShotOrdersDM(&form);
    KxnQuery *orders = fx.openOrders(dm);
    auto *source = new kx::DataSource(dm);
    source->setDataSet(orders);

    // Column 0 puts a control at x 90 and column 1 at x 360. Rows run 32 px apart from y 14, so
    // row 4 is at y 142. A KxnChkbox gets 34 px of height for its two-line caption; other controls
    // get 20.
    auto place = [panel](QWidget *w, int column, int row, int width = 170) {
        w->setParent(panel);
        w->setGeometry(column == 0 ? 90 : 360, 14 + row * 32, width, w->inherits("KxnChkbox") ? 34 : 20);
        w->show();
        return w;
    };
    // Binding goes through the DataSource and DataField dynamic properties rather than typed
    // setters.
    auto bind = [source](QWidget *w, const char *field) {
        w->setProperty("DataSource", QVariant::fromValue<QObject *>(source));
        w->setProperty("DataField", QString::fromLatin1(field));
    };

    auto *code = new KxnDbEdit;
    place(code, 0, 0);
    bind(code, "CODE");
    captionFor(code, QStringLiteral("订单编号"), KxnLabel::kxltNonBlank);
    auto *date = new KxnDbDateEdit;
    place(date, 0, 1);
    bind(date, "ORDDATE");
    captionFor(date, QStringLiteral("订单日期"), KxnLabel::kxltImportant);
    auto *status = new KxnDBImgEdit;
    place(status, 0, 2);
    bind(status, "STATUS");
    status->setProperty("_ClickToSetSelectValues", true);
    captionFor(status, QStringLiteral("已审核"));
    // The customer, memo, date, grade, kind, quantity and tax controls are not bound to a field;
    // they show fixed values.
    auto *customer = new KxnBtnEdit;
    place(customer, 0, 3);
    customer->setProperty("EditForTable", "CUSTOMER");
    customer->setProperty("EditForField", "CODE");
    customer->setText(QStringLiteral("O'Brien"));
    captionFor(customer, QStringLiteral("客户编号"));
    auto *memo = new KxnEdit;
    place(memo, 0, 4);
    memo->setText(QStringLiteral("请于月底前交货"));
    captionFor(memo, QStringLiteral("备注"));
    auto *from = new KxnDateEdit;
    place(from, 1, 0);
    from->setDate(QDate(2024, 3, 1));
    captionFor(from, QStringLiteral("起始日期"));
    auto *grade = new KxnImgEdit;
    place(grade, 1, 1);
    grade->SetItems(KxnDomainValues::Parse(QStringLiteral("A=甲级;B=乙级;C=丙级")));
    grade->setValue(QStringLiteral("B"));
    captionFor(grade, QStringLiteral("客户等级"));
    auto *kind = new KxnPickEdit;
    place(kind, 1, 2);
    kind->setItems({QStringLiteral("内销"), QStringLiteral("外销")});
    kind->setEditText(QStringLiteral("外销"));
    captionFor(kind, QStringLiteral("销售类别"));
    auto *qty = new KxnSpinEdit;
    place(qty, 1, 3);
    qty->setValue(12);
    captionFor(qty, QStringLiteral("数量"));
    auto *taxed = new KxnChkbox;
    place(taxed, 1, 4);
    taxed->setText(QStringLiteral("含税\n(依订单日期税率)"));
    taxed->setChecked(true);

    for (QWidget *w : {static_cast<QWidget *>(code), static_cast<QWidget *>(date), static_cast<QWidget *>(status)})
        w->setProperty("RTChkFdPerm", true);   // as the form's first activation does
    // Only the editing state puts the query into edit mode; the other two stay in browse.
    if (state == EditFormState::Editing)
        orders->edit();

    form.show();
    // Focus and selection are set only when editing, so the grab shows the code field active.
    if (state == EditFormState::Editing) {
        form.activateWindow();
        code->setFocus();
        code->selectAll();
    }
    QApplication::processEvents();
    form.grab().save(file);
}

void saveRadioAndHtml(const QString &file)
{
    QWidget window;
    window.resize(560, 260);
    auto *panel = new KxnPanel(&window);
    panel->setGeometry(window.rect());
    panel->setColor(KxEnv::schemeColor(KxEnv::kxcNav));
    panel->setBevelOuter(KxnPanel::bvNone);
    auto *group = new KxnRadioGroup(panel);
    group->setTitle(QStringLiteral("付款方式"));
    group->setGeometry(10, 10, 260, 110);
    group->setItems({QStringLiteral("现金"), QStringLiteral("支票"), QStringLiteral("汇款"), QStringLiteral("信用卡"),
                     QStringLiteral("月结")});
    // Five items in two columns put three in the first column and two in the second.
    group->setColumns(2);
    group->setItemIndex(3);
    auto *single = new KxnRadioGroup(panel);
    single->setTitle(QStringLiteral("出货"));
    single->setGeometry(10, 130, 260, 110);
    single->setItems({QStringLiteral("一次出货"), QStringLiteral("分批出货")});
    single->setItemIndex(0);
    auto *button = new KxnRadioButton(panel);
    button->setText(QStringLiteral("急件 (有分隔线)"));
    button->setGeometry(290, 10, 250, 25);
    auto *viewer = new KxnHtmlViewer(panel);
    viewer->setGeometry(290, 45, 260, 200);
    viewer->setHtml(QStringLiteral("<h3>销售订单</h3><p>依 <a href=\"IQR:1\">客户</a> 或 <a href=\"IQR:2\">订单日期</a> "
                                   "查询；<a href=\"PRC:SALEORD\">开启销售订单</a></p>"));
    window.show();
    QApplication::processEvents();
    window.grab().save(file);
}

} // namespace

void saveEditScreenshots(const QString &folder)
{
    EditFixture fx;
    // When the fixture is not ready, no file is saved, including the radio and HTML shot, which
    // does not use the fixture.
    if (!fx.ready())
        return;
    saveEditForm(fx, EditFormState::Editing, folder + QStringLiteral("/edits_editing.png"));
    saveEditForm(fx, EditFormState::ReadOnly, folder + QStringLiteral("/edits_readonly.png"));
    saveEditForm(fx, EditFormState::Hidden, folder + QStringLiteral("/edits_hidden.png"));
    saveRadioAndHtml(folder + QStringLiteral("/radio_html.png"));
}

#include "screenshots_edits.moc"
