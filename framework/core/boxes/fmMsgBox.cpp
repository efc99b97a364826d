/*
 * Builds and runs the framework's frameless message box. The constructor creates the panel tree
 * once, and SetTitle, SetMsgText, SetKind, SetButtons and SetTimeOut fill it in, each laying the
 * parts out again for the current size. When shown, the box is either centred in its screen's work
 * area or parked just under it and slid up in timer steps. Timer1 then counts the time-out down on
 * a gauge and answers with the first button's result once it runs out. done() ends the box: it
 * stops the timer, slides a sliding box back down in a nested event loop, and ignores calls made
 * while it is already closing.
 */
#include "framework/core/boxes/fmMsgBox.h"

#include "framework/core/boxes/Gfvcl.h"
#include "framework/core/boxes/Gradbtn.h"
#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/boxes/KxWindowDrag.h"
#include "framework/core/boxes/KxErrorReport.h"
#include "framework/core/env/KxFonts.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DelphiFormat.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>

// The one timing object, created on first use; its tick and slide intervals are read each time a
// timer starts, so a change only affects later starts.
KxMsgBoxTiming &MsgBoxTiming()
{
    static KxMsgBoxTiming timing;
    return timing;
}

namespace {

const QColor kMsgTextColor = KxEnv::tcolor(5137716);
const QColor kSilver(192, 192, 192);

// "~~" cuts off two characters and keeps the rest. "@@" followed by a number is replaced by the
// looked-up text for that number, or by an empty text when the lookup has none; "@@" followed by
// anything else is kept unchanged. isLookup and weight are set only for the numbered form.
QString stripRule(const QString &text, bool *isLookup, int *weight)
{
    *isLookup = false;
    if (text.startsWith(QLatin1String("~~")))
        return text.mid(2);
    if (text.startsWith(QLatin1String("@@"))) {
        bool ok = false;
        const int n = text.mid(2).toInt(&ok);
        if (!ok)
            return text;   // not a number: the raw text
        *isLookup = true;
        *weight = n;
        return KxnLookupText(n).value_or(QString());
    }
    return text;
}

QString toDisplay(QString text)
{
    // Each CRLF pair becomes a single line break; for example resolveMessage turns "A&B" into
    // "A\r\nB", which shows as two lines "A" and "B".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// The face of the kind tabs: the light face of the answer buttons, so that the greyed
// tabs still read (the flat colour with few colours is set by applyLowColour).
void styleKindButton(TGradButton *b)
{
    // With few colours the tabs keep their default face here; applyLowColour later paints them
    // flat.
    if (!KxEnv::isLowColor()) {
        b->setFaceColor(KxEnv::tcolor(14017222));
        b->setGradColor(KxEnv::tcolor(16251635));
    }
}

void styleAnswerButton(TGradButton *b)
{
    if (!KxEnv::isLowColor()) {
        b->setFaceColor(KxEnv::tcolor(14017222));
        b->setGradColor(KxEnv::tcolor(16251635));
        b->setHighlightColor(KxEnv::tcolor(16251635));
        b->setShadowColor(KxEnv::tcolor(9148258));
        b->setSpotLabelColor(Qt::red);
        b->setFontColor(KxEnv::tcolor(5137716));
    } else {
        b->setFaceColor(kSilver);
        b->setGradColor(kSilver);
        b->setHighlightColor(Qt::white);
        b->setShadowColor(QColor(128, 128, 128));
        b->setSpotLabelColor(Qt::red);
        b->setFontColor(Qt::black);
    }
}

} // namespace

TFormMsgBox::TFormMsgBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    KxEnsureFontSubstitutions();
    setObjectName(QStringLiteral("FormMsgBox"));
    setWindowOpacity(1.0);
    const QFont fwFont = KxEnv::frameworkFont();
    setFont(fwFont);

    // The border frame fills the whole dialog, and every other panel is its child; the geometry is
    // set by layoutParts, not here.
    KxnPanelBdr = new QFrame(this);
    KxnPanelBdr->setObjectName(QStringLiteral("KxnPanelBdr"));
    KxnPanelBdr->setAutoFillBackground(true);
    KxnPanelBdr->setStyleSheet(QStringLiteral("#KxnPanelBdr { background: #3a6e8c; }"));

    KxnPanelBnr = new QLabel(KxnPanelBdr);
    KxnPanelBnr->setObjectName(QStringLiteral("KxnPanelBnr"));
    KxnPanelBnr->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    KxnPanelBnr->setTextFormat(Qt::PlainText);   // titles are shown as written, never as markup
    KxnPanelBnr->setStyleSheet(QStringLiteral(
        "#KxnPanelBnr { color: white; font-weight: bold; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
        "stop:0 #1c4a66, stop:1 #3a6e8c); }"));   // the right-aligned title reads on either end
    Image1 = new QLabel(KxnPanelBnr);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(20, 20));
    Image1->setGeometry(6, 4, 20, 20);

    KxnPanelKind = new QFrame(KxnPanelBdr);
    KxnPanelKind->setObjectName(QStringLiteral("KxnPanelKind"));
    KxnPanelKind->setAutoFillBackground(true);
    {
        QPalette pal = KxnPanelKind->palette();
        pal.setColor(QPalette::Window, KxEnv::schemeColor(KxEnv::kxcNav));
        KxnPanelKind->setPalette(pal);
    }
    // Three tabs side by side, 46 px apart (x at 6, 52 and 98). A click on any of them writes an
    // error report; choosing the kind is done only by SetKind.
    const struct { TGradButton **button; const char *name; const char *caption; } kinds[] = {
        {&GradButtonMsg, "GradButtonMsg", "讯息"},
        {&GradButtonWrn, "GradButtonWrn", "警告"},
        {&GradButtonErr, "GradButtonErr", "错误"},
    };
    int x = 6;
    for (const auto &k : kinds) {
        auto *b = new TGradButton(KxnPanelKind);
        b->setObjectName(QString::fromLatin1(k.name));
        b->setText(QString::fromUtf8(k.caption));
        b->setToolTip(QStringLiteral("纪录此画面"));
        b->setFont(fwFont);
        b->setGeometry(x, 3, 44, 18);
        styleKindButton(b);
        x += 46;
        connect(b, &QAbstractButton::clicked, this, [this] { WriteErrorReport(); });
        *k.button = b;
    }
    LabelTitle = new QLabel(KxnPanelKind);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setTextFormat(Qt::PlainText);
    LabelTitle->setVisible(false);

    KxnPanelLogo = new QFrame(KxnPanelBdr);
    KxnPanelLogo->setObjectName(QStringLiteral("KxnPanelLogo"));
    KxnPanelLogo->setAutoFillBackground(true);
    {
        QPalette pal = KxnPanelLogo->palette();
        pal.setColor(QPalette::Window, QColor(0xE8, 0xEE, 0xF2));
        KxnPanelLogo->setPalette(pal);
    }
    ImageLogo = new QLabel(KxnPanelLogo);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(40, 40));
    ImageLogo->setGeometry(10, 14, 40, 40);
    ImageLogo->setVisible(KxEnv::systemName().toUpper() == QLatin1String("TOVIN"));
    // The small banner icon is shown only when the logo is.
    Image1->setVisible(ImageLogo->isVisibleTo(KxnPanelLogo));

    KxnPanel1 = new QFrame(KxnPanelBdr);
    KxnPanel1->setObjectName(QStringLiteral("KxnPanel1"));
    GradientFillMsgArea = new TGradientFill(KxnPanel1);
    GradientFillMsgArea->setObjectName(QStringLiteral("GradientFillMsgArea"));
    GradientFillMsgArea->setBeginColor(Qt::white);
    GradientFillMsgArea->setEndColor(QColor(0xDD, 0xE6, 0xEE));
    QFont msgFont = fwFont;
    // Client language 0 shows the message in Arial at the framework's point size.
    if (KxEnv::current().clientLanguage == 0)
        msgFont = QFont(QStringLiteral("Arial"), fwFont.pointSize());
    // The shadow is created before LabelMsg, so the later sibling lies on top of it, and
    // layoutParts sets it 1 px down and to the right.
    LabelMsgShadow = new QLabel(KxnPanel1);
    LabelMsgShadow->setObjectName(QStringLiteral("LabelMsgShadow"));
    LabelMsgShadow->setTextFormat(Qt::PlainText);
    LabelMsgShadow->setFont(msgFont);
    LabelMsgShadow->setStyleSheet(QStringLiteral("color: #c8d0d8; background: transparent;"));
    LabelMsg = new QLabel(KxnPanel1);
    LabelMsg->setObjectName(QStringLiteral("LabelMsg"));
    LabelMsg->setTextFormat(Qt::PlainText);
    LabelMsg->setFont(msgFont);
    LabelMsg->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kMsgTextColor.name()));

    KxnPanelOp = new QFrame(KxnPanelBdr);
    KxnPanelOp->setObjectName(QStringLiteral("KxnPanelOp"));
    KxnPanelOp->setAutoFillBackground(true);
    {
        QPalette pal = KxnPanelOp->palette();
        pal.setColor(QPalette::Window, KxEnv::schemeColor(KxEnv::kxcNav));
        KxnPanelOp->setPalette(pal);
    }
    GradButtonTime = new TGradButton(KxnPanelOp);
    GradButtonTime->setObjectName(QStringLiteral("GradButtonTime"));
    GradButtonTime->setFont(fwFont);
    GradButtonTime->setGeometry(8, 18, 62, 20);
    styleAnswerButton(GradButtonTime);   // the clock reads like the answer buttons
    GradButtonTime->setText(FormatDateTime(QStringLiteral("hh:nn:ss"), Clock::now()));
    Gauge1 = new QProgressBar(KxnPanelOp);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, 100);
    Gauge1->setTextVisible(false);
    Gauge1->setGeometry(76, 22, 80, 12);
    Gauge1->setVisible(false);

    // Timer1 is started only by startCountdown or SetTimeOut, and only when a time-out is set.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TFormMsgBox::onTick);

    // The drag helper is a child of the box and is deleted along with it; the banner, its icon and
    // the kind row move the box.
    auto *drag = new KxWindowDrag(this);
    for (QWidget *w : {static_cast<QWidget *>(KxnPanelBnr), static_cast<QWidget *>(Image1),
                       static_cast<QWidget *>(KxnPanelKind)})
        drag->addHandle(w);

    if (KxEnv::isLowColor())
        applyLowColour();

    // 360x230 is also the smallest size sizeToText allows. A sliding box is kept far off-screen
    // until showEvent puts it under the work area.
    resize(360, 230);
    if (isSlideMode())
        move(-10000, -10000);
}

TFormMsgBox::~TFormMsgBox() = default;

// Replaces the gradients with flat fills: it clears the dialog's style sheet, recolours the border
// and the banner, hides the icons and the gradient, and gives the three tool rows, the message
// area and the four buttons plain colours.
void TFormMsgBox::applyLowColour()
{
    const QColor moneyGreen(0xC0, 0xDC, 0xC0), teal(0, 128, 128);
    setStyleSheet(QString());
    KxnPanelBdr->setStyleSheet(QStringLiteral("#KxnPanelBdr { background: %1; }").arg(teal.name()));
    KxnPanelBnr->setStyleSheet(QStringLiteral("#KxnPanelBnr { color: yellow; background: %1; }").arg(teal.name()));
    Image1->setVisible(false);
    ImageLogo->setVisible(false);
    GradientFillMsgArea->setVisible(false);
    for (QFrame *f : {KxnPanelKind, KxnPanelLogo, KxnPanelOp}) {
        QPalette pal = f->palette();
        pal.setColor(QPalette::Window, moneyGreen);
        f->setPalette(pal);
    }
    KxnPanel1->setAutoFillBackground(true);
    QPalette pal = KxnPanel1->palette();
    pal.setColor(QPalette::Window, Qt::white);
    KxnPanel1->setPalette(pal);
    for (TGradButton *b : {GradButtonMsg, GradButtonWrn, GradButtonErr, GradButtonTime}) {
        b->setGradColor(moneyGreen);
        b->setFaceColor(moneyGreen);
    }
}

// Each letter becomes one answer button, from left to right; for example code 3 gives three
// buttons for Y, N and C. An unknown code gives no buttons.
QString TFormMsgBox::buttonLetters(int code)
{
    switch (code) {
    case 0: return QStringLiteral("O");
    case 1: return QStringLiteral("OC");
    case 2: return QStringLiteral("ARI");
    case 3: return QStringLiteral("YNC");
    case 4: return QStringLiteral("YN");
    case 5: return QStringLiteral("RC");
    case 256: return QStringLiteral("C");
    default: return QString();
    }
}

QString TFormMsgBox::letterCaption(QChar letter)
{
    switch (letter.toLatin1()) {
    case 'O': return QStringLiteral("确 定");
    case 'C': return QStringLiteral("取 消");
    case 'Y': return QStringLiteral("是");
    case 'N': return QStringLiteral("否");
    case 'R': return QStringLiteral("重 试");
    case 'A': return QStringLiteral("放 弃");
    case 'I': return QStringLiteral("忽 略");
    default: return QString();
    }
}

// The result a button passes to done(); an unknown letter gives 0.
int TFormMsgBox::letterResult(QChar letter)
{
    switch (letter.toLatin1()) {
    case 'O': return 1;
    case 'C': return 2;
    case 'Y': return 6;
    case 'N': return 7;
    case 'R': return 4;
    case 'A': return 3;
    case 'I': return 5;
    default: return 0;
    }
}

// Buttons are aligned to the right at a 64 px pitch with a 62 px width, which leaves 2 px between
// them. Example: a row 356 px wide with 2 buttons puts them at 215 and 279, so the last one ends
// 15 px from the edge.
int TFormMsgBox::answerButtonLeft(int rowWidth, int count, int index)
{
    return rowWidth - count * 64 - 13 + index * 64;
}

QString TFormMsgBox::resolveTitle(const QString &raw)
{
    // A box without a title shows the system name.
    if (raw.isEmpty())
        return KxEnv::systemName();
    bool lookup = false;
    int weight = 0;
    return stripRule(raw, &lookup, &weight);
}

QString TFormMsgBox::resolveMessage(const QString &raw)
{
    QString text = raw;
    // Each '&' becomes a line break before the "~~"/"@@" check, so the prefix has to come before
    // any '&'.
    text.replace(QLatin1Char('&'), QLatin1String("\r\n"));
    bool lookup = false;
    int weight = 0;
    return stripRule(text, &lookup, &weight);
}

bool TFormMsgBox::isSlideMode() const
{
    // A daemon never slides, even when sliding is turned on.
    return KxEnv::isSlideMsgBox() && !KxEnv::runAsDaemon();
}

void TFormMsgBox::SetKind(int kind)
{
    // Setting the kind it already has changes nothing, so the colours and icons are not set again.
    if (kind == m_kind)
        return;
    m_kind = kind;
    // The other tabs are greyed: silver frames, a grey caption that still reads.
    for (TGradButton *b : {GradButtonMsg, GradButtonWrn, GradButtonErr}) {
        b->setHighlightColor(kSilver);
        b->setShadowColor(kSilver);
        b->setSpotLabelColor(greyedKindColor());
        b->setFontColor(greyedKindColor());
    }
    // Kind 2 is the error tab, 1 the warning tab, and any other value the message tab.
    TGradButton *current = kind == 2 ? GradButtonErr : kind == 1 ? GradButtonWrn : GradButtonMsg;
    const QColor c = kind == 2 ? errorKindColor() : (KxEnv::isLowColor() ? QColor(Qt::black) : kMsgTextColor);
    current->setHighlightColor(c);
    current->setShadowColor(c);
    current->setSpotLabelColor(c);
    current->setFontColor(c);
    const QStyle::StandardPixmap icon = kind == 2 ? QStyle::SP_MessageBoxCritical
                                       : kind == 1 ? QStyle::SP_MessageBoxWarning
                                                   : QStyle::SP_MessageBoxInformation;
    Image1->setPixmap(style()->standardIcon(icon).pixmap(20, 20));
    ImageLogo->setPixmap(style()->standardIcon(icon).pixmap(40, 40));   // the logo follows the kind too
}

void TFormMsgBox::SetMsgText(const QString &raw)
{
    m_text = resolveMessage(raw);
    LabelMsg->setText(toDisplay(m_text));
    LabelMsgShadow->setText(toDisplay(m_text));
    // The box grows to fit each new text.
    sizeToText();
}

void TFormMsgBox::SetTitle(const QString &raw)
{
    m_title = resolveTitle(raw);
    LabelTitle->setText(m_title);
    // The trailing spaces keep the right-aligned title away from the banner's edge.
    KxnPanelBnr->setText(m_title + QStringLiteral("   "));
    layoutParts();
}

void TFormMsgBox::sizeToText()
{
    LabelMsg->adjustSize();
    LabelMsgShadow->adjustSize();
    const QSize label = LabelMsg->sizeHint();
    // The box never goes below 360x230. Otherwise it is the text's size plus the fixed rows and
    // the logo column, plus margins of 60 in height and 90 in width.
    const int h = qMax(230, label.height() + KindRowHeight + OpRowHeight + BannerHeight + 60);
    const int w = qMax(360, label.width() + LogoWidth + 90);
    resize(w, h);
    layoutParts();
}

void TFormMsgBox::SetButtons(int code)
{
    // The buttons from an earlier call are deleted first, so calling this again replaces them.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    // A daemon gets no buttons, so Enter and the time-out answer 1 through firstResult.
    if (KxEnv::runAsDaemon())
        return;
    const QString letters = buttonLetters(code);
    for (QChar letter : letters) {
        auto *b = new TGradButton(KxnPanelOp);
        b->setObjectName(QStringLiteral("Button") + letter);
        b->setText(letterCaption(letter));
        b->setModalResult(letterResult(letter));
        b->setFont(KxEnv::frameworkFont());
        styleAnswerButton(b);
        b->resize(62, 20);
        // The lambda captures the button itself, so a click answers with that button's own result.
        connect(b, &QAbstractButton::clicked, this, [this, b] { done(b->modalResult()); });
        b->show();
        m_buttons.append(b);
    }
    layoutButtons();
}

QStringList TFormMsgBox::answerCaptions() const
{
    QStringList list;
    for (const TGradButton *b : m_buttons)
        list << b->text();
    return list;
}

void TFormMsgBox::SetTimeOut(int ms)
{
    // A time-out of zero or less only stores the value. A positive one restarts the count from 0,
    // and starts the timer now only when the box is shown and, in slide mode, has already slid in;
    // otherwise showEvent or slideIn starts it.
    m_timeOut = ms;
    if (ms > 0) {
        m_elapsed = 0;
        Timer1->setInterval(MsgBoxTiming().tickIntervalMs);
        if (isVisible() && !Timer1->isActive() && (!isSlideMode() || m_slidIn))
            Timer1->start();
    }
}

void TFormMsgBox::applyTopMost()
{
    // Flags are changed only before the box is shown, because in Qt setting window flags on a
    // visible widget hides it.
    if (isVisible())
        return;
    setWindowFlag(Qt::WindowStaysOnTopHint, MsgBoxTopMost || !m_buttons.isEmpty());
}

int TFormMsgBox::firstResult() const
{
    // With no buttons the answer is 1.
    return m_buttons.isEmpty() ? 1 : m_buttons.first()->modalResult();
}

void TFormMsgBox::onTick()
{
    // The count goes up by TickMs each tick. For example, with a time-out of 3000 and a TickMs of
    // 100, the first tick shows 97 on the gauge, and the 30th tick reaches 3000 and answers.
    m_elapsed += TickMs;
    if (m_elapsed < m_timeOut) {
        Gauge1->setVisible(true);
        Gauge1->setValue(100 - qRound(double(m_elapsed) / m_timeOut * 100));
        return;
    }
    Gauge1->setValue(0);
    Timer1->stop();
    done(firstResult());
}

void TFormMsgBox::layoutParts()
{
    // The banner sits on top, then the kind row, with the operation row at the bottom. The body in
    // between is split into the logo column on the left and the message area, and all of it lies
    // inside a BorderWidth margin.
    const int w = width(), h = height();
    KxnPanelBdr->setGeometry(0, 0, w, h);
    const QRect in(BorderWidth, BorderWidth, w - 2 * BorderWidth, h - 2 * BorderWidth);
    KxnPanelBnr->setGeometry(in.x(), in.y(), in.width(), BannerHeight);
    KxnPanelKind->setGeometry(in.x(), in.y() + BannerHeight, in.width(), KindRowHeight);
    const int bodyTop = in.y() + BannerHeight + KindRowHeight;
    const int bodyHeight = in.height() - BannerHeight - KindRowHeight - OpRowHeight;
    KxnPanelOp->setGeometry(in.x(), in.bottom() + 1 - OpRowHeight, in.width(), OpRowHeight);
    KxnPanelLogo->setGeometry(in.x(), bodyTop, LogoWidth, bodyHeight);
    KxnPanel1->setGeometry(in.x() + LogoWidth, bodyTop, in.width() - LogoWidth, bodyHeight);
    GradientFillMsgArea->setGeometry(0, 0, KxnPanel1->width(), KxnPanel1->height());
    const QSize label = LabelMsg->sizeHint();
    // The text is centred in the message area but kept at least 8 px from its top-left corner when
    // it is larger than the area.
    const int lx = qMax(8, (KxnPanel1->width() - label.width()) / 2);
    const int ly = qMax(8, (KxnPanel1->height() - label.height()) / 2);
    LabelMsg->setGeometry(lx, ly, label.width(), label.height());
    LabelMsgShadow->setGeometry(lx + 1, ly + 1, label.width(), label.height());
    LabelTitle->adjustSize();
    // The hidden title label is kept 17 px from the right end of the kind row and centred in its
    // height.
    LabelTitle->move(KxnPanelKind->width() - 17 - LabelTitle->width(), (KindRowHeight - LabelTitle->height()) / 2);
    layoutButtons();
}

void TFormMsgBox::layoutButtons()
{
    const int n = m_buttons.size();
    for (int i = 0; i < n; ++i)
        m_buttons[i]->setGeometry(answerButtonLeft(KxnPanelOp->width(), n, i), 18, 62, 20);
}

void TFormMsgBox::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    layoutParts();
}

QRect TFormMsgBox::workArea() const
{
    // The box's own screen is preferred, then the primary screen, then a fixed 800x600 area when
    // there is no screen at all.
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 800, 600);
}

void TFormMsgBox::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The box is brought to the front only when it stays on top, and not on the offscreen
    // platform, where there is nothing to raise.
    if ((MsgBoxTopMost || !m_buttons.isEmpty()) && QGuiApplication::platformName() != QLatin1String("offscreen"))
        raise();
    GradButtonTime->setText(FormatDateTime(QStringLiteral("hh:nn:ss"), Clock::now()));
    // A sliding box counts down once it has slid in; a centred one from being shown.
    if (!isSlideMode())
        startCountdown();
    const QRect wa = workArea();
    if (isSlideMode()) {
        // The box starts at the right edge with its top on the work area's last pixel row. slideIn
        // is posted through a zero timer, so it runs only after the showing has finished.
        move(wa.x() + wa.width() - width(), wa.y() + wa.height() - 1);
        m_slideCounter = 0;
        m_slidIn = false;
        QTimer::singleShot(0, this, &TFormMsgBox::slideIn);
    } else {
        move(wa.center() - QPoint(width() / 2, height() / 2));
    }
    // The report is also posted, so the picture is taken after the box has been drawn.
    if (m_reportOnShow)
        QTimer::singleShot(0, this, [this] { WriteErrorReport(); });
}

void TFormMsgBox::slideIn()
{
    // The slide stops if the box was hidden or is closing.
    if (!isVisible() || m_closing)
        return;
    const QRect wa = workArea();
    const int bottom = wa.y() + wa.height();
    ++m_slideCounter;
    // The step grows with the count: steps 1 to 3 move 1 px, 4 to 7 move 2 px, and 8 to 10 move 3
    // px. The last move snaps the box's bottom onto the work area's bottom.
    const int step = m_slideCounter * 3 / 11 + 1;
    if (y() + height() - bottom > step) {
        move(x(), y() - step);
        QTimer::singleShot(MsgBoxTiming().slideStepMs, this, &TFormMsgBox::slideIn);
    } else {
        move(x(), bottom - height());
        m_slidIn = true;
        startCountdown();
    }
}

bool TFormMsgBox::isCountingDown() const
{
    return Timer1->isActive();
}

void TFormMsgBox::startCountdown()
{
    if (m_timeOut > 0 && !Timer1->isActive()) {
        Timer1->setInterval(MsgBoxTiming().tickIntervalMs);
        Timer1->start();
    }
}

// Blocks in a nested event loop while the box moves down every slideStepMs, until its top reaches
// 2 px above the work area's bottom or it is hidden. The counter goes down from where slideIn left
// it, so the steps shrink to 1 px.
void TFormMsgBox::slideOut()
{
    const QRect wa = workArea();
    const int limit = wa.y() + wa.height() - 2;
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(MsgBoxTiming().slideStepMs);
    connect(&timer, &QTimer::timeout, &loop, [&] {
        if (y() >= limit || !isVisible()) {
            loop.quit();
            return;
        }
        m_slideCounter = qMax(0, m_slideCounter - 1);
        move(x(), y() + m_slideCounter * 3 / 11 + 1);
    });
    timer.start();
    loop.exec();
}

void TFormMsgBox::done(int r)
{
    // The guard stops a second answer, from a click or a tick during the slide-out's nested loop,
    // from closing the box again.
    if (m_closing)
        return;
    m_closing = true;
    Timer1->stop();
    // Pending events run before the slide. An answer they trigger returns at the guard above.
    QCoreApplication::processEvents();
    if (isSlideMode() && isVisible())
        slideOut();
    QDialog::done(r);
    // The flag is cleared after closing, so the same box can be shown and answered again.
    m_closing = false;
}

void TFormMsgBox::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter answers like the first button, which is also what the time-out answers.
        done(firstResult());
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        e->accept();   // the box has no cancel key; only its buttons answer
        return;
    }
    QDialog::keyPressEvent(e);
}

QString TFormMsgBox::WriteErrorReport()
{
    if (KxEnv::runAsDaemon())
        return QString();
    // The report is written even from a hidden box. The signal goes out only when at least one
    // file was written, and the picture's path is returned (empty when none).
    const KxErrorReportFiles files = KxnWriteErrorReport();
    if (!files.pictureFile.isEmpty() || !files.textFile.isEmpty())
        Q_EMIT errorReportWritten(files.pictureFile, files.textFile);
    return files.pictureFile;
}
