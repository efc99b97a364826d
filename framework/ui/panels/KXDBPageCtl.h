#pragma once

// KxnDbPageControl: the page control of a document form, whose pages are the browse
// page (a KxnDBBrwPanel), the search page (a KxnDBSrhPanel) and the detail pages. While
// the record is being edited (DataState 2 or 3) the user cannot leave the current page;
// otherwise the controller hears "DBPageChanging" first. The browse and search pages are
// built the first time they are shown.

#include "framework/ui/controls/KXPageCtl.h"

#include <QPointer>

class KxnDBBrwPanel;
class KxnDBController;
class KxnDBSrhPanel;
class KxnMsgObj;

class KxnDbPageControl : public KxnPageControl
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObjObject)
    Q_PROPERTY(QObject *DBController READ dbControllerObject WRITE setDBControllerObject)

public:
    explicit KxnDbPageControl(QWidget *parent = nullptr);
    ~KxnDbPageControl() override;

    QObject *KxMsgObjObject() const;
    KxnDBController *DBController() const;
    void SetDBController(KxnDBController *controller);
    QObject *dbControllerObject() const;
    void setDBControllerObject(QObject *controller);

    // Accelerators off, colours from the parent, "AddClient", then the page shown.
    void Loaded();
    bool isLoaded() const { return m_loaded; }
    // Whether the user may leave the current page now (tells the controller when so).
    bool PageChanging();
    KxnDBBrwPanel *BrowsePanel() const;
    KxnDBSrhPanel *SearchPanel() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void pageChanged();
    int dataState() const;

    KxnMsgObj *m_msgObj = nullptr;
    QPointer<KxnDBController> m_controller;
    QPointer<KxnDBBrwPanel> m_browse;
    QPointer<QWidget> m_browsePage;
    QPointer<KxnDBSrhPanel> m_search;
    QPointer<QWidget> m_searchPage;
    bool m_loaded = false;
};
