#pragma once

// TFormDbSrhItem: the input window of one inquiry key on the search page. One row per
// field of the key: a label, then one edit, or two edits with " ~ " between them for a
// range. Date fields get date edits; fields whose domain refers to a table get button
// edits that open the lookup window; others text edits. "确定" applies, "清除条件"
// empties every edit, "取消" closes. Enter moves to the next edit and acts as "确定" on
// the last.

#include <QDialog>
#include <QList>

class KxnDbIqKy;
class KxnNavigator;
class KxnPanel;
class QLabel;

namespace kx {
class DataSet;
}

struct KxRangeValue;

class TFormDbSrhItem : public QDialog
{
    Q_OBJECT
public:
    // Builds the rows of the key; dataSet supplies the fields' domains (may be null).
    TFormDbSrhItem(KxnDbIqKy *key, kx::DataSet *dataSet, QWidget *parent = nullptr);

    KxnNavigator *Navigator() const { return m_nav; }
    KxnPanel *InputPanel() const { return m_input; }
    // The edits of a row: the first, and the second (null for one edit).
    QWidget *FirstEdit(int row) const { return m_rows.value(row).first; }
    QWidget *SecondEdit(int row) const { return m_rows.value(row).second; }
    int RowCount() const { return int(m_rows.size()); }
    // The lower and upper values, in the key's field order.
    void Values(QList<KxRangeValue> &lower, QList<KxRangeValue> &upper) const;
    // Empties every edit ("清除条件").
    void ClearValues();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeEdit(const QString &kind, const QString &referTable, const QString &referField);
    void buttonClicked(const QString &name);

    KxnNavigator *m_nav = nullptr;
    KxnPanel *m_input = nullptr;
    QStringList m_fieldNames;
    QList<bool> m_isDate;
    QList<QPair<QWidget *, QWidget *>> m_rows;
    QList<QWidget *> m_order;
};
