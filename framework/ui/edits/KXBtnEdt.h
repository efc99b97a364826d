#pragma once

#include <QLineEdit>

#include <functional>

class KxnEditPopupMenu;
class KxnMsgObj;

// The framework's button edit: a text with a button that opens the lookup window on
// EditForTable (choosing EditForField under EditForTableCnd); Shift+F4 does the same.
// The lookup writes the chosen value and sends "AFTERSELECTED", which fires
// AfterSelected. Once loaded (Loaded(), or its first showing) its EditType may preset
// the smallest or largest value of that column. For the account subjects ("ACCSUBJ") a
// typed four-character number gets its point appended. The popup offers the clipboard
// and "开启资料" for the record the text names.
class KxnBtnEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(KxBtnEdtTypeValue EditType READ editType WRITE setEditType)
    Q_PROPERTY(QString EditForTable READ editForTable WRITE setEditForTable)
    Q_PROPERTY(QString EditForField MEMBER m_editForField)
    Q_PROPERTY(QString EditForTableCnd MEMBER m_editForTableCnd)
    Q_PROPERTY(bool isForSubjNo MEMBER m_forSubjNo)
    Q_PROPERTY(bool isDisableDetail MEMBER m_disableDetail)
    Q_PROPERTY(bool isForeignerOpenable MEMBER m_foreignerOpenable)
public:
    enum KxBtnEdtTypeValue { kxbtedNone, kxbtedBegin, kxbtedEnd };
    Q_ENUM(KxBtnEdtTypeValue)

    explicit KxnBtnEdit(QWidget *parent = nullptr);

    QObject *KxMsgObj() const;
    KxBtnEdtTypeValue editType() const { return m_editType; }
    void setEditType(KxBtnEdtTypeValue type) { m_editType = type; }
    QString editForTable() const { return m_editForTable; }
    // "ACCSUBJ" switches isForSubjNo on (another table leaves it as it is).
    void setEditForTable(const QString &table);
    bool isForSubjNo() const { return m_forSubjNo; }
    KxnEditPopupMenu *popupMenu() const { return m_menu; }

    // Applies EditType (once); a failing column query raises with its cause.
    void Loaded();
    bool isLoaded() const { return m_loaded; }
    // Opens the lookup window (when one is registered, the table and key field are set
    // and a repository exists): BeforeSelect, then the lookup.
    void DoLookup();
    bool canOpenRecord() const;
    void openRecord();

    std::function<void(KxnBtnEdit *sender)> BeforeSelect;
    std::function<void(KxnBtnEdit *sender)> AfterSelected;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    KxnMsgObj *m_msgObj;
    KxnEditPopupMenu *m_menu;
    KxBtnEdtTypeValue m_editType = kxbtedNone;
    QString m_editForTable, m_editForField, m_editForTableCnd;
    bool m_forSubjNo = false;
    bool m_disableDetail = false;
    bool m_foreignerOpenable = true;
    bool m_loaded = false;
};
