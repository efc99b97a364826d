#include "framework/ui/panels/KXDBBrwPanel.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBChain.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxFieldRights.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KxDbEditBinding.h"
#include "framework/ui/forms/KxForm.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxAfterScrollOff.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridColumnUtils.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "framework/ui/panels/KxBarcodePrint.h"
#include "framework/ui/panels/KxBatchRunner.h"
#include "framework/ui/panels/KxBrowseSql.h"
#include "framework/ui/panels/KxBrwPanelBtnCmd.h"
#include "framework/ui/panels/KxComponentPrinter.h"
#include "framework/ui/panels/KxDBInquiryBtn.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "framework/ui/panels/KxFilterSchemes.h"
#include "framework/ui/panels/KxPanelContext.h"
#include "framework/ui/panels/KxSqlText.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

KxnCapsuleBtn *brwCapsule(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new KxnCapsuleBtn(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setColor(QColor(0xFF, 0xF2, 0xBF));
    b->setColorBorder(Qt::white);
    b->setColorBorderHigh(QColor(0xFF, 0x80, 0x40));
    b->setColorFontHigh(QColor(0xCA, 0x76, 0x04));
    b->setFontColor(QColor(96, 96, 96));
    b->resize(b->fontMetrics().horizontalAdvance(caption) + 20, 20);
    return b;
}

} // namespace

KxnDBBrwPanel::KxnDBBrwPanel(QWidget *parent)
    : KxnPanel(parent)
{
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &arg, int &result) {
        result = 0;
        handleMsg(KxMsgUpper(msg), arg);
    });
    setBevelOuter(KxnPanel::bvNone);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

KxnDBBrwPanel::~KxnDBBrwPanel()
{
    if (m_controller)
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::DELCLIENT), QVariant::fromValue<QObject *>(this));
    qDeleteAll(m_commands);
}

QObject *KxnDBBrwPanel::KxMsgObjObject() const
{
    return m_msgObj;
}

KxnDBController *KxnDBBrwPanel::DBController() const
{
    return m_controller;
}

QObject *KxnDBBrwPanel::dbControllerObject() const
{
    return m_controller;
}

void KxnDBBrwPanel::setDBControllerObject(QObject *controller)
{
    SetDBController(qobject_cast<KxnDBController *>(controller));
}

void KxnDBBrwPanel::SetDBController(KxnDBController *controller)
{
    if (controller == m_controller)
        return;
    if (m_controller) {
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::DELCLIENT), QVariant::fromValue<QObject *>(this));
        if (m_controller->Cursor())
            m_controller->Cursor()->RestoreQuery();
    }
    clearBuilt();
    m_controller = controller;
    if (m_controller)
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::ADDCLIENT), QVariant::fromValue<QObject *>(this));
    if (m_controller && m_controller->IsDataSetReady())
        Build();
}

void KxnDBBrwPanel::SetUseButtons(const QStringList &lines)
{
    m_useButtons = lines;
    if (m_built)
        createFunctionButtons();
}

QString KxnDBBrwPanel::processName() const
{
    const QString name = KxPanelContext::processNameOf(this);
    return name.isEmpty() && m_controller ? m_controller->ProcessName() : name;
}

kx::DataSet *KxnDBBrwPanel::BrowseDataSet() const
{
    if (!m_controller)
        return nullptr;
    KxnDBCursor *cursor = m_controller->Cursor();
    return cursor && cursor->Current() ? cursor->Current() : m_controller->GetDataSet();
}

KxnQuery *KxnDBBrwPanel::browseQuery() const
{
    return qobject_cast<KxnQuery *>(BrowseDataSet());
}

QString KxnDBBrwPanel::LastRestrictionError() const
{
    return m_controller ? m_controller->LastFilterError() : QString();
}

QLabel *KxnDBBrwPanel::DeniedLabel() const
{
    return m_denied;
}

KxnComponentPrinter *KxnDBBrwPanel::Reporter()
{
    if (!m_printer)
        m_printer = new KxnComponentPrinter(this);
    return m_printer;
}

// --- messages ---------------------------------------------------------------------------------

void KxnDBBrwPanel::handleMsg(const QString &msg, const QVariant &arg)
{
    if (KxIsMsg(msg, KxMsg::DBCTL_LAYOUTCHANGED)) {
        if (m_built)
            bindMasterGrid();
        RevealAndFocus(this);
    } else if (KxIsMsg(msg, KxMsg::DBCTL_ACTIVECHANGED)) {
        if (!m_built && m_controller && m_controller->IsDataSetReady())
            QMetaObject::invokeMethod(this, "BuildWhenShown", Qt::QueuedConnection);
    } else if (KxIsMsg(msg, KxMsg::DBCTL_ASSIGNRANGE)) {
        RevealAndFocus(this);
    } else if (KxIsMsg(msg, KxMsg::DBCTL_DOCATCH)) {
        AnswerPick(qobject_cast<KxnRequestInfo *>(arg.value<QObject *>()));
    } else if (KxIsMsg(msg, KxMsg::DBCTL_ACTIVEBPAGE) || KxIsMsg(msg, KxMsg::FORM_ACTIVEBPAGE)) {
        activateOwnPage();
    } else if (KxIsMsg(msg, KxMsg::DBCTL_DBPAGECHANGING) || KxIsMsg(msg, KxMsg::DBCTL_BEFDELETE)) {
        if (m_detailPages && !m_linked)
            SetLinkedDisplay(true);
    } else if (KxIsMsg(msg, KxMsg::DELGRPCOLUMN)) {
        if (m_grid)
            m_grid->setGroupFields({});
        for (KxnDBGrid *g : m_detailGrids)
            if (!g->groupFields().isEmpty())
                g->setGroupFields({});
    }
}

void KxnDBBrwPanel::activateOwnPage()
{
    for (QWidget *w = this; w; w = w->parentWidget()) {
        QWidget *stack = w->parentWidget();
        auto *tabs = qobject_cast<QTabWidget *>(stack ? stack->parentWidget() : nullptr);
        if (tabs && tabs->indexOf(w) >= 0) {
            tabs->setCurrentWidget(w);
            return;
        }
    }
}

// --- building ----------------------------------------------------------------------------------

void KxnDBBrwPanel::clearBuilt()
{
    delete m_main;
    delete m_denied;
    m_main = nullptr;
    m_grid = nullptr;
    m_isPanel = nullptr;
    m_inqBtn = nullptr;
    m_countBtn = m_sumBtn = m_previewBtn = nullptr;
    m_syncBox = nullptr;
    m_splitter = nullptr;
    m_slavePanel = nullptr;
    m_sptLine = nullptr;
    m_slaveRow = nullptr;
    m_detailPages = nullptr;
    m_chainBtn = m_closeBtn = nullptr;
    m_detailGrids.clear();
    m_detailIsPanels.clear();
    m_buttons.clear();
    m_fields.clear();
    m_groupFields.clear();
    m_built = false;
}

KxnDBGrid *KxnDBBrwPanel::MasterGrid()
{
    if (!m_built)
        Build();
    return m_grid;
}

void KxnDBBrwPanel::Build()
{
    if (m_built || m_building || !m_controller || !m_controller->IsDataSetReady())
        return;
    QScopedValueRollback<bool> busy(m_building, true);
    // Building runs from a queued call too: nothing may escape into the event loop. A build
    // that fails leaves the panel unbuilt, with the cause in the log.
    try {
        buildParts();
    } catch (const std::exception &e) {
        qWarning("%s: the browse page could not be built: %s", qPrintable(objectName()), e.what());
        clearBuilt();
    }
}

void KxnDBBrwPanel::BuildWhenShown()
{
    if (isVisible())
        Build();
}

void KxnDBBrwPanel::showEvent(QShowEvent *event)
{
    KxnPanel::showEvent(event);
    if (!m_built)
        Build();
}

void KxnDBBrwPanel::buildParts()
{
    const QString prc = processName();
    if (!prc.isEmpty() && !IsPrcPermitted(prc, QStringLiteral("I"))) {
        if (!m_denied) {
            m_denied = new QLabel(PrcRefusalText(QStringLiteral("I")), this);
            m_denied->setObjectName(objectName() + QStringLiteral("Denied"));
            m_denied->setAlignment(Qt::AlignCenter);
            layout()->addWidget(m_denied);
        }
        return;
    }
    const QString p = objectName();
    m_main = new KxnPanel(this);
    m_main->setObjectName(p + QStringLiteral("MainPanel"));
    m_main->setBevelOuter(KxnPanel::bvNone);
    m_main->setCaption(QStringLiteral("资料读取中....."));
    layout()->addWidget(m_main);
    auto *mainLayout = new QVBoxLayout(m_main);
    mainLayout->setContentsMargins(8, 8, 8, 8);
    mainLayout->setSpacing(0);
    m_splitter = new QSplitter(isVertical ? Qt::Horizontal : Qt::Vertical, m_main);
    m_splitter->setObjectName(p + QStringLiteral("Splitter"));
    mainLayout->addWidget(m_splitter, 1);
    m_grid = new KxnDBGrid(m_splitter);
    m_grid->setObjectName(p + QStringLiteral("KxnDbGridMaster"));
    m_grid->SetEditable(false);
    m_grid->SetEditing(false);
    m_grid->SetCanAppend(false);
    m_grid->SetCanInsert(false);
    m_grid->SetCanDelete(false);
    m_grid->SetMultiSelect(true);
    m_grid->SetRowSelect(true);
    m_grid->SetShowGroupPanel(true);
    connect(m_grid->view(), &QAbstractItemView::doubleClicked, this, [this] { masterDoubleClicked(); });

    m_isPanel = new KxnDBIsPanel(m_main);
    m_isPanel->setObjectName(p + QStringLiteral("MainIsPanel"));
    m_isPanel->SetDBGrid(m_grid);
    m_isPanel->OnGetTbNa = OnDBIsPnlGetTbNa;
    // Its buttons sit on the row under the slots: a third row once the strip has two.
    connect(m_isPanel, &KxnDBIsPanel::Arranged, this, &KxnDBBrwPanel::placeFunctionButtons);
    mainLayout->addWidget(m_isPanel);
    m_countBtn = brwCapsule(m_isPanel, p + QStringLiteral("RecCountBtn"), QStringLiteral("资料笔数"));
    m_countBtn->hide();
    connect(m_countBtn, &QAbstractButton::clicked, this, [this] { ShowRecordCount(); });
    if (!SumField.isEmpty()) {
        m_sumBtn = brwCapsule(m_isPanel, p + QStringLiteral("SumFieldBtn"), QStringLiteral("汇总:"));
        m_sumBtn->hide();
    }
    m_syncBox = new KxnChkbox(m_isPanel);
    m_syncBox->setObjectName(p + QStringLiteral("SyncDataChkBox"));
    m_syncBox->setText(QStringLiteral("资料连动"));
    m_syncBox->setChecked(true);
    m_syncBox->hide();
    connect(m_syncBox, &QCheckBox::toggled, this, [this](bool on) { syncChanged(on); });
    m_inqBtn = new KxnDBInqBtn(m_isPanel);
    m_inqBtn->setObjectName(p + QStringLiteral("InqBtn"));
    m_inqBtn->move(8, 2);

    try {
        loadLayout();
        applyRowRestrictions();
        applyDefaultScheme();
    } catch (const std::exception &e) {
        ShowKxnError(KxnDbEditBinding::errorText(e));
    }
    addBarcodeItems(m_grid);
    if (BrowseType == kxbt_2LEVEL) {
        auto *q = qobject_cast<KxnQuery *>(m_controller->GetDataSet());
        m_chainCount = q ? int(q->Chains().size()) : 0;
        if (m_chainCount > 0)
            createDetailPane();
    }
    // The browse query's fields show as the record's fields do, after every opening.
    if (kx::DataSet *browse = BrowseDataSet(); browse && browse != m_controller->GetDataSet()) {
        QPointer<KxnDBController> ctl = m_controller;
        const auto copyLabels = [ctl](kx::DataSet &ds) {
            kx::DataSet *client = ctl ? ctl->GetDataSet() : nullptr;
            for (kx::Field *f : ds.fields())
                if (kx::Field *c = client ? client->findField(f->fieldName()) : nullptr) {
                    f->setDisplayLabel(c->displayLabel());
                    f->setDisplayFormat(c->displayFormat());
                    f->setVisible(c->visible());
                }
        };
        kx::DataSet::Event previous = browse->AfterOpen;
        browse->AfterOpen = [previous, copyLabels](kx::DataSet &ds) {
            if (previous)
                previous(ds);
            copyLabels(ds);
        };
        if (browse->active())
            copyLabels(*browse);
    }
    bindMasterGrid();
    m_grid->ReloadLayout();
    m_built = true;
    createFunctionButtons();
    m_inqBtn->SetDataset(BrowseDataSet());
    m_inqBtn->adjustSize();
    m_isPanel->SetLeftMargin(m_inqBtn->width() + 12);
    if (KxnDBCursor *cursor = m_controller->Cursor())
        m_isPanel->SetDataSource(cursor->DataSource());
    m_main->setCaption(QString());
}

void KxnDBBrwPanel::loadLayout()
{
    m_fields.clear();
    m_groupFields.clear();
    m_layoutSql = false;
    kx::DataSet *ds = m_controller->GetDataSet();
    KxnProcess *process = KxPanelContext::processOf(this);
    m_layoutName = KxBrowseSql::resolveLayoutName(BrwDefLayout, process ? process->ERI() : QString(),
                                                  GetLogicalTableName(ds));
    const KxBrowseLayout lay = KxBrowseSql::loadLayout(m_layoutName);
    if (lay.found) {
        KxnQuery *q = browseQuery();
        const bool ownQuery = m_controller->isUseCursorIndicator() && q && q != m_controller->GetDataSet();
        if (ownQuery && !lay.select.isEmpty()) {
            m_layoutSql = true;
            for (const QString &f : lay.select.split(u','))
                m_fields << f.trimmed().toUpper();
            auto *form = KxnFormOf(this);
            q->SetSQLSelect(lay.select);
            if (!lay.from.isEmpty())
                q->SetSQLFrom(lay.from);
            if (form && !form->OnLookupDetailMode())
                q->SetSQLWhere2(KxSqlText::join({lay.where2, q->SQLWhere2()}));
            q->SetSQLOrderBy0(lay.orderBy0);
        } else {
            for (const QString &f : lay.fields.split(u',', Qt::SkipEmptyParts))
                m_fields << f.trimmed().toUpper();
            for (const QString &f : lay.groupFields.split(u',', Qt::SkipEmptyParts))
                m_groupFields << f.trimmed().toUpper();
        }
    }
}

void KxnDBBrwPanel::applyDefaultScheme()
{
    // A scheme that fails is refused by name; the page is built all the same.
    auto *form = KxnFormOf(this);
    QString error;
    if ((!form || !form->OnLookupDetailMode())
        && !KxFilterSchemes::applyDefault(browseQuery(), KxPanelContext::processNrOf(this), KxPanelContext::userCode(),
                                          &error)
        && !error.isEmpty())
        ShowKxnError(error);
}

void KxnDBBrwPanel::applyRowRestrictions()
{
    // The controller carries the restriction from its first opening on; a layout that
    // gave the list another FROM has it qualified anew.
    m_controller->RefreshRowRestrictions();
}

bool KxnDBBrwPanel::isFieldShown(const QString &fieldName, kx::DataSet *detail) const
{
    // The master's fields count under the record's table (the browse query lists them);
    // a detail page's fields under the detail data set's own table.
    kx::DataSet *ds = detail ? detail : (m_controller ? m_controller->GetDataSet() : nullptr);
    const QString cls = m_controller && m_controller->parent() ? QString::fromLatin1(m_controller->parent()->metaObject()->className())
                                                               : QString();
    if (!IsFieldAllowed(cls, GetDataSetTableName(ds), fieldName, QStringLiteral("S")))
        return false;
    auto *q = qobject_cast<KxnQuery *>(detail ? detail : BrowseDataSet());
    return !(q && q->IsFldPermDenied(fieldName));
}

void KxnDBBrwPanel::bindMasterGrid()
{
    if (!m_grid || !m_controller)
        return;
    // The fields to show are chosen before the grid binds: without a key cursor the grid
    // shows the record's own data set, whose fields a grid without columns hides.
    const QStringList fields = masterFieldList();
    DeleteAllColumns(m_grid);
    KxnDBCursor *cursor = m_controller->Cursor();
    m_grid->setDataSource(cursor ? cursor->DataSource() : m_controller->DataSource());
    createMasterColumns(fields);
    FitColumnsToGrid(m_grid);
    m_grid->ForgetDesignHiddenColumns();
    const QList<KxnDBGridColumn *> cols = m_grid->visibleColumns();
    m_grid->SetBandCount(cols.size() > 1 ? 2 : 1);
    for (int i = 0; i < cols.size(); ++i)
        cols.at(i)->setBandIndex(cols.size() > 1 && i == 0 ? 0 : 1);
    if (cols.size() > 1)
        cols.first()->setWidth(cols.first()->width() + 16);
    if (!m_groupFields.isEmpty())
        m_grid->setGroupFields(m_groupFields);
}

QStringList KxnDBBrwPanel::masterFieldList() const
{
    kx::DataSet *client = m_controller->GetDataSet();
    QStringList list;
    for (const QString &entry : m_fields) {
        const QString name = KxBrowseSql::fieldNameOfEntry(entry);
        if (!m_layoutSql && m_controller->isUseCursorIndicator() && client && !client->findField(name))
            continue;
        if (isFieldShown(name))
            list << name;
    }
    if (m_fields.isEmpty() && client) {
        // Without a layout: the first six visible data fields.
        for (kx::Field *f : client->fields())
            if (list.size() < 6 && f->visible() && !f->isCalculated() && isFieldShown(f->fieldName()))
                list << f->fieldName().toUpper();
    }
    return list;
}

void KxnDBBrwPanel::createMasterColumns(const QStringList &list)
{
    kx::DataSet *client = m_controller->GetDataSet();
    KxnDBCursor *cursor = m_controller->Cursor();
    if (cursor && cursor->OwnQueryMode() && !m_layoutSql && !list.isEmpty())
        cursor->SetSelectFields(list, QStringLiteral("."));
    kx::DataSet *ds = m_grid->dataSet();
    if (!ds)
        return;
    QString locateOnly;
    for (const QString &name : list) {
        kx::Field *f = ds->findField(name);
        if (!f)
            continue;
        bool create = true;
        if (OnCreateMastFd)
            OnCreateMastFd(this, f, create);
        if (!create)
            continue;
        kx::Field *shown = client && client->findField(name) ? client->findField(name) : f;
        if (shown->isCalculated())
            locateOnly += u'[' + name + u']';
        if (shown != f) {
            f->setDisplayLabel(shown->displayLabel());
            f->setDisplayFormat(shown->displayFormat());
        }
        KxnDBGridColumn *c = CreateColumnForField(m_grid, f);
        if (!c)
            c = m_grid->CreateColumn(ColumnClassForField(f));
        c->setFieldName(f->fieldName());
        c->setCaption(shown->displayLabel());
        c->setWidth(qMin(100, qMax(40, f->displayWidth() * 8)));
    }
    if (m_isPanel)
        m_isPanel->LocateOnlyFlds = locateOnly;
}

// --- count, sync, double click -----------------------------------------------------------------

int KxnDBBrwPanel::ShowRecordCount()
{
    KxnQuery *q = browseQuery();
    if (!q || !m_countBtn)
        return -1;
    int n = -1;
    try {
        const QString sql = KxBrowseSql::countStatement(q);
        if (sql.isEmpty())
            return -1;
        n = GetDBSQLInt(sql);
    } catch (const std::exception &e) {
        ShowKxnError(QStringLiteral("资料笔数无法计算：") + KxnDbEditBinding::errorText(e));
        return -1;
    }
    m_countBtn->setText(QStringLiteral("共 %1 笔").arg(n));
    m_countBtn->resize(m_countBtn->fontMetrics().horizontalAdvance(m_countBtn->text()) + 20, 20);
    m_countBtn->move(m_isPanel->width() - m_countBtn->width() - 8, 26);
    m_countBtn->show();
    if (m_sumBtn)
        m_sumBtn->setText(QStringLiteral("汇总:"));
    return n;
}

void KxnDBBrwPanel::syncChanged(bool synced)
{
    if (!m_controller || !m_grid)
        return;
    SendKxnMsg(this, m_controller, QLatin1String(KxMsg::DBCTL_SETFETCH), !synced);
    m_grid->SetRowSelect(synced);
}

void KxnDBBrwPanel::masterDoubleClicked()
{
    if (!m_controller)
        return;
    if (m_syncBox && !m_syncBox->isChecked()) {
        m_syncBox->setChecked(true);
        if (KxnDBCursor *cursor = m_controller->Cursor())
            cursor->Reopen(QStringLiteral("."));
    }
    if (isDBClickToLaunch) {
        if (KxnLauncher *l = Launcher())
            l->OpenRecordByERI(m_controller->GetCurrentERI());
        return;
    }
    if (m_detailPages && !m_linked)
        SetLinkedDisplay(true);
    SendKxnMsg(this, m_controller, QLatin1String(KxMsg::ASSIGNRECORD), QVariant::fromValue<QObject *>(this));
}

void KxnDBBrwPanel::resizeEvent(QResizeEvent *event)
{
    KxnPanel::resizeEvent(event);
    placeFunctionButtons();
}
