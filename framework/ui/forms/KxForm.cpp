#include "framework/ui/forms/KxForm.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/env/KxUserFiles.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KXLbl.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/controls/fmFldHelp.h"
#include "platform/vcl/ScopeCleanup.h"
#include "framework/ui/edits/KxDbEditBinding.h"
#include "framework/ui/forms/KxCaptionMap.h"
#include "framework/ui/forms/KxFormLayout.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/DataSetTypes.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/DelphiFormat.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QEventLoop>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Texts of the approval button's two states.
const QString kUnapprovedCaption = QStringLiteral("覆 核 >>");
const QString kApprovedCaption = QStringLiteral("解覆核>>");
const QString kSaveLayoutCaption = QStringLiteral("储存视窗位置");
constexpr int kSaveLayoutTag = 21;

// The process descriptions read for the caption map, by upper-cased class name, for the
// repository they came from.
struct FormCaptionCache
{
    QPointer<KxnRepository> repository;
    QHash<QString, QString> descriptions;
};

FormCaptionCache &formCaptionCache()
{
    static FormCaptionCache cache;
    return cache;
}

QString formDescriptionOf(KxnRepository *rps, const QString &className)
{
    FormCaptionCache &cache = formCaptionCache();
    if (cache.repository != rps) {
        cache.repository = rps;
        cache.descriptions.clear();
    }
    const QString key = className.toUpper();
    auto it = cache.descriptions.constFind(key);
    if (it != cache.descriptions.constEnd())
        return *it;
    QString description;
    try {
        description = rps->GetSQLValue(
            QStringLiteral("SELECT DESCRIPTION FROM P_PRC WHERE (UPPER(CLASSNAME) = :CLASSNAME)"), {key});
    } catch (const std::exception &e) {
        qWarning().noquote() << "caption map of" << className << "not read:" << KxnExceptionText(e);
    }
    cache.descriptions.insert(key, description);
    return description;
}

// The captions of a framework grid's columns.
void relabelFormGrid(KxnDBGrid *grid, const KxnCaptionPairs &pairs)
{
    grid->setCaptionPairs(pairs); // captions from the fields' labels: relabelled as the fields appear
    for (KxnDBGridColumn *column : grid->columns()) {
        if (column->caption().isEmpty() && column->field())
            continue; // shown relabelled already

        const QString caption = column->shownCaption();
        const QString mapped = KxMapCaption(caption, pairs);
        if (mapped != caption)
            column->setCaption(mapped);
    }
}

// The field of the focused cell of a view over a data set (through proxy models).
kx::Field *focusedFormGridField(QAbstractItemView *view)
{
    QModelIndex index = view->currentIndex();
    const QAbstractItemModel *model = view->model();
    while (auto *proxy = qobject_cast<const QAbstractProxyModel *>(model)) {
        index = proxy->mapToSource(index);
        model = proxy->sourceModel();
    }
    auto *data = qobject_cast<const kx::DataSetModel *>(model);
    return data && index.isValid() ? data->fieldAt(index.column()) : nullptr;
}

// A control whose Enter moves the focus on: a single-line edit of any kind, or a
// data-aware control; not a memo, and not a control inside an item view (a grid's
// cell editor: the grid moves between its columns itself).
bool isStandAloneFormEdit(QWidget *w, const QWidget *form)
{
    for (QWidget *p = w; p && p != form; p = p->parentWidget())
        if (qobject_cast<QAbstractItemView *>(p))
            return false;
    if (qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w))
        return false;
    return qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)
        || HasPublishedProp(w, QStringLiteral("DataField"));
}

// Calls an invokable method taking one object, else sets the property of that name.
void passFormObject(QObject *target, const char *method, const QString &property, QObject *value)
{
    if (!target)
        return;
    const QByteArray signature = QByteArray(method) + "(QObject*)";
    if (target->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(target, method, Qt::DirectConnection, Q_ARG(QObject *, value));
    else
        SetObjProp(target, property, value);
}

// The components of a list that still exist.
QList<QObject *> livingFormComponents(const QList<QPointer<QObject>> &components)
{
    QList<QObject *> list;
    for (const QPointer<QObject> &c : components)
        if (c)
            list.append(c);
    return list;
}

} // namespace

TKxnForm::TKxnForm(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setWindowTitle(QStringLiteral("KxnForm"));
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *sender, const QString &msg, const QVariant &arg,
                                          int &result) { HandleMsg(sender, msg, arg, result); });
    // The process-wide date formats of the framework.
    DelphiFormatSettings &fs = DelphiFormatSettings::global();
    fs.dateSeparator = u'/';
    fs.shortDateFormat = QStringLiteral("yyyy/MM/dd");
    fs.shortTimeFormat = QStringLiteral("HH:mm:ss");
    // Key preview: the form sees the keys of its controls first.
    qApp->installEventFilter(this);
}

TKxnForm::~TKxnForm()
{
    if (m_modalLoop)
        m_modalLoop->quit();
    // Closing the process tells its owner (OnClose) and the launcher; a failure there
    // (a database met closed) is logged, never let out of this destructor.
    if (m_process)
        kx::RunCleanupQuietly("closing the form's process", [this] { m_process->DoClose(); });
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

QObject *TKxnForm::KxMsgObjObject() const
{
    return m_msgObj;
}

KxnProcess *TKxnForm::Process() const
{
    return m_process;
}

QList<QObject *> TKxnForm::FurtherToolbars() const
{
    return livingFormComponents(m_toolbars);
}

QList<QObject *> TKxnForm::ApprovalButtons() const
{
    return livingFormComponents(m_approvalButtons);
}

// --- taking stock ------------------------------------------------------------------------

void TKxnForm::Loaded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (objectName().isEmpty()) {
        QString name = QString::fromLatin1(metaObject()->className());
        if (name.startsWith(QLatin1Char('T')))
            name.remove(0, 1);
        setObjectName(name);
    }
    setFont(KxEnv::frameworkFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, KxEnv::schemeColor(KxEnv::kxcNav));
    setPalette(pal);
    setAutoFillBackground(true);
    if (KxnRepository *rps = Repository(); rps && rps->Active())
        ApplyCaptionMap();
    m_onLookupDetailMode = false;
    scanComponents();
    addLayoutMenuItem();
    AfterConstruction();
}

void TKxnForm::scanComponents()
{
    const QList<QObject *> components = findChildren<QObject *>();
    for (QObject *c : components) {
        if (c->inherits("KxnDBNavigator")) {
            m_recordNavigator = c;
        } else if (auto *toolbar = qobject_cast<KxnNavigator *>(c)) {
            if (!m_toolbar)
                m_toolbar = toolbar;
            else
                m_toolbars.append(toolbar);
        } else if (c->inherits("KxnDBSrhPanel")) {
            m_searchPanel = c;
        } else if (c->inherits("KxnAgreeBtn")) {
            m_approvalButtons.append(c);
        }
    }
    if (!m_recordNavigator)
        return;
    KxnProfile *profile = Profile();
    const QString setting = profile ? profile->GetSysInfo(QStringLiteral("IsContinueInsert")) : QString();
    if (!setting.isEmpty()) {
        bool isContinueInsert = setting.trimmed().toInt() == 0;
        AdjustContinueInsert(isContinueInsert);
        SetOrdPropValue(m_recordNavigator, QStringLiteral("isContinueInsert"), isContinueInsert ? 1 : 0);
    }
}

void TKxnForm::addLayoutMenuItem()
{
    QObject *bar = m_recordNavigator ? m_recordNavigator.data() : m_toolbar.data();
    auto *button = bar ? bar->findChild<KxnPrcCaptionBtn *>() : nullptr;
    if (!button || !button->processMenu())
        return;
    QAction *item = NewTBMenuItem(button->processMenu(), kSaveLayoutCaption, kSaveLayoutTag, false);
    connect(item, &QAction::triggered, this, [this] { SaveLayout(); });
}

void TKxnForm::ApplyCaptionMap()
{
    KxnRepository *rps = Repository();
    if (!rps || !rps->Active())
        return;
    const QString description = formDescriptionOf(rps, QString::fromLatin1(metaObject()->className()));
    const KxnCaptionPairs pairs = KxCaptionMapPairs(description);
    if (pairs.isEmpty())
        return;
    const QList<QObject *> components = findChildren<QObject *>();
    for (QObject *c : components) {
        if (c->objectName().isEmpty())
            continue;
        if (auto *label = qobject_cast<KxnLabel *>(c)) {
            const QString mapped = KxMapCaption(label->text(), pairs);
            if (mapped != label->text())
                label->setText(mapped);
        } else if (auto *grid = qobject_cast<KxnDBGrid *>(c)) {
            relabelFormGrid(grid, pairs);
        }
    }
}

// --- process ------------------------------------------------------------------------------

void TKxnForm::SetProcess(KxnProcess *process)
{
    Loaded();
    m_process = process;
    if (process) {
        passFormObject(m_recordNavigator, "SetProcess", QStringLiteral("Process"), process);
        passFormObject(m_toolbar, "SetProcess", QStringLiteral("Process"), process);
        for (QObject *t : FurtherToolbars())
            passFormObject(t, "SetProcess", QStringLiteral("Process"), process);
        passFormObject(m_searchPanel, "SetProcess", QStringLiteral("Process"), process);
        KxnLauncher *launcher = process->Launcher();
        if (launcher && launcher->isShowLoadTime)
            setWindowTitle(QString::asprintf("%s (%.4f)", qUtf8Printable(process->Caption()),
                                             double(launcher->ElapsedSinceLastRequest()) / 1000.0));
        else
            setWindowTitle(process->Caption());
    }
    const QList<QObject *> approvals = ApprovalButtons();
    if (!approvals.isEmpty() && m_recordNavigator)
        SetOrdPropValue(m_recordNavigator, QStringLiteral("isHasEngScrutiny"),
                        GetBoolPropDef(approvals.first(), QStringLiteral("isHasEngScrutiny"), false) ? 1 : 0);
}

QObject *TKxnForm::navigatorController() const
{
    return m_recordNavigator ? GetObjProp(m_recordNavigator, QStringLiteral("DBController")) : nullptr;
}

QString TKxnForm::GetCurrentERI() const
{
    auto *ctl = qobject_cast<KxnDBController *>(navigatorController());
    return ctl ? ctl->GetCurrentERI() : QString();
}

bool TKxnForm::CheckAutoEdit(QObject *dataSet)
{
    Loaded();
    bool allowed = true;   // also where a navigator has no such check
    if (QObject *nav = m_recordNavigator)
        QMetaObject::invokeMethod(nav, "CheckAutoEdit", Qt::DirectConnection, Q_RETURN_ARG(bool, allowed),
                                  Q_ARG(QObject *, dataSet));
    return allowed;
}

// --- messages -------------------------------------------------------------------------------

void TKxnForm::HandleMsg(QObject *sender, const QString &msg, const QVariant &arg, int &result)
{
    Loaded();
    result = 0;
    const QString name = KxMsgUpper(msg);
    if (KxIsMsg(name, KxMsg::SETPROCESS)) {
        SetProcess(qobject_cast<KxnProcess *>(sender));
    } else if (KxIsMsg(name, KxMsg::SETRPTPROCESS)) {
        if (m_recordNavigator)
            SetObjProp(m_recordNavigator, QStringLiteral("RptProcess"), sender);
    } else if (KxIsMsg(name, KxMsg::ASSHOWMODAL)) {
        if (m_process)
            m_process->SetModal(true);
    } else if (KxIsMsg(name, KxMsg::ONLOOKUPDETAILMODE)) {
        m_onLookupDetailMode = true;
    } else if (KxIsMsg(name, KxMsg::DELGRPCOLUMN)) {
        const QList<QObject *> components = findChildren<QObject *>();
        for (QObject *c : components)
            if (c->inherits("KxnDBBrwPanel"))
                SendKxnMsg(this, c, name);
    } else if (KxIsMsg(name, KxMsg::BATCHSCRUTINY) || KxIsMsg(name, KxMsg::BATCHENGLECT)) {
        if (!ApprovalButtons().isEmpty())
            clickApprovalButtons(KxIsMsg(name, KxMsg::BATCHSCRUTINY) ? kUnapprovedCaption : kApprovedCaption);
        else if (m_recordNavigator)
            result = SendKxnMsg(sender, m_recordNavigator, name, arg);
    } else if (KxIsMsg(name, KxMsg::BEFOREPRINTREPORT)) {
        writePrintHistory();
    } else if (KxIsMsg(name, KxMsg::CLOSE)) {
        close();
    } else if (KxIsMsg(name, KxMsg::INEDITMODE)) {
        result = m_recordNavigator && GetBoolPropDef(m_recordNavigator, QStringLiteral("isEditing"), false) ? 1 : 0;
    } else if (KxIsMsg(name, KxMsg::GETPHRASE)) {
        openPhraseProcess();
    } else if (m_recordNavigator) {
        result = SendKxnMsg(sender, m_recordNavigator, name, arg);
    } else if (m_toolbar) {
        // Guarded: a toolbar may go while the message is on its way.
        const QList<QPointer<QObject>> toolbars = QList<QPointer<QObject>>{m_toolbar} + m_toolbars;
        for (const QPointer<QObject> &t : toolbars)
            if (t)
                result = SendKxnMsg(sender, t, name, arg);
    }
}

void TKxnForm::clickApprovalButtons(const QString &caption)
{
    for (QObject *button : ApprovalButtons()) {
        const QString text = HasPublishedProp(button, QStringLiteral("Caption"))
            ? GetStrPropValue(button, QStringLiteral("Caption"))
            : button->property("text").toString();
        if (text == caption)
            QMetaObject::invokeMethod(button, "click", Qt::DirectConnection);
    }
}

void TKxnForm::openPhraseProcess()
{
    KxnLauncher *launcher = Launcher();
    if (!launcher)
        return;
    if (KxnProcess *phrase = launcher->RunProcess(QStringLiteral("PHRASE"), false, true))
        phrase->SetCaller(m_process);
}

// A row of PRNHISTORY for the record the calling form shows: the report form sends
// "BeforePrintReport" to itself before it prints on behalf of that form.
void TKxnForm::writePrintHistory()
{
    KxnProcess *caller = m_process ? m_process->Caller() : nullptr;
    auto *form = caller ? qobject_cast<TKxnForm *>(caller->Form()) : nullptr;
    auto *ctl = form ? qobject_cast<KxnDBController *>(form->navigatorController()) : nullptr;
    kx::DataSet *dataSet = ctl ? ctl->GetDataSet() : nullptr;
    if (!dataSet)
        return;
    const QString recordERI = GetRecordERI(dataSet);
    if (recordERI.isEmpty())
        return;
    const QString user = SysInfo() ? SysInfo()->LoginUserId : QString();
    ExecDBSQL(QStringLiteral("INSERT INTO PRNHISTORY (ERI,DATAERI,PRNUSER,PRNTIME) "
                             "VALUES (:ERI,:DATAERI,:PRNUSER,:PRNTIME)"),
              {NewERI(68), recordERI, user, Clock::now()});
}

// --- field help -----------------------------------------------------------------------------

void TKxnForm::ShowFieldHelp()
{
    try {
        QWidget *active = QApplication::focusWidget();
        if (!active || (active != this && !isAncestorOf(active)))
            active = focusWidget();
        if (!active)
            return;
        kx::Field *field = nullptr;
        for (QWidget *w = active; w && w != this && !field; w = w->parentWidget())
            if (auto *view = qobject_cast<QAbstractItemView *>(w))
                field = focusedFormGridField(view);
        if (!field) {
            auto *source = qobject_cast<kx::DataSource *>(GetObjProp(active, QStringLiteral("DataSource")));
            const QString fieldName = GetStrPropDef(active, QStringLiteral("DataField"), QString());
            if (source && source->dataSet() && !fieldName.isEmpty())
                field = source->dataSet()->findField(fieldName);
        }
        kx::Field *eriField = field && field->dataSet() ? field->dataSet()->findField(QStringLiteral("ERI")) : nullptr;
        KxnDD *dd = DD();
        KxnRepository *rps = Repository();
        if (!eriField || !dd || !rps)
            return;
        const QString tblERI = dd->GetTblERIOfRecERI(eriField->asString().trimmed());
        const QString fldERI = dd->GetFldERIByTblERI(tblERI, field->fieldName());
        if (fldERI.isEmpty())
            return;
        const QString help = rps->GetSQLValue(QStringLiteral("SELECT HELPCONTENT FROM P_TBLFLD WHERE ERI=:ERI"), {fldERI});
        if (help.trimmed().isEmpty())
            return;
        KxnNestedLoop nested;
        TFormFldHelp window(this);
        window.SetHelpText(help);
        window.exec();
    } catch (...) {
        // Help that cannot be found is simply not shown.
    }
}

// --- window layout --------------------------------------------------------------------------

QString TKxnForm::LayoutFileName() const
{
    QString name = objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(metaObject()->className());
    return KxUserProfileFile(name + QStringLiteral(".ini"));
}

void TKxnForm::SaveLayout()
{
    try {
        KxnFormLayout::Save(this, LayoutFileName());
    } catch (const std::exception &e) {
        ShowKxnError(QStringLiteral("视窗位置储存失败.&") + KxnExceptionText(e));
    }
}

void TKxnForm::LoadLayout()
{
    try {
        KxnFormLayout::Load(this, LayoutFileName());
    } catch (const std::exception &e) {
        qWarning().noquote() << objectName() << "layout not applied:" << KxnExceptionText(e);
    }
}

void TKxnForm::AdjustContinueInsert(bool &)
{
}

// --- showing and activation -----------------------------------------------------------------

void TKxnForm::setVisible(bool visible)
{
    if (visible && !m_shownBefore) {
        m_shownBefore = true;
        Loaded();
        // Framework windows stay above the program's other windows; the flag is set once,
        // before the window first appears (setting it later would hide the window again).
        if (isWindow())
            setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    QWidget::setVisible(visible);
}

void TKxnForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    watchSubWindow();
    if (KxnSystemInfo *info = SysInfo(); info && info->IsRestoreFormLayout)
        LoadLayout();
}

void TKxnForm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_modalLoop && !event->spontaneous())
        m_modalLoop->quit();
}

void TKxnForm::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    // The close query has let the form go (it asked before this event came): its frame
    // closes too, asking it nothing more. When the frame's own close brought this close,
    // the frame is closing already and this does nothing.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && sub->isVisible())
        sub->close();
}

// Inside an MDI area the form is activated with its sub-window.
void TKxnForm::watchSubWindow()
{
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!sub || m_watchingSubWindow)
        return;
    m_watchingSubWindow = true;
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive))
            Activate();
        // A minimised sub-window keeps its place as the active one and holds the focus on
        // its frame: restored, the keys go into the form again.
        else if (now.testFlag(Qt::WindowActive) && before.testFlag(Qt::WindowMinimized)
                 && !now.testFlag(Qt::WindowMinimized))
            QMetaObject::invokeMethod(this, &TKxnForm::takeFocus, Qt::QueuedConnection);
    });
    // The area may have made the sub-window active before the form was shown in it.
    if (sub->windowState().testFlag(Qt::WindowActive))
        QMetaObject::invokeMethod(this, &TKxnForm::Activate, Qt::QueuedConnection);
}

void TKxnForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isWindow() && isActiveWindow())
        Activate();
}

void TKxnForm::Activate()
{
    try {
        Loaded();
        if (m_closeOnActivation) {
            QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
            return;
        }
        if (m_process)
            m_process->DoActivate();
        if (!m_activated) {
            m_activated = true;   // also when the wake-up fails: it runs once
            firstActivation();
        }
    } catch (...) {
        KxnHandleAppException(this, std::current_exception());
    }
    // After the sub-window has finished its own activation, which may leave the focus on
    // its frame.
    if (qobject_cast<QMdiSubWindow *>(parentWidget()))
        QMetaObject::invokeMethod(this, &TKxnForm::takeFocus, Qt::QueuedConnection);
}

void TKxnForm::takeFocus()
{
    // Only the form of the active sub-window, and only while the focus is outside it.
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!sub || !isVisible() || (sub->mdiArea() && sub->mdiArea()->currentSubWindow() != sub))
        return;
    if (const QWidget *focus = QApplication::focusWidget(); focus && (focus == this || isAncestorOf(focus)))
        return;
    const auto takes = [this](const QWidget *w) {
        return w && w != this && isAncestorOf(w) && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
    };
    // The control that had the focus last, else the first one the Tab key reaches.
    QWidget *target = focusWidget();
    if (!takes(target)) {
        target = nullptr;
        for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (takes(w) && (w->focusPolicy() & Qt::TabFocus)) {
                target = w;
                break;
            }
    }
    if (target)
        target->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void TKxnForm::firstActivation()
{
    QPointer<KxnDBController> controller;
    QList<QPointer<QObject>> browsePanels;
    // A component may make or free others while it wakes up (a query opened again makes
    // new fields): only those that still exist are visited.
    QList<QPointer<QObject>> components;
    for (QObject *c : findChildren<QObject *>())
        components.append(c);
    for (const QPointer<QObject> &guarded : std::as_const(components)) {
        QObject *c = guarded.data();
        if (!c)
            continue;
        if (auto *module = qobject_cast<kx::DataModule *>(c)) {
            if (auto *ctl = module->findChild<KxnDBController *>()) {
                SendKxnMsg(this, ctl, QLatin1String(KxMsg::FORMACTIVED));
                KxnLauncher *launcher = Launcher();
                if (launcher && launcher->isOpenDetailPage) {
                    launcher->isOpenDetailPage = false;
                    SendKxnMsg(this, ctl, QLatin1String(KxMsg::ACTIVEDPAGE));
                } else {
                    const QString letter = SysInfo() ? SysInfo()->PageLetter : QStringLiteral("I");
                    SendKxnMsg(this, ctl, QStringLiteral("Active%1Page").arg(letter));
                }
                controller = ctl;
            }
        } else if (c->inherits("KxnDBGrid") || c->inherits("KxnTreeList")) {
            SendKxnMsg(this, c, QStringLiteral("FORMACTIVED"));
        } else if (c->inherits("KxnDBBrwPanel")) {
            browsePanels.append(c);
        }
        // Field rights are checked at run time from now on.
        if (HasPublishedProp(c, QStringLiteral("RTChkFdPerm")))
            SetOrdPropValue(c, QStringLiteral("RTChkFdPerm"), 1);
    }
    const QString letter = SysInfo() ? SysInfo()->PageLetter : QStringLiteral("I");
    if (KxEnv::colorDepth() != 256 && letter == QLatin1String("B") && controller && !m_onLookupDetailMode) {
        for (const QPointer<QObject> &panel : browsePanels) {
            if (!panel)
                continue;
            SendKxnMsg(this, panel, QLatin1String(KxMsg::FORM_ACTIVEBPAGE));
            if (panel && !GetObjProp(panel, QStringLiteral("DBController")))
                SetObjProp(panel, QStringLiteral("DBController"), controller);
        }
    }
}

// --- modal use ------------------------------------------------------------------------------

int TKxnForm::ShowModal()
{
    Loaded();
    SendKxnMsg(this, this, QLatin1String(KxMsg::ASSHOWMODAL));
    m_modalResult = mrNone;
    const bool wasModal = windowModality() != Qt::NonModal;
    if (!isVisible())
        setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    m_modalLoop = &loop;
    QPointer<TKxnForm> self(this);
    KxnNestedLoop nested;
    show();
    raise();
    activateWindow();
    loop.exec(QEventLoop::DialogExec);
    if (!self)
        return mrCancel;
    m_modalLoop = nullptr;
    if (!wasModal && !isVisible())
        setWindowModality(Qt::NonModal);
    return m_modalResult != mrNone ? m_modalResult : int(mrCancel);
}

void TKxnForm::SetModalResult(int result)
{
    m_modalResult = result;
    if (result != mrNone)
        close();
}

// --- keys -----------------------------------------------------------------------------------

// The form previews a key where it starts: at the focused control of the form's window
// (or the window itself when nothing has the focus), not again on its way to the parents.
// A form inside this one previews its own controls' keys.
bool TKxnForm::isKeyTarget(QWidget *w) const
{
    if (!w || (w != this && !isAncestorOf(w)))
        return false;
    QWidget *focus = w->window()->focusWidget();
    if (focus ? w != focus : w != w->window() && w != this)
        return false;
    for (QWidget *p = w; p && p != this; p = p->parentWidget())
        if (qobject_cast<TKxnForm *>(p))
            return false;
    return true;
}

bool TKxnForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || m_deliveringEnter || !m_keyPreview)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!isKeyTarget(w))
        return false;
    return runKeyTable(static_cast<QKeyEvent *>(event), w, false);
}

// Key preview off: a key the focused control left unused comes up through its parents to
// the form, and the form's own keys act as with preview on. Every control of the form
// passes here (a nested form answers for its own controls).
void TKxnForm::keyPressEvent(QKeyEvent *event)
{
    QWidget *origin = window()->focusWidget();
    if (!origin)
        origin = this;
    if (!m_keyPreview && !m_deliveringEnter && isKeyTarget(origin) && runKeyTable(event, origin, true)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TKxnForm::runKeyTable(QKeyEvent *event, QWidget *target, bool leftUnused)
{
    try {
        Loaded();
        return previewKey(event, target, leftUnused);
    } catch (...) {
        KxnHandleAppException(this, std::current_exception());
    }
    return true;
}

bool TKxnForm::previewKey(QKeyEvent *event, QWidget *target, bool leftUnused)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    if (ctrl && key == Qt::Key_I) {
        if (QObject *bar = SysInfo() ? SysInfo()->Singleton(QLatin1String(KxReg::KXNSYSBAR)) : nullptr)
            SendKxnMsg(this, bar, QLatin1String(KxMsg::FOCUSBROWSE));
        return true;
    }
    if (key == Qt::Key_F1) {
        ShowFieldHelp();
        return true;
    }
    // Enter, and any key of a form without a record navigator, stay with a control that
    // took the keys for itself.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return !leftUnused && handleEnter(event, target);
    if (!m_recordNavigator) {
        if (leftUnused)
            return false;
        bool handled = false;
        if (OnKeyDown)
            OnKeyDown(this, event, handled);
        return handled;
    }
    if (ctrl && key == Qt::Key_F5) {
        if (!Launcher())
            return false;
        openPhraseProcess();
        return true;
    }
    if (ctrl) {
        int button = -1;
        switch (key) {
        case Qt::Key_N: button = KxnDBNavBtn::kxdbnvNext; break;
        case Qt::Key_L: button = KxnDBNavBtn::kxdbnvPrev; break;
        case Qt::Key_B: button = KxnDBNavBtn::kxdbnvFirst; break;
        case Qt::Key_E: button = KxnDBNavBtn::kxdbnvLast; break;
        case Qt::Key_S: return functionKey(Qt::Key_F7);
        default: return false;
        }
        if (!navigatorButtonVisible(button))
            return false;
        pressNavigatorButton(button);
        return true;
    }
    if (mods == Qt::NoModifier && key >= Qt::Key_F2 && key <= Qt::Key_F10)
        return functionKey(key);
    return false;
}

int TKxnForm::navigatorButtons() const
{
    return m_recordNavigator ? GetOrdPropDef(m_recordNavigator, QStringLiteral("UseButtons"), 0) : 0;
}

bool TKxnForm::navigatorButtonVisible(int index) const
{
    QObject *button = nullptr;
    if (m_recordNavigator)
        QMetaObject::invokeMethod(m_recordNavigator, "GetButton", Qt::DirectConnection, Q_RETURN_ARG(QObject *, button),
                                  Q_ARG(int, index));
    auto *w = qobject_cast<QWidget *>(button);
    return w && !w->isHidden();
}

void TKxnForm::pressNavigatorButton(int index)
{
    if (m_recordNavigator)
        QMetaObject::invokeMethod(m_recordNavigator, "DoButtonAction", Qt::DirectConnection, Q_ARG(int, index),
                                  Q_ARG(bool, false));
}

// F2-F10 through the record navigator: only with a controller, only the buttons it
// uses, and while it edits only F7, F8 and F10. True when the key acted.
bool TKxnForm::functionKey(int key)
{
    if (!m_recordNavigator || !navigatorController())
        return false;
    const bool editing = GetBoolPropDef(m_recordNavigator, QStringLiteral("isEditing"), false);
    if (editing && key != Qt::Key_F7 && key != Qt::Key_F8 && key != Qt::Key_F10)
        return false;
    const int buttons = navigatorButtons();
    auto uses = [buttons](int index) { return (buttons >> index) & 1; };
    int button = -1;
    switch (key) {
    case Qt::Key_F2: button = KxnDBNavBtn::kxdbnvNew; break;
    case Qt::Key_F3: button = KxnDBNavBtn::kxdbnvEdit; break;
    case Qt::Key_F4: button = KxnDBNavBtn::kxdbnvDelete; break;
    case Qt::Key_F5: button = KxnDBNavBtn::kxdbnvClone; break;
    case Qt::Key_F7: button = KxnDBNavBtn::kxdbnvPost; break;
    case Qt::Key_F8: button = KxnDBNavBtn::kxdbnvRelation; break;
    case Qt::Key_F10: button = KxnDBNavBtn::kxdbnvClose; break;
    case Qt::Key_F6:
        if (!uses(KxnDBNavBtn::kxdbnvPrint))
            return false;
        SendKxnMsg(this, m_recordNavigator, QLatin1String(KxMsg::PRNIMMED));
        return true;
    case Qt::Key_F9:
        if (!uses(KxnDBNavBtn::kxdbnvRelation) || !GetObjProp(m_recordNavigator, QStringLiteral("RelPanel")))
            return false;
        // The navigator asks the form to redraw, which passes it back to the navigator.
        SendKxnMsg(m_recordNavigator, this, QLatin1String(KxMsg::REDRAWVCHRREL));
        return true;
    default:
        return false;
    }
    if (!uses(button))
        return false;
    pressNavigatorButton(button);
    return true;
}

bool TKxnForm::commitEnteredEdit(QWidget *edit)
{
    auto *binding = edit->findChild<KxnDbEditBinding *>(QString(), Qt::FindDirectChildrenOnly);
    if (!binding)
        return true;
    try {
        binding->commit();
    } catch (const kx::EAbort &) {
        return false;
    } catch (const std::exception &e) {
        binding->reportError(e);
        return false;
    }
    return true;
}

bool TKxnForm::handleEnter(QKeyEvent *event, QWidget *target)
{
    KxnSystemInfo *info = SysInfo();
    if (info && info->IsDateRefused) {
        // The edit refused a date: this Enter stays in it.
        info->IsDateRefused = false;
        return false;
    }
    if (isStandAloneFormEdit(target, this)) {
        // The edit takes the key first: it may check its text and refuse it.
        QPointer<QWidget> edit(target);
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                       ushort(event->count()));
        m_deliveringEnter = true;
        try {
            QCoreApplication::sendEvent(target, &copy);
        } catch (...) {
            m_deliveringEnter = false;
            throw;
        }
        m_deliveringEnter = false;
        if (info && info->IsDateRefused) {
            info->IsDateRefused = false;
            return true;
        }
        // A data-aware edit stores its value before the focus moves on: a refused value is
        // said once and the edit keeps the focus, and the next Enter finds no stale refusal.
        if (edit && !commitEnteredEdit(edit)) {
            if (info)
                info->IsDateRefused = false;
            return true;
        }
        if (edit && (edit == this || isAncestorOf(edit)) && edit->window()->focusWidget() == edit)
            focusNextChild();
        return true;
    }
    bool handled = false;
    if (OnKeyPress)
        OnKeyPress(this, event, handled);
    return handled;
}
