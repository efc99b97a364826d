// KxnDBNavigator: buttons, state, commands, permissions and the error handler. The
// print, relation and search menus are in KxDbNavigatorMenus.cpp.

#include "framework/ui/navigator/KxDbNavigator.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxCreatorRule.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/controls/KxSharedImages.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/forms/KxForm.h"
#include "framework/ui/forms/KxTypedInput.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "framework/ui/navigator/KxDbNavGlyphs.h"
#include "platform/sql/SqlError.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSetTypes.h"
#include "platform/vcl/Field.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>

#include <optional>

namespace {

// Whether a control belongs to the navigator's form.
bool ownsControl(const QWidget *form, const QWidget *control)
{
    return form && control && form->isAncestorOf(control);
}

// The fifteen buttons: name (the image list's key), the states they show in, the hint.
struct NavBtnTableRow
{
    const char *name;
    quint8 mask;
    const char *hint;
};

const NavBtnTableRow kNavButtons[KxnDBNavButtonCount] = {
    {"SEARCH", 2, ""},
    {"LEFTEST", 2, "快速键:Ctrl+B"},
    {"LEFT", 2, "快速键:Ctrl+L"},
    {"RIGHT", 2, "快速键:Ctrl+N"},
    {"RIGHTEST", 2, "快速键:Ctrl+E"},
    {"NEW", 6, "快速键:F2"},
    {"CLONE", 2, "快速键:F5"},
    {"EDIT", 18, "快速键:F3"},
    {"DELETE", 2, "快速键:F4"},
    {"PRINT", 2, "快速键:F6"},
    {"RELATION", 3, "快速键:F8"},
    {"POST", 1, "快速键:F7"},
    {"CANCEL", 1, ""},
    {"CATCH", 2, ""},
    {"CLOSE", 15, "快速键:F10"},
};

// Mask bits of the states.
constexpr quint8 kNavEditing = 1;
constexpr quint8 kNavBrowsing = 2;
constexpr quint8 kNavInactive = 8;

const QString kNavConnectionLost = QStringLiteral("连接服务器失败！程序将关闭，请联系管理员或稍后再试。");

// The hourglass while a command runs; the default cursor again however it ends.
class NavWaitCursor
{
public:
    NavWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~NavWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    NavWaitCursor(const NavWaitCursor &) = delete;
    NavWaitCursor &operator=(const NavWaitCursor &) = delete;
};

// Showing a button of a shown toolbar lays out every enclosing widget up to the window at
// once; showing a dozen buttons one by one laid the whole form out a dozen times. While
// the buttons change, the toolbar is taken out of sight (when it does not hold the focus,
// which would move away) and shown again once, with one layout.
class NavVisibilityBatch
{
public:
    explicit NavVisibilityBatch(QWidget *bar)
    {
        const QWidget *focus = QApplication::focusWidget();
        if (bar->isVisible() && !(focus && (focus == bar || bar->isAncestorOf(focus)))) {
            m_bar = bar;
            bar->setUpdatesEnabled(false);
            bar->hide();
        }
    }
    ~NavVisibilityBatch()
    {
        if (!m_bar)
            return;
        m_bar->show();
        m_bar->setUpdatesEnabled(true);
    }
    NavVisibilityBatch(const NavVisibilityBatch &) = delete;
    NavVisibilityBatch &operator=(const NavVisibilityBatch &) = delete;

private:
    QPointer<QWidget> m_bar;
};

// --- the application's error handler ------------------------------------------------------
// Every navigator that gets a parent joins the list; the last living one handles the
// errors. The framework's handler (or the one installed before the first navigator) comes
// back when the list is empty.

struct NavigatorErrorDispatch
{
    void operator()(QObject *receiver, std::exception_ptr error) const;
};

struct NavigatorErrorHandlers
{
    QList<QPointer<KxnDBNavigator>> navigators;
    KxnAppExceptionHandler previous;
    bool installed = false;
    QPointer<QWidget> endingMain; // the main form told that the program ends
};

NavigatorErrorHandlers &navigatorErrorHandlers()
{
    static NavigatorErrorHandlers handlers;
    return handlers;
}

// The program ends because its database is gone and the user has been told (its main
// window is the one told). Asked before every action: the main window is looked for only
// once some window has been told.
bool programEnding()
{
    const QWidget *ending = navigatorErrorHandlers().endingMain;
    return ending && ending == MainForm();
}

void NavigatorErrorDispatch::operator()(QObject *receiver, std::exception_ptr error) const
{
    NavigatorErrorHandlers &h = navigatorErrorHandlers();
    for (auto it = h.navigators.crbegin(); it != h.navigators.crend(); ++it)
        if (KxnDBNavigator *nav = it->data()) {
            nav->HandleAppException(receiver, error);
            return;
        }
    if (h.previous)
        h.previous(receiver, error);
    else
        KxnShowAppException(receiver, error);
}

void joinNavigatorErrorHandlers(KxnDBNavigator *nav)
{
    NavigatorErrorHandlers &h = navigatorErrorHandlers();
    h.navigators.removeIf([nav](const QPointer<KxnDBNavigator> &p) { return p.isNull() || p == nav; });
    h.navigators.append(nav);
    if (!h.installed) {
        h.previous = SetKxnAppExceptionHandler(NavigatorErrorDispatch());
        h.installed = true;
    }
}

void leaveNavigatorErrorHandlers(KxnDBNavigator *nav)
{
    NavigatorErrorHandlers &h = navigatorErrorHandlers();
    h.navigators.removeIf([nav](const QPointer<KxnDBNavigator> &p) { return p.isNull() || p == nav; });
    if (!h.navigators.isEmpty() || !h.installed)
        return;
    h.installed = false;
    KxnAppExceptionHandler current = SetKxnAppExceptionHandler(std::move(h.previous));
    // Someone installed a handler of their own after the navigators: it stays.
    if (!current.target<NavigatorErrorDispatch>())
        SetKxnAppExceptionHandler(std::move(current));
}

// Shows an error; where boxes cannot be shown (a daemon) the text goes to the log.
void showNavigatorError(const QString &text)
{
    try {
        ShowKxnError(text, QString());
    } catch (...) {
        qWarning().noquote() << "record navigator: error not shown:" << text;
    }
}

// The class name an error is reported under when an edit fails.
QString navErrorClassName(const std::exception &e)
{
    if (dynamic_cast<const kx::EDatabaseError *>(&e) || dynamic_cast<const SqlError *>(&e))
        return QStringLiteral("EDatabaseError");
    return QStringLiteral("Exception");
}

// The tab sheet (page of a tab widget) that holds w, with its tab widget; null when none.
QWidget *navTabSheetOf(QWidget *w, QTabWidget **tabs)
{
    for (QWidget *page = w; page; page = page->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget());
        auto *tabWidget = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (tabWidget && tabWidget->indexOf(page) >= 0) {
            *tabs = tabWidget;
            return page;
        }
    }
    return nullptr;
}

} // namespace

// --- error classes ---------------------------------------------------------------------------

KxnAppErrorClass KxnClassifyAppError(std::exception_ptr error)
{
    KxnAppErrorClass c;
    try {
        std::rethrow_exception(error);
    } catch (const kx::EAbort &) {
        c.kind = KxnAppErrorClass::Silent;
    } catch (const SqlConnectionError &) {
        c.kind = KxnAppErrorClass::ConnectionLost;
        c.text = kNavConnectionLost;
    } catch (const std::exception &e) {
        c.kind = KxnAppErrorClass::Message;
        c.text = KxnExceptionText(e);
        if (!c.text.isEmpty() && c.text.back() > u'.')
            c.text += u'.';
    } catch (...) {
        c.kind = KxnAppErrorClass::Foreign;
    }
    return c;
}

// --- construction ----------------------------------------------------------------------------

KxnDBNavigator::KxnDBNavigator(QWidget *parent)
    : QWidget(nullptr)
{
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *sender, const QString &msg, const QVariant &arg,
                                          int &result) { HandleMsg(sender, msg, arg, result); });
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(1);
    setFixedHeight(36);
    setAutoFillBackground(true);

    m_captionBtn = new KxnPrcCaptionBtn(this);
    m_captionBtn->setObjectName(QStringLiteral("PrcCaptionBtn"));
    m_headSep = CreateSeparatorBtn(this, m_btnHeight);
    m_editSep = CreateSeparatorBtn(this, m_btnHeight);
    m_printSep = CreateSeparatorBtn(this, m_btnHeight);
    m_closeSep = CreateSeparatorBtn(this, m_btnHeight);
    for (int i = 0; i < KxnDBNavButtonCount; ++i) {
        m_defs[size_t(i)].Name = QLatin1String(kNavButtons[i].name);
        m_defs[size_t(i)].Mask = kNavButtons[i].mask;
        m_defs[size_t(i)].Hint = QString::fromUtf8(kNavButtons[i].hint);
    }
    if (parent)
        setParent(parent);
    ArrangeButtons();
}

KxnDBNavigator::~KxnDBNavigator()
{
    leaveNavigatorErrorHandlers(this);
    if (m_controller)
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::DELCLIENT), QVariant::fromValue<QObject *>(this));
    freeRelationRoot();
}

QObject *KxnDBNavigator::KxMsgObjObject() const
{
    return m_msgObj;
}

bool KxnDBNavigator::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange && parentWidget())
        parented();
    return QWidget::event(e);
}

void KxnDBNavigator::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    loaded();
}

bool KxnDBNavigator::eventFilter(QObject *watched, QEvent *e)
{
    // The form's close query: a document being edited is saved, dropped, or the form stays.
    if (e->type() == QEvent::Close && watched == m_closeQueryForm) {
        try {
            freeRelationRoot();
            if (!ConfirmSave()) {
                e->ignore();
                return true;
            }
        } catch (...) {
            e->ignore();
            KxnHandleAppException(this, std::current_exception());
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void KxnDBNavigator::parented()
{
    joinNavigatorErrorHandlers(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, KxEnv::schemeColor(KxEnv::kxcNav));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setFont(KxEnv::frameworkFont());
}

void KxnDBNavigator::loaded()
{
    if (QWidget *form = ownerForm(); form && form != m_closeQueryForm) {
        if (m_closeQueryForm)
            m_closeQueryForm->removeEventFilter(this);
        m_closeQueryForm = form;
        form->installEventFilter(this);
    }
    if (m_loaded)
        return;
    m_loaded = true;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, KxEnv::schemeColor(KxEnv::kxcNav));
    setPalette(pal);
    if (m_relPanel) {
        QTabWidget *tabs = nullptr;
        if (QWidget *sheet = navTabSheetOf(m_relPanel, &tabs))
            tabs->setTabVisible(tabs->indexOf(sheet), false);
    }
    BuildButtons();
    ArrangeButtons();
}

QWidget *KxnDBNavigator::ownerForm() const
{
    QWidget *form = KxnFormWidgetOf(parentWidget());
    return form == this ? nullptr : form;
}

// --- properties ------------------------------------------------------------------------------

QString KxnDBNavigator::PrcCaption() const
{
    return m_captionBtn->prcCaption();
}

void KxnDBNavigator::SetPrcCaption(const QString &caption)
{
    const bool lengthChanged = caption.size() != m_captionBtn->prcCaption().size();
    m_captionBtn->setPrcCaption(caption);
    if (lengthChanged)
        ArrangeButtons();
}

QString KxnDBNavigator::Diagram() const
{
    return m_captionBtn->diagram();
}

void KxnDBNavigator::SetDiagram(const QString &diagram)
{
    m_captionBtn->setDiagram(diagram);
}

void KxnDBNavigator::SetDBController(KxnDBController *controller)
{
    if (controller == m_controller)
        return;
    if (m_controller)
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::DELCLIENT), QVariant::fromValue<QObject *>(this));
    m_controller = controller;
    if (controller) {
        SendKxnMsg(this, controller, QLatin1String(KxMsg::ADDCLIENT), QVariant::fromValue<QObject *>(this));
        if (m_process)
            controller->SetProcess(m_process->Name(), m_process->PM());
    }
    activeChanged();
}

void KxnDBNavigator::SetUseButtons(KxnDBNavBtns buttons)
{
    if (buttons == m_useButtons)
        return;
    if (m_useSearchBtn) {
        if (buttons & KxnDBNavBit(kxdbnvNext))
            buttons |= KxnDBNavBit(kxdbnvFind);
    } else {
        buttons &= ~KxnDBNavBit(kxdbnvFind);
    }
    m_useButtons = buttons;
    BuildButtons();
    ArrangeButtons();
}

void KxnDBNavigator::SetIsUseSearchBtn(bool on)
{
    m_useSearchBtn = on;
    SetUseButtons(on ? (m_useButtons | KxnDBNavBit(kxdbnvFind)) : (m_useButtons & ~KxnDBNavBit(kxdbnvFind)));
}

void KxnDBNavigator::SetRelPanel(QWidget *panel)
{
    m_relPanel = panel;
}

void KxnDBNavigator::SetDisplayAllButtons(bool on)
{
    if (on == m_displayAll)
        return;
    m_displayAll = on;
    for (int i = 0; i < KxnDBNavButtonCount; ++i)
        if (KxnNavigatorBtn *b = Button(i); b && on)
            b->setVisible(true);
    UpdateButtonVisibility();
    UpdateMoveButtons();
}

void KxnDBNavigator::setArranged(int &member, int value)
{
    if (value != member) {
        member = value;
        ArrangeButtons();
    }
}

void KxnDBNavigator::SetDefaultBtnLayout(int layout)
{
    setArranged(m_btnLayout, layout);
}

void KxnDBNavigator::SetDefaultBtnWidth(int width)
{
    setArranged(m_btnWidth, width);
}

void KxnDBNavigator::SetDefaultBtnWidthLite(int width)
{
    setArranged(m_btnWidthLite, width);
}

void KxnDBNavigator::SetDefaultBtnHeight(int height)
{
    setArranged(m_btnHeight, height);
}

KxnProcess *KxnDBNavigator::Process() const
{
    return m_process;
}

void KxnDBNavigator::SetProcess(QObject *process)
{
    auto *p = qobject_cast<KxnProcess *>(process);
    m_process = p;
    m_captionBtn->setProcess(p);
    if (p)
        SetPrcCaption(p->Caption().trimmed());
    if (m_controller)
        m_controller->SetProcess(p ? p->Name() : QString(), p ? p->PM() : QString());
    // Another process has other reports and transfers.
    resetMenus();
    loaded();
    UpdateButtonVisibility();
    if (OnProcessChanged)
        OnProcessChanged(this);
}

QObject *KxnDBNavigator::GetButton(int index) const
{
    return Button(index);
}

KxnNavigatorBtn *KxnDBNavigator::Button(int index) const
{
    return index >= 0 && index < KxnDBNavButtonCount ? m_defs[size_t(index)].Button.data() : nullptr;
}

QString KxnDBNavigator::GetCurrentERI() const
{
    return m_controller ? m_controller->GetCurrentERI() : QString();
}

kx::DataSet *KxnDBNavigator::dataSet() const
{
    return m_controller ? m_controller->GetDataSet() : nullptr;
}

void KxnDBNavigator::send(const char *command, const QVariant &arg)
{
    if (m_controller)
        SendKxnMsg(this, m_controller, QLatin1String(command), arg);
}

// --- buttons -----------------------------------------------------------------------------------

bool KxnDBNavigator::isLiteScreen() const
{
    const QScreen *s = screen();
    return s && s->geometry().width() < 1024;
}

int KxnDBNavigator::ButtonWidth(int index) const
{
    return index >= kxdbnvFind && index <= kxdbnvLast && isLiteScreen() ? m_btnWidthLite : m_btnWidth;
}

void KxnDBNavigator::applyButtonLook(int index, KxnNavigatorBtn *button)
{
    const QString name = m_defs[size_t(index)].Name;
    const bool lite = index <= kxdbnvLast && isLiteScreen();
    // Without the host's image list a button's glyph and caption depend on its colour and
    // the screen's width class only: they are drawn again only when one of those changed.
    const KxnSharedImageList *list = SharedImageList();
    const QString builtInLook = list ? QString() : button->fontColor().name(QColor::HexArgb) + (lite ? u'L' : u'N');
    static const char *const lookProperty = "_navBuiltInLook";
    if (builtInLook.isEmpty() || button->property(lookProperty).toString() != builtInLook) {
        QPixmap glyph;
        QString caption;
        // The host's image list wins; the navigator's own glyphs stand in for what it lacks.
        if (!GetSharedImage(list, name, glyph, caption) || (glyph.isNull() && caption.isEmpty())) {
            caption = KxnDBNavBuiltInCaption(name);
            glyph = KxnDBNavBuiltInGlyph(name, button->fontColor());
        }
        if (lite)
            caption = caption.left(1);
        button->setGlyph(glyph);
        button->setText(caption);
        button->setProperty(lookProperty, builtInLook);
    }
    button->setFixedSize(ButtonWidth(index), m_btnHeight);
    button->setButtonLayout(KxnNavigatorBtn::TButtonLayout(m_btnLayout));
}

KxnNavigatorBtn *KxnDBNavigator::createButton(int index)
{
    const KxnDBNavigatorBtnDef &def = m_defs[size_t(index)];
    auto *button = new KxnNavigatorBtn(this);
    button->setObjectName(QStringLiteral("Btn") + def.Name);
    button->setColor(KxEnv::schemeColor(KxEnv::kxcNav));
    button->setOpaque(false);
    button->setFocusPolicy(Qt::NoFocus);
    if (!def.Hint.isEmpty())
        button->setToolTip(def.Hint);
    button->setTag(index);
    applyButtonLook(index, button);
    if (index == kxdbnvCatch && !m_displayAll)
        button->setVisible(false);
    connect(button, &QAbstractButton::clicked, this, [this, button] { BtnClick(button); });
    return button;
}

void KxnDBNavigator::BuildButtons()
{
    for (int i = 0; i < KxnDBNavButtonCount; ++i) {
        KxnDBNavigatorBtnDef &def = m_defs[size_t(i)];
        if (!(m_useButtons & KxnDBNavBit(i))) {
            delete def.Button.data();
            continue;
        }
        if (!def.Button)
            def.Button = createButton(i);
    }
    if (KxnNavigatorBtn *c = Button(kxdbnvCatch); c && !m_displayAll)
        c->setVisible(processHasRequest());
    UpdateButtonVisibility();
    updateSeparators();
    if (OnCustomizeButton)
        OnCustomizeButton(this);
}

void KxnDBNavigator::ArrangeButtons()
{
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    const auto firstPresent = [this](int from, int to) {
        for (int i = from; i <= to; ++i)
            if (Button(i))
                return i;
        return -1;
    };
    const int editFirst = firstPresent(kxdbnvNew, kxdbnvDelete);
    const int printFirst = firstPresent(kxdbnvPrint, kxdbnvRelation);
    m_captionBtn->setFixedHeight(m_btnHeight);
    m_layout->addWidget(m_captionBtn, 0, Qt::AlignVCenter);
    m_layout->addWidget(m_headSep, 0, Qt::AlignVCenter);
    for (KxnSeparaterBtn *sep : {m_headSep, m_editSep, m_printSep, m_closeSep})
        sep->setFixedHeight(m_btnHeight);
    for (int i = 0; i < KxnDBNavButtonCount; ++i) {
        KxnNavigatorBtn *b = Button(i);
        if (!b)
            continue;
        if (i == editFirst)
            m_layout->addWidget(m_editSep, 0, Qt::AlignVCenter);
        if (i == printFirst)
            m_layout->addWidget(m_printSep, 0, Qt::AlignVCenter);
        if (i == kxdbnvClose)
            m_layout->addWidget(m_closeSep, 0, Qt::AlignVCenter);
        applyButtonLook(i, b);
        m_layout->addWidget(b, 0, Qt::AlignVCenter);
    }
    m_layout->addStretch(1);
    setFixedHeight(qMax(36, m_btnHeight + 4));
    updateSeparators();
}

void KxnDBNavigator::updateSeparators()
{
    const auto anyShown = [this](int from, int to) {
        for (int i = from; i <= to; ++i)
            if (KxnNavigatorBtn *b = Button(i); b && !b->isHidden())
                return true;
        return false;
    };
    m_headSep->setVisible(!m_captionBtn->isHidden());
    m_editSep->setVisible(anyShown(kxdbnvNew, kxdbnvDelete));
    m_printSep->setVisible(anyShown(kxdbnvPrint, kxdbnvRelation));
    m_closeSep->setVisible(Button(kxdbnvClose) != nullptr);
}

// --- state -------------------------------------------------------------------------------------

bool KxnDBNavigator::isActiveState() const
{
    return isEnabled() && m_controller && m_controller->IsDataSetReady();
}

bool KxnDBNavigator::processHasRequest() const
{
    return m_process && m_process->Request();
}

int KxnDBNavigator::StateMask() const
{
    if (!isActiveState())
        return kNavInactive;
    if (m_isEditing)
        return kNavEditing;
    const KxnDBCursor *cursor = m_controller->Cursor();
    if (cursor && cursor->Bof() && cursor->Eof())
        return 4;
    return kNavBrowsing;
}

bool KxnDBNavigator::buttonShown(int index) const
{
    const KxnNavigatorBtn *b = Button(index);
    return b && !b->isHidden();
}

void KxnDBNavigator::UpdateButtonVisibility()
{
    if (m_displayAll)
        return;
    const int state = StateMask();
    std::array<bool, KxnDBNavButtonCount> shown{};
    int changes = 0;
    for (int i = 0; i < KxnDBNavButtonCount; ++i) {
        const KxnNavigatorBtn *b = Button(i);
        if (!b)
            continue;
        shown[size_t(i)] = (m_defs[size_t(i)].Mask & state) != 0 && (i != kxdbnvCatch || processHasRequest());
        changes += b->isHidden() == shown[size_t(i)] ? 1 : 0;
    }
    std::optional<NavVisibilityBatch> batch;
    if (changes > 1)
        batch.emplace(this);
    for (int i = 0; i < KxnDBNavButtonCount; ++i)
        if (KxnNavigatorBtn *b = Button(i))
            b->setVisible(shown[size_t(i)]);
    updateSeparators();
}

void KxnDBNavigator::UpdateMoveButtons()
{
    if (!m_controller)
        return;
    if (isActiveState()) {
        const KxnDBCursor *cursor = m_controller->Cursor();
        const bool bof = !cursor || cursor->Bof();
        const bool eof = !cursor || cursor->Eof();
        for (int i : {kxdbnvFirst, kxdbnvPrev})
            if (KxnNavigatorBtn *b = Button(i))
                b->setEnabled(m_displayAll || !bof);
        for (int i : {kxdbnvNext, kxdbnvLast})
            if (KxnNavigatorBtn *b = Button(i))
                b->setEnabled(m_displayAll || !eof);
        return;
    }
    for (int i = 0; i < KxnDBNavButtonCount; ++i) {
        const quint8 mask = m_defs[size_t(i)].Mask;
        if (KxnNavigatorBtn *b = Button(i); b && (mask & kNavBrowsing) && !(mask & kNavInactive))
            b->setEnabled(false);
    }
}

void KxnDBNavigator::SetEditMode(bool value)
{
    if (isActiveState()) {
        m_isEditing = value;
    } else {
        m_isEditing = false;
        m_isModified = false;
    }
    for (int i = 0; i < KxnDBNavButtonCount; ++i)
        if (KxnNavigatorBtn *b = Button(i))
            b->setEnabled(true);
    UpdateButtonVisibility();
    if (!m_isEditing) {
        UpdateMoveButtons();
        m_isOwnPostCancel = false;
        m_isModified = false;
    }
}

void KxnDBNavigator::activeChanged()
{
    kx::DataSet *ds = dataSet();
    if (!ds)
        return;
    m_isEditing = false;
    m_isModified = false;
    if (isEnabled() && ds->active()) {
        SetFormEditMode(false);
        ApplyRequestInfo();
        m_lastHistoryERI.clear();
    } else {
        SetEditMode(false);
    }
}

void KxnDBNavigator::editingChanged()
{
    kx::DataSet *ds = dataSet();
    if (!ds)
        return;
    switch (ds->state()) {
    case kx::DataSetState::Browse:
        // A post that only reached the data set's cache leaves the document unsaved: the
        // navigator stays editing, and closing still asks.
        if (m_isEditing && !m_isOwnPostCancel && ds->cachedUpdates() && ds->updatesPending())
            break;
        // The record is browsed again, saved or dropped by whoever ended the edit: there
        // is nothing left to ask about; the form leaves edit mode with the navigator.
        if (m_isEditing && !m_isOwnPostCancel)
            SetFormEditMode(false);
        SetEditMode(false);
        break;
    case kx::DataSetState::Edit:
    case kx::DataSetState::Insert:
        if (!isEnabled() || !ds->canModify()) {
            cancelAction();
            return;
        }
        SetEditMode(true);
        break;
    default:
        break;
    }
}

void KxnDBNavigator::recordChanged(kx::Field *field)
{
    if (!dataSet())
        return;
    if (m_isEditing)
        m_isModified = true;
    if (field)
        return;
    UpdateMoveButtons();
    updatePrintedColour();
}

void KxnDBNavigator::SetFormEditMode(bool value)
{
    QWidget *form = ownerForm();
    // The navigator alone switches the form's controls: while they are in the mode asked
    // for, they are not walked again (the key cursor reopens the record at every move).
    if (!form || (form == m_editModeForm && m_formEditMode == int(value)))
        return;
    ::SetEditMode(form, nullptr, value, false);
    m_editModeForm = form;
    m_formEditMode = int(value);
}

void KxnDBNavigator::revealFirstEditor()
{
    // A first editor the user may not see or change leaves the focus to the next one he may use.
    if (m_firstEditor)
        RevealAndFocusUsable(m_firstEditor);
}

void KxnDBNavigator::activatePageOfFirstEditor()
{
    QTabWidget *tabs = nullptr;
    if (QWidget *sheet = m_firstEditor ? navTabSheetOf(m_firstEditor, &tabs) : nullptr)
        tabs->setCurrentWidget(sheet);
}

// --- messages --------------------------------------------------------------------------------

void KxnDBNavigator::HandleMsg(QObject *sender, const QString &msg, const QVariant &arg, int &result)
{
    result = 0;
    const QString name = KxMsgUpper(msg);
    const auto is = [&name](const char *m) { return KxIsMsg(name, m); };
    if (is(KxMsg::DBCTL_ACTIVECHANGED)) {
        activeChanged();
    } else if (is(KxMsg::DBCTL_EDITINGCHANGED)) {
        editingChanged();
    } else if (is(KxMsg::DBCTL_DATACHANGED)) {
    } else if (is(KxMsg::DBCTL_RECORDCHANGED)) {
        recordChanged(qobject_cast<kx::Field *>(arg.value<QObject *>()));
    } else if (is(KxMsg::DBCTL_FINISHPOST)) {
        if (OnFinishPost)
            OnFinishPost(this, false);
    } else if (is(KxMsg::DBCTL_FINISHCANCEL)) {
        if (OnFinishCancel)
            OnFinishCancel(this);
    } else if (is(KxMsg::DBCTL_FINISHDELETE)) {
        if (OnFinishDelete)
            OnFinishDelete(this);
    } else if (is(KxMsg::DBCTL_ASSIGNRECORD)) {
        revealFirstEditor();
    } else if (is(KxMsg::APPEND)) {
        DoButtonAction(kxdbnvNew, false);
    } else if (is(KxMsg::CLONE)) {
        DoButtonAction(kxdbnvClone, false);
    } else if (is(KxMsg::EDIT)) {
        DoButtonAction(kxdbnvEdit, false);
    } else if (is(KxMsg::DELETE)) {
        DoButtonAction(kxdbnvDelete, false);
    } else if (is(KxMsg::POST)) {
        DoButtonAction(kxdbnvPost, false);
    } else if (is(KxMsg::CANCEL)) {
        DoButtonAction(kxdbnvCancel, false);
    } else if (is(KxMsg::FIND)) {
        DoButtonAction(kxdbnvFind, false);
    } else if (is(KxMsg::FIRST)) {
        DoButtonAction(kxdbnvFirst, false);
    } else if (is(KxMsg::PREV)) {
        DoButtonAction(kxdbnvPrev, false);
    } else if (is(KxMsg::NEXT)) {
        DoButtonAction(kxdbnvNext, false);
    } else if (is(KxMsg::LAST)) {
        DoButtonAction(kxdbnvLast, false);
    } else if (is(KxMsg::TRANSPORTEDIT)) {
        DoButtonAction(kxdbnvEdit, true);
    } else if (is(KxMsg::REDRAWVCHRREL)) {
        // The relation view is the relation button's: the same right as its menu.
        if (CheckPermission(QStringLiteral("R")))
            DrawRelationView();
    } else if (is(KxMsg::REQUESTINFOCHANGED)) {
        if (KxnNavigatorBtn *c = Button(kxdbnvCatch))
            c->setVisible(m_displayAll || processHasRequest());
        ApplyRequestInfo();
    } else if (is(KxMsg::DETAILPAGE)) {
        freeRelationRoot();
        revealFirstEditor();
    } else if (is(KxMsg::TRANSFINISHED)) {
        if (m_controller)
            result = SendKxnMsg(sender, m_controller, msg, arg);
    } else if (is(KxMsg::REFRESH) || is(KxMsg::LOCATE) || is(KxMsg::REALREFRESH) || is(KxMsg::DBCTL_SETFETCH)) {
        if (m_controller)
            result = SendKxnMsg(sender, m_controller, msg, arg);
    } else if (is(KxMsg::BATCHSCRUTINY) || is(KxMsg::BATCHENGLECT)) {
        // A form without approval buttons hands the browse panel's batch approval here: the
        // controller approves (or undoes) the current record, and a refusal reaches the batch.
        if (m_controller)
            result = SendKxnMsg(sender, m_controller, msg, arg);
    } else if (is(KxMsg::DBCTL_ACTIVEDPAGE)) {
        activatePageOfFirstEditor();
    } else if (is(KxMsg::FORM_CHKPRNSCRU)) {
        result = CheckPrintScrutiny() ? 1 : 0;
    } else if (is(KxMsg::SETTRSRCPRCNAME)) {
        m_transSrcPrcName = arg.toString();
    } else if (is(KxMsg::PRNIMMED)) {
        PrintImmediately();
    }
}

// --- actions -----------------------------------------------------------------------------------

KxnDBNavNotify &KxnDBNavigator::clickEvent(int index)
{
    static constexpr KxnDBNavNotify KxnDBNavigator::*events[KxnDBNavButtonCount] = {
        &KxnDBNavigator::OnBtnFindClick,  &KxnDBNavigator::OnBtnFirstClick,   &KxnDBNavigator::OnBtnPrevClick,
        &KxnDBNavigator::OnBtnNextClick,  &KxnDBNavigator::OnBtnLastClick,    &KxnDBNavigator::OnBtnNewClick,
        &KxnDBNavigator::OnBtnCloneClick, &KxnDBNavigator::OnBtnEditClick,    &KxnDBNavigator::OnBtnDeleteClick,
        &KxnDBNavigator::OnBtnPrintClick, &KxnDBNavigator::OnBtnRealtionClick, &KxnDBNavigator::OnBtnPostClick,
        &KxnDBNavigator::OnBtnCancelClick, &KxnDBNavigator::OnBtnCatchClick,  &KxnDBNavigator::OnBtnCloseClick,
    };
    return this->*events[index];
}

void KxnDBNavigator::BtnClick(KxnNavigatorBtn *button)
{
    m_inContinueInsert = false;
    try {
        DoButtonAction(button->tag(), false);
    } catch (...) {
        KxnHandleAppException(this, std::current_exception());
    }
}

void KxnDBNavigator::DoButtonAction(int index, bool force)
{
    if (index < 0 || index >= KxnDBNavButtonCount)
        return;
    // The program ends because its database is gone and the user has been told: until its
    // main window has closed (once no command runs), no action starts.
    if (index != kxdbnvClose)
        if (programEnding())
            return;
    QScopedValueRollback<int> acting(m_acting, m_acting + 1);
    if (index == kxdbnvNew || index == kxdbnvClone || index == kxdbnvEdit || index == kxdbnvDelete
        || index == kxdbnvCancel)
        m_lastEditAction = index;
    const auto usable = [this, index, force] {
        const KxnNavigatorBtn *b = Button(index);
        return force || (b && b->isEnabled() && !b->isHidden());
    };
    QPointer<QWidget> typingIn = QApplication::focusWidget();
    if (typingIn && !ownsControl(ownerForm(), typingIn))
        typingIn = nullptr;
    // Cancel drops what is being typed rather than storing it first; closing asks before
    // the control being typed in stores its value (ConfirmSave).
    if (index == kxdbnvCancel && usable())
        KxDropTypedInput(typingIn);
    if (index == kxdbnvClose)
        m_isPostAllowed = true;
    else
        leaveEditor();
    if (!usable())
        return;
    const bool wasEditing = m_isEditing;
    dispatch(index);
    // An action refused or ended while the document is still being edited gives the focus
    // back to the control it was typed in.
    if (wasEditing && m_isEditing && typingIn && typingIn->isVisible() && typingIn->isEnabled()
        && QApplication::focusWidget() == this)
        typingIn->setFocus(Qt::OtherFocusReason);
}

void KxnDBNavigator::leaveEditor()
{
    // The editor being left stores its value now; when it refuses the value (an error
    // reported while the focus moves) nothing is saved.
    m_isPostAllowed = true;
    const quint64 errorsBefore = KxnAppErrorCount();
    setFocus(Qt::OtherFocusReason);
    if (KxnAppErrorCount() != errorsBefore)
        m_isPostAllowed = false;
}

void KxnDBNavigator::dispatch(int index)
{
    static const char *const letters[KxnDBNavButtonCount] = {"I", "I", "I", "I", "I", "A", "A", "U",
                                                             "D", "P", "R", "",  "",  "",  ""};
    if (index == kxdbnvPrint && !CheckPrintScrutiny())
        return;
    const QString letter = QLatin1String(letters[index]);
    if (!letter.isEmpty() && !CheckPermission(letter))
        return;
    if (index == kxdbnvPost && !m_isPostAllowed)
        return;
    if (const KxnDBNavNotify &event = clickEvent(index)) {
        event(this);
        return;
    }
    switch (index) {
    case kxdbnvFind: searchMenuAction(); break;
    case kxdbnvFirst:
    case kxdbnvPrev:
    case kxdbnvNext:
    case kxdbnvLast: moveAction(index); break;
    case kxdbnvNew: newAction(false); break;
    case kxdbnvClone: newAction(true); break;
    case kxdbnvEdit: editAction(); break;
    case kxdbnvDelete: deleteAction(); break;
    case kxdbnvPrint: m_printPassed = printMenuAction(); break;
    case kxdbnvRelation: relationMenuAction(); break;
    case kxdbnvPost: postAction(); break;
    case kxdbnvCancel: cancelAction(); break;
    case kxdbnvCatch: catchAction(); break;
    case kxdbnvClose:
        if (isAutoClose)
            closeAction();
        break;
    default: break;
    }
}

void KxnDBNavigator::moveAction(int index)
{
    if (!m_controller)
        return;
    const bool backwards = index == kxdbnvFirst || index == kxdbnvPrev;
    const KxnDBCursor *cursor = m_controller->Cursor();
    const bool atEnd = cursor && (backwards ? cursor->Bof() : cursor->Eof());
    if (m_controller->IsDataSetReady() && atEnd)
        return;
    static const char *const commands[] = {"", KxMsg::FIRST, KxMsg::PREV, KxMsg::NEXT, KxMsg::LAST};
    send(commands[index]);
}

bool KxnDBNavigator::CheckPermission(const QString &letter)
{
    KxnProcess *process = m_process;
    if (!process)
        return true;
    if (!m_permSuspended) {
        if (!process->IsPermitted(letter)) {
            ShowPrcRefusal(letter);
            return false;   // only the action is refused: a document being typed stays
        }
    }
    const bool changes = letter == QLatin1String("U") || letter == QLatin1String("D");
    kx::DataSet *ds = dataSet();
    if (changes && ds && KxCreatorRule::IsOn() && !KxCreatorRule::Allows(ds, GetRecordERI(ds))) {
        ShowKxnError(KxCreatorRule::Refusal(), QString());
        return false;
    }
    logAction(letter);
    return true;
}

bool KxnDBNavigator::CheckAutoEdit(QObject *dataSetObject)
{
    auto *ds = qobject_cast<kx::DataSet *>(dataSetObject);
    kx::DataSet *document = dataSet();
    if (!ds || !document || m_isEditing || ds->state() != kx::DataSetState::Browse)
        return true;
    const bool ofDocument = ds == document || (ds->parent() && ds->parent() == document->parent());
    if (!ofDocument)
        return true;
    return CheckPermission(ds == document && ds->isEmpty() ? QStringLiteral("A") : QStringLiteral("U"));
}

void KxnDBNavigator::logAction(const QString &letter)
{
    KxnProcess *process = m_process;
    if (!process)
        return;
    const bool changes = letter == QLatin1String("U") || letter == QLatin1String("D");
    if (changes && m_controller) {
        kx::DataSet *ds = dataSet();
        kx::Field *keyField = ds ? ds->findField(QStringLiteral("CODE")) : nullptr;
        if (!keyField && ds)
            keyField = ds->findField(QStringLiteral("INVNO"));
        const QString key = keyField ? keyField->asString().trimmed() : QString();
        const QString eri = GetRecordERI(ds);
        process->LogAction(letter, key.isEmpty() ? QStringLiteral("[%1]").arg(eri)
                                                 : QStringLiteral("[%1] (%2:%3)").arg(eri, process->Caption(), key));
    } else if (letter != QLatin1String("I") && letter != QLatin1String("A")) {
        process->LogAction(letter, QString());
    }
}

// Puts the form's controls into editing and sends the command; they browse again when it fails.
void KxnDBNavigator::startEditing(const char *command)
{
    try {
        if (m_process && m_process->Form())
            SendKxnMsg(this, m_process->Form(), QLatin1String(KxMsg::DELGRPCOLUMN));
        SetFormEditMode(true);
        revealFirstEditor();
        send(command);
    } catch (...) {
        SetFormEditMode(false);
        throw;
    }
}

void KxnDBNavigator::newAction(bool clone)
{
    if (m_controller)
        startEditing(clone ? KxMsg::CLONE : KxMsg::APPEND);
}

void KxnDBNavigator::editAction()
{
    if (!m_controller)
        return;
    try {
        startEditing(KxMsg::EDIT);
    } catch (const kx::EAbort &) {
        throw;   // a refused edit (a locked record) stays silent
    } catch (const SqlConnectionError &) {
        throw;
    } catch (const std::exception &e) {
        throw KxnRuntimeError(QStringLiteral("%1:%2").arg(navErrorClassName(e), KxnExceptionText(e)));
    }
}

bool KxnDBNavigator::ConfirmDelete()
{
    if (!isDeleteConfirm)
        return true;
    return ShowKxnMessage(QStringLiteral("删除这笔资料吗 ?"), m_process ? m_process->Caption() : QString(), 4, 0) == 6;
}

void KxnDBNavigator::deleteAction()
{
    if (!ConfirmDelete())
        return;
    NavWaitCursor wait;
    send(KxMsg::DELETE);
}

void KxnDBNavigator::postAction()
{
    if (isVisible() && window()->isVisible())
        setFocus(Qt::OtherFocusReason);
    if (!m_controller)
        return;
    NavWaitCursor wait;
    m_isOwnPostCancel = true;
    auto ownDone = qScopeGuard([this] { m_isOwnPostCancel = false; });
    kx::DataSet *ds = dataSet();
    kx::Field *immed = ds ? ds->findField(QStringLiteral("PRNIMMED")) : nullptr;
    const bool printAfter = immed && ds->findField(QStringLiteral("ERI")) && immed->asString().trimmed() == QLatin1String("1")
        && CheckPrintScrutiny();
    const QString eri = GetCurrentERI();
    send(KxMsg::POST);
    if (m_controller && m_controller->isUpdateAborted()) {
        // Rolled back: the record is shown as the database holds it. Nothing was saved,
        // so nothing is logged, reported to a transfer source, printed or started.
        m_isEditing = false;
        m_isModified = false;
        SetFormEditMode(false);
        m_transSrcPrcName.clear();
        UpdateButtonVisibility();
        UpdateMoveButtons();
        return;
    }
    if (m_process)
        m_process->LogAction(m_lastEditAction == kxdbnvNew     ? QStringLiteral("A")
                             : m_lastEditAction == kxdbnvClone ? QStringLiteral("a")
                                                               : QStringLiteral("S"),
                             QStringLiteral("[%1]").arg(eri));
    SetFormEditMode(false);
    if (!m_transSrcPrcName.isEmpty()) {
        if (KxnLauncher *launcher = Launcher()) {
            int result = 0;
            launcher->SendProcessMsg(this, m_transSrcPrcName, QLatin1String(KxMsg::TRANSFINISHED),
                                     m_process ? QVariant(m_process->Name()) : QVariant(), result);
        }
    }
    if (printAfter) {
        auto clearStart = qScopeGuard([] { SetRptDefaultERI(QString()); });
        PrintImmediately();
    }
    if (isContinueInsert && m_lastEditAction == kxdbnvNew) {
        m_inContinueInsert = true;
        DoButtonAction(kxdbnvNew, false);
    }
    m_transSrcPrcName.clear();
}

void KxnDBNavigator::cancelAction()
{
    m_transSrcPrcName.clear();
    if (!m_controller)
        return;
    NavWaitCursor wait;
    m_isOwnPostCancel = true;
    auto ownDone = qScopeGuard([this] { m_isOwnPostCancel = false; });
    send(KxMsg::CANCEL);
    m_isEditing = false;
    m_isModified = false;
    SetFormEditMode(false);
}

void KxnDBNavigator::catchAction()
{
    if (!m_controller || !m_process)
        return;
    KxnRequestInfo *request = m_process->Request();
    if (!request || !request->IsWaiting())
        return;
    // The controller's clients answer first (a browse panel answers a pick of several rows
    // with its selected rows); the current record answers what they left.
    QPointer<KxnRequestInfo> guard(request);
    send(KxMsg::CATCH, QVariant::fromValue<QObject *>(request));
    if (guard && !guard->IsReplied()) {
        kx::DataSet *ds = dataSet();
        kx::Field *field = ds ? ds->findField(request->Param(QStringLiteral("CATCHFLD"))) : nullptr;
        request->ReplyOk(field ? field->asString() : QString());
    }
    closeAction();
}

void KxnDBNavigator::closeAction()
{
    freeRelationRoot();
    if (!ConfirmSave())
        return;
    if (QWidget *form = ownerForm())
        form->close();
}

bool KxnDBNavigator::ConfirmSave()
{
    if (!m_isEditing || !m_controller || !m_controller->isNeedConfirmSave)
        return true;
    // The program ends because its database is gone: nothing can be saved, nothing is asked.
    if (programEnding())
        return true;
    // Guarded: the control may go while the question is up (a grid's cell editor closed
    // when the box took the focus).
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (focus && !ownsControl(ownerForm(), focus))
        focus = nullptr;
    if (!m_isModified && !KxTypedInputPending(focus))
        return true;
    // The question comes first: the control being typed in stores its value only when the
    // document is to be saved, and a value dropped is not checked.
    const int answer =
        ShowKxnMessage(QStringLiteral("储存编辑中的资料吗 ?"), m_process ? m_process->Caption() : QString(), 3, 0);
    if (answer == 6) {
        if (hasFocus())
            m_isPostAllowed = true;   // no control left to store a value
        else
            leaveEditor();
        if (!m_isPostAllowed)
            return false;   // the control refused its value (it says so itself): nothing to save yet
    }
    if (answer == 6 || answer == 7) {
        // The document is saved to be left: no next order starts after it (continued
        // insert), or the form would stay with a new one being edited.
        const QScopedValueRollback<bool> noNextRecord(isContinueInsert, false);
        const int index = answer == 6 ? kxdbnvPost : kxdbnvCancel;
        if (answer == 7)
            KxDropTypedInput(focus);
        if (buttonShown(index))
            DoButtonAction(index, false);
        else if (answer == 6)
            postAction();
        else
            cancelAction();
    } else if (m_controller && m_controller->isMastGridMode) {
        KxDropTypedInput(focus);
        DoButtonAction(kxdbnvCancel, false);
    } else {
        return false;
    }
    // A save that did not happen (an editor refused its value, the database refused the
    // record) leaves the document being edited: the caller keeps it.
    return !m_isEditing;
}

void KxnDBNavigator::ApplyRequestInfo()
{
    if (m_applyingRequest || !m_process || !m_controller || !m_controller->IsDataSetReady())
        return;
    KxnRequestInfo *request = m_process->Request();
    if (!request || request == m_appliedRequest)
        return;
    QScopedValueRollback<bool> guard(m_applyingRequest, true);
    // Once per request, even when a step fails.
    m_appliedRequest = request;
    kx::DataSet *ds = dataSet();
    const QString orderBy = request->Param(QStringLiteral("ORDERBY"));
    if (!orderBy.isEmpty())
        ApplySQLOrderBy(ds, orderBy);
    const QString where2 = request->Param(QStringLiteral("WHERE2"));
    if (!where2.isEmpty())
        ApplySQLWhere2(ds, where2);
    ApplySQLWhere(ds, QString());
    // The key cursor moves the document; it locates when it carries the field.
    const QString catchField = request->Param(QStringLiteral("CATCHFLD"));
    if (!catchField.isEmpty()) {
        kx::DataSet *keys = m_controller->Cursor() ? m_controller->Cursor()->Current() : nullptr;
        kx::DataSet *target = keys && keys->active() && keys->findField(catchField) ? keys : ds;
        if (target && target->findField(catchField))
            target->locate(catchField, QVariant(request->Param(QStringLiteral("BEGINVALUE"))));
    }
    SendKxnMsg(this, ownerForm(), QLatin1String(KxMsg::ONLOOKUPDETAILMODE));
}

void KxnDBNavigator::freeRelationRoot()
{
    if (m_relRoot)
        delete m_relRoot.data();
}

// --- errors ------------------------------------------------------------------------------------

void KxnDBNavigator::HandleAppException(QObject *sender, std::exception_ptr error)
{
    QScopedValueRollback<int> acting(m_acting, m_acting + 1);
    m_isPostAllowed = false;
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    const KxnAppErrorClass c = KxnClassifyAppError(error);
    switch (c.kind) {
    case KxnAppErrorClass::Silent:
        return;
    case KxnAppErrorClass::Foreign:
        KxnShowAppException(sender, error);
        return;
    case KxnAppErrorClass::ConnectionLost: {
        // The program ends: the user is told once. What else fails on the database gone
        // before the main form has closed (its close is queued) goes to the log.
        QPointer<QWidget> &ending = navigatorErrorHandlers().endingMain;
        QWidget *main = MainForm();
        if (main && ending == main) {
            QString cause;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                cause = KxnExceptionText(e);
            }
            qWarning().noquote() << "record navigator: the program is ending; not shown again:" << cause;
            return;
        }
        ending = main;
        showNavigatorError(c.text);
        CloseMainForm();
        return;
    }
    case KxnAppErrorClass::Message:
        showNavigatorError(c.text);
        return;
    }
}
