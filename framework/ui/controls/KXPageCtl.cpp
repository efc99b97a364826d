/*
 * Paints a tab widget in scheme colours. The tab bar draws each tab itself: a fill the control
 * picks from the tab's distance to the current tab, a frame lit from the top left, and a caption
 * colour for the hot, current or other tab made readable on that fill. The control draws its own
 * pane and keeps the "(&n)" accelerators in step with tab positions as pages come and go.
 */
#include "framework/ui/controls/KXPageCtl.h"

#include "framework/core/boxes/KxColorUtil.h"
#include "framework/core/env/KxEnvAccess.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>

KxnPageTabBar::KxnPageTabBar(KxnPageControl *owner)
    : QTabBar(owner)
    , m_owner(owner)
{
    setMouseTracking(true);   // hot tracking
}

void KxnPageTabBar::setHot(int index)
{
    if (index == m_hot)
        return;
    m_hot = index;
    update();
}

void KxnPageTabBar::mouseMoveEvent(QMouseEvent *e)
{
    setHot(tabAt(e->position().toPoint()));
    QTabBar::mouseMoveEvent(e);
}

void KxnPageTabBar::leaveEvent(QEvent *e)
{
    setHot(-1);
    QTabBar::leaveEvent(e);
}

QSize KxnPageTabBar::tabSizeHint(int index) const
{
    // Captions may hold "\r\n" breaks (side-tab accelerators add one). Each line adds 20 pixels of
    // height, and the widest line, ampersands removed, plus 12 gives the width, never below 76;
    // "Orders\r\n(&2)" is 40 high.
    const QStringList lines = tabText(index).split(QStringLiteral("\r\n"));
    const int h = 20 * qMax<qsizetype>(1, lines.size());
    const QFontMetrics fm(font());
    int w = 76;
    for (const QString &l : lines)
        w = qMax(w, fm.horizontalAdvance(QString(l).remove(QLatin1Char('&'))) + 12);
    return QSize(w, h);
}

void KxnPageTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        p.fillRect(r, m_owner->tabShade(i));
        // Lit from the top left: highlight on the top and left edges, shadow on the others.
        p.setPen(m_owner->frameHighlightColor());
        p.drawLine(r.bottomLeft(), r.topLeft());
        p.drawLine(r.topLeft(), r.topRight());
        p.setPen(m_owner->frameShadowColor());
        p.drawLine(r.topRight(), r.bottomRight());
        p.drawLine(r.bottomRight(), r.bottomLeft());
        // The current tab wins over the hot one, and ReadableTextColor then adjusts the chosen
        // colour against the tab's fill.
        const QColor text = i == currentIndex() ? m_owner->selectedTextColor()
                            : i == m_hot        ? m_owner->hotTrackTextColor()
                                                : m_owner->unselectedTextColor();
        p.setPen(ReadableTextColor(text, m_owner->tabShade(i)));
        QString caption = tabText(i);
        // Breaks become "\n" so each caption line gets its own row; TextShowMnemonic underlines
        // the accelerator digit instead of showing '&'.
        caption.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        p.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, caption);
    }
}

KxnPageControl::KxnPageControl(QWidget *parent)
    : QTabWidget(parent)
{
    setTabBar(new KxnPageTabBar(this));
    setFont(KxEnv::frameworkFont());
    m_hotText = KxEnv::schemeColor(KxEnv::kxcPgCtlTabFontSpot);
    m_selText = KxEnv::schemeColor(KxEnv::kxcPgCtlTabFont);
    m_unselText = KxEnv::darken(m_color, 160);
}

QRect KxnPageControl::paneRect() const
{
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this);
}

void KxnPageControl::paintEvent(QPaintEvent *)
{
    // Drawn here rather than by the platform style, whose pane frame has translucent
    // lines that cost a millisecond per paint on a form-sized control.
    const QRect pane = paneRect();
    if (pane.isEmpty())
        return;
    QPainter p(this);
    p.fillRect(pane, m_color);
    p.setPen(m_frameBorder);
    p.drawRect(pane.adjusted(0, 0, -1, -1));
}

QString KxnPageControl::accelerator(int index) const
{
    const QString acc = QStringLiteral("(&%1)").arg(index + 1);
    // The index is zero-based, so the first page gets "(&1)"; beside side tabs the number goes on
    // its own line.
    return sideTabs() ? QStringLiteral("\r\n") + acc : acc;
}

void KxnPageControl::addAccelerators()
{
    // Numbered by position: a page inserted or removed renumbers the pages after it.
    static const QRegularExpression added(QStringLiteral("(\\r\\n)?\\(&\\d+\\)$"));
    for (int i = 0; i < count(); ++i) {
        QString caption = tabText(i);
        // Only a suffix of this form is stripped, with its line break. A caption that still has
        // its own '&' gets no number. Example: a page moved from index 0 to 1 goes "Data(&1)",
        // then "Data", then "Data(&2)".
        caption.remove(added);
        if (!caption.contains(QLatin1Char('&')))
            caption += accelerator(i);
        if (caption != tabText(i))
            setTabText(i, caption);
    }
    m_applied = true;
}

void KxnPageControl::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    if (m_accelerators)
        addAccelerators();
}

void KxnPageControl::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    if (m_accelerators)
        addAccelerators();
}

void KxnPageControl::removeAccelerators()
{
    for (int i = 0; i < count(); ++i) {
        QString caption = tabText(i);
        caption.remove(accelerator(i));
        setTabText(i, caption);
    }
    m_applied = false;
}

void KxnPageControl::setAccelerators(bool on)
{
    if (on == m_accelerators)
        return;
    m_accelerators = on;
    if (on)
        addAccelerators();
    else
        removeAccelerators();
}

void KxnPageControl::Loaded()
{
    m_hotText = KxEnv::schemeColor(KxEnv::kxcPgCtlTabFontSpot);
    m_selText = KxEnv::schemeColor(KxEnv::kxcPgCtlTabFont);
    // In low-colour mode the frame keeps its colours and unselected text takes a scheme colour.
    // Otherwise the frame and unselected text derive from Color as it is now, so a later setColor
    // does not recompute them.
    if (KxEnv::isLowColor()) {
        m_unselText = KxEnv::schemeColor(KxEnv::kxcPgCtlTabUnselFont);
    } else {
        m_frameHi = KxEnv::lighten(m_color, 48);
        m_frameShadow = KxEnv::darken(m_color, 48);
        m_unselText = KxEnv::darken(m_color, 160);
    }
    update();
    if (count() > 0)
        setCurrentIndex(0);
    if (m_accelerators)
        addAccelerators();
}

QColor KxnPageControl::tabShade(int index) const
{
    const int active = currentIndex();
    if (index == active)
        return m_color;
    if (KxEnv::isLowColor())
        return KxEnv::schemeColor(KxEnv::kxcPgCtlTabUnsel);
    // Other tabs are darkened by 64/count per tab of distance beyond the neighbours, with count at
    // least 1. Example: 4 tabs, current 0: tab 1 is not darkened, tab 3 by (3-1)*16 = 32. Past 64
    // tabs the step is 0. In low-colour mode all other tabs share one scheme colour.
    const int n = qMax(1, count());
    return KxEnv::darken(KxEnv::schemeColor(KxEnv::kxcPgCtlTab), (qAbs(index - active) - 1) * (64 / n));
}
