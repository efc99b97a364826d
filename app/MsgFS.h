#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class KxnPanel;
class KxnMemo;
class KxnNavigatorDock;
class KxnNavigator;

// The manual-send window: the operator types a mobile number and a text, and
// "发送" queues them as a pending EVENTS row on con1, which the poll sends
// like any other. It sends nothing itself.
class TMsgFSFrm : public QDialog
{
    Q_OBJECT
public:
    using EriGenerator = std::function<QString()>;
    // Run before a row is appended (the server makes sure con1 is on its current file).
    using BeforeQueue = std::function<void()>;

    enum class QueueResult {
        Queued,     // one row appended
        NoNumber,   // number field empty
        BadNumber,  // not 11 digits: the poll would never send it
        NoText,     // message text empty
        Failed,     // database error (lastError())
    };
    Q_ENUM(QueueResult)

    explicit TMsgFSFrm(QWidget *owner = nullptr, const QString &connectionName = QStringLiteral("con1"));
    ~TMsgFSFrm() override;

    // Identifier source of new rows (default: the framework's NewERI for table 9999).
    void setEriGenerator(EriGenerator generator) { m_eri = std::move(generator); }
    void setBeforeQueue(BeforeQueue beforeQueue) { m_beforeQueue = std::move(beforeQueue); }

    // Creates the window owned by `owner`, shows it modally and frees it when
    // the modal loop ends (also when showing raises).
    static int ShowModal(QWidget *owner, const QString &connectionName = QStringLiteral("con1"),
                         EriGenerator generator = {}, BeforeQueue beforeQueue = {});

    QString lastError() const { return m_lastError; }

    // The form's components.
    KxnPanel *kxnpnl1 = nullptr;
    QLabel *lbl1 = nullptr;
    QLineEdit *edt1 = nullptr;
    KxnMemo *M1 = nullptr;
    KxnNavigatorDock *kxnvgtrdck1 = nullptr;
    KxnNavigator *KxnNavigator1 = nullptr;

public Q_SLOTS:
    // The tool bar's click: "SEND" queues the message and says what happened;
    // any other button closes the window.
    void KxnNavigator1BtnClick(QObject *sender, const QString &btnName);

    // Checks the two fields and appends the pending row.
    QueueResult QueueMessage();

private:
    QString m_connectionName;
    EriGenerator m_eri;
    BeforeQueue m_beforeQueue;
    QString m_lastError;
};
