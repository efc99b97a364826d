// The browse panel's detail pages, function buttons with their batch commands, preview,
// barcode printing and the answer to a pick request.

#include "framework/ui/panels/KXDBBrwPanel.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBChain.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxCreatorRule.h"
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
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "framework/ui/panels/KxBarcodePrint.h"
#include "framework/ui/panels/KxBatchRunner.h"
#include "framework/ui/panels/KxBrowseSql.h"
#include "framework/ui/panels/KxBrwPanelBtnCmd.h"
#include "framework/ui/panels/KxComponentPrinter.h"
#include "framework/ui/panels/KxErrorBoxCollector.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "framework/ui/panels/KxPanelContext.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QApplication>
#include <QFrame>
#include <QInputDialog>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A function-local static shared by every panel, so SetCopiesAsker replaces it for all of them;
// while it is empty, BarcodePrint asks with QInputDialog::getInt instead.
std::function<bool(QWidget *, int &)> &brwCmdCopiesAsker()
{
    static std::function<bool(QWidget *, int &)> asker;
    return asker;
}

// Shared by every panel in the same way; while it is empty, runBatch asks through ShowKxnMessage
// instead.
std::function<bool(const QString &, const QString &)> &brwCmdConfirm()
{
    static std::function<bool(const QString &, const QString &)> confirm;
    return confirm;
}

} // namespace

// --- detail pages ------------------------------------------------------------------------------

void KxnDBBrwPanel::createDetailPane()
{
    // The pane is created as a child of m_splitter, so it becomes the splitter's part after the
    // list. Object names are prefixed with the panel's own name.
    const QString p = objectName();
    m_slavePanel = new KxnPanel(m_splitter);
    m_slavePanel->setObjectName(p + QStringLiteral("SlavePanel"));
    m_slavePanel->setBevelOuter(KxnPanel::bvNone);
    // The separator: a dotted line along the pane's edge towards the list, shown with the
    // pages; the buttons and the pages beside it.
    QBoxLayout *outer = isVertical ? static_cast<QBoxLayout *>(new QHBoxLayout(m_slavePanel))
                                   : static_cast<QBoxLayout *>(new QVBoxLayout(m_slavePanel));
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    m_sptLine = new QFrame(m_slavePanel);
    m_sptLine->setObjectName(p + QStringLiteral("SlaveSptLine"));
    // The line colour is the pane's own colour darkened by 4, so it follows whatever colour the
    // panel has.
    const QString lineColor = KxEnv::darken(m_slavePanel->color(), 4).name();
    // When isVertical is set, the outer layout is horizontal, so a 1-pixel-wide line with a left
    // border runs along the edge towards the list. Otherwise the line is 1 pixel high with a top
    // border.
    if (isVertical) {
        m_sptLine->setFixedWidth(1);
        m_sptLine->setStyleSheet(QStringLiteral("QFrame { border: none; border-left: 1px dotted %1; }").arg(lineColor));
    } else {
        m_sptLine->setFixedHeight(1);
        m_sptLine->setStyleSheet(QStringLiteral("QFrame { border: none; border-top: 1px dotted %1; }").arg(lineColor));
    }
    // It stays hidden until ShowDetailPages(true).
    m_sptLine->hide();
    outer->addWidget(m_sptLine);
    // Stretch 1 lets the holder take all the space the separator leaves.
    auto *rowHolder = new QWidget(m_slavePanel);
    outer->addWidget(rowHolder, 1);
    auto *row = new QHBoxLayout(rowHolder);
    row->setContentsMargins(0, 0, 0, 0);
    // Kept so that createDetailPages can later insert the page holder at index 1, right after the
    // button strip.
    m_slaveRow = row;
    auto *btnPanel = new QWidget(rowHolder);
    btnPanel->setObjectName(p + QStringLiteral("Pnl"));
    // The strip is as wide as its 16-pixel tool buttons.
    btnPanel->setFixedWidth(16);
    auto *btns = new QVBoxLayout(btnPanel);
    btns->setContentsMargins(0, 0, 0, 0);
    // The stretch above and the 60-pixel spacing below keep the two buttons near the lower edge of
    // the strip.
    btns->addStretch(1);
    m_closeBtn = new QToolButton(btnPanel);
    m_closeBtn->setObjectName(p + QStringLiteral("SlavePnlCloseBtn"));
    m_closeBtn->setAutoRaise(true);
    m_closeBtn->setFixedSize(16, 16);
    // While the pages are closed the arrow points towards the list. ShowDetailPages flips it.
    m_closeBtn->setText(isVertical ? QStringLiteral("◀") : QStringLiteral("▲"));
    m_closeBtn->setToolTip(QStringLiteral("显示明细页"));
    m_chainBtn = new QToolButton(btnPanel);
    m_chainBtn->setObjectName(p + QStringLiteral("ChainActiveBtn"));
    m_chainBtn->setAutoRaise(true);
    m_chainBtn->setFixedSize(16, 16);
    m_chainBtn->setText(QStringLiteral("≡"));
    m_chainBtn->setToolTip(QStringLiteral("显示全部明细"));
    // Linked or full display only matters once the pages are shown, so ShowDetailPages shows this
    // button together with them.
    m_chainBtn->hide();
    btns->addWidget(m_chainBtn);
    btns->addSpacing(4);
    btns->addWidget(m_closeBtn);
    btns->addSpacing(60);
    row->addWidget(btnPanel);
    // The first click builds the detail pages, because ShowDetailPages creates them when asked to
    // show and none exist yet.
    connect(m_closeBtn, &QToolButton::clicked, this, [this] { ShowDetailPages(!DetailPagesShown()); });
    connect(m_chainBtn, &QToolButton::clicked, this, [this] { SetLinkedDisplay(!m_linked); });
}

// Before createDetailPages has run, this answers false whatever m_pagesShown holds.
bool KxnDBBrwPanel::DetailPagesShown() const
{
    return m_detailPages && m_pagesShown;
}

// Builds one tab for each chain of the controller's query that has a slave data set. Chains
// without one are skipped, so m_detailGrids holds only the built grids, while the double click
// passes the chain's index i.
void KxnDBBrwPanel::createDetailPages()
{
    const QString p = objectName();
    auto *holder = new QWidget(m_slaveRow->parentWidget());
    holder->setObjectName(p + QStringLiteral("oPnlSlaveGrid"));
    auto *hl = new QVBoxLayout(holder);
    hl->setContentsMargins(8, 8, 8, 8);
    m_detailPages = new KxnPageControl(holder);
    m_detailPages->setObjectName(p + QStringLiteral("SlavePageCtl"));
    hl->addWidget(m_detailPages);
    // Index 0 of the row is the button strip, so the pages sit right of it and take the remaining
    // width.
    m_slaveRow->insertWidget(1, holder, 1);
    auto *q = qobject_cast<KxnQuery *>(m_controller->GetDataSet());
    const QList<QObject *> chains = q ? q->Chains() : QList<QObject *>();
    // If the field sets cannot be read, both sets are empty, and buildDetailColumns then creates
    // no column at all: an empty set is not "*" and splits into no names.
    try {
        m_fieldSets = KxBrowseSql::detailFieldSets(TransInProcess);
    } catch (const std::exception &e) {
        m_fieldSets = KxDetailFieldSets();
        qWarning("%s: the detail field sets of %s cannot be read: %s", qPrintable(objectName()),
                 qPrintable(TransInProcess), e.what());
    }
    for (int i = 0; i < chains.size(); ++i) {
        auto *chain = qobject_cast<KxnDBChain *>(chains.at(i));
        kx::DataSource *src = chain ? chain->DataSourceSlave() : nullptr;
        kx::DataSet *slave = src ? src->dataSet() : nullptr;
        if (!slave)
            continue;
        // Only the first word of the table name is kept, so a name with an alias such as "ORDERS
        // O" gives "ORDERS".
        const QString t = GetDataSetTableName(slave).section(u' ', 0, 0);
        // The logical table name picks the caption. When it is empty, the physical name stands in
        // for it.
        QString l = GetLogicalTableName(slave).toUpper();
        if (l.isEmpty())
            l = t;
        // The caption is the data dictionary's "CP" attribute with its suffix stripped. Without a
        // dictionary, or with no caption, the tab shows the table name instead.
        QString cap = DD() ? KxnDD::StripCaptionSuffix(DD()->GetTblAttr(l, QStringLiteral("CP")).toString()) : QString();
        auto *page = new QWidget(m_detailPages);
        page->setObjectName(p + QStringLiteral("oPnlSlaveGrid%1").arg(i));
        auto *pl = new QVBoxLayout(page);
        pl->setContentsMargins(8, 8, 8, 8);
        auto *grid = new KxnDBGrid(page);
        grid->setObjectName(p + QStringLiteral("KxnDbGridSlave%1").arg(i));
        grid->SetEditable(false);
        grid->SetMultiSelect(true);
        // The Tag holds the chain index of the grid.
        grid->setProperty("Tag", i);
        pl->addWidget(grid, 1);
        auto *is = new KxnDBIsPanel(page);
        is->setObjectName(p + QStringLiteral("oSlaveIsPnl%1").arg(i));
        is->SetDBGrid(grid);
        pl->addWidget(is);
        m_detailPages->addTab(page, QStringLiteral("  %1  ").arg(cap.isEmpty() ? l : cap));
        // The columns first: the grid then shows the fields of its columns.
        DeleteAllColumns(grid);
        buildDetailColumns(grid, slave);
        grid->setDataSource(src);
        // The barcode items go into the grid's layout menu before ReloadLayout runs.
        addBarcodeItems(grid);
        grid->ReloadLayout();
        is->SetDataSource(src);
        connect(grid->view(), &QAbstractItemView::doubleClicked, this, [this, i] { detailDoubleClicked(i); });
        m_detailGrids << grid;
        m_detailIsPanels << is;
    }
    if (m_detailPages->count() > 0)
        m_detailPages->setCurrentIndex(0);
}

// Each column's width is displayWidth × 8, clamped to 40…100. For example, 3 gives 24, so 40; 10
// gives 80; 20 gives 160, so 100. The first created column goes to band 0 and every later one to
// band 1.
void KxnDBBrwPanel::buildDetailColumns(KxnDBGrid *grid, kx::DataSet *ds)
{
    if (!ds)
        return;
    // The columns of the field set of the display (linked or full), every visible field
    // for "*"; never a field the user may not see.
    const QString set = (m_linked ? m_fieldSets.linked : m_fieldSets.full).trimmed();
    QList<kx::Field *> fields;
    // "*" takes the visible fields in data-set order. A list takes its names in list order; names
    // the data set lacks are ignored, and a name given twice makes one column.
    if (set == QLatin1String("*")) {
        for (kx::Field *f : ds->fields())
            if (f->visible())
                fields << f;
    } else {
        for (const QString &name : set.split(u',', Qt::SkipEmptyParts))
            if (kx::Field *f = ds->findField(name.trimmed()); f && !fields.contains(f))
                fields << f;
    }
    int band = 0;
    for (kx::Field *f : std::as_const(fields)) {
        // Fields are filtered by rights before OnCreateDetailFd runs, so the handler never sees a
        // hidden field.
        if (!isFieldShown(f->fieldName(), ds))
            continue;
        bool create = true;
        // The handler can set create to false to leave the field out.
        if (OnCreateDetailFd)
            OnCreateDetailFd(this, f, create);
        if (!create)
            continue;
        // When no column type fits the field, a column of the field's own column class is created
        // instead.
        KxnDBGridColumn *c = CreateColumnForField(grid, f);
        if (!c)
            c = grid->CreateColumn(ColumnClassForField(f));
        c->setFieldName(f->fieldName());
        c->setCaption(f->displayLabel());
        c->setWidth(qMin(100, qMax(40, f->displayWidth() * 8)));
        c->setBandIndex(band == 0 ? 0 : 1);
        ++band;
    }
}

// Without a detail pane, which a single-level browse has, nothing happens. The columns are rebuilt
// only when the linked and full sets differ, since SetLinkedDisplay changes m_linked and then
// calls this method; the rebuild also runs on hiding.
void KxnDBBrwPanel::ShowDetailPages(bool show)
{
    if (!m_slavePanel)
        return;
    if (show && !m_detailPages) {
        createDetailPages();
    } else if (m_detailPages && !TransInProcess.isEmpty() && m_fieldSets.linked != m_fieldSets.full) {
        // The field set follows the display (linked or full).
        for (int i = 0; i < m_detailGrids.size(); ++i) {
            KxnDBGrid *grid = m_detailGrids.at(i);
            DeleteAllColumns(grid);
            buildDetailColumns(grid, grid->dataSet());
        }
    }
    // Hiding pages that were never built changes nothing.
    if (!m_detailPages)
        return;
    m_pagesShown = show;
    m_detailPages->parentWidget()->setVisible(show);
    m_chainBtn->setVisible(show);
    m_sptLine->setVisible(show);
    m_closeBtn->setToolTip(show ? QStringLiteral("关闭明细页") : QStringLiteral("显示明细页"));
    m_closeBtn->setText(show ? (isVertical ? QStringLiteral("▶") : QStringLiteral("▼"))
                             : (isVertical ? QStringLiteral("◀") : QStringLiteral("▲")));
    // The split is derived from the splitter's whole extent. For a width of 800, shown gives
    // 400/400 and hidden gives 782/18, leaving 18 pixels for the 16-wide button strip and the
    // 1-pixel margins.
    const int whole = isVertical ? m_splitter->width() : m_splitter->height();
    m_splitter->setSizes(show ? QList<int>{whole / 2, whole / 2} : QList<int>{whole - 18, 18});
}

// Nothing changes, m_linked included, unless the controller's data set is a KxnQuery and a
// master-keys statement can be made from the browse query.
void KxnDBBrwPanel::SetLinkedDisplay(bool linked)
{
    auto *q = qobject_cast<KxnQuery *>(m_controller ? m_controller->GetDataSet() : nullptr);
    if (!q)
        return;
    const QString masters = KxBrowseSql::masterKeysStatement(browseQuery());
    if (masters.isEmpty())
        return;
    m_linked = linked;
    const QList<QObject *> chains = q->Chains();
    for (int i = 0; i < chains.size(); ++i) {
        auto *chain = qobject_cast<KxnDBChain *>(chains.at(i));
        kx::DataSet *slave = chain && chain->DataSourceSlave() ? chain->DataSourceSlave()->dataSet() : nullptr;
        if (!slave)
            continue;
        auto *sq = qobject_cast<KxnQuery *>(slave);
        if (!sq) {
            // Another data set with where parts (an ADO query): both cleared by name, in
            // either display, and reopened as a framework query is.
            SetStrPropValue(slave, QStringLiteral("SQLWhere0"), QString());
            SetStrPropValue(slave, QStringLiteral("SQLWhere"), QString());
            chain->SetActive(linked);
            ApplySQLOrderBy0(slave, QString());
            continue;
        }
        QString w0;
        // In full display the first chain shows the rows whose MASTERI is among the browse rows'
        // keys, as "MASTERI IN (" + masters + ")". The other chains are limited by their schema's
        // "CD" attribute; without a dictionary, or when the schema cannot be read, they take no
        // where at all.
        if (!linked) {
            if (i == 0) {
                w0 = QStringLiteral("MASTERI IN (") + masters + u')';
            } else if (DD()) {
                // The other pages show their table's rows as its schema limits them.
                try {
                    std::shared_ptr<KxnXMLTbSchema> schema = DD()->GetSchema(sq->GetLgTableName());
                    w0 = schema ? schema->GetTableAttr(QStringLiteral("CD")) : QString();
                } catch (const std::exception &) {
                    w0.clear();
                }
            }
        }
        // In linked display w0 stays empty. Reactivating the chain then lets the slave follow the
        // master again; the extra where and the order are cleared in both displays.
        sq->SetSQLWhere0(w0);
        sq->SetSQLWhere(QString());
        chain->SetActive(linked);
        ApplySQLOrderBy0(sq, QString());
    }
    // The tooltip names what the next click will do.
    if (m_chainBtn)
        m_chainBtn->setToolTip(linked ? QStringLiteral("显示全部明细") : QStringLiteral("关连显示"));
    // This call rebuilds the columns for the new field set (when the two sets differ) and shows
    // the pages, creating them if needed.
    ShowDetailPages(true);
}

// Moves the browse list to the master row of the double-clicked detail row. The link values are
// read from the slave's fields in FldNamesSlave order; slave fields that cannot be found are
// skipped.
void KxnDBBrwPanel::detailDoubleClicked(int chain)
{
    auto *q = qobject_cast<KxnQuery *>(m_controller ? m_controller->GetDataSet() : nullptr);
    const QList<QObject *> chains = q ? q->Chains() : QList<QObject *>();
    auto *c = qobject_cast<KxnDBChain *>(chains.value(chain));
    kx::DataSet *slave = c && c->DataSourceSlave() ? c->DataSourceSlave()->dataSet() : nullptr;
    kx::DataSet *browse = BrowseDataSet();
    if (!slave || !browse)
        return;
    const QStringList masterFields = c->FldNamesMaster().split(u';');
    const QStringList slaveFields = c->FldNamesSlave().split(u';');
    QVariantList values;
    for (const QString &f : slaveFields)
        if (kx::Field *field = slave->findField(f.trimmed()))
            values << field->value();
    // One value is passed on as a plain value and several as one list. For example, "A;B" on the
    // slave gives the two values as a list located over the joined master names. With no value,
    // nothing moves.
    if (values.size() == 1)
        browse->locate(masterFields.join(u';'), values.first());
    else if (!values.isEmpty())
        browse->locate(masterFields.join(u';'), QVariant(values));
}

// --- function buttons ----------------------------------------------------------------------------

void KxnDBBrwPanel::createFunctionButtons()
{
    // The buttons need the quick-search panel as their parent.
    if (!m_isPanel)
        return;
    QStringList names;
    // The commands are owned by m_commands and are made anew on each call from UseButtons.
    qDeleteAll(m_commands);
    m_commands.clear();
    for (int i = 0; i < m_useButtons.size(); ++i) {
        QString name, caption;
        bool hasCommand = false;
        KxnDBBrwPanelBtnCmd cmd;
        // A line Parse rejects gets no key in names, so any button it had is deleted below.
        if (!KxnDBBrwPanelBtnCmd::Parse(m_useButtons.at(i), name, caption, hasCommand, cmd))
            continue;
        // Keys are uppercased, so FunctionButton and ButtonClick find a button in any letter case.
        const QString key = name.toUpper();
        names << key;
        if (hasCommand)
            m_commands.insert(key, new KxnDBBrwPanelBtnCmd(cmd));
        // An existing button is reused, keeping its connection, and only its caption, Tag, size
        // and visibility are updated.
        KxnCapsuleBtn *b = m_buttons.value(key);
        if (!b) {
            b = new KxnCapsuleBtn(m_isPanel);
            b->setObjectName(objectName() + name);
            b->setColor(QColor(0xFF, 0xF2, 0xBF));
            b->setColorBorder(Qt::white);
            b->setFontColor(QColor(96, 96, 96));
            connect(b, &QAbstractButton::clicked, this, [this, name] { ButtonClick(name); });
            m_buttons.insert(key, b);
        }
        b->setText(caption);
        b->setProperty("Tag", i);
        b->resize(b->fontMetrics().horizontalAdvance(caption) + 20, 20);
        // The BATCHPRINT button exists but stays hidden, and placeFunctionButtons skips hidden
        // buttons.
        b->setVisible(key != QLatin1String("BATCHPRINT"));
    }
    for (const QString &key : m_buttons.keys())
        if (!names.contains(key))
            delete m_buttons.take(key);
    // The preview button is made once, on the first call made while isUsePreviewBtn is set.
    if (isUsePreviewBtn && !m_previewBtn) {
        m_previewBtn = new KxnCapsuleBtn(m_isPanel);
        m_previewBtn->setObjectName(objectName() + QStringLiteral("PreviewBtn"));
        m_previewBtn->setText(QStringLiteral("预览打印"));
        m_previewBtn->setColor(QColor(0xFF, 0xF2, 0xBF));
        m_previewBtn->setColorBorder(Qt::white);
        m_previewBtn->setFontColor(QColor(96, 96, 96));
        m_previewBtn->resize(m_previewBtn->fontMetrics().horizontalAdvance(m_previewBtn->text()) + 20, 20);
        connect(m_previewBtn, &QAbstractButton::clicked, this, &KxnDBBrwPanel::Preview);
    }
    placeFunctionButtons();
}

// Lays the buttons out in one row from x = 8, walking UseButtons backwards, so the last line's
// button comes leftmost. For example, widths 60 and 80 place buttons at 8 and 73, and the preview
// button at 158. A button is found by the uppercased text before '=' of its line.
void KxnDBBrwPanel::placeFunctionButtons()
{
    if (!m_isPanel)
        return;
    int x = 8;
    const int y = m_isPanel->ButtonRowTop();
    bool any = false;
    for (int i = m_useButtons.size() - 1; i >= 0; --i) {
        KxnCapsuleBtn *b = m_buttons.value(m_useButtons.at(i).section(u'=', 0, 0).trimmed().toUpper());
        if (!b || b->isHidden())
            continue;
        b->move(x, y);
        x += b->width() + 5;
        any = true;
    }
    if (m_previewBtn) {
        m_previewBtn->move(x, y);
        m_previewBtn->show();
        any = true;
    }
    // Each row is 25 pixels high: one or two rows of the quick-search panel, plus one when any
    // button was placed. Two rows with buttons gives 75.
    m_isPanel->setFixedHeight(25 * ((m_isPanel->isTwoRows() ? 2 : 1) + (any ? 1 : 0)));
}

// The sync box is checked first on any click. A button without a command, or of kind 0, only
// raises OnBtnClick. Kind 1 runs a batch only when the master grid has selected rows; other kinds
// do nothing here.
void KxnDBBrwPanel::ButtonClick(const QString &name)
{
    if (m_syncBox && !m_syncBox->isChecked())
        m_syncBox->setChecked(true);
    const KxnDBBrwPanelBtnCmd *cmd = m_commands.value(name.toUpper());
    if (!cmd || cmd->Kind == 0) {
        if (OnBtnClick)
            OnBtnClick(this, name);
        return;
    }
    if (cmd->Kind == 1 && m_grid && !KxPanelContext::selectedBookmarks(m_grid).isEmpty())
        runBatch(name, *cmd);
}

// Checked once per record by the batch runner. Only a batch delete is checked, and an empty answer
// lets the record go ahead.
QString KxnDBBrwPanel::batchCheck(const QString &command, const QString &eri)
{
    if (command.compare(QLatin1String(KxMsg::BATCHDELETE), Qt::CaseInsensitive) != 0)
        return {};
    // The record navigator's creator rule: only the user who entered a record deletes it.
    if (KxCreatorRule::IsOn() && !KxCreatorRule::Allows(m_controller->GetDataSet(), eri))
        return KxCreatorRule::Refusal();
    return {};
}

void KxnDBBrwPanel::runBatch(const QString &name, const KxnDBBrwPanelBtnCmd &cmd)
{
    // The selection is taken before BeforeBatchAction runs, so that handler cannot change which
    // rows run.
    const QList<quint64> marks = KxPanelContext::selectedBookmarks(m_grid);
    // Reset so that BeforeBatchAction, or OnBatchAction later, can set it to stop the batch.
    isBatchAborted = false;
    if (BeforeBatchAction)
        BeforeBatchAction(this, name);
    if (isBatchAborted)
        return;
    const QString command = cmd.Command.toUpper();
    auto *form = KxnFormOf(this);
    const QString prc = processName();
    if (command == QLatin1String(KxMsg::BATCHDELETE)) {
        // Rights are checked only when the process name is known; an empty name skips the check.
        if (!prc.isEmpty() && !IsPrcPermitted(prc, QStringLiteral("D"))) {
            ShowKxnError(QStringLiteral("无删除权限 !"));
            return;
        }
        const QString text = QStringLiteral("确定删除所选择之资料 ?");
        const bool yes = brwCmdConfirm() ? brwCmdConfirm()(text, QStringLiteral("请确定"))
                                         : ShowKxnMessage(text, QStringLiteral("请确定"), 4, 0) == 6;
        if (!yes)
            return;
    } else if (command == QLatin1String(KxMsg::BATCHSCRUTINY) || command == QLatin1String(KxMsg::BATCHENGLECT)) {
        // Undoing approvals needs the undo right "K", as a single undo does.
        const QString letter = command == QLatin1String(KxMsg::BATCHSCRUTINY) ? QStringLiteral("S") : QStringLiteral("K");
        if (!prc.isEmpty() && !IsPrcPermitted(prc, letter)) {
            ShowKxnError(QStringLiteral("无 覆核/解覆核 权限 !"));
            return;
        }
    }
    kx::DataSet *browse = BrowseDataSet();
    QStringList eris;
    {
        // Each valid bookmark is visited to collect its record's ERI. Invalid bookmarks are
        // skipped, so eris can be shorter than marks.
        KxAfterScrollOff quiet(browse);
        for (quint64 b : marks)
            if (browse->bookmarkValid(b)) {
                browse->gotoBookmark(b);
                eris << GetRecordERI(browse);
            }
    }
    KxnProcess *process = KxPanelContext::processOf(this);
    KxBatchRunner run;
    QString located;
    // Locate records the ERI it is asked for in located, which Execute reads for the delete check.
    // Without a cursor it only tests whether the current record already has that ERI.
    run.Locate = [this, &located](const QString &eri) {
        located = eri;
        return m_controller->Cursor() ? m_controller->Cursor()->LocateERI(eri) : m_controller->GetCurrentERI() == eri;
    };
    run.Log = [process](const QString &eri, const QString &c) {
        if (process)
            process->LogAction(QStringLiteral("B"), QStringLiteral("[%1] %2").arg(eri, c));
    };
    // The handler may rewrite the command c and sees the percentage done. Setting isBatchAborted
    // stops the run.
    run.OnAction = [this, name](QString &c, int pct, bool &abort) {
        if (OnBatchAction)
            OnBatchAction(this, name, c, pct);
        abort = isBatchAborted;
    };
    run.Check = [this, command](const QString &eri) { return batchCheck(command, eri); };
    // Approval commands are sent to the form, uppercased; every other command goes to the
    // controller.
    run.Execute = [this, form, command, &located](const QString &c) {
        // What the controller or the form would say in a box about this record goes into
        // the report at the end, with the record.
        KxErrorBoxCollector boxes;
        if (form && (command == QLatin1String(KxMsg::BATCHSCRUTINY) || command == QLatin1String(KxMsg::BATCHENGLECT)))
            SendKxnMsg(this, form, c.toUpper(), QVariant::fromValue<QObject *>(this));
        else
            SendKxnMsg(this, m_controller, c, QVariant::fromValue<QObject *>(this));
        const QStringList said = boxes.take();
        // A delete the controller refused leaves the record: it counts as failed.
        if (command == QLatin1String(KxMsg::BATCHDELETE)) {
            const QString &eri = located;
            kx::DataSet *ds = m_controller->GetDataSet();
            // The table is the first word of the data set's SQLFrom table and is checked as an
            // identifier before it is put into the statement. If the ERI is still found there, the
            // record fails with the collected messages, or with a default text when there are
            // none.
            const QString table =
                FromClauseTableName(GetStrPropDef(ds, QStringLiteral("SQLFrom"), QString())).section(u' ', 0, 0);
            CheckSqlIdentifier(table);
            if (!eri.isEmpty()
                && HasDBSQLRows(QStringLiteral("SELECT ERI FROM %1 WHERE ERI=:ERI").arg(table), {eri}))
                throw kx::EDatabaseError(said.isEmpty() ? QStringLiteral("资料未删除") : said.join(u' '));
        }
        // Any message shown in a box fails the record, even when the command itself went through.
        if (!said.isEmpty())
            throw kx::EDatabaseError(said.join(u' '));
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    run.Run(eris, command.isEmpty() ? cmd.Command : cmd.Command);
    QApplication::restoreOverrideCursor();
    if (AfterBatchAction)
        AfterBatchAction(this, name);
    // The cursor is reopened after every run, whether or not records failed, so the list shows
    // what the batch changed.
    if (KxnDBCursor *cursor = m_controller->Cursor())
        cursor->Reopen(QStringLiteral("."));
    // The runner's report of failed records is shown in one error box.
    const QString report = run.Report();
    if (!report.isEmpty())
        ShowKxnError(report);
}

// --- preview, barcode, pick ------------------------------------------------------------------------

bool KxnDBBrwPanel::printPermitted() const
{
    // With no process name, printing is allowed without asking.
    const QString prc = processName();
    if (prc.isEmpty() || IsPrcPermitted(prc, QStringLiteral("P")))
        return true;
    ShowPrcRefusal(QStringLiteral("P"));
    return false;
}

// Previews the master grid. The data set's position is saved before the preview and restored
// afterwards when the bookmark is still valid; the whole preview runs under KxAfterScrollOff.
void KxnDBBrwPanel::Preview()
{
    kx::DataSet *ds = m_grid ? m_grid->dataSet() : nullptr;
    if (!ds)
        return;
    if (!printPermitted())
        return;
    KxAfterScrollOff quiet(ds);
    const kx::DataSet::Bookmark at = ds->bookmark();
    KxnComponentPrinter *printer = Reporter();
    printer->SetGrid(m_grid);
    // Without a process, the printer keeps the titles it already had.
    if (KxnProcess *process = KxPanelContext::processOf(this)) {
        printer->PrintTitle = process->Caption();
        printer->PreviewCaption = process->Caption();
    }
    printer->Preview(window());
    if (at && ds->bookmarkValid(at))
        ds->gotoBookmark(at);
}

// The items are offered by the table of the controller's data set, not by the grid's own. When a
// setting is missing the items are still added, disabled, with the reason as their tooltip and
// status tip.
void KxnDBBrwPanel::addBarcodeItems(KxnDBGrid *grid)
{
    const KxBarcodePrint::Settings s = KxBarcodePrint::settings();
    kx::DataSet *ds = m_controller ? m_controller->GetDataSet() : nullptr;
    const QString table = GetDataSetTableName(ds).section(u' ', 0, 0);
    if (!grid || !grid->LayoutMenu() || !KxBarcodePrint::offeredFor(s, table))
        return;
    QMenu *menu = grid->LayoutMenu();
    menu->addSeparator();
    // A QPointer, so a grid deleted before the click arrives as null, and BarcodePrint then asks
    // the user to select rows.
    QPointer<KxnDBGrid> g(grid);
    QAction *design = menu->addAction(QStringLiteral("条码打印(设计)"));
    design->setData(int(KxBarcodePrint::Design));
    connect(design, &QAction::triggered, this, [this, g] { BarcodePrint(g, KxBarcodePrint::Design); });
    QAction *print = menu->addAction(QStringLiteral("条码打印(直接打印)"));
    print->setData(int(KxBarcodePrint::Print));
    connect(print, &QAction::triggered, this, [this, g] { BarcodePrint(g, KxBarcodePrint::Print); });
    // Without a program or a folder the items say why they cannot be used.
    const QString missing = KxBarcodePrint::missingSetting(s);
    for (QAction *a : {design, print}) {
        a->setEnabled(missing.isEmpty());
        a->setToolTip(missing);
        a->setStatusTip(missing);
    }
    menu->setToolTipsVisible(true);
}

// The checks come in order: print right, selection, table, settings. Then the fields are chosen
// and the copies asked for, before the file is written and the program started.
void KxnDBBrwPanel::BarcodePrint(KxnDBGrid *grid, int command)
{
    // Printing labels is printing.
    if (!printPermitted())
        return;
    if (!grid || KxPanelContext::selectedBookmarks(grid).isEmpty()) {
        ShowKxnError(QStringLiteral("请选择资料!"));
        return;
    }
    const KxBarcodePrint::Settings s = KxBarcodePrint::settings();
    kx::DataSet *ds = grid->dataSet();
    const QString table = GetDataSetTableName(ds).section(u' ', 0, 0);
    if (table.isEmpty())
        return;
    if (const QString missing = KxBarcodePrint::missingSetting(s); !missing.isEmpty()) {
        ShowKxnError(missing);
        return;
    }
    // The file holds what the user may see of the records: no field the rights hide.
    QStringList fields;
    // The master grid is checked against the master list's rights, a detail grid against its own
    // data set's.
    for (kx::Field *f : ds->fields())
        if (!grid->isHiddenByRights(f->fieldName())
            && (grid == m_grid ? isFieldShown(f->fieldName()) : isFieldShown(f->fieldName(), ds)))
            fields << f->fieldName();
    int copies = 1;
    // Only direct printing asks for copies; the dialog offers 1 to 9999, starting at 1. Design
    // always writes one copy.
    if (command == KxBarcodePrint::Print) {
        bool ok = false;
        if (brwCmdCopiesAsker())
            ok = brwCmdCopiesAsker()(this, copies);
        else
            copies = QInputDialog::getInt(this, QStringLiteral("请确认"), QStringLiteral("请输入复制份数："), 1, 1, 9999, 1, &ok);
        if (!ok || copies < 1)
            return;   // cancelled: nothing is printed
    }
    // Writing the file and starting the program can throw; the error is shown and nothing else
    // happens.
    try {
        KxAfterScrollOff quiet(ds);
        const QString file =
            KxBarcodePrint::writeCsv(ds, fields, KxPanelContext::selectedBookmarks(grid), s.csvFolder, table, copies);
        if (!KxBarcodePrint::start(s.program, file, KxBarcodePrint::Command(command)))
            ShowKxnError(QStringLiteral("条码程序无法启动：%1").arg(s.program));
    } catch (const std::exception &e) {
        ShowKxnError(KxnDbEditBinding::errorText(e));
    }
}

// Only multi-select requests not yet replied to are answered. Each selected row with a valid
// bookmark gives one line, and with no selection the current row gives the only line. For example,
// three selected rows give "a\r\nb\r\nc".
void KxnDBBrwPanel::AnswerPick(KxnRequestInfo *request)
{
    if (!request || request->IsReplied() || !m_controller || !m_controller->IsDataSetReady() || !m_grid
        || !m_grid->dataSet() || request->Param(QStringLiteral("MULTISELECT")) != QLatin1String("1"))
        return;
    kx::DataSet *ds = m_grid->dataSet();
    const QString fieldName = request->Param(QStringLiteral("CATCHFLD"));
    kx::DataSet *record = m_controller->GetDataSet();
    QStringList lines;
    KxAfterScrollOff quiet(ds);
    const QList<quint64> marks = KxPanelContext::selectedBookmarks(m_grid);
    // The value is read from the grid's data set when it has the field. Otherwise the cursor is
    // moved to the current row's ERI, and the value is read from the controller's data set.
    const auto valueOf = [&](void) {
        kx::Field *f = ds->findField(fieldName);
        if (!f && m_controller->Cursor())
            m_controller->Cursor()->LocateERI(GetRecordERI(ds));
        if (!f && record)
            f = record->findField(fieldName);
        return f ? f->asString() : QString();
    };
    if (marks.isEmpty()) {
        lines << valueOf();
    } else {
        for (quint64 b : marks)
            if (ds->bookmarkValid(b)) {
                ds->gotoBookmark(b);
                lines << valueOf();
            }
    }
    // Answered once: the record navigator's catch finds the request replied.
    request->ReplyOk(lines.join(QStringLiteral("\r\n")));
}

// Passing an empty function restores the input dialog.
void KxnDBBrwPanel::SetCopiesAsker(std::function<bool(QWidget *parent, int &copies)> asker)
{
    brwCmdCopiesAsker() = std::move(asker);
}

// Passing an empty function restores the framework's message box.
void KxnDBBrwPanel::SetConfirm(std::function<bool(const QString &text, const QString &title)> confirm)
{
    brwCmdConfirm() = std::move(confirm);
}
