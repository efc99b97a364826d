#pragma once

// KxTypeAhead: the type-ahead code lookup of one grid. In a cell whose field's
// domain is a code domain (KxTypeAheadQuery::domains()) and while the environment's
// TypeAheadLevel is above 0, every change of the typed text runs the lookup and
// shows its rows in a popup beside the cell. Down takes the focus into the popup;
// a click or Enter there puts that record's code into the field; Esc closes the
// popup. Leaving the cell (Enter, Tab, a click elsewhere) stores the code picked,
// else the first code listed (an exact code is listed first); a text that matched
// nothing is refused, a blank text stores no code. The popup goes when the grid loses
// the focus to anything else.

#include <QObject>
#include <QPointer>
#include <QString>

class QKeyEvent;
class QLineEdit;
class KxnDBGrid;
class KxnDBGridColumn;
class KxTypeAheadPopup;

class KxTypeAhead : public QObject
{
    Q_OBJECT

public:
    explicit KxTypeAhead(KxnDBGrid *grid);
    ~KxTypeAhead() override;

    // The column's code domain when the lookup applies to it (empty otherwise).
    QString domainOf(const KxnDBGridColumn *column) const;
    // A cell editor of the column was opened: its typing runs the lookup.
    void attach(QLineEdit *editor, KxnDBGridColumn *column);
    // A key in the cell editor before the editor sees it; true when it was used.
    bool editorKey(QKeyEvent *event);
    // The text a cell of the column stores on leaving (see above); the run ends. A text that
    // matched nothing is refused (KxTypeAheadPopup::codeFor) and the run goes on.
    QString validate(KxnDBGridColumn *column, const QString &text);
    // Whether a lookup is running (text typed since the cell was entered).
    bool isRunning() const { return m_steps > 0; }
    KxTypeAheadPopup *popup() const;
    // Ends the run and frees the popup.
    void end();

private:
    void textEdited(const QString &text);
    void pick(const QString &code);
    void focusChanged(QWidget *now);

    KxnDBGrid *m_grid;
    QPointer<QLineEdit> m_editor;
    QPointer<KxnDBGridColumn> m_column;
    QPointer<KxTypeAheadPopup> m_popup;
    QString m_domain;
    QString m_chosen;
    int m_steps = 0;
    bool m_picking = false;
};
