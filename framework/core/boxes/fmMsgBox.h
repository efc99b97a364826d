#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QPoint>

class QFrame;
class QLabel;
class QProgressBar;
class QTimer;
class TGradButton;
class TGradientFill;

// Timing of the message boxes. Tests shorten the intervals; the logical time
// stays: every countdown tick counts 100 ms whatever its real interval.
struct KxMsgBoxTiming
{
    int tickIntervalMs = 100;   // real interval of the countdown timer
    int slideStepMs = 15;       // real interval of the slide steps
};
KxMsgBoxTiming &MsgBoxTiming();

// The framework message box window.
class TFormMsgBox : public QDialog
{
    Q_OBJECT
public:
    static constexpr int BorderWidth = 3;
    static constexpr int BannerHeight = 28;
    static constexpr int KindRowHeight = 24;
    static constexpr int OpRowHeight = 44;
    static constexpr int LogoWidth = 60;
    static constexpr int TickMs = 100;

    explicit TFormMsgBox(QWidget *parent = nullptr);
    ~TFormMsgBox() override;

    // Caption colours of the kind tabs: the greyed tabs and the current tab of an error.
    // Both read at 4.5:1 or better on the tabs' light face (and on the flat colour of a
    // display with few colours).
    static QColor greyedKindColor() { return QColor(72, 72, 72); }
    static QColor errorKindColor() { return QColor(176, 0, 0); }

    // Button code -> letters ("YNC"); an unknown code has none.
    static QString buttonLetters(int code);
    static QString letterCaption(QChar letter);
    static int letterResult(QChar letter);
    // Left edge of answer button index of count in a bottom row of rowWidth pixels.
    static int answerButtonLeft(int rowWidth, int count, int index);
    // The title and text rules: "~~" literal, "@@n" a P_TEXT text, empty title the
    // system name; the message's "&" become CR LF first.
    static QString resolveTitle(const QString &raw);
    static QString resolveMessage(const QString &raw);

    void SetKind(int kind);
    int kind() const { return m_kind; }
    void SetMsgText(const QString &raw);
    QString msgText() const { return m_text; }      // shown text, CR LF line breaks
    void SetTitle(const QString &raw);
    QString title() const { return m_title; }
    void SetButtons(int code);
    QList<TGradButton *> answerButtons() const { return m_buttons; }
    QStringList answerCaptions() const;
    void SetTimeOut(int ms);
    int timeOut() const { return m_timeOut; }
    // The countdown runs (a sliding box starts it once it has slid in).
    bool isCountingDown() const;
    int elapsed() const { return m_elapsed; }
    void setErrorReportOnShow(bool on) { m_reportOnShow = on; }
    int firstResult() const;
    bool isSlideMode() const;
    // Top-most while MsgBoxTopMost is set or the box has answer buttons; call before showing.
    void applyTopMost();

    // Writes the error report (picture and text); answers the picture's file name,
    // empty in daemon mode or when nothing could be written.
    QString WriteErrorReport();

Q_SIGNALS:
    void errorReportWritten(const QString &pictureFile, const QString &textFile);

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

public:
    void done(int r) override;

private:
    void onTick();
    void layoutParts();
    void layoutButtons();
    void sizeToText();
    void slideIn();
    void slideOut();
    void startCountdown();
    QRect workArea() const;
    void applyLowColour();

    QFrame *KxnPanelBdr = nullptr;
    QLabel *KxnPanelBnr = nullptr;
    QLabel *Image1 = nullptr;
    QFrame *KxnPanelKind = nullptr;
    TGradButton *GradButtonMsg = nullptr;
    TGradButton *GradButtonWrn = nullptr;
    TGradButton *GradButtonErr = nullptr;
    QLabel *LabelTitle = nullptr;
    QFrame *KxnPanelLogo = nullptr;
    QLabel *ImageLogo = nullptr;
    QFrame *KxnPanel1 = nullptr;
    TGradientFill *GradientFillMsgArea = nullptr;
    QLabel *LabelMsgShadow = nullptr;
    QLabel *LabelMsg = nullptr;
    QFrame *KxnPanelOp = nullptr;
    TGradButton *GradButtonTime = nullptr;
    QProgressBar *Gauge1 = nullptr;
    QTimer *Timer1 = nullptr;

    QList<TGradButton *> m_buttons;
    QString m_text;
    QString m_title;
    int m_kind = -1;
    int m_timeOut = 0;
    int m_elapsed = 0;
    bool m_reportOnShow = false;
    bool m_closing = false;
    int m_slideCounter = 0;
    bool m_slidIn = false;
};
