#pragma once

#include <QDate>
#include <QLineEdit>
#include <QPointer>

class QCalendarWidget;
class QFrame;

// What the framework's date edits share: the date as text in the system's short date
// format (typed freely, read as the framework reads dates), and a drop-down calendar
// (the button at the right, or Alt+Down) that opens only while the edit may change.
class KxnCustomDateEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QDate Date READ date WRITE setDate)
    Q_PROPERTY(QString Text READ text WRITE setText)
public:
    // fontName: the edit's own font, at the framework's size.
    KxnCustomDateEdit(QWidget *parent, const QString &fontName);

    // The text as a date; invalid when the text is empty or no date.
    QDate date() const;
    // Shows the date (after adjustDate); an invalid date empties the edit.
    void setDate(const QDate &value);

    // The system's short date format (the process-wide date settings).
    static QString FormatDate(const QDate &value);
    static bool ParseDate(const QString &text, QDate &value);

    // Opens the calendar under the edit when the edit may change.
    void ShowCalendar();
    QCalendarWidget *calendar() const { return m_calendar; }
    bool isCalendarShown() const;

Q_SIGNALS:
    // The shown date changed (set, picked, or typed and confirmed).
    void dateChanged(const QDate &value);

protected:
    virtual bool canDropDown() const { return !isReadOnly(); }
    // A date chosen in the calendar.
    virtual void datePicked(const QDate &value) { setDate(value); }
    // Lets a subclass move a date before it is shown.
    virtual void adjustDate(QDate &value) { Q_UNUSED(value); }
    void keyPressEvent(QKeyEvent *e) override;

private:
    QDate m_shownDate;   // the date last set, picked or confirmed
    QPointer<QFrame> m_popup;
    QCalendarWidget *m_calendar = nullptr;
};
