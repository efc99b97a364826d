#pragma once

#include <QDialog>
#include <QPoint>

class QLabel;
class QTimer;
class KxnPanel;
class KxnLabel;
class KxnCapsuleBtn;
class KxnMome;

// The field help window: shows a field's help text at the mouse and closes
// itself after a countdown. One owner: the caller creates it (on the stack or
// with unique_ptr) and frees it; closing never frees it.
class TFormFldHelp : public QDialog
{
    Q_OBJECT
public:
    explicit TFormFldHelp(QWidget *owner = nullptr);

    void SetHelpText(const QString &text);
    QString helpText() const;
    // Window position for the cursor: kept 10 pixels from the right and 30 from the bottom.
    static QPoint placeAt(const QPoint &cursor, const QSize &window, const QSize &screen);
    void setTickInterval(int ms);
    QString leftTimeText() const;
    int ticks() const { return m_ticks; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void onTick();

    KxnPanel *KxnPanel1;
    KxnLabel *KxnLabel1;
    KxnPanel *KxnPanel2;
    KxnCapsuleBtn *KxnCapsuleBtnClose;
    QLabel *LabelLeftTime;
    KxnPanel *KxnPanel3;
    KxnMome *KxnMomeContent;
    QTimer *Timer1;
    int m_ticks = 0;
};
