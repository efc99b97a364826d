#pragma once

// The orders form's pages: the browse page with its quick search, scheme button and
// detail pane of the lines, the search page, and the order's own page holding the head and
// the lines, whose customer is picked through the lookup window.

#include <QObject>

class KxnDbBtnEdit;
class KxnDbPageControl;
class KxnDBBrwPanel;
class KxnDBSrhPanel;

class TOrdersFormPages : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    KxnDbPageControl *Control = nullptr;   // pages 浏览, 查询, 详细资料
    KxnDBBrwPanel *Browse = nullptr;
    KxnDBSrhPanel *Search = nullptr;
    KxnDbBtnEdit *CustLookup = nullptr;   // the form's customer edit
};
