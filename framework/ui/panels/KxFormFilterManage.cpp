/*
 * Builds the modal editor for query schemes and applies the chosen scheme to the data set it was
 * opened for. The constructor lays out a dock holding the record navigator and an "应用" toolbar,
 * then a page control with a browse page and a detail page whose edits and condition grid are
 * bound to the data module's DataSource1 and DataSource2. The pages and the navigator share the
 * module's controller. Bind must run before the form is shown, because it gives the module its
 * process and fields, opens the schemes and only then builds the grid columns. Toolbar commands go
 * through ButtonClick, where USE applies the scheme through KxFilterSchemes, and
 * RegisterFilterManage installs ShowFilterManage as the navigator's scheme hook.
 */
#include "framework/ui/panels/KxFormFilterManage.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KXDataSrc.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KXNavigatorDock.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/edits/KXDbEdt.h"
#include "framework/ui/edits/KxDbEditBinding.h"
#include "framework/ui/edits/KxDbImgEdt.h"
#include "framework/ui/edits/KxDomainValues.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "framework/ui/navigator/KxDbNavigatorHooks.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "framework/ui/panels/KxDBInquiryBtn.h"
#include "framework/ui/panels/KxFilterSchemes.h"
#include "framework/ui/panels/KxFilterSql.h"
#include "framework/ui/panels/dataFilterManage.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

TKxnFormFilterManage::TKxnFormFilterManage(QWidget *parent)
    : TKxnForm(parent)
{
    setObjectName(QStringLiteral("FormFilterManage"));
    setWindowTitle(QStringLiteral("查询方案管理"));
    resize(720, 480);
    m_dm = new TKxnDMFilterManage(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The record navigator moves through the schemes and edits them; the function toolbar
    // beside it applies the current one.
    auto *dock = new KxnNavigatorDock(this);
    m_nav = new KxnDBNavigator(dock);
    m_nav->setObjectName(QStringLiteral("KxnDBNavigator1"));
    m_nav->SetUseButtons(KxnDBNavBit(kxdbnvFind) | KxnDBNavBit(kxdbnvFirst) | KxnDBNavBit(kxdbnvPrev)
                         | KxnDBNavBit(kxdbnvNext) | KxnDBNavBit(kxdbnvLast) | KxnDBNavBit(kxdbnvNew)
                         | KxnDBNavBit(kxdbnvClone) | KxnDBNavBit(kxdbnvEdit) | KxnDBNavBit(kxdbnvDelete)
                         | KxnDBNavBit(kxdbnvPost) | KxnDBNavBit(kxdbnvCancel) | KxnDBNavBit(kxdbnvClose));
    m_bar = new KxnNavigator(dock);
    m_bar->setObjectName(QStringLiteral("KxnNavigator1"));
    m_bar->setVertical(false);
    m_bar->setUseButtons({QStringLiteral("USE=应用")});
    // Inserting at index 0 with stretch 1 puts the navigator before the toolbar and gives it all
    // spare width; the cast assumes the dock's layout is a box layout.
    qobject_cast<QBoxLayout *>(dock->layout())->insertWidget(0, m_nav, 1);
    dock->layout()->addWidget(m_bar);
    layout->addWidget(dock);
    // The toolbar reports a button by its name; ButtonClick upper-cases it, so the "USE" button
    // reaches UseScheme.
    connect(m_bar, &KxnNavigator::OnBtnClick, this, [this](QObject *, const QString &name) { ButtonClick(name); });

    m_pages = new KxnDbPageControl(this);
    m_pages->setObjectName(QStringLiteral("KxnDbPageControl1"));
    auto *browsePage = new QWidget(m_pages);
    auto *bl = new QVBoxLayout(browsePage);
    bl->setContentsMargins(0, 0, 0, 0);
    m_browse = new KxnDBBrwPanel(browsePage);
    m_browse->setObjectName(QStringLiteral("KxnDBBrwPanel1"));
    m_browse->isUsePreviewBtn = true;
    bl->addWidget(m_browse);
    m_pages->addTab(browsePage, QStringLiteral("浏览"));

    auto *detail = new KxnPanel(m_pages);
    detail->setObjectName(QStringLiteral("DetailPage"));
    detail->setBevelOuter(KxnPanel::bvNone);
    auto *dl = new QVBoxLayout(detail);
    auto *head = new QGridLayout;
    kx::DataSource *src = m_dm->DataSource1;
    const auto label = [detail](const QString &text) { return new QLabel(text, detail); };
    m_name = new KxnDbEdit(detail);
    m_name->setObjectName(QStringLiteral("EdtName"));
    m_name->setDataSource(src);
    m_name->setDataField(QStringLiteral("NAME"));
    m_active = new KxnDBImgEdit(detail);
    m_active->setObjectName(QStringLiteral("EdtActive"));
    // The field stores "0" or "1" and the editor shows 否 or 是 for them.
    m_active->SetItems({KxnSelectValue{QStringLiteral("0"), 0, QStringLiteral("否")},
                        KxnSelectValue{QStringLiteral("1"), 0, QStringLiteral("是")}});
    m_active->setDataSource(src);
    m_active->setDataField(QStringLiteral("ACTIVE"));
    m_date = new KxnDbEdit(detail);
    m_date->setObjectName(QStringLiteral("EdtDate"));
    m_date->setDataSource(src);
    m_date->setDataField(QStringLiteral("SDATE"));
    // The creation date is shown but cannot be typed into here.
    m_date->setAllowEdit(false);
    // A plain label, not bound to a field: the AfterScroll hook below fills it on every record
    // move.
    m_owner = new QLabel(detail);
    m_owner->setObjectName(QStringLiteral("LblOwner"));
    head->addWidget(label(QStringLiteral("方案名称*")), 0, 0);
    head->addWidget(m_name, 0, 1);
    head->addWidget(label(QStringLiteral("是否默认*")), 0, 2);
    head->addWidget(m_active, 0, 3);
    head->addWidget(label(QStringLiteral("创建日期")), 1, 0);
    head->addWidget(m_date, 1, 1);
    head->addWidget(label(QStringLiteral("所 有 者")), 1, 2);
    head->addWidget(m_owner, 1, 3);
    head->setColumnStretch(1, 1);
    head->setColumnStretch(3, 1);
    dl->addLayout(head);
    m_lines = new KxnDBGrid(detail);
    m_lines->setObjectName(QStringLiteral("KxnDBGrid1"));
    m_lines->setDataSource(m_dm->DataSource2);
    dl->addWidget(m_lines, 1);
    m_pages->addTab(detail, QStringLiteral("详细资料"));
    layout->addWidget(m_pages, 1);
    m_pages->SetDBController(m_dm->KxnDBController1);
    m_nav->SetDBController(m_dm->KxnDBController1);
    m_nav->SetFirstEditor(m_name);
    // A saved scheme stays shown, to be applied.
    m_nav->isContinueInsert = false;

    // The owner's name, read with the record (a join would need the staff table in the query).
    m_dm->KxnQueryFilterManage1->AfterScroll = [this](kx::DataSet &ds) {
        // OWNER holds a staff code; it is shown trimmed and replaced by the staffer's CNAME when
        // the lookup finds one, so owner "E01 " with no STAFFER row shows "E01". Without an OWNER
        // field the label is cleared. Lookup errors are swallowed so that moving to a record never
        // fails over the name.
        kx::Field *owner = ds.findField(QStringLiteral("OWNER"));
        QString name = owner ? owner->asString().trimmed() : QString();
        try {
            const QString cname = owner ? GetDBSQLStr(QStringLiteral("SELECT CNAME FROM STAFFER WHERE CODE=:CODE"), {name})
                                        : QString();
            if (!cname.isEmpty())
                name = cname;
        } catch (const std::exception &) {
        }
        m_owner->setText(name);
    };
}

TKxnFormFilterManage::~TKxnFormFilterManage() = default;

void TKxnFormFilterManage::Bind(kx::DataSet *browseSet, kx::DataSet *masterSet, kx::DataSet *detailSet, int processNr)
{
    // m_browseSet is a QPointer, so if the browse data set is destroyed while the editor is open,
    // it reads as null and UseScheme refuses.
    m_browseSet = browseSet;
    m_dm->ProcessNr = processNr;
    m_dm->SetFieldsFrom(masterSet, detailSet);
    // buildConditionColumns reads m_dm->FieldValues and FieldCaptions for the field column, so it
    // has to come after the module has been given the data sets.
    m_dm->OpenSchemes();
    buildConditionColumns();
    m_pages->Loaded();
}

void TKxnFormFilterManage::buildConditionColumns()
{
    m_lines->SetEditable(true);
    const auto add = [this](const QString &field, const QString &caption, int width, const QStringList &values = {},
                            const QStringList &captions = {}) {
        // A column given values becomes an Image column that stores the value and shows its
        // caption, for example RELATION "1" shows 并且; a column without values is a Mask column
        // edited as free text.
        KxnDBGridColumn *c = m_lines->CreateColumn(values.isEmpty() ? KxnDBGridColumn::Mask : KxnDBGridColumn::Image);
        c->setFieldName(field);
        c->setCaption(caption);
        c->setWidth(width);
        if (!values.isEmpty())
            c->setImageItems(values, captions);
        return c;
    };
    add(QStringLiteral("SERIAL"), QStringLiteral("序号"), 40)->setReadOnly(true);
    add(QStringLiteral("RELATION"), QStringLiteral("关系"), 60, {"0", "1", "2"}, {"", QStringLiteral("并且"), QStringLiteral("或者")});
    add(QStringLiteral("LEFTQUOTE"), QStringLiteral("("), 30, {"0", "1"}, {"", "("});
    add(QStringLiteral("FLD"), QStringLiteral("栏位"), 120, m_dm->FieldValues, m_dm->FieldCaptions);
    QStringList ops, opCaptions;
    // The operator column stores the operator text itself ("LIKE", "BETWEEN") and shows the
    // caption the compiler gives it.
    for (const QString &op : KxFilterSql::operators()) {
        ops << op;
        opCaptions << KxFilterSql::operatorCaption(op);
    }
    add(QStringLiteral("CALC"), QStringLiteral("条件"), 90, ops, opCaptions);
    add(QStringLiteral("DATA1"), QStringLiteral("值一"), 100);
    add(QStringLiteral("DATA2"), QStringLiteral("值二"), 100);
    add(QStringLiteral("RIGHTQUOTE"), QStringLiteral(")"), 30, {"0", "1"}, {"", ")"});
}

void TKxnFormFilterManage::ButtonClick(const QString &name)
{
    // Names are compared upper-cased, so "use" and "USE" act alike; an unknown name does nothing.
    const QString n = name.toUpper();
    KxnDBController *ctl = m_dm->KxnDBController1;
    try {
        if (n == QLatin1String("NEW")) {
            // The detail page is shown before the append, so the new scheme opens where its name
            // and lines are edited.
            m_pages->setCurrentIndex(1);
            SendKxnMsg(this, ctl, QLatin1String(KxMsg::APPEND));
        } else if (n == QLatin1String("EDIT")) {
            SendKxnMsg(this, ctl, QLatin1String(KxMsg::EDIT));
            // The detail page is shown only when the query's DataState reads 2 after the EDIT
            // message, with 1 taken when the property is absent.
            if (GetOrdPropDef(m_dm->KxnQueryFilterManage1, QStringLiteral("DataState"), 1) == 2)
                m_pages->setCurrentIndex(1);
        } else if (n == QLatin1String("DELETE")) {
            SendKxnMsg(this, ctl, QLatin1String(KxMsg::DELETE));
        } else if (n == QLatin1String("POST")) {
            SendKxnMsg(this, ctl, QLatin1String(KxMsg::POST));
        } else if (n == QLatin1String("CANCEL")) {
            SendKxnMsg(this, ctl, QLatin1String(KxMsg::CANCEL));
        } else if (n == QLatin1String("USE")) {
            if (UseScheme())
                close();
        } else if (n == QLatin1String("CLOSE")) {
            close();
        }
    } catch (const kx::EAbort &) {
    } catch (const std::exception &e) {
        ShowKxnError(KxnDbEditBinding::errorText(e));
    }
}

bool TKxnFormFilterManage::UseScheme()
{
    KxnQuery *q = m_dm->KxnQueryFilterManage1;
    // An empty or inactive query gives an empty ERI, which makes the method return false without a
    // message.
    const QString eri = q->active() && !q->isEmpty() ? q->findField(QStringLiteral("ERI"))->asString().trimmed() : QString();
    if (eri.isEmpty() || !m_browseSet)
        return false;
    KxFilterScheme scheme;
    // Also false without a message when no scheme has this ERI; only a failed apply shows its
    // error.
    if (!KxFilterSchemes::schemeByERI(eri, scheme))
        return false;
    QString error;
    if (!KxFilterSchemes::applyToDataSet(m_browseSet, scheme, true, error)) {
        ShowKxnError(error);
        return false;
    }
    // The inquiry buttons over the browse data set are told the scheme's name only after the apply
    // succeeds; ButtonClick then closes the form.
    KxnDBInqBtn::SchemeApplied(m_browseSet, scheme.name);
    return true;
}

void ShowFilterManage(kx::DataSet *browseSet, kx::DataSet *masterSet, kx::DataSet *detailSet, int processNr)
{
    KxnRepository *rps = Repository();
    // Nothing opens without an active repository or when P_TBL has no LOOKUPDEF1 row.
    if (!rps || !rps->Active()
        || rps->GetSQLValue(QStringLiteral("SELECT ERI FROM P_TBL WHERE NAME=:NAME"), {QStringLiteral("LOOKUPDEF1")}).isEmpty())
        return;
    // The form lives on the stack for the length of the modal loop, and it is bound before it is
    // shown.
    TKxnFormFilterManage form;
    form.Bind(browseSet, masterSet, detailSet, processNr);
    form.ShowModal();
}

void RegisterFilterManage()
{
    // Assigning the hook replaces whatever handler was installed before.
    DBNavigatorHooks().OpenQuerySchemes = ShowFilterManage;
}
