#include "framework/core/boxes/KXMsgBox.h"

#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/boxes/fmMsgBox.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/env/KxEnvMessage.h"
#include "framework/core/runtime/KxNestedLoop.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QPointer>

bool MsgBoxAutoAnswer = false;
int MsgBoxAnswer = 6;
bool MsgBoxErrorShot = false;
bool MsgBoxTopMost = true;

namespace {

KxMsgBoxSink &sink()
{
    static KxMsgBoxSink s;
    return s;
}

KxTextLookup &textLookup()
{
    static KxTextLookup l;
    return l;
}

KxDebugLogWriter &debugLog()
{
    static KxDebugLogWriter w;
    return w;
}

QPointer<KxnMsgBox> &progressBox()
{
    static QPointer<KxnMsgBox> box;
    return box;
}

bool hasWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

void processPending()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// The progress box paints at once: whoever shows it is in the middle of its work. On a
// window system the box can be drawn only once the window system has put it on the screen,
// so its events are let in, but not the user's input (a click or key would start other work
// under the caller); a close of the host asked for meanwhile waits until the command ends.
void paintProgress(KxnMsgBox *box)
{
    if (TFormMsgBox *form = box ? box->form() : nullptr) {
        QCoreApplication::sendPostedEvents(form);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (form->isVisible())
            form->repaint();
    }
}

// Errors are always shown: auto-answer is off while an error box is up, and comes
// back whatever way the box is left.
class AutoAnswerSuspended
{
public:
    AutoAnswerSuspended() : m_saved(MsgBoxAutoAnswer) { MsgBoxAutoAnswer = false; }
    ~AutoAnswerSuspended() { MsgBoxAutoAnswer = m_saved; }
    AutoAnswerSuspended(const AutoAnswerSuspended &) = delete;
    AutoAnswerSuspended &operator=(const AutoAnswerSuspended &) = delete;

private:
    bool m_saved;
};

int showAndFree(KxnMsgBox *box)
{
    // Up to the messages let through after the box went: its caller is on the stack.
    KxnNestedLoop nested;
    // The control the user was in: a box that leaves the keys nowhere (the window that had
    // them was not made active again, as in an MDI area) gives them back to it.
    const QPointer<QWidget> focus = hasWidgets() ? QApplication::focusWidget() : nullptr;
    std::unique_ptr<KxnMsgBox> owned(box);
    const int result = owned->ShowModalBox();
    owned.reset();
    processPending();
    if (focus && focus->isVisible() && focus->isEnabled() && !QApplication::focusWidget()
        && !QApplication::activeModalWidget() && !QApplication::activePopupWidget()) {
        focus->activateWindow();
        focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    return result;
}

} // namespace

KxMsgBoxSink SetKxnMsgBoxSink(KxMsgBoxSink s)
{
    KxMsgBoxSink previous = std::move(sink());
    sink() = std::move(s);
    return previous;
}

bool HasKxnMsgBoxSink() { return bool(sink()); }

void SetKxnTextLookup(KxTextLookup lookup) { textLookup() = std::move(lookup); }

std::optional<QString> KxnLookupText(int weight)
{
    if (!textLookup())
        return std::nullopt;
    return textLookup()(weight);
}

void SetKxnDebugLogWriter(KxDebugLogWriter writer) { debugLog() = std::move(writer); }

KxnMsgBox::KxnMsgBox(QObject *owner)
    : QObject(owner)
{
    if (hasWidgets())
        m_form = new TFormMsgBox();
}

TFormMsgBox *KxnMsgBox::form() const
{
    return m_form;
}

KxnMsgBox::~KxnMsgBox()
{
    delete m_form.data();
}

void KxnMsgBox::setText(const QString &text)
{
    m_text = text;
    if (m_form)
        m_form->SetMsgText(text);
}

void KxnMsgBox::setTitle(const QString &title)
{
    m_title = title;
    if (m_form)
        m_form->SetTitle(title);
}

void KxnMsgBox::setButtons(int code)
{
    m_buttons = code;
    if (m_form)
        m_form->SetButtons(code);
}

void KxnMsgBox::setTimeOut(int ms)
{
    m_timeOut = ms;
    if (m_form)
        m_form->SetTimeOut(ms);
}

void KxnMsgBox::setKind(int kind)
{
    m_kind = kind;
    if (m_form)
        m_form->SetKind(kind);
}

void KxnMsgBox::setErrorShot(bool on)
{
    if (m_form)
        m_form->setErrorReportOnShow(on);
}

KxMsgBoxRequest KxnMsgBox::request(bool progress) const
{
    KxMsgBoxRequest r;
    r.kind = m_kind;
    r.text = TFormMsgBox::resolveMessage(m_text);
    r.title = TFormMsgBox::resolveTitle(m_title);
    r.buttons = m_buttons;
    r.timeoutMs = m_timeOut;
    for (QChar letter : TFormMsgBox::buttonLetters(m_buttons))
        r.captions << TFormMsgBox::letterCaption(letter);
    r.progress = progress;
    return r;
}

void KxnMsgBox::ShowNonModal()
{
    if (KxEnv::runAsDaemon())
        return;
    if (sink()) {
        sink()(request(true));
        return;
    }
    if (m_form) {
        m_form->applyTopMost();
        m_form->show();
    }
}

int KxnMsgBox::ShowModalBox()
{
    if (MsgBoxAutoAnswer)
        return MsgBoxAnswer;
    if (KxEnv::runAsDaemon())
        return 1;
    if (sink())
        return sink()(request());
    if (!m_form) {
        qWarning().noquote() << "message box without a window:" << request().text;
        return 1;
    }
    m_form->applyTopMost();
    return m_form->exec();
}

KxnMsgBox *CreateMsgBox(const QString &text, const QString &title, int buttons, int timeoutMs, int kind)
{
    auto *box = new KxnMsgBox(QCoreApplication::instance());
    box->setKind(kind);
    box->setText(text);
    box->setTitle(title);
    box->setButtons(buttons);
    if (KxEnv::isUnattended() && timeoutMs == 0)
        timeoutMs = 3000;
    box->setTimeOut(timeoutMs);
    return box;
}

int ShowKxnMessage(const QString &text, const QString &title, int buttons, int timeoutMs)
{
    if (MsgBoxAutoAnswer)
        return MsgBoxAnswer;
    if (KxEnv::runAsDaemon())
        return 1;
    return showAndFree(CreateMsgBox(text, title, buttons, timeoutMs, kxmkMessage));
}

int ShowKxnWarning(const QString &text, const QString &title, int buttons, int timeoutMs)
{
    if (MsgBoxAutoAnswer)
        return MsgBoxAnswer;
    if (KxEnv::runAsDaemon())
        return 1;
    return showAndFree(CreateMsgBox(text, title, buttons, timeoutMs, kxmkWarning));
}

int ShowKxnError(const QString &text, const QString &title, int buttons, int timeoutMs)
{
    if (KxEnv::isUnattended()) {
        if (debugLog())
            debugLog()(text);
        else
            qWarning().noquote() << "error:" << text;
    }
    if (KxEnv::runAsDaemon())
        throw KxnMsgBoxError(text);
    AutoAnswerSuspended suspended;
    KxnMsgBox *box = CreateMsgBox(text, title, buttons, timeoutMs, kxmkError);
    box->setErrorShot(MsgBoxErrorShot);
    return showAndFree(box);
}

KxnMsgBox *ShowKxnProgress(const QString &text, const QString &title)
{
    KxnMsgBox *box = progressBox();
    if (box) {
        if (!KxEnv::runAsDaemon()) {
            box->setTitle(title);
            box->setText(text);
            if (sink())
                sink()(box->request(true));
        }
        return box;
    }
    box = CreateMsgBox(text, title, -1, 0, kxmkMessage);
    progressBox() = box;
    // Its caller works on under it until CloseKxnProgress, letting events in to draw it.
    KxnNestedLoop::Enter();
    if (!KxEnv::runAsDaemon()) {
        box->ShowNonModal();
        paintProgress(box);
    }
    return box;
}

void CloseKxnProgress()
{
    if (KxnMsgBox *box = progressBox()) {
        if (TFormMsgBox *form = box->form(); form && form->isVisible())
            form->done(0);   // slides out in slide mode
        progressBox() = nullptr;
        delete box;
        KxnNestedLoop::Leave();
    }
}

KxnMsgBox *KxnProgressBox()
{
    return progressBox();
}

void KxnInstallMessageBoxHandler()
{
    KxnSetEnvMessageHandler([](const KxnEnvMessage &m) -> int {
        switch (m.kind) {
        case KxnEnvMessage::Message:
            return ShowKxnMessage(m.text, m.title);
        case KxnEnvMessage::Question:
            // Asked of a person even when boxes answer themselves: a yes here may end
            // the program (the updater takes over).
            if (!hasWidgets())
                return 0;
            return QMessageBox::question(nullptr, m.title, m.text, QMessageBox::Yes | QMessageBox::No)
                    == QMessageBox::Yes
                ? 1
                : 0;
        case KxnEnvMessage::ProgressShow:
            return ShowKxnProgress(m.text, m.title) != nullptr ? 1 : 0;
        case KxnEnvMessage::ProgressClose:
            CloseKxnProgress();
            return 0;
        case KxnEnvMessage::CloseMainForm:
            CloseMainForm();
            return 0;
        }
        return 0;
    });
}
