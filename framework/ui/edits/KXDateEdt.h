#pragma once

#include "framework/ui/edits/KxCustomDateEdit.h"

class KxnEditPopupMenu;

// The framework's plain date edit. Once loaded (Loaded(), or its first showing) its
// EditType may preset the date: today, or the smallest or largest date of the column
// EditForTable.EditForField under EditForTableCnd. On a report form (unless
// isOmitSysInfoDate) every date is kept within the open period: a date before the
// environment's MinEditDate becomes MinEditDate, then a date not after the closing
// date becomes the day after it.
class KxnDateEdit : public KxnCustomDateEdit
{
    Q_OBJECT
    Q_PROPERTY(KxDtEdtTypeValue EditType READ editType WRITE setEditType)
    Q_PROPERTY(QString EditForTable MEMBER m_editForTable)
    Q_PROPERTY(QString EditForField MEMBER m_editForField)
    Q_PROPERTY(QString EditForTableCnd MEMBER m_editForTableCnd)
    Q_PROPERTY(bool isOmitSysInfoDate MEMBER m_omitSysInfoDate)
public:
    enum KxDtEdtTypeValue { kxdtedNone, kxdtedBegin, kxdtedEnd, kxdtedToday };
    Q_ENUM(KxDtEdtTypeValue)

    explicit KxnDateEdit(QWidget *parent = nullptr);

    KxDtEdtTypeValue editType() const { return m_editType; }
    void setEditType(KxDtEdtTypeValue type) { m_editType = type; }
    KxnEditPopupMenu *popupMenu() const { return m_menu; }

    // Applies EditType (once); a failing column query raises with its cause.
    void Loaded();
    bool isLoaded() const { return m_loaded; }
    // Whether the edit sits on a report form.
    bool isOnReportForm() const;

protected:
    void adjustDate(QDate &value) override;
    void showEvent(QShowEvent *e) override;

private:
    KxnEditPopupMenu *m_menu;
    KxDtEdtTypeValue m_editType = kxdtedNone;
    QString m_editForTable, m_editForField, m_editForTableCnd;
    bool m_omitSysInfoDate = false;
    bool m_loaded = false;
};
