/*
 * Builds the orders form in code: a data module with the orders and lines queries, joined by a
 * chain from the order's ERI to the line's MASTERI and driven by a controller set to open them
 * itself, then the head panel of bound edits, the lines' grid and per-item tree, and the record
 * navigator. The constructor's order matters: the data sources exist before any edit or binding
 * points at them, and the clause page, the navigator and the pages are built last because they
 * need the controller, EdtCode, PanelHead and PagesLines. Activate checks the two hand-made
 * bindings' field rights once, and the destructor deletes those bindings.
 */
#include "tests/support/process/TOrdersForm.h"

#include "framework/data/controller/KXDataSrc.h"
#include "framework/data/controller/KxDBChain.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/controls/KXLbl.h"
#include "framework/ui/controls/KXMemo.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KXNavigatorDock.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/edits/KXDbDateEdt.h"
#include "framework/ui/edits/KXDbEdt.h"
#include "framework/ui/edits/KxDbEditBinding.h"
#include "framework/ui/edits/KxDbImgEdt.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KXTreeList.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The table number and the SQL pieces are set before Loaded() and the master flag after it;
// QryOrders passes true here, QryLines false.
KxnQuery *ordersQuery(QObject *owner, const char *name, int tableNr, const QString &select, const QString &from,
                      const QString &order, bool master)
{
    auto *q = new KxnQuery(owner);
    q->setObjectName(QLatin1String(name));
    q->setDatabaseName(QStringLiteral("TOVIN"));
    q->SetTableNr(tableNr);
    q->SetSQLSelect(select);
    q->SetSQLFrom(from);
    q->SetSQLOrderBy(order);
    q->Loaded();
    q->SetOpMaster(master);
    return q;
}

// Captions and formats of the fields as the form shows them; the keys stay hidden.
void labelOrdersFields(kx::DataSet &ds)
{
    // Keys are upper-case and each field name is upper-cased before lookup, so a field named
    // "item" still gets 品号.
    static const QHash<QString, QString> labels{
        {QStringLiteral("SERIAL"), QStringLiteral("序号")}, {QStringLiteral("ITEM"), QStringLiteral("品号")},
        {QStringLiteral("QTY"), QStringLiteral("数量")},     {QStringLiteral("PRICE"), QStringLiteral("单价")},
        {QStringLiteral("CODE"), QStringLiteral("单号")},    {QStringLiteral("ORDDATE"), QStringLiteral("日期")},
        {QStringLiteral("CUST"), QStringLiteral("客户")},    {QStringLiteral("AMOUNT"), QStringLiteral("金额")},
        {QStringLiteral("NOTE"), QStringLiteral("备注")},    {QStringLiteral("STATUS"), QStringLiteral("状态")},
        {QStringLiteral("URGENT"), QStringLiteral("急件")},
    };
    // The controls hear of the new labels once, not once per field.
    ds.disableControls();
    // The guard re-enables the controls on every way out of the function, including a setter that
    // throws.
    auto enable = qScopeGuard([&ds] { ds.enableControls(); });
    for (kx::Field *f : ds.fields()) {
        const QString name = f->fieldName().toUpper();
        // Any selected field not in the table is hidden, e.g. ERI, MASTERI, EDITORCODE, LASTUPD
        // and SCRUTINY.
        if (labels.contains(name))
            f->setDisplayLabel(labels.value(name));
        else
            f->setVisible(false);
        // The format is applied whether or not the field was labelled, though both PRICE and
        // AMOUNT are in the table.
        if (name == QLatin1String("PRICE") || name == QLatin1String("AMOUNT"))
            f->setDisplayFormat(QStringLiteral("#,##0.00"));
    }
}

} // namespace

TOrdersForm::TOrdersForm(QWidget *parent)
    : TKxnForm(parent)
{
    setObjectName(QStringLiteral("OrdersForm"));
    setWindowTitle(QStringLiteral("订单"));
    resize(640, 440);

    // --- data module ------------------------------------------------------------------------
    DMOrders = new kx::DataModule(this);
    DMOrders->setObjectName(QStringLiteral("DMOrders"));
    // The orders query is table 101, sorted by CODE, and the only master here; the lines query is
    // table 102, sorted by SERIAL.
    QryOrders = ordersQuery(DMOrders, "QryOrders", 101, QStringLiteral("ERI,CODE,ORDDATE,CUST,AMOUNT,NOTE,EDITORCODE,LASTUPD,SCRUTINY,STATUS,URGENT"),
                            QStringLiteral("ORDERS"), QStringLiteral("CODE"), true);
    QryLines = ordersQuery(DMOrders, "QryLines", 102, QStringLiteral("ERI,MASTERI,SERIAL,ITEM,QTY,PRICE"),
                           QStringLiteral("ORDERLINE"), QStringLiteral("SERIAL"), false);
    // Each entry pairs a field with a domain name as FIELD=DOMAIN.
    QryLines->SetDomains({QStringLiteral("ITEM=PRODCODE"), QStringLiteral("QTY=QUANTITY"), QStringLiteral("PRICE=PRICE")});
    QryOrders->SetDomains({QStringLiteral("CUST=CUSTCODE"), QStringLiteral("STATUS=ORDSTATUS")});
    QryOrders->AfterOpen = labelOrdersFields;
    // The required field and the serial field are set only while unset, so reopening the lines
    // doesn't set them again; with NumberLines false the chain is never given SERIAL.
    QryLines->AfterOpen = [this](kx::DataSet &ds) {
        labelOrdersFields(ds);
        // A line is a line with an item: a row left without one is dropped by the chain
        // when the order is saved. The chain numbers the lines in the order shown.
        if (!QryLines->RequiredField())
            QryLines->SetRequiredField(ds.findField(QStringLiteral("ITEM")));
        if (NumberLines && !ChainLines->SlaveSerialFld())
            ChainLines->SetSlaveSerialFld(ds.findField(QStringLiteral("SERIAL")));
    };
    // The order's source is the framework's KxnDataSrc; the lines use a plain kx::DataSource.
    DSOrders = new KxnDataSrc(DMOrders);
    DSOrders->setObjectName(QStringLiteral("DSOrders"));
    DSOrders->setDataSet(QryOrders);
    DSLines = new kx::DataSource(DMOrders);
    DSLines->setObjectName(QStringLiteral("DSLines"));
    DSLines->setDataSet(QryLines);
    // The chain's settings sit between beginLoading and Loaded, as the controller's do below.
    ChainLines = new KxnDBChain(DMOrders);
    ChainLines->setObjectName(QStringLiteral("ChainLines"));
    ChainLines->beginLoading();
    ChainLines->SetDataSourceMaster(DSOrders);
    ChainLines->SetDataSourceSlave(DSLines);
    ChainLines->SetFldNamesMaster(QStringLiteral("ERI"));
    ChainLines->SetFldNamesSlave(QStringLiteral("MASTERI"));
    ChainLines->SetActive(true);
    ChainLines->Loaded();
    DBCtlOrders = new KxnDBController(DMOrders);
    DBCtlOrders->setObjectName(QStringLiteral("DBCtlOrders"));
    DBCtlOrders->beginLoading();
    DBCtlOrders->isAutoOpen = true;
    DBCtlOrders->SetDataSource(DSOrders);
    DBCtlOrders->Loaded();

    // --- controls ---------------------------------------------------------------------------
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // FuncBar goes into the dock first with PRINT and CLOSE; buildRecordNavigator later puts the
    // navigator in front of it and hides it.
    NavDock = new KxnNavigatorDock(this);
    NavDock->setObjectName(QStringLiteral("NavDock"));
    FuncBar = new KxnNavigator(NavDock);
    FuncBar->setObjectName(QStringLiteral("FuncBar"));
    FuncBar->setVertical(false);
    FuncBar->setUseButtons({QStringLiteral("PRINT=打印"), QStringLiteral("CLOSE=关闭")});
    NavDock->layout()->addWidget(FuncBar);
    layout->addWidget(NavDock);

    PanelHead = new KxnPanel(this);
    PanelHead->setObjectName(QStringLiteral("PanelHead"));
    PanelHead->setBevelInner(KxnPanel::bvLowered);
    auto *grid = new QGridLayout(PanelHead);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // Caption types differ: the code's label is kxltNonBlank, the customer's kxltImportant, the
    // rest kxltNormal.
    auto addLabel = [this](const char *name, const QString &caption, KxnLabel::KxnLabelType type) {
        auto *l = new KxnLabel(PanelHead);
        l->setObjectName(QLatin1String(name));
        l->setText(caption);
        l->setLabelType(type);
        return l;
    };
    // The edits show their fields through the order's data source.
    auto bind = [this](QWidget *e, const char *name, const QString &field) {
        e->setObjectName(QLatin1String(name));
        e->setProperty("DataSource", QVariant::fromValue<QObject *>(DSOrders));
        e->setProperty("DataField", field);
        m_editors.insert(field, e);
    };
    LblCode = addLabel("LblCode", QStringLiteral("单号*"), KxnLabel::kxltNonBlank);
    EdtCode = new KxnDbEdit(PanelHead);
    bind(EdtCode, "EdtCode", QStringLiteral("CODE"));
    LblDate = addLabel("LblDate", QStringLiteral("日期"), KxnLabel::kxltNormal);
    EdtDate = new KxnDbDateEdit(PanelHead);
    bind(EdtDate, "EdtDate", QStringLiteral("ORDDATE"));
    LblCust = addLabel("LblCust", QStringLiteral("客户"), KxnLabel::kxltImportant);
    EdtCust = new KxnDbBtnEdit(PanelHead);
    bind(EdtCust, "EdtCust", QStringLiteral("CUST"));
    LblAmount = addLabel("LblAmount", QStringLiteral("金额"), KxnLabel::kxltNormal);
    EdtAmount = new KxnDbEdit(PanelHead);
    bind(EdtAmount, "EdtAmount", QStringLiteral("AMOUNT"));
    LblStatus = addLabel("LblStatus", QStringLiteral("状态"), KxnLabel::kxltNormal);
    EdtStatus = new KxnDBImgEdit(PanelHead);
    bind(EdtStatus, "EdtStatus", QStringLiteral("STATUS"));
    EdtStatus->setProperty("_ClickToSetSelectValues", true);
    ChkUrgent = new KxnChkbox(PanelHead);
    ChkUrgent->setObjectName(QStringLiteral("ChkUrgent"));
    ChkUrgent->setText(QStringLiteral("急件"));
    // The check box and the memo skip bind, so they are entered into m_editors by hand and get
    // bindings of their own just after.
    m_editors.insert(QStringLiteral("URGENT"), ChkUrgent);
    bindUrgentBox();
    LblNote = addLabel("LblNote", QStringLiteral("备注"), KxnLabel::kxltNormal);
    MemoNote = new KxnMemo(PanelHead);
    MemoNote->setObjectName(QStringLiteral("MemoNote"));
    MemoNote->setReadOnly(true);
    MemoNote->setFixedHeight(48);
    m_editors.insert(QStringLiteral("NOTE"), MemoNote);
    bindNoteMemo();
    // Rows: code and date, customer and amount, state and the urgent box (column 2 left empty),
    // then the note spanning columns 1 to 3; only columns 1 and 3 stretch.
    grid->addWidget(LblCode, 0, 0);
    grid->addWidget(EdtCode, 0, 1);
    grid->addWidget(LblDate, 0, 2);
    grid->addWidget(EdtDate, 0, 3);
    grid->addWidget(LblCust, 1, 0);
    grid->addWidget(EdtCust, 1, 1);
    grid->addWidget(LblAmount, 1, 2);
    grid->addWidget(EdtAmount, 1, 3);
    grid->addWidget(LblStatus, 2, 0);
    grid->addWidget(EdtStatus, 2, 1);
    grid->addWidget(ChkUrgent, 2, 3);
    grid->addWidget(LblNote, 3, 0, Qt::AlignTop);
    grid->addWidget(MemoNote, 3, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addWidget(PanelHead);

    // Its tabs end up in the order 明细 grid, 品号汇总 tree, then 条文 from buildClausePage.
    PagesLines = new KxnPageControl(this);
    PagesLines->setObjectName(QStringLiteral("PagesLines"));
    GridLines = new KxnDBGrid(PagesLines);
    GridLines->setObjectName(QStringLiteral("GridLines"));
    // Columns are created in this order with these widths; SERIAL is read-only in the grid, and
    // the chain fills it while NumberLines holds.
    const struct
    {
        const char *field;
        int width;
    } columns[] = {{"SERIAL", 50}, {"ITEM", 120}, {"QTY", 90}, {"PRICE", 100}};
    for (const auto &c : columns) {
        KxnDBGridColumn *column = GridLines->CreateColumn();
        column->setFieldName(QLatin1String(c.field));
        column->setWidth(c.width);
    }
    GridLines->columnByFieldName(QStringLiteral("SERIAL"))->setReadOnly(true);
    GridLines->SetCanAppend(true);
    GridLines->setDataSource(DSLines);
    // The model is taken after the data source is set on the grid.
    LinesModel = GridLines->dataSetModel();
    PagesLines->addTab(GridLines, QStringLiteral("明细"));
    TreeLines = new KxnTreeList(PagesLines);
    TreeLines->setObjectName(QStringLiteral("TreeLines"));
    TreeLines->setHeaderLabels({QStringLiteral("品号"), QStringLiteral("序号"), QStringLiteral("数量")});
    TreeLines->setRootIsDecorated(true);
    // The tree is rebuilt only by its refresh and by switching to its tab, so it does not follow
    // edits in the grid as they happen.
    TreeLines->OnRefresh = [this](KxnTreeList *) { FillLineTree(); };
    PagesLines->addTab(TreeLines, QStringLiteral("品号汇总"));
    connect(PagesLines, &QTabWidget::currentChanged, this, [this] {
        if (PagesLines->currentWidget() == TreeLines)
            FillLineTree();
    });
    // The clause page must be added while PagesLines still sits in this layout, since buildPages
    // later moves PagesLines onto its detail page.
    buildClausePage();
    layout->addWidget(PagesLines, 1);

    // The navigator needs NavDock and EdtCode; buildPages needs PanelHead and PagesLines already
    // in the layout so it can take them out.
    buildRecordNavigator();
    buildPages(layout);
}

TOrdersForm::~TOrdersForm()
{
    // The check box's and the memo's bindings call back into this form. The data module
    // (a child made first) goes only after this destructor, when the form is no longer an
    // orders form: the bindings leave their data source now.
    delete m_urgentBinding;
    // Each pointer is cleared right after its delete.
    m_urgentBinding = nullptr;
    delete m_noteBinding;
    m_noteBinding = nullptr;
}

void TOrdersForm::Activate()
{
    // Taken before the base call, which is what makes Activated() true; checking both means the
    // rights are checked only on the call that first activates the form, and not at all if that
    // call leaves it inactive.
    const bool first = !Activated();
    TKxnForm::Activate();
    // The check box and the memo are bound by the form itself: their field rights are
    // checked when the data-aware edits' are, at the form's first activation.
    if (first && Activated()) {
        m_urgentBinding->checkFieldRights(false);
        m_noteBinding->checkFieldRights(false);
    }
}

void TOrdersForm::FillLineTree()
{
    TreeLines->clear();
    // With the lines closed the tree is left empty.
    if (!QryLines->active())
        return;
    // A field the grid hides by the user's rights is left out here too: its column stays blank and hidden.
    const auto shown = [this](const char *name) {
        // A field is null here when the grid hides it by rights or the lines have no such field.
        return GridLines->isHiddenByRights(QString::fromLatin1(name)) ? nullptr : QryLines->findField(QString::fromLatin1(name));
    };
    const kx::Field *serial = shown("SERIAL");
    const kx::Field *item = shown("ITEM");
    const kx::Field *qty = shown("QTY");
    TreeLines->setColumnHidden(0, !item);
    TreeLines->setColumnHidden(1, !serial);
    TreeLines->setColumnHidden(2, !qty);
    // A null field yields an empty string, so with the item hidden every line falls under one node
    // with an empty code.
    const auto text = [this](int row, const kx::Field *f, bool display) {
        return f ? QryLines->textAt(row, f, display) : QString();
    };
    // The map only finds a node again; top-level nodes appear in the order their item first
    // occurs. For lines A qty 2, B qty 1, A qty 3 the tree shows A with two children and a total
    // of 5, then B with 1.
    QMap<QString, QTreeWidgetItem *> items;
    QMap<QString, int> totals;
    for (int row = 0; row < QryLines->rowCount(); ++row) {
        const QString code = text(row, item, true);
        // The reference into the map holds a null pointer the first time a code is seen, so each
        // code gets exactly one node.
        QTreeWidgetItem *&node = items[code];
        if (!node)
            node = new QTreeWidgetItem(TreeLines, {code});
        new QTreeWidgetItem(node, {QString(), text(row, serial, true), text(row, qty, true)});
        // The raw text is summed with toInt, so a quantity that isn't a whole number, such as
        // "2.5", or is empty counts as 0.
        totals[code] += text(row, qty, false).toInt();
    }
    // Totals are written only when the quantity column is shown.
    if (qty)
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            it.value()->setText(2, QString::number(totals.value(it.key())));
    TreeLines->expandAll();
}

QWidget *TOrdersForm::EditorOf(const QString &fieldName) const
{
    // Upper-casing lets "cust" find EdtCust; a field with no control here, such as ITEM, gives
    // null.
    return m_editors.value(fieldName.toUpper());
}

void TOrdersForm::bindNoteMemo()
{
    // The memo shows NOTE and never changes it.
    m_noteBinding = new KxnDbEditBinding(MemoNote, {[this] {
                                                         // Only the first callback, which reads the field, is
                                                         // given; with no write or enable callback the
                                                         // binding never changes NOTE.
                                                         const kx::Field *f = m_noteBinding->field();
                                                         const QString text = f ? f->displayText() : QString();
                                                         // Comparing first leaves the memo untouched when the
                                                         // text is unchanged.
                                                         if (MemoNote->toPlainText() != text)
                                                             MemoNote->setPlainText(text);
                                                     },
                                                     nullptr, nullptr});
    m_noteBinding->setDataSource(DSOrders);
    m_noteBinding->setDataField(QStringLiteral("NOTE"));
}

void TOrdersForm::bindUrgentBox()
{
    // The check box takes URGENT (1 or 0) through a binding of its own, as a data-aware
    // edit does: it follows the record, and a click changes the field while the order is
    // being edited.
    m_urgentBinding = new KxnDbEditBinding(
        ChkUrgent, {[this] {
                        const kx::Field *f = m_urgentBinding->field();
                        // Blocking keeps the box's toggled signals from reaching anyone while it
                        // follows the record.
                        const QSignalBlocker quiet(ChkUrgent);
                        // Checked only when the field's text parses as 1: a null field, "0", "" or
                        // "2" leaves it clear.
                        ChkUrgent->setChecked(f && f->asString().toInt() == 1);
                    },
                    [this] {
                        if (kx::Field *f = m_urgentBinding->field())
                            f->setAsInteger(ChkUrgent->isChecked() ? 1 : 0);
                    },
                    [this] { ChkUrgent->setEnabled(m_urgentBinding->editable()); }});
    m_urgentBinding->setDataSource(DSOrders);
    m_urgentBinding->setDataField(QStringLiteral("URGENT"));
    connect(ChkUrgent, &QCheckBox::clicked, this, [this](bool on) {
        // When the binding isn't editable and beginChange also fails, the click is undone quietly
        // by setting the box back to !on.
        if (!m_urgentBinding->editable() && !m_urgentBinding->beginChange()) {
            const QSignalBlocker quiet(ChkUrgent);
            ChkUrgent->setChecked(!on);
            return;
        }
        m_urgentBinding->changed();
        // A failed commit is reported through the binding rather than escaping the click slot.
        try {
            m_urgentBinding->commit();
        } catch (const std::exception &e) {
            m_urgentBinding->reportError(e);
        }
    });
}

// --- record navigator -----------------------------------------------------------------------

void TOrdersForm::buildRecordNavigator()
{
    // Edits start through the navigator (new, clone, edit), never by typing alone.
    DSOrders->setAutoEdit(false);
    auto *nav = new KxnDBNavigator(NavDock);
    NavOrders = nav;
    nav->setObjectName(QStringLiteral("NavOrders"));
    nav->SetUseButtons(KxnDBNavBit(kxdbnvFirst) | KxnDBNavBit(kxdbnvPrev) | KxnDBNavBit(kxdbnvNext)
                       | KxnDBNavBit(kxdbnvLast) | KxnDBNavBit(kxdbnvNew) | KxnDBNavBit(kxdbnvClone)
                       | KxnDBNavBit(kxdbnvEdit) | KxnDBNavBit(kxdbnvDelete) | KxnDBNavBit(kxdbnvPrint)
                       | KxnDBNavBit(kxdbnvRelation) | KxnDBNavBit(kxdbnvPost) | KxnDBNavBit(kxdbnvCancel)
                       | KxnDBNavBit(kxdbnvCatch) | KxnDBNavBit(kxdbnvClose));
    nav->SetDBController(DBCtlOrders);
    // EdtCode is the first editor given to the navigator.
    nav->SetFirstEditor(EdtCode);
    // The navigator prints and closes: the function toolbar stays in the form, out of sight.
    qobject_cast<QBoxLayout *>(NavDock->layout())->insertWidget(0, nav, 1);
    FuncBar->hide();
}
