/*
 * Shows a process description page in an HTML viewer, and turns a click on one of its key links
 * into a range query. The link opens an input dialog for that key, taken from the inquiry table
 * built from the controller's table schema. The entered bounds become the SQLWhere and the key
 * fields the order of the dataset the browse page reads, and the controller then gets ASSIGNRANGE.
 * The inquiry table and the per-key dialogs are built on first use and cached. The "I" right is
 * checked before a dialog opens and again before a range is applied.
 */
#include "framework/ui/panels/KXDBSrhPanel.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXDbInquiry.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KXHtmlViewer.h"
#include "framework/ui/edits/KxDbEditBinding.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "framework/ui/panels/KxPanelContext.h"
#include "framework/ui/panels/KxSearchPage.h"
#include "framework/ui/panels/KxSqlText.h"
#include "framework/ui/panels/fmDbSrhItem.h"

#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// A single runner shared by every panel; while it is empty, LinkClicked runs the dialog with exec.
std::function<int(TFormDbSrhItem *)> &srhInputRunner()
{
    static std::function<int(TFormDbSrhItem *)> runner;
    return runner;
}

} // namespace

void KxnDBSrhPanel::SetInputRunner(std::function<int(TFormDbSrhItem *window)> runner)
{
    srhInputRunner() = std::move(runner);
}

KxnDBSrhPanel::KxnDBSrhPanel(QWidget *parent)
    : KxnPanel(parent)
{
    // Every message is answered with 0; handleMsg receives the upper-cased name.
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &result) {
        result = 0;
        handleMsg(KxMsgUpper(msg));
    });
    setBevelOuter(KxnPanel::bvNone);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RelabelPage();
    // The page is usually added to its page control after the panel is made.
    QMetaObject::invokeMethod(this, "RelabelPage", Qt::QueuedConnection);
}

void KxnDBSrhPanel::RelabelPage()
{
    // QTabWidget holds pages inside an internal stacked widget, so the tab widget is the page's
    // grandparent, not its parent.
    QWidget *page = parentWidget();
    if (!page)
        return;
    page->setProperty("Caption", QStringLiteral("说明"));
    if (auto *tabs = qobject_cast<QTabWidget *>(page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr)) {
        const int at = tabs->indexOf(page);
        // The tab text is set only when it differs.
        if (at >= 0 && tabs->tabText(at) != QLatin1String("说明"))
            tabs->setTabText(at, QStringLiteral("说明"));
    }
}

KxnDBSrhPanel::~KxnDBSrhPanel()
{
    if (m_controller)
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::DELCLIENT), QVariant::fromValue<QObject *>(this));
    // The dialogs are parented to the top-level window, not this panel, so they are deleted here.
    qDeleteAll(m_windows);
}

QObject *KxnDBSrhPanel::KxMsgObjObject() const
{
    return m_msgObj;
}

KxnDBController *KxnDBSrhPanel::DBController() const
{
    return m_controller;
}

QObject *KxnDBSrhPanel::dbControllerObject() const
{
    return m_controller;
}

void KxnDBSrhPanel::setDBControllerObject(QObject *controller)
{
    SetDBController(qobject_cast<KxnDBController *>(controller));
}

void KxnDBSrhPanel::SetDBController(KxnDBController *controller)
{
    if (controller == m_controller)
        return;
    // Unlike the page control, the panel registers with a controller at once, without waiting for
    // any load step.
    if (m_controller)
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::DELCLIENT), QVariant::fromValue<QObject *>(this));
    m_controller = controller;
    if (m_controller)
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::ADDCLIENT), QVariant::fromValue<QObject *>(this));
    RelabelPage();
}

void KxnDBSrhPanel::SetProcess(QObject *process)
{
    m_process = process;
    // A hidden panel builds its page later, from showEvent.
    if (isVisible())
        ShowPage();
}

void KxnDBSrhPanel::handleMsg(const QString &msg)
{
    if (KxIsMsg(msg, KxMsg::DBCTL_SEARCHDROPPED)) {
        // A dropped search forgets the range text, though the dataset's SQLWhere is left as it is.
        m_range.clear();
        return;
    }
    if (!KxIsMsg(msg, KxMsg::DBCTL_ACTIVEIPAGE))
        return;
    // Walks up from the panel to the first ancestor that is a tab page, and makes that page
    // current, so the panel may sit nested inside other widgets.
    for (QWidget *w = this; w; w = w->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            if (tabs->indexOf(w) >= 0) {
                tabs->setCurrentWidget(w);
                return;
            }
}

void KxnDBSrhPanel::showEvent(QShowEvent *event)
{
    KxnPanel::showEvent(event);
    RelabelPage();
    ShowPage();
}

void KxnDBSrhPanel::ShowPage()
{
    // m_shown is set only once a process exists, so a show without a process leaves the page to be
    // built on a later call.
    if (m_shown || !m_process)
        return;
    m_shown = true;
    m_viewer = new KxnHtmlViewer(this);
    m_viewer->setObjectName(QStringLiteral("SearchViewer"));
    QPalette pal = m_viewer->palette();
    pal.setColor(QPalette::Base, Qt::white);
    m_viewer->setPalette(pal);
    layout()->addWidget(m_viewer);
    m_viewer->OnHotSpotClick = [this](KxnHtmlViewer *, const QString &src, bool &handled) {
        // Only key links and "IQR:" links are marked handled; any other link is left to the
        // viewer.
        if (KxSearchPage::linkKeyIndex(src) >= 0 || src.startsWith(QLatin1String("IQR:"), Qt::CaseInsensitive)) {
            handled = true;
            LinkClicked(src);
        }
    };
    QString description;
    const QString name = GetStrPropDef(m_process, QStringLiteral("Name"), QString());
    try {
        // The query runs only when the repository is active and the process has a name; any
        // std::exception leaves the description empty and the page still loads.
        if (Repository() && Repository()->Active() && !name.isEmpty())
            description = Repository()->GetSQLValue(QStringLiteral("SELECT DESCRIPTION FROM P_PRC WHERE NAME=:NAME"), {name});
    } catch (const std::exception &) {
        description.clear();
    }
    m_viewer->LoadFromHtmlFolder(QStringLiteral("Prc/DbSrh.htm"), [description](QStringList &lines) {
        lines = KxSearchPage::insertDescription(lines, description);
    });
}

KxnDbIqTb *KxnDBSrhPanel::IqTable()
{
    // Only a successful load is cached; after a failure null is returned and the next call tries
    // again.
    if (m_iq)
        return m_iq.get();
    kx::DataSet *ds = m_controller ? m_controller->GetDataSet() : nullptr;
    const QString table = ds ? GetLogicalTableName(ds) : QString();
    if (!DD() || table.isEmpty())
        return nullptr;
    try {
        std::shared_ptr<KxnXMLTbSchema> schema = DD()->GetSchema(table);
        auto iq = std::make_unique<KxnDbIqTb>();
        // m_iq is assigned only when the schema exists and loads.
        if (schema && iq->LoadFromSchema(*schema))
            m_iq = std::move(iq);
    } catch (const std::exception &) {
        m_iq.reset();
    }
    return m_iq.get();
}

TFormDbSrhItem *KxnDBSrhPanel::InputWindow(int keyIndex)
{
    // One dialog per key index, reused, so values entered earlier are still there when it reopens.
    if (TFormDbSrhItem *w = m_windows.value(keyIndex))
        return w;
    KxnDbIqTb *iq = IqTable();
    KxnDbIqKy *key = iq ? iq->Key(keyIndex) : nullptr;
    if (!key)
        return nullptr;
    auto *w = new TFormDbSrhItem(key, m_controller ? m_controller->GetDataSet() : nullptr, window());
    w->setWindowFlag(Qt::Dialog);
    m_windows.insert(keyIndex, w);
    return w;
}

bool KxnDBSrhPanel::QueryAllowed() const
{
    // A range is a query: a user denied "I" is refused as the record navigator refuses
    // him, before any window opens, and nothing is applied.
    QString name = GetStrPropDef(m_process, QStringLiteral("Name"), QString());
    // When the process has no name, the name comes from the panel's context; if that is empty too,
    // the query is allowed.
    if (name.isEmpty())
        name = KxPanelContext::processNameOf(this);
    if (name.isEmpty() || IsPrcPermitted(name, QStringLiteral("I")))
        return true;
    ShowPrcRefusal(QStringLiteral("I"));
    return false;
}

void KxnDBSrhPanel::LinkClicked(const QString &link)
{
    const int index = KxSearchPage::linkKeyIndex(link);
    if (index < 0)
        return;   // not a key's link, or an index that is not a number: nothing happens
    if (!QueryAllowed())
        return;
    TFormDbSrhItem *w = InputWindow(index);
    if (!w)
        return;
    // The nested loop lets the panel be destroyed while the dialog is open; the QPointer turns
    // null and the range is not applied.
    QPointer<KxnDBSrhPanel> self(this);
    int answer = QDialog::Rejected;
    {
        KxnNestedLoop nested;
        // A custom runner set through SetInputRunner replaces the modal exec.
        answer = srhInputRunner() ? srhInputRunner()(w) : w->exec();
    }
    if (self && answer == QDialog::Accepted)
        ApplyRange(index);
}

void KxnDBSrhPanel::ApplyRange(int keyIndex)
{
    TFormDbSrhItem *w = InputWindow(keyIndex);
    kx::DataSet *ds = m_controller ? m_controller->GetDataSet() : nullptr;
    KxnDbIqKy *key = m_iq ? m_iq->Key(keyIndex) : nullptr;
    // Rights are checked again here, so no range is applied without the "I" right whatever the
    // caller.
    if (!w || !ds || !key || !QueryAllowed())
        return;
    try {
        QList<KxRangeValue> lower, upper;
        w->Values(lower, upper);
        m_range = KxSearchPage::rangeText(lower, upper, KxPanelContext::engineOf(ds));
        // Key fields A and B give the order "A,B".
        m_order = key->FieldNames.join(u',');
        // The range goes where the browse page reads its rows: the key cursor's query (the
        // record's own query holds only the record shown), with the active query scheme.
        kx::DataSet *browse = m_controller->Cursor() && m_controller->Cursor()->Current()
                                  ? m_controller->Cursor()->Current()
                                  : ds;
        ds = browse;
        const QString scheme = GetStrPropDef(browse, QStringLiteral("SQLWherePub"), QString());
        // SQLWhere is overwritten, so a new range replaces the previous one rather than narrowing
        // it.
        SetStrPropValue(ds, QStringLiteral("SQLWhere"), KxSqlText::join({m_range, scheme}));
        ApplySQLOrderBy(ds, m_order);
        // Sent only after the where clause and order are written to the dataset.
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::ASSIGNRANGE), QVariant::fromValue<QObject *>(this));
    } catch (const std::exception &e) {
        // m_range and m_order may already hold the new values when the error is shown.
        ShowKxnError(QStringLiteral("查询失败：") + KxnDbEditBinding::errorText(e));
    }
}
