/*
 * Implements the lookup window and its entry routines. ShowLookupWnd builds a window, sets it up
 * in order and lets PrepareLookup plan and open the query. It then runs the window modally and
 * reads the chosen keys through CollectResult, which LookupControlValue, LookupFieldValue and
 * LookupColumnValue write into a control, a referred field or a grid column. ShowQueryWnd builds a
 * modeless window whose grid moves a form controller's cursor and that closes with its owner. "详细"
 * passes the query's conditions to another process as a request and waits for the reply.
 */
#include "framework/ui/panels/fmLookupWnd.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/data/controller/KXDataSrc.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/repository/KxXMLTbSchema.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/rights/KxRowRestriction.h"
#include "framework/data/rights/KxWarehouseRight.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KXNavigatorDock.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/edits/KxDbEditBinding.h"
#include "framework/ui/edits/KxLookupHook.h"
#include "framework/ui/forms/KxForm.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxAfterScrollOff.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridColumnUtils.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "framework/ui/navigator/KxDbNavigatorHooks.h"
#include "framework/ui/panels/KxClassTree.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "framework/ui/panels/KxLookupSql.h"
#include "framework/ui/panels/KxPanelContext.h"
#include "framework/ui/panels/KxSqlText.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/IdleRowReader.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A function-local static holds the runner. While it is empty, ShowLookupWnd runs the window with
// exec.
std::function<int(TFormLookupWnd *)> &lookupModalRunner()
{
    static std::function<int(TFormLookupWnd *)> runner;
    return runner;
}

// Only these tables may show the class tree, and only when the profile's FETCHTREE flag is set.
const QStringList kLookupTreeTables{QStringLiteral("PRODUCT"), QStringLiteral("CUSTOMER"), QStringLiteral("SUPPLIER"),
                                    QStringLiteral("PRODCLAS")};

} // namespace

void TFormLookupWnd::SetModalRunner(std::function<int(TFormLookupWnd *window)> runner)
{
    lookupModalRunner() = std::move(runner);
}

TFormLookupWnd::TFormLookupWnd(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormLookupWnd"));
    setWindowTitle(QStringLiteral("速查"));
    resize(693, 501);
    // Every message is answered with 0 and dispatched to handleMsg by its upper-cased name.
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &result) {
        result = 0;
        handleMsg(KxMsgUpper(msg));
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *dock = new KxnNavigatorDock(this);
    dock->setObjectName(QStringLiteral("KxnNavigatorDock1"));
    m_nav = new KxnNavigator(dock);
    m_nav->setObjectName(QStringLiteral("KxnNavigator1"));
    m_nav->setVertical(false);
    m_nav->setUseButtons({QStringLiteral("SELECTMODE=选择模式"), QStringLiteral("SEARCH=详细"),
                          QStringLiteral("CATCH=取回"), QStringLiteral("CANCEL=取消")});
    dock->layout()->addWidget(m_nav);
    layout->addWidget(dock);
    connect(m_nav, &KxnNavigator::OnBtnClick, this, [this](QObject *, const QString &name) { ButtonClick(name); });

    m_pages = new KxnPageControl(this);
    m_pages->setObjectName(QStringLiteral("KxnPageControl1"));
    // The tab bar is hidden, so the user sees no tabs between the browse page and the SQL text
    // page.
    m_pages->tabBar()->hide();
    auto *browse = new KxnPanel(m_pages);
    browse->setObjectName(QStringLiteral("KxnPanelBrowse"));
    browse->setBevelOuter(KxnPanel::bvNone);
    auto *bl = new QVBoxLayout(browse);
    bl->setContentsMargins(4, 4, 4, 4);
    auto *split = new QSplitter(Qt::Horizontal, browse);
    m_tree = new QTreeWidget(split);
    m_tree->setObjectName(QStringLiteral("TreeViewClas"));
    m_tree->setHeaderHidden(true);
    // The selected class on its salmon fill in black (8.6:1; white would read at 2.4:1).
    m_tree->setStyleSheet(QStringLiteral("QTreeWidget::item:selected { background: #FE8272; color: black; }"));
    // The tree stays hidden until buildClassTree finds classes to show.
    m_tree->hide();
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { ClassSelected(item); });
    m_grid = new KxnDBGrid(split);
    m_grid->setObjectName(QStringLiteral("KxnDBGrid1"));
    m_grid->SetEditable(false);
    m_grid->SetRowSelect(true);
    split->setStretchFactor(1, 1);
    split->setSizes({170, 500});
    bl->addWidget(split, 1);
    m_labelMsg = new QLabel(QStringLiteral("-"), browse);
    m_labelMsg->setObjectName(QStringLiteral("LabelMsg"));
    m_labelMsg->hide();
    bl->addWidget(m_labelMsg);
    m_isPanel = new KxnDBIsPanel(browse);
    m_isPanel->setObjectName(QStringLiteral("KxnDBIsPanel1"));
    bl->addWidget(m_isPanel);
    m_pages->addTab(browse, QStringLiteral("TabSheetBrowse"));
    m_memoSql = new QPlainTextEdit(m_pages);
    m_memoSql->setObjectName(QStringLiteral("MemoSQL"));
    m_memoSql->setReadOnly(true);
    m_pages->addTab(m_memoSql, QStringLiteral("TabSheetSQL"));
    layout->addWidget(m_pages, 1);
    // A double-click catches the row only in lookup mode. In query mode the grid only moves the
    // form's cursor.
    connect(m_grid->view(), &QAbstractItemView::doubleClicked, this, [this] {
        if (!m_queryMode)
            ButtonClick(QStringLiteral("CATCH"));
    });

    m_query = new KxnQuery(this);
    m_query->setObjectName(QStringLiteral("KxnQuery1"));
    m_query->setDatabaseName(GetDefaultAliasName());   // the framework's database
    m_query->Loaded();
    m_source = new KxnDataSrc(this);
    m_rest = new kx::IdleRowReader(this);
    // Once every row is in, the grid shows them all (the end of the list is the last row).
    connect(m_rest, &kx::IdleRowReader::finished, this, [this] {
        if (kx::DataSetModel *model = m_grid->dataSetModel())
            model->fetchAll();
    });
    // Key presses on the grid's main view and its frozen view both reach eventFilter.
    m_grid->view()->installEventFilter(this);
    if (m_grid->frozenView())
        m_grid->frozenView()->installEventFilter(this);
    // Without SysInfo, partial load is off and the remaining rows are read at idle.
    SetPartialLoad(SysInfo() && SysInfo()->IsLookupPartialLoad);
    m_source->setObjectName(QStringLiteral("KxnDataSrc1"));
    m_source->setDataSet(m_query);

    m_optionsMenu = new QMenu(this);
    m_optionsMenu->setObjectName(QStringLiteral("PopupMenuGridOptions"));
    QAction *byDefault = m_optionsMenu->addAction(QStringLiteral("按预设模式"));
    byDefault->setData(0);
    QAction *byPick = m_optionsMenu->addAction(QStringLiteral("按挑选顺序"));
    byPick->setData(1);
    m_optionsMenu->addSeparator();
    QAction *setDefault = m_optionsMenu->addAction(QStringLiteral("设定为预设"));
    connect(byDefault, &QAction::triggered, this, [this] { SetSelectionMode(0); });
    connect(byPick, &QAction::triggered, this, [this] { SetSelectionMode(1); });
    connect(setDefault, &QAction::triggered, this, &TFormLookupWnd::StoreSelectionMode);
    // The stored mode is clamped to 0 or 1. Without a profile the mode is 0.
    m_selectionMode = Profile() ? qBound(0, Profile()->GetSysInfoInt(QStringLiteral("ADVSELECTMODE"), 0), 1) : 0;
}

TFormLookupWnd::~TFormLookupWnd()
{
    // The pending request is unregistered before the window deletes it.
    if (m_request) {
        m_request->Unregister();
        delete m_request;
    }
    // A query window leaves its controller's clients, which matches the ADDCLIENT sent in
    // PrepareQuery.
    if (m_controller)
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::DELCLIENT), QVariant::fromValue<QObject *>(this));
}

QObject *TFormLookupWnd::KxMsgObjObject() const
{
    return m_msgObj;
}

void TFormLookupWnd::handleMsg(const QString &msg)
{
    // Browse mode closes the window. Starting an edit, append or clone hides it, and a cancelled
    // edit shows it again. After a post or delete, the cursor's query is restored and the window
    // closes.
    if (KxIsMsg(msg, KxMsg::DBCTL_BROWSEMODE)) {
        close();
    } else if (KxIsMsg(msg, KxMsg::DBCTL_DOEDIT) || KxIsMsg(msg, KxMsg::DBCTL_DOAPPEND)
               || KxIsMsg(msg, KxMsg::DBCTL_DOCLONE)) {
        hide();
    } else if (KxIsMsg(msg, KxMsg::DBCTL_FINISHCANCEL)) {
        show();
    } else if (KxIsMsg(msg, KxMsg::DBCTL_FINISHPOST) || KxIsMsg(msg, KxMsg::DBCTL_FINISHDELETE)) {
        if (m_controller && m_controller->Cursor())
            m_controller->Cursor()->RestoreQuery();
        close();
    }
}

void TFormLookupWnd::SetTable(const QString &table)
{
    // Only the first comma-separated part is kept, trimmed and upper-cased: "product, x" gives
    // PRODUCT.
    m_table = table.section(u',', 0, 0).trimmed().toUpper();
    // The user's grid layout is kept per table (the layouts are named after the window).
    setObjectName(m_table.isEmpty() ? QStringLiteral("FormLookupWnd") : QStringLiteral("FormLookupWnd_") + m_table);
    QString caption = m_queryMode ? QStringLiteral("查询") : QStringLiteral("速查");
    // A failed schema read leaves m_schema null. The ERI then comes from the data dictionary, and
    // the title falls back to the table name.
    m_schema.reset();
    try {
        if (DD() && !m_table.isEmpty())
            m_schema = DD()->GetSchema(m_table);
    } catch (const std::exception &) {
        m_schema.reset();
    }
    m_tableERI = m_schema ? m_schema->GetTableAttr(QStringLiteral("ERI")) : QString();
    if (m_tableERI.isEmpty() && DD())
        m_tableERI = DD()->GetTblERI(m_table);
    const QString cap = m_schema ? KxnDD::StripCaptionSuffix(m_schema->GetTableAttr(QStringLiteral("CP"))) : QString();
    setWindowTitle((cap.isEmpty() ? m_table : cap) + caption);
}

void TFormLookupWnd::SetButtons(int buttons)
{
    m_buttons = buttons;
    // Each button is shown by a bit test on buttons. For example, passing CancelButton alone hides
    // SEARCH and CATCH.
    m_nav->SetButtonVisible(QStringLiteral("SEARCH"), buttons & SearchButton);
    m_nav->SetButtonVisible(QStringLiteral("CATCH"), buttons & CatchButton);
    m_nav->SetButtonVisible(QStringLiteral("CANCEL"), buttons & CancelButton);
}

void TFormLookupWnd::SetMultiSelect(bool on)
{
    m_multi = on;
    m_grid->SetMultiSelect(on);
    // Pick-order selection applies only while multi-select is on and the selection mode is 1.
    m_grid->SetLookupMultiSelect(on && m_selectionMode == 1);
}

void TFormLookupWnd::SetPartialLoad(bool on)
{
    // Either way the open reads the first rows only; by default the rest follows at idle.
    m_query->setFetchOnDemand(true);
    m_grid->SetLoadAllRecords(false);
    // With partial load on, the idle reader gets no data set and reads nothing. Otherwise it reads
    // the rest of m_query.
    m_rest->setDataSet(on ? nullptr : m_query);
}

bool TFormLookupWnd::isReadingRest() const
{
    return m_rest->reading();
}

bool TFormLookupWnd::eventFilter(QObject *watched, QEvent *event)
{
    // The end of the list is its last row, and a code typed in the list is looked for among
    // every row: the rows still to come are read first.
    if ((watched == m_grid->view() || watched == m_grid->frozenView()) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_End || (!key->text().isEmpty() && key->text().at(0).isPrint()))
            m_rest->finish();
    }
    // The key is not consumed: the view still handles it after the remaining rows are read.
    return QDialog::eventFilter(watched, event);
}

QString TFormLookupWnd::ProcessName() const
{
    // The controller's process comes first. Without one, the name is taken from the opener, or
    // from the parent widget when there is no opener.
    if (m_controller)
        if (KxnProcess *p = KxPanelContext::processOf(m_controller))
            return p->Name();
    return KxPanelContext::processNameOf(m_opener ? m_opener.data() : parentWidget());
}

QString TFormLookupWnd::rowRestriction(const QString &from) const
{
    QString error, where;
    if (m_controller) {
        // The rows of a form's own table: the form's controller says which.
        where = m_controller->RowRestriction(from, &error);
    } else {
        // Without a controller, the restriction is built from the process name, the table, the
        // FROM clause and the query's database.
        KxRowRestrictionSource source;
        source.processName = ProcessName();
        source.table = m_table;
        source.from = from;
        source.database = GetDataSetDatabase(m_query);
        where = KxRowRestriction::where(source, error);
    }
    // An error is reported to the user, and the where clause is still returned as built.
    if (!error.isEmpty())
        ShowKxnError(QStringLiteral("资料权限条件无法建立，不显示任何资料！&") + error);
    return where;
}

bool TFormLookupWnd::PrepareLookup(const QString &selectList, const QString &keyField, const QString &text,
                                   const QString &orderBy, const QString &groupFields, const QString &firstField)
{
    m_keyField = keyField.trimmed().toUpper();
    // The "(可复选)" suffix is added only once, even when PrepareLookup runs again.
    if (m_multi && !windowTitle().endsWith(QLatin1String("(可复选)")))
        setWindowTitle(windowTitle() + QStringLiteral("(可复选)"));
    m_nav->setPrcCaption(windowTitle());
    KxLookupPlanInput in;
    in.table = m_table;
    in.selectList = selectList;
    in.keyField = m_keyField;
    in.orderBy = orderBy;
    in.topN = SysInfo() ? SysInfo()->LookupTopN : 0;
    // Without a select list, the table's stored LK_ definition supplies the columns of the plan.
    if (selectList.trimmed().isEmpty())
        in.definition = KxLookupSql::readDefinition(QStringLiteral("LK_"), m_table);
    in.lookupCondition = KxLookupSql::readLookupCondition(m_table);
    in.callerWhere = m_callerWhere;
    const QString prc = ProcessName();
    in.user = KxPanelContext::userCode();
    // The warehouse restriction applies when there is a process name, the process lacks the "G"
    // permission and the user is not exempt.
    in.warehouseRestricted =
        !prc.isEmpty() && !IsPrcPermitted(prc, QStringLiteral("G")) && !IsWarehouseExempt(in.user);
    const KxLookupPlan plan = KxLookupSql::plan(in);
    // The query is closed before its clauses are replaced, and it reopens below with the new ones.
    m_query->close();
    m_query->SetSQLFrom(plan.from);
    m_query->SetSQLSelect(plan.select);
    m_query->SetSQLWhere3(plan.where3);
    m_query->SetSQLWhere2(plan.where2);
    m_query->SetSQLWhereC(plan.whereC);
    // The plan's own permission clause and the row restriction are joined into one condition.
    m_query->SetSQLWherePerm(KxSqlText::join({plan.wherePerm, rowRestriction(plan.from)}));
    m_query->SetSQLOrderBy0(plan.orderBy0);
    // The search panel uses the table schema only when the plan joined other tables.
    if (plan.joinedFrom && m_schema) {
        m_isPanel->TbSchema = m_schema;
        m_isPanel->isUseTbSchema = true;
    }
    m_isPanel->PrefOrderFlds = plan.orderBy0;
    // initFields runs after every open, so each reopen gets the same captions, hidden fields and
    // non-sort list.
    m_query->AfterOpen = [this](kx::DataSet &) { initFields(); };
    m_query->open();
    if (m_useTree)
        buildClassTree();
    // The named first field is moved to position 0 when the query has it.
    if (!firstField.isEmpty())
        if (kx::Field *f = m_query->findField(firstField))
            f->setIndex(0);
    initFields();
    m_isPanel->OnFieldChanged = [this](QObject *edit, kx::Field *field) { fieldChosen(edit, field); };
    // The columns are rebuilt from scratch in this order: old columns removed, data source
    // attached, fields set up, then one column built per shown field.
    DeleteAllColumns(m_grid);
    m_grid->setDataSource(m_source);
    initFields();   // the grid follows its columns; the columns come from the shown fields
    BuildColumnsFromFields(m_grid);
    if (!groupFields.isEmpty()) {
        QStringList groups;
        // Group fields are separated by semicolons. The FROM table's prefix is removed, and only
        // names matching a grid column are kept. With FROM PRODUCT, "PRODUCT.CLASS;NOSUCH" gives
        // CLASS.
        for (QString g : groupFields.split(u';', Qt::SkipEmptyParts)) {
            g.remove(m_query->SQLFrom() + u'.', Qt::CaseInsensitive);
            if (m_grid->columnByFieldName(g.trimmed()))
                groups << g.trimmed().toUpper();
        }
        m_grid->setGroupFields(groups);
        m_grid->expandAllGroups();
    }
    FitColumnsToGrid(m_grid);
    m_grid->ReloadLayout();   // the user's saved layout of this table's lookup
    m_isPanel->SetDBGrid(m_grid);
    m_isPanel->SetDataSource(m_source);
    // The starting text moves the cursor by a partial, case-insensitive match on the key. An empty
    // result or a key of "*" skips this, and a failed locate is ignored.
    if (!text.isEmpty() && !m_query->isEmpty() && !m_keyField.isEmpty() && m_keyField != QLatin1String("*")) {
        try {
            m_query->locate(m_keyField, text, kx::DataSet::PartialKey | kx::DataSet::CaseInsensitive);
        } catch (const std::exception &) {
        }
    }
    m_memoSql->setPlainText(m_query->sqlText());
    // The return value tells whether any row came back.
    return !m_query->isEmpty();
}

void TFormLookupWnd::initFields()
{
    // nonSort collects "[NAME]" for each field of type X, for example "[MEMO][PIC]". ERI and
    // SRCERI are always hidden.
    QString nonSort;
    for (kx::Field *f : m_query->fields()) {
        const QString name = f->fieldName().toUpper();
        f->setVisible(name != QLatin1String("ERI") && name != QLatin1String("SRCERI"));
        const QString cp = m_schema ? m_schema->GetFieldAttr(name, QStringLiteral("CP")) : QString();
        if (!cp.isEmpty())
            f->setDisplayLabel(cp);
        if (m_schema && m_schema->GetFieldAttr(name, QStringLiteral("TP")) == QLatin1String("X"))
            nonSort += u'[' + name + u']';
    }
    m_isPanel->NonSortFlds = nonSort;
}

QString TFormLookupWnd::EditMaskOf(const QString &table, const QString &fieldName)
{
    // A missing dictionary, repository, table or field name gives no mask.
    if (!DD() || !Repository() || table.isEmpty() || fieldName.isEmpty())
        return {};
    try {
        // The field's ERI leads through P_FLDDMN to its domain, and the domain's EDITMASK is the
        // mask.
        const QString fldERI = DD()->GetFldERI(table, fieldName);
        const QString dmnERI = fldERI.isEmpty() ? QString() : Repository()->GetLinkItemValue(fldERI, QStringLiteral("P_FLDDMN"));
        if (dmnERI.isEmpty())
            return {};
        return Repository()->GetSQLValue(QStringLiteral("SELECT EDITMASK FROM P_DMN WHERE ERI=:ERI"), {dmnERI}).trimmed();
    } catch (const std::exception &) {
        // When the repository read throws, only ACCSUBJ.CODE gets a fixed mask; any other field
        // gets none.
        return table.compare(QLatin1String("ACCSUBJ"), Qt::CaseInsensitive) == 0
                       && fieldName.compare(QLatin1String("CODE"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("AAAA.aaa")
                   : QString();
    }
}

void TFormLookupWnd::fieldChosen(QObject *edit, kx::Field *field)
{
    auto *line = qobject_cast<QLineEdit *>(edit);
    if (!line || !field)
        return;
    // The table is the text before the first space of the query's table name, so "PRODUCT P" gives
    // PRODUCT.
    line->setInputMask(EditMaskOf(GetDataSetTableName(m_query).section(u' ', 0, 0), field->fieldName()));
}

// --- class tree ----------------------------------------------------------------------------------

void TFormLookupWnd::buildClassTree()
{
    // Each build starts from an empty tree and a fresh class list. A load failure logs a warning,
    // drops the list and hides the tree, after which ClassSelected does nothing.
    m_tree->clear();
    m_classes = std::make_unique<KxClassTree>();
    try {
        m_classes->load(KxClassTree::classTableOf(m_table), KxClassTree::parentColumn());
    } catch (const std::exception &e) {
        qWarning("lookup: the class tree of %s cannot be read: %s", qPrintable(m_table), e.what());
        m_classes.reset();
        m_tree->hide();
        return;
    }
    if (m_classes->isEmpty()) {
        m_tree->hide();
        return;
    }
    // The "全部" item carries no code, which ClassSelected reads as "all classes".
    auto *all = new QTreeWidgetItem(m_tree, {QStringLiteral("全部")});
    Q_UNUSED(all);
    for (const KxClassNode &n : m_classes->roots()) {
        auto *item = new QTreeWidgetItem(m_tree, {n.caption()});
        item->setData(0, Qt::UserRole, n.code);
        addClassNodes(item, n.children);
    }
    // Index 1 is the first real class, expanded when one exists.
    if (m_tree->topLevelItemCount() > 1)
        m_tree->topLevelItem(1)->setExpanded(true);
    m_tree->show();
}

void TFormLookupWnd::addClassNodes(QTreeWidgetItem *parent, const QList<KxClassNode> &nodes)
{
    for (const KxClassNode &n : nodes) {
        auto *item = new QTreeWidgetItem(parent, {n.caption()});
        item->setData(0, Qt::UserRole, n.code);
        addClassNodes(item, n.children);
    }
}

void TFormLookupWnd::ClassSelected(QTreeWidgetItem *item)
{
    if (!item || !m_classes)
        return;
    const QString code = item->data(0, Qt::UserRole).toString();
    const bool isAll = code.isEmpty();
    // A class selects its own code and every code under it. PRODCLAS is told to classFilter
    // through the last argument.
    const QStringList codes = isAll ? QStringList() : m_classes->codesUnder(code);
    const QString filter =
        KxLookupSql::classFilter(m_callerWhere, isAll, code, codes, m_table == QLatin1String("PRODCLAS"));
    try {
        // The class filter replaces the query's WHERE2. An error is shown, and the query is left
        // as ApplySQLWhere2 leaves it.
        ApplySQLWhere2(m_query, filter);
    } catch (const std::exception &e) {
        ShowKxnError(KxnDbEditBinding::errorText(e));
    }
}

// --- results ------------------------------------------------------------------------------------

QString TFormLookupWnd::CollectResult() const
{
    // With a search request, the result is the other process's reply text. It is empty when there
    // was no reply or the request was cancelled.
    if (m_request)
        return m_request->IsReplied() && !m_request->IsCancelled() ? m_request->ReplyText() : QString();
    kx::Field *key = m_keyField.isEmpty() ? nullptr : m_query->findField(m_keyField);
    if (!key || !m_query->active())
        return {};
    // In multi-select, each valid selected bookmark is visited with AfterScroll off and its key
    // collected, then the old position is restored. The keys are joined with CRLF, for example
    // "A01\r\nA02".
    const QList<quint64> marks = KxPanelContext::selectedBookmarks(m_grid);
    if (m_multi && !marks.isEmpty()) {
        QStringList lines;
        KxAfterScrollOff quiet(m_query);
        const kx::DataSet::Bookmark at = m_query->bookmark();
        for (quint64 b : marks)
            if (m_query->bookmarkValid(b)) {
                m_query->gotoBookmark(b);
                lines << key->asString();
            }
        if (at && m_query->bookmarkValid(at))
            m_query->gotoBookmark(at);
        return lines.join(QStringLiteral("\r\n"));
    }
    // Otherwise the result is the current row's key, or empty when there are no rows.
    return m_query->isEmpty() ? QString() : key->asString();
}

void TFormLookupWnd::WaitForReply()
{
    if (!m_request || m_request->IsReplied())
        return;
    QEventLoop loop;
    QPointer<KxnRequestInfo> request = m_request;
    QPointer<KxnProcess> target = m_request->Target();
    // The loop ends on the reply. It also ends when the 100 ms poll finds the request deleted or
    // replied, or its target process gone.
    m_request->OnReplied = [&loop](KxnRequestInfo *, bool) { loop.quit(); };
    // The other process may go without answering (its form closed): the wait ends then too.
    QTimer watch;
    connect(&watch, &QTimer::timeout, &loop, [&loop, request, target] {
        if (!request || request->IsReplied() || !target)
            loop.quit();
    });
    watch.start(100);
    loop.exec();
    // The callback captures the stack loop, so it is cleared before the request is unregistered.
    if (request) {
        request->OnReplied = nullptr;
        request->Unregister();
    }
}

// --- buttons --------------------------------------------------------------------------------------

void TFormLookupWnd::ButtonClick(const QString &name)
{
    // m_busy blocks a second button action while one runs. The rollback restores it on every exit.
    if (m_busy)
        return;
    QScopedValueRollback<bool> busy(m_busy, true);
    const QString n = name.toUpper();
    if (n == QLatin1String("CATCH")) {
        accept();
    } else if (n == QLatin1String("CANCEL")) {
        // In query mode Cancel closes the window, and closeEvent then deletes it. In lookup mode
        // Cancel rejects the modal run.
        if (m_queryMode)
            close();
        else
            reject();
    } else if (n == QLatin1String("SELECTMODE")) {
        m_optionsMenu->popup(QCursor::pos());
    } else if (n == QLatin1String("SEARCH")) {
        startSearch();
    }
}

void TFormLookupWnd::startSearch()
{
    KxnLauncher *launcher = Launcher();
    // The search needs a launcher and the table's default process; without either, nothing
    // happens.
    const QString prcERI = DD() && !m_tableERI.isEmpty() ? DD()->GetTblDefPrc(m_tableERI) : QString();
    if (!launcher || prcERI.isEmpty())
        return;
    auto *request = new KxnRequestInfo(m_msgObj);
    request->SetWaiting(true);
    // The other process receives the key field, the current WHERE2 and WHEREC, the ordering
    // without the table prefix, the current key as its starting value, and a multi-select flag.
    request->SetParam(QStringLiteral("CATCHFLD"), m_keyField);
    request->SetParam(QStringLiteral("WHERE2"), m_query->SQLWhere2());
    request->SetParam(QStringLiteral("WHEREC"), m_query->SQLWhereC());
    QString order = m_query->SQLOrderBy0();
    order.remove(m_query->SQLFrom() + u'.', Qt::CaseInsensitive);
    request->SetParam(QStringLiteral("ORDERBY"), order);
    kx::Field *key = m_query->findField(m_keyField);
    request->SetParam(QStringLiteral("BEGINVALUE"), key && !m_query->isEmpty() ? key->asString() : QString());
    if (m_multi)
        request->SetParam(QStringLiteral("MULTISELECT"), QStringLiteral("1"));
    // The request is registered before the process starts. If the process does not start, the
    // request is unregistered and deleted, and the window stays open.
    request->RegisterFor(prcERI);
    KxnProcess *process = launcher->ExecProcess(prcERI, false, true);
    if (!process) {
        request->Unregister();
        delete request;
        return;
    }
    // Accepting with m_request set makes ShowLookupWnd wait for the reply through
    // isRequestPending.
    m_request = request;
    accept();
}

void TFormLookupWnd::SetSelectionMode(int mode, bool ask)
{
    // Any mode other than 1 becomes 0.
    mode = mode == 1 ? 1 : 0;
    // When rows are selected, the user must confirm. Only an answer of 6 goes on; otherwise the
    // mode stays unchanged.
    if (ask && !KxPanelContext::selectedBookmarks(m_grid).isEmpty()) {
        const QString caption = mode == 1 ? QStringLiteral("按挑选顺序") : QStringLiteral("按预设模式");
        if (ShowKxnMessage(QStringLiteral("确定将选择模式改为%1？&若选是将会先清除目前选择内容！").arg(caption),
                           QStringLiteral("请确认"), 4, 0)
            != 6)
            return;
    }
    m_selectionMode = mode;
    m_labelMsg->setText(QString());
    // Turning multi-select off and back on drops the current selection before the new mode takes
    // effect.
    m_grid->SetMultiSelect(false);
    m_grid->SetMultiSelect(m_multi);
    m_grid->SetLookupMultiSelect(m_multi && mode == 1);
}

void TFormLookupWnd::StoreSelectionMode()
{
    KxnProfile *profile = Profile();
    if (!profile)
        return;
    try {
        // The lookup's default value comes back only when the setting is missing. An existing
        // setting is updated; a missing one is added with its description and a default of "0".
        if (profile->GetSysInfo(QStringLiteral("ADVSELECTMODE"), QStringLiteral("\x01")) != QLatin1String("\x01"))
            profile->SetSysInfoValue(QStringLiteral("ADVSELECTMODE"), QString::number(m_selectionMode));
        else
            profile->AddSysInfo(QStringLiteral("ADVSELECTMODE"), QStringLiteral("Grid选择模式(0:预设,1:按照挑选顺序)"),
                                QString::number(m_selectionMode), QStringLiteral("0"), 113);
    } catch (const std::exception &e) {
        ShowKxnError(KxnDbEditBinding::errorText(e));
    }
}

void TFormLookupWnd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The select-mode button and the message label show only in lookup mode with multi-select.
    m_nav->SetButtonVisible(QStringLiteral("SELECTMODE"), m_multi && !m_queryMode);
    m_labelMsg->setVisible(m_multi && !m_queryMode);
}

void TFormLookupWnd::closeEvent(QCloseEvent *event)
{
    // The schema is released on every close, and a query window deletes itself once closed.
    m_schema.reset();
    QDialog::closeEvent(event);
    if (m_queryMode)
        deleteLater();
}

// --- query mode ---------------------------------------------------------------------------------

void TFormLookupWnd::PrepareQuery(KxnDBController *controller)
{
    m_queryMode = true;
    m_controller = controller;
    KxnDBCursor *cursor = controller ? controller->Cursor() : nullptr;
    // Query mode needs a controller whose cursor's current data set is a KxnQuery. Otherwise it
    // throws before the window joins the controller's clients.
    if (!cursor || !qobject_cast<KxnQuery *>(cursor->Current()))
        throw std::runtime_error("TFormLookupWnd: fail to set cursor.");
    SendKxnMsg(this, controller, QLatin1String(KxMsg::ADDCLIENT), QVariant::fromValue<QObject *>(this));
    kx::DataSet *ds = controller->GetDataSet();
    SetTable(GetLogicalTableName(ds));
    // The physical table comes from the dictionary's TB attribute. Without a dictionary it is the
    // logical name.
    const QString physical = DD() ? DD()->GetTblAttr(m_table, QStringLiteral("TB")).toString() : m_table;
    KxLookupDefinition def = KxLookupSql::readDefinition(QStringLiteral("QR_"), m_table);
    QString list = def.select;
    // Without a QR_ select list, the first two schema fields not of type X are used, counting from
    // the second field.
    if (list.isEmpty() && m_schema) {
        QStringList names;
        const QList<QDomElement> fields = m_schema->NdFields();
        for (int i = 1; i < fields.size() && names.size() < 2; ++i)
            if (KxnXMLTbSchema::GetNodeAttr(fields.at(i), QStringLiteral("TP")) != QLatin1String("X"))
                names << fields.at(i).tagName();
        list = names.join(u',');
    }
    QString order;
    // The ordering is the first listed field other than ERI, so "ERI,CODE,NAME" orders by CODE.
    for (const QString &e : list.split(u',', Qt::SkipEmptyParts))
        if (e.trimmed().compare(QLatin1String("ERI"), Qt::CaseInsensitive) != 0 && order.isEmpty())
            order = e.trimmed();
    m_query->close();
    // FROM comes from the definition, else the physical table, else the logical one.
    m_query->SetSQLFrom(def.from.isEmpty() ? (physical.isEmpty() ? m_table : physical) : def.from);
    m_query->SetSQLWhere0(m_schema ? m_schema->GetTableAttr(QStringLiteral("CD")) : QString());
    m_query->SetSQLWhere2(def.where);
    m_query->SetSQLWherePerm(rowRestriction(m_query->SQLFrom()));
    if (!order.isEmpty()) {
        m_isPanel->PrefOrderFlds = order;
        m_query->SetSQLOrderBy0(QualifyFieldList(m_table, order));
    }
    // ERI is always selected because AfterScroll finds the form's record by it: "CODE,NAME"
    // becomes "ERI,CODE,NAME".
    if (!list.split(u',').contains(QStringLiteral("ERI"), Qt::CaseInsensitive))
        list = QStringLiteral("ERI,") + list;
    m_query->SetSQLSelect(list);
    m_query->AfterOpen = [this](kx::DataSet &) { initFields(); };
    // A QPointer guards the cursor, so once the cursor is deleted, scrolling no longer reaches it.
    QPointer<KxnDBCursor> c(cursor);
    m_query->AfterScroll = [this, c](kx::DataSet &) {
        if (c)
            c->LocateERI(GetRecordERI(m_query));
    };
    m_query->open();
    initFields();
    m_isPanel->OnFieldChanged = [this](QObject *edit, kx::Field *field) { fieldChosen(edit, field); };
    DeleteAllColumns(m_grid);
    m_grid->setDataSource(m_source);
    initFields();   // the grid follows its columns; the columns come from the shown fields
    BuildColumnsFromFields(m_grid);
    FitColumnsToGrid(m_grid);
    {
        // Loading the layout moves to the first row: the form's record stays where it is.
        KxAfterScrollOff quiet(m_query);
        m_grid->ReloadLayout();
    }
    m_isPanel->SetDBGrid(m_grid);
    m_isPanel->SetDataSource(m_source);
    // The code is typed as its domain's edit mask says.
    if (const QString mask = EditMaskOf(m_table, QStringLiteral("CODE")); !mask.isEmpty())
        m_isPanel->EditCtl()->setInputMask(mask);
    // Only Cancel remains, captioned "关闭", and the select-mode button and label are hidden.
    SetButtons(CancelButton);
    m_nav->SetButtonVisible(QStringLiteral("SELECTMODE"), false);
    m_nav->SetButtonCaption(QStringLiteral("CANCEL"), QStringLiteral("关闭"));
    m_labelMsg->hide();
}

// --- entry routines --------------------------------------------------------------------------------

bool ShowLookupWnd(const QString &table, const QString &selectList, const QString &keyField, const QString &text,
                   const QString &sqlWhere, bool isMultiSelect, bool isAllowPrcSearch, int buttons,
                   const QString &orderBy, const QString &groupFields, const QString &firstField, QString &result,
                   QObject *opener)
{
    // result is emptied first, so every false return leaves it empty.
    result.clear();
    const QString t = table.toUpper();
    // The window runs its own event loop while its opener's code waits below it: counted
    // as such from its first events to the last, so nothing frees the opener's form meanwhile.
    KxnNestedLoop nested;
    auto *openerWidget = qobject_cast<QWidget *>(opener);
    // Made on the heap: it belongs to the opener's window, and goes with it should that
    // window be freed all the same.
    QPointer<TFormLookupWnd> w = new TFormLookupWnd(openerWidget ? openerWidget->window() : QApplication::activeWindow());
    // The window is deleted on every return. The QPointer turns this into nothing if the window
    // already went with its parent.
    auto freeWindow = kx::Cleanup("the lookup window", [&w] { delete w.data(); });
    w->SetOpener(opener);
    // PrepareLookup comes after the setup calls because it reads the table, the multi-select flag,
    // the caller's where and the title they set.
    w->SetClassTreeEnabled(kLookupTreeTables.contains(t) && Profile()
                           && Profile()->GetSysInfoBool(QStringLiteral("FETCHTREE"), false));
    w->SetButtons(buttons);
    w->SetTable(t);
    w->SetMultiSelect(isMultiSelect);
    w->SetCallerWhere(sqlWhere);
    try {
        w->PrepareLookup(selectList, keyField, text, orderBy, groupFields, firstField);
    } catch (const std::exception &e) {
        ShowKxnError(KxnDbEditBinding::errorText(e));
        return false;
    }
    // SEARCH is hidden after SetButtons, since SetButtons may have shown it.
    if (!isAllowPrcSearch)
        w->Navigator()->SetButtonVisible(QStringLiteral("SEARCH"), false);
    int answer = QDialog::Rejected;
    // With a runner, the window is shown and its first events handled before the runner decides.
    // Each step checks w because those events may delete the window.
    if (lookupModalRunner()) {
        w->show();   // as the modal run shows it, with its first events handled
        QCoreApplication::processEvents();
        if (w)
            answer = lookupModalRunner()(w);
        if (w)
            w->hide();
    } else {
        answer = w->exec();
    }
    if (!w || answer != QDialog::Accepted)
        return false;
    // For a pending search request, pending events are handled first, then the wait for the reply
    // starts.
    if (w->isRequestPending()) {
        QCoreApplication::processEvents();
        if (w)
            w->WaitForReply();
    }
    if (!w)
        return false;
    result = w->CollectResult();
    return !result.isEmpty();
}

bool LookupControlValue(QWidget *control, const QString &table, const QString &selectList, const QString &keyField,
                        const QString &sqlWhere, bool isMultiSelect, bool isAllowPrcSearch, int buttons,
                        const QString &orderBy, const QString &groupFields, const QString &firstField)
{
    if (!control)
        return false;
    // The control's trimmed Text is the starting text of the lookup.
    const QString start = GetStrPropDef(control, QStringLiteral("Text"), QString()).trimmed();
    QString result;
    QPointer<QWidget> alive(control);
    if (!ShowLookupWnd(table, selectList, keyField, start, sqlWhere, isMultiSelect, isAllowPrcSearch, buttons, orderBy,
                       groupFields, firstField, result, control))
        return false;
    if (!alive)
        return false;   // gone with its form while the window was open
    auto *source = qobject_cast<kx::DataSource *>(GetObjProp(control, QStringLiteral("DataSource")));
    kx::DataSet *ds = source ? source->dataSet() : nullptr;
    const QString fieldName = GetStrPropDef(control, QStringLiteral("DataField"), QString());
    kx::Field *field = ds && !fieldName.isEmpty() ? ds->findField(fieldName) : nullptr;
    try {
        // A bound, non-calculated field is set through its data set, which is put into edit first
        // when needed. The control's own text is then set, and AFTERSELECTED is sent.
        if (field && !field->isCalculated()) {
            if (ds->state() != kx::DataSetState::Edit && ds->state() != kx::DataSetState::Insert)
                source->edit();
            field->setText(result);
        }
    } catch (const std::exception &e) {
        ShowKxnError(KxnDbEditBinding::errorText(e));
        return false;
    }
    if (auto *line = qobject_cast<QLineEdit *>(control))
        line->setText(result);
    else
        SetStrPropValue(control, QStringLiteral("Text"), result);
    SendKxnMsg(nullptr, control, QLatin1String(KxMsg::AFTERSELECTED));
    return true;
}

bool LookupFieldValue(QWidget *control, const QString &table, const QString &field, const QString &sqlWhere,
                      bool isMultiSelect, bool isAllowPrcSearch, int buttons, const QString &orderBy,
                      const QString &groupFields, const QString &firstField)
{
    if (!DD())
        return false;
    QString reserved, referTable, referField;
    try {
        // The field's reference gives the table and key to look up. The lookup then runs on that
        // table without a select list.
        if (!DD()->GetFldReferTo(table, field, reserved, referTable, referField))
            return false;
    } catch (const std::exception &) {
        return false;
    }
    if (referTable.isEmpty() || referField.isEmpty())
        return false;
    return LookupControlValue(control, referTable, QString(), referField, sqlWhere, isMultiSelect, isAllowPrcSearch,
                              buttons, orderBy, groupFields, firstField);
}

bool LookupColumnValue(KxnDBGridColumn *column, const QString &table, const QString &selectList,
                       const QString &keyField, const QString &sqlWhere, bool isMultiSelect, bool isAllowPrcSearch,
                       int buttons, const QString &orderBy, const QString &groupFields, const QString &startText,
                       const QString &firstField)
{
    kx::Field *field = column ? column->field() : nullptr;
    kx::DataSet *ds = field ? field->dataSet() : nullptr;
    // Nothing happens for a calculated or read-only field, or a read-only column.
    if (!field || !ds || field->isCalculated() || field->readOnly() || column->readOnly())
        return false;
    QString result;
    QPointer<KxnDBGridColumn> alive(column);
    QPointer<kx::DataSet> aliveData(ds);
    QPointer<kx::Field> aliveField(field);
    if (!ShowLookupWnd(table, selectList, keyField, startText, sqlWhere, isMultiSelect, isAllowPrcSearch, buttons,
                       orderBy, groupFields, firstField, result, column->grid()))
        return false;
    if (!alive || !aliveData || !aliveField)
        return false;   // gone with its form while the window was open
    // The result is split into lines. The first line edits the current row; with multi-select and
    // more than one line, each further line is posted on a new row.
    const QStringList lines = result.split(QStringLiteral("\r\n"));
    QObject *module = ds->parent();
    // Auto-calculated fields and the data set's lookup query are turned off while the values are
    // written. The cleanup turns them back on when the function leaves.
    DisableAutoCalcFields(module);
    SetOrdPropValue(ds, QStringLiteral("isActiveLookupQuery"), 0);
    auto restore = kx::Cleanup("lookups after a lookup", [ds, module] {
        SetOrdPropValue(ds, QStringLiteral("isActiveLookupQuery"), 1);
        EnableAutoCalcFields(module);
    });
    try {
        for (int i = 0; i < lines.size(); ++i) {
            const bool editing = ds->state() == kx::DataSetState::Edit || ds->state() == kx::DataSetState::Insert;
            if (isMultiSelect && lines.size() > 1 && i > 0)
                ds->append();
            else if (!editing)
                ds->edit();
            ds->findField(field->fieldName())->setText(lines.at(i));
            ds->post();
        }
    } catch (const std::exception &e) {
        ShowKxnError(KxnDbEditBinding::errorText(e));
        return false;
    }
    return true;
}

TFormLookupWnd *ShowQueryWnd(KxnDBController *controller)
{
    if (!controller)
        return nullptr;
    // The window has no parent and deletes itself on close.
    auto *w = new TFormLookupWnd(nullptr);
    w->setModal(false);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowFlag(Qt::WindowStaysOnTopHint);
    try {
        w->PrepareQuery(controller);
    } catch (...) {
        delete w;
        throw;
    }
    // The window belongs to the form that opened it: when that form (or, without one, the
    // controller) goes, in a window or in an MDI area, the window closes and is deleted,
    // so it never searches the data of a closed form.
    QObject *owner = controller;
    // The owner is the nearest TKxnForm among the controller and its ancestors, or the controller
    // itself when there is none.
    for (QObject *o = controller; o; o = o->parent())
        if (qobject_cast<TKxnForm *>(o)) {
            owner = o;
            break;
        }
    const auto closeWithOwner = [w] { w->close(); };   // closing deletes a query window
    QObject::connect(owner, &QObject::destroyed, w, closeWithOwner);
    if (owner != controller)
        QObject::connect(controller, &QObject::destroyed, w, closeWithOwner);
    w->show();
    // The window goes to the bottom-left of its screen, its bottom one pixel above the bottom of
    // the available area.
    if (QScreen *s = w->screen())
        w->move(0, s->availableGeometry().height() - w->height() - 1);
    return w;
}

void RegisterLookupWnd()
{
    // Controls that ask for a lookup, and the navigator's search, reach this window through these
    // handlers.
    SetLookupControlValueHandler([](const KxnLookupRequest &r) {
        return LookupControlValue(r.control, r.table, r.selectList, r.keyField, r.sqlWhere, r.isMultiSelect,
                                  r.isAllowPrcSearch, r.buttons, r.orderBy, r.groupFields, r.firstField);
    });
    DBNavigatorHooks().OpenLookupSearch = [](QObject *controller) {
        ShowQueryWnd(qobject_cast<KxnDBController *>(controller));
    };
}
