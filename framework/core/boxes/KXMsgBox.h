#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

class TFormMsgBox;

// Host-program switches of the message boxes.
extern bool MsgBoxAutoAnswer;   // message and warning boxes are not shown and answer MsgBoxAnswer
extern int MsgBoxAnswer;        // the preset answer (6, Yes)
extern bool MsgBoxErrorShot;    // error boxes write the error report when they appear
extern bool MsgBoxTopMost;      // boxes stay on top when they appear

// Kinds of box.
enum KxnMsgKind { kxmkMessage = 0, kxmkWarning = 1, kxmkError = 2 };

// Raised by ShowKxnError in daemon mode; what() is the UTF-8 of the error text.
class KxnMsgBoxError : public std::runtime_error
{
public:
    explicit KxnMsgBoxError(const QString &text)
        : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// One box that would be shown, as a sink sees it (texts after the text and title rules).
struct KxMsgBoxRequest
{
    int kind = 0;
    QString text;          // shown text, line breaks as CR LF
    QString title;
    int buttons = 0;
    int timeoutMs = 0;
    QStringList captions;  // answer button captions in order
    bool progress = false; // the shared progress box (the sink's answer is ignored)
};

// A sink answers boxes instead of showing them (tests, headless tools). It is asked
// where a window would be shown: after the auto-answer and daemon rules.
using KxMsgBoxSink = std::function<int(const KxMsgBoxRequest &)>;
KxMsgBoxSink SetKxnMsgBoxSink(KxMsgBoxSink sink);   // returns the previous sink
bool HasKxnMsgBoxSink();

// Looks up a text of the P_TEXT table by WEIGHT ("@@n"); none installed: empty text.
using KxTextLookup = std::function<std::optional<QString>(int weight)>;
void SetKxnTextLookup(KxTextLookup lookup);
std::optional<QString> KxnLookupText(int weight);

// Where error texts of an unattended program are written (the database utilities'
// debug log when they exist); none installed: the Qt warning log.
using KxDebugLogWriter = std::function<void(const QString &text)>;
void SetKxnDebugLogWriter(KxDebugLogWriter writer);

// The box component: text, title, button code, time-out and kind, and its window.
class KxnMsgBox : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(QString Title READ title WRITE setTitle)
    Q_PROPERTY(int Buttons READ buttons WRITE setButtons)
    Q_PROPERTY(int TimeOut READ timeOut WRITE setTimeOut)
    Q_PROPERTY(int Kind READ kind WRITE setKind)
public:
    explicit KxnMsgBox(QObject *owner = nullptr);
    ~KxnMsgBox() override;

    QString text() const { return m_text; }        // as given
    void setText(const QString &text);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    int buttons() const { return m_buttons; }
    void setButtons(int code);
    int timeOut() const { return m_timeOut; }
    void setTimeOut(int ms);
    int kind() const { return m_kind; }
    void setKind(int kind);
    void setErrorShot(bool on);

    // The window; null without a widget application.
    TFormMsgBox *form() const;
    KxMsgBoxRequest request(bool progress = false) const;

    void ShowNonModal();
    // Runs the box's own loop: a caller running it itself (not through ShowKxnMessage and
    // its siblings, which do) counts that loop with a KxnNestedLoop around it.
    int ShowModalBox();

private:
    QString m_text;
    QString m_title;
    int m_buttons = -1;
    int m_timeOut = 0;
    int m_kind = 0;
    QPointer<TFormMsgBox> m_form;
};

int ShowKxnMessage(const QString &text, const QString &title = QString(), int buttons = 0, int timeoutMs = 0);
int ShowKxnWarning(const QString &text, const QString &title = QString(), int buttons = 0, int timeoutMs = 0);
int ShowKxnError(const QString &text, const QString &title = QString(), int buttons = 0, int timeoutMs = 0);
KxnMsgBox *CreateMsgBox(const QString &text, const QString &title, int buttons, int timeoutMs, int kind);
KxnMsgBox *ShowKxnProgress(const QString &text, const QString &title = QString());
void CloseKxnProgress();
KxnMsgBox *KxnProgressBox();   // the shared progress box, null when none

// Makes the boxes the environment's message handler (KxEnvMessage.h): messages become
// message boxes (ShowKxnMessage), the updater's question a yes/no question, transfer
// progress the shared progress box, and a request to close the main form closes it
// (KxMainForm.h). The program's start-up calls it once, before initFramework() so that
// the start-up's own messages reach a person too.
void KxnInstallMessageBoxHandler();
