#pragma once

// TKxShowPrnHis ("历史打印"): who printed one record and when. The record navigator opens it
// from its print menu with the current record's ERI. The rows of PRNHISTORY (written by
// the base form when a report prints on a form's behalf) are shown by user code and,
// per user, by time, with the user's name from STAFFER (empty for an unknown user).

#include <QDialog>
#include <QString>

class KxnDBGrid;
class KxnNavigator;
class KxnQuery;

namespace kx {
class DataSource;
} // namespace kx

class TKxShowPrnHis : public QDialog
{
    Q_OBJECT
public:
    explicit TKxShowPrnHis(QWidget *parent = nullptr);
    ~TKxShowPrnHis() override;

    // Shows the rows of the record with that ERI (the query opens again).
    void SetDataERI(const QString &eri);
    QString DataERI() const { return m_dataERI; }

    KxnNavigator *KxnNavigator1;
    KxnQuery *KxnQueryPrnHis;
    kx::DataSource *KxnDataSrcPrnHis;
    KxnDBGrid *KxnDBGrid1;

private:
    QString m_dataERI;
};
