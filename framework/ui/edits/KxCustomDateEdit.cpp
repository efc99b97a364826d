/*
 * Line edit that holds a date as text in the short date format of the global format settings, with
 * a drop-down arrow that opens a calendar popup. setDate passes every valid date through the
 * virtual adjustDate, then shows it and emits dateChanged only when the date differs from the last
 * one emitted. The popup is built on first use and reports picks through the virtual datePicked.
 * canDropDown lets a subclass refuse to open it.
 */
#include "framework/ui/edits/KxCustomDateEdit.h"

#include "framework/ui/edits/KxEditLook.h"
#include "platform/vcl/DelphiFormat.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// The drop-down button's arrow.
QIcon dateEditArrowIcon()
{
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(64, 64, 64));
    // A downward-pointing triangle inside the 12 by 12 pixmap.
    p.drawPolygon(QPolygonF({QPointF(2, 4), QPointF(10, 4), QPointF(6, 9)}));
    return QIcon(pm);
}

} // namespace

KxnCustomDateEdit::KxnCustomDateEdit(QWidget *parent, const QString &fontName)
    : QLineEdit(parent)
{
    resize(width(), KxEditLook::EditHeight);
    setFont(KxEditLook::font(fontName));
    QAction *drop = addAction(dateEditArrowIcon(), QLineEdit::TrailingPosition);
    drop->setToolTip(QStringLiteral("日历"));
    connect(drop, &QAction::triggered, this, &KxnCustomDateEdit::ShowCalendar);
    // On finishing, a readable text is reformatted and adjusted through setDate; an unreadable
    // text is left as typed, and a read-only edit is not touched.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        QDate d;
        if (!isReadOnly() && ParseDate(text(), d))
            setDate(d);
    });
}

QDate KxnCustomDateEdit::date() const
{
    QDate d;
    // An empty or unreadable text yields an invalid date.
    return ParseDate(text(), d) ? d : QDate();
}

void KxnCustomDateEdit::setDate(const QDate &value)
{
    QDate d = value;
    // An invalid date skips adjustDate and is shown as empty text.
    if (d.isValid())
        adjustDate(d);
    const QString shown = FormatDate(d);
    if (shown != text())
        setText(shown);
    // dateChanged fires only on a real change, so setting the same date twice emits once.
    if (d != m_shownDate) {
        m_shownDate = d;
        Q_EMIT dateChanged(d);
    }
}

QString KxnCustomDateEdit::FormatDate(const QDate &value)
{
    return value.isValid() ? FormatDateTime(DelphiFormatSettings::global().shortDateFormat, value) : QString();
}

bool KxnCustomDateEdit::ParseDate(const QString &text, QDate &value)
{
    // A blank text fails before parsing, and a parse that succeeds with an invalid date also
    // fails.
    return !text.trimmed().isEmpty() && TryStrToDate(text, value) && value.isValid();
}

bool KxnCustomDateEdit::isCalendarShown() const
{
    return m_popup && m_popup->isVisible();
}

void KxnCustomDateEdit::ShowCalendar()
{
    // A subclass may refuse the popup, as the data-aware date edit does while its binding cannot
    // change.
    if (!canDropDown())
        return;
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setFrameShape(QFrame::Box);
        auto *layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(1, 1, 1, 1);
        m_calendar = new QCalendarWidget(m_popup);
        m_calendar->setFont(KxEditLook::font(QStringLiteral("宋体")));
        m_calendar->setGridVisible(true);
        layout->addWidget(m_calendar);
        // Activation (Enter or double click) and a single click both close the popup and hand the
        // date to datePicked.
        connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate &d) {
            m_popup->hide();
            datePicked(d);
        });
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate &d) {
            m_popup->hide();
            datePicked(d);
        });
    }
    const QDate current = date();
    // An empty or unreadable text opens the calendar at today.
    m_calendar->setSelectedDate(current.isValid() ? current : QDate::currentDate());
    m_popup->adjustSize();
    // The popup is placed just below the edit's bottom-left corner.
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    m_calendar->setFocus();
}

void KxnCustomDateEdit::keyPressEvent(QKeyEvent *e)
{
    // Alt+Down opens the calendar just as the button does; every other key goes to the line edit.
    if (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) {
        ShowCalendar();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}
