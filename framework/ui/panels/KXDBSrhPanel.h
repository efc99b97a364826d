#pragma once

// KxnDBSrhPanel: the search page ("说明") of a document form. It shows the HTML page
// "Prc/DbSrh.htm" of the HTML folder with the process description put in (without its
// relabelling directive); the page's
// links "IQR:<n>" open the input window of inquiry key n of the table (the keys come
// from the table's schema; a user denied the query right is refused before it opens).
// The values entered become a range condition in the master
// data set's SQLWhere, the data set is ordered by the key's fields, and the controller
// hears "AssignRange", after which the browse page shows the range.

#include "framework/ui/controls/KXPanel.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <memory>

class KxnDBController;
class KxnDbIqTb;
class KxnHtmlViewer;
class KxnMsgObj;
class TFormDbSrhItem;

class KxnDBSrhPanel : public KxnPanel
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObjObject)
    Q_PROPERTY(QObject *DBController READ dbControllerObject WRITE setDBControllerObject)
    Q_PROPERTY(QObject *Process READ process WRITE SetProcess)

public:
    explicit KxnDBSrhPanel(QWidget *parent = nullptr);
    ~KxnDBSrhPanel() override;

    QObject *KxMsgObjObject() const;
    KxnDBController *DBController() const;
    void SetDBController(KxnDBController *controller);
    QObject *dbControllerObject() const;
    void setDBControllerObject(QObject *controller);
    QObject *process() const { return m_process; }
    Q_INVOKABLE void SetProcess(QObject *process);

    // Shows the page (once, with a process).
    void ShowPage();
    // Names the page that holds the panel "说明" (its caption and its tab), whenever the
    // page is already in its page control.
    Q_INVOKABLE void RelabelPage();
    KxnHtmlViewer *Viewer() const { return m_viewer; }
    // The table's inquiry keys (built from the schema on first use; null without one).
    KxnDbIqTb *IqTable();
    // The input window of key n (made once).
    TFormDbSrhItem *InputWindow(int keyIndex);
    // The link of the page: "IQR:<n>" opens key n's window; other links are left alone.
    void LinkClicked(const QString &link);
    // Applies the values of key n's window as the range (refused, with the record
    // navigator's box, for a user denied the query right "I").
    void ApplyRange(int keyIndex);
    // Whether the user may query in the form's process; shows the refusal when not.
    bool QueryAllowed() const;
    QString RangeText() const { return m_range; }
    QString OrderText() const { return m_order; }

    // The window's modal run; tests replace it to answer without a window.
    static void SetInputRunner(std::function<int(TFormDbSrhItem *window)> runner);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void handleMsg(const QString &msg);

    KxnMsgObj *m_msgObj = nullptr;
    QPointer<KxnDBController> m_controller;
    QPointer<QObject> m_process;
    KxnHtmlViewer *m_viewer = nullptr;
    std::unique_ptr<KxnDbIqTb> m_iq;
    QHash<int, TFormDbSrhItem *> m_windows;
    QString m_range, m_order;
    bool m_shown = false;
};
