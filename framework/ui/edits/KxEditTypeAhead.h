#pragma once

// KxEditTypeAhead: the type-ahead code lookup of one button edit, with the grid's
// statement (KxTypeAheadQuery) and list (KxTypeAheadPopup). While the edit's field has
// a code domain and the edit may change it, every change of the typed text runs the
// lookup and shows its rows under the edit (above it when there is no room below).
//
//   - Down in an empty edit lists every record the user may use; Down with the list
//     open takes the focus into it, on its first row;
//   - a click or Enter in the list puts that record's code into the edit; Up on the
//     first row or Esc there gives the focus back to the edit;
//   - Enter in the edit takes the code of the list's current row (the first: an exact
//     code is listed first);
//   - Esc in the edit closes the list;
//   - leaving the edit stores the code of the list's current row; a text that matched
//     nothing is refused.
//
// The list goes (it is freed) when the edit is left, unless the focus went into it; when
// the focus leaves the list for anything but the edit, the edit is left as well.

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class QKeyEvent;
class QLineEdit;
class QWidget;
class KxTypeAheadPopup;

class KxEditTypeAhead : public QObject
{
    Q_OBJECT

public:
    explicit KxEditTypeAhead(QLineEdit *edit);
    ~KxEditTypeAhead() override;

    // The code domain of the edit's field (empty: no lookup); asked at each run.
    std::function<QString()> Domain;
    // Whether the edit may change its value now (no lookup otherwise).
    std::function<bool()> CanChange;
    // A record was picked in the list: the edit takes its code.
    std::function<void(const QString &code)> OnPicked;
    // The focus went from the list to something other than the edit.
    std::function<void()> OnLeft;
    // A lookup failed (the database's error).
    std::function<void(const std::exception &e)> OnError;

    // The domain while the lookup applies (the environment's level above 0, a code domain).
    QString activeDomain() const;
    // A key in the edit before the edit sees it; true when it was used up.
    bool key(QKeyEvent *event);
    // The text the edit stores on leaving (see above); the run ends. A text that matched
    // nothing is refused (KxTypeAheadPopup::codeFor) and the run goes on.
    QString validate(const QString &text);
    // Whether the focus is inside the list now.
    bool focusInList() const;
    bool isRunning() const { return m_steps > 0; }
    KxTypeAheadPopup *popup() const;
    // Ends the run and frees the list.
    void end();

private:
    void textEdited(const QString &text);
    // Looks the text up; the list shows when its rows arrive. False when it failed at once.
    bool run(const QString &text);
    void failedLookup(const QString &error);
    void pick(const QString &code);
    void focusChanged(QWidget *old, QWidget *now);

    QPointer<QLineEdit> m_edit;
    QPointer<KxTypeAheadPopup> m_popup;
    QString m_domain;
    int m_steps = 0;
};
