// The orders form's pages: browse, search and the order itself, with the customer picked
// through the lookup window. Kept apart from the form's own controls.

#include "tests/support/process/TOrdersForm.h"
#include "tests/support/process/TOrdersFormPages.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/controller/KXDataSrc.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KxDbEditBinding.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "framework/ui/panels/KXDBSrhPanel.h"
#include "platform/vcl/Field.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The customer's code with its lookup: a button edit bound to the order's CUST field as
// the data-aware edits bind theirs (DataSource and DataField by name, through the edits'
// binding): it shows the field, takes typed keys only while the order is being edited,
// and writes its text into the field when it is left.
class OrdersCustomerEdit : public KxnBtnEdit
{
    Q_OBJECT
    Q_PROPERTY(QObject *DataSource READ dataSource)
    Q_PROPERTY(QString DataField READ dataField)

public:
    OrdersCustomerEdit(QWidget *parent, QObject *source)
        : KxnBtnEdit(parent)
    {
        m_binding = new KxnDbEditBinding(this, {[this] { load(); }, [this] { store(); }, [this] { applyState(); }});
        m_binding->setDataSource(source);
        m_binding->setDataField(QStringLiteral("CUST"));
        connect(this, &QLineEdit::textEdited, m_binding, &KxnDbEditBinding::changed);
        applyState();
    }
    QObject *dataSource() const { return m_binding->dataSource(); }
    QString dataField() const { return m_binding->dataField(); }

private:
    void load()
    {
        const kx::Field *f = m_binding->field();
        const QString shown = f ? f->text() : QString();
        if (shown != text())
            setText(shown);
    }
    void store()
    {
        if (kx::Field *f = m_binding->field())
            f->setText(text());
    }
    void applyState() { setReadOnly(!m_binding->editable()); }

    KxnDbEditBinding *m_binding;
};

} // namespace

QLineEdit *TOrdersForm::buildCustomerEdit()
{
    auto *cust = new OrdersCustomerEdit(PanelHead, DSOrders);
    cust->setObjectName(QStringLiteral("EdtCust"));
    cust->setEditForTable(QStringLiteral("CUSTOMER"));
    cust->setProperty("EditForField", QStringLiteral("CODE"));
    m_editors.insert(QStringLiteral("CUST"), cust);
    return cust;
}

void TOrdersForm::buildPages(QVBoxLayout *layout)
{
    Panels = new TOrdersFormPages(this);
    auto *Pages = Panels->Control = new KxnDbPageControl(this);
    Pages->setObjectName(QStringLiteral("Pages"));

    auto *browsePage = new QWidget(Pages);
    browsePage->setObjectName(QStringLiteral("TabBrowse"));
    auto *bl = new QVBoxLayout(browsePage);
    bl->setContentsMargins(0, 0, 0, 0);
    auto *BrwOrders = Panels->Browse = new KxnDBBrwPanel(browsePage);
    BrwOrders->setObjectName(QStringLiteral("BrwOrders"));
    BrwOrders->BrowseType = KxnDBBrwPanel::kxbt_2LEVEL;
    BrwOrders->SetUseButtons({QStringLiteral("DELALL=批次删除,1,BATCHDELETE")});
    bl->addWidget(BrwOrders);
    Pages->addTab(browsePage, QStringLiteral("浏览"));

    auto *searchPage = new QWidget(Pages);
    searchPage->setObjectName(QStringLiteral("TabSearch"));
    auto *sl = new QVBoxLayout(searchPage);
    sl->setContentsMargins(0, 0, 0, 0);
    auto *SrhOrders = Panels->Search = new KxnDBSrhPanel(searchPage);
    SrhOrders->setObjectName(QStringLiteral("SrhOrders"));
    sl->addWidget(SrhOrders);
    Pages->addTab(searchPage, QStringLiteral("查询"));

    // The order's own page: the head and the lines move there.
    auto *detailPage = new QWidget(Pages);
    detailPage->setObjectName(QStringLiteral("TabDetail"));
    auto *dl = new QVBoxLayout(detailPage);
    dl->setContentsMargins(0, 0, 0, 0);
    layout->removeWidget(PanelHead);
    layout->removeWidget(PagesLines);
    dl->addWidget(PanelHead);
    dl->addWidget(PagesLines, 1);
    Pages->addTab(detailPage, QStringLiteral("详细资料"));
    layout->addWidget(Pages, 1);

    Panels->CustLookup = static_cast<OrdersCustomerEdit *>(EdtCust);

    Pages->SetDBController(DBCtlOrders);
    SrhOrders->SetDBController(DBCtlOrders);
    BrwOrders->SetDBController(DBCtlOrders);
    Pages->Loaded();
}

#include "TOrdersFormPanels.moc"
