#pragma once

// kx::DataSetModel: a Qt item model over a DataSet for grids (QTableView).
// Rows are the dataset's rows, columns its visible fields. Reading never
// moves the dataset; an edit moves it to the row, puts it into Edit and sets
// the field through its text (the dataset posts when it leaves the row or
// when its owner posts). It watches the dataset through a DataLink.
//
// Changes reach the views as what they are: a post or an edit is a
// dataChanged of its row, an inserted or appended record an insertion, a
// deleted record (or a cancelled insert) a removal, a field made visible or
// hidden an inserted or removed column, a new label a headerDataChanged. Only
// a change of the whole set (open, close, refresh, the rows loaded anew) is a
// reset. The model knows the rows by their bookmarks, so after any change of
// the set of rows (also one made while the dataset's controls were disabled)
// it reports exactly the rows that came and went.
//
// currentRowChanged() tells where the dataset's current record is whenever
// it moves or rows come and go around it; CurrentRowLink keeps a view's
// current index on it.
//
// A dataset that reads its result part by part shows the rows it read; the views
// read more as they scroll to the end (canFetchMore, fetchMore: FetchBatch rows
// at a time), and rows the dataset read for its own needs (a Locate, a Last)
// show as inserted rows when it next tells its sources of a change. Whatever
// needs every row (an export, grouping, sorting) calls fetchAll(); with
// setLoadAllRecords(true) the model reads every row whenever the dataset opens.

#include "platform/vcl/DataLink.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QHash>
#include <QPointer>

#include <functional>
#include <exception>
#include <memory>
#include <vector>

namespace kx {

class DataSet;
class DataSource;
class Field;

class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit DataSetModel(QObject *parent = nullptr);
    ~DataSetModel() override;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;
    DataSet *dataSet() const;
    Field *fieldAt(int column) const;
    // The column showing a field (-1 when it is not shown).
    int columnOf(const Field *field) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // A cell whose text cannot be had (a field's text handler or format fails) answers
    // FailedCellText(); the failure is logged once with its cause, never thrown to the view.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    static QString FailedCellText() { return QStringLiteral("#ERR"); }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The flags of the cells of a column shown: they do not depend on the row (a proxy over
    // many rows asks them without making the cell's index).
    Qt::ItemFlags cellFlags(int column) const;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Reads every row that remains and shows it. False when the dataset could not read
    // them, with the reason in lastError().
    bool fetchAll();
    bool loadAllRecords() const { return m_loadAll; }
    // Every row read whenever the dataset opens (a grid that loads all records).
    void setLoadAllRecords(bool on);

    // The row of the dataset's current record (-1 when there is none).
    int currentRow() const { return m_current; }
    // Moves the dataset to the record of a row (a pending edit is posted
    // first). False when the dataset refused, with the reason in lastError().
    bool setCurrentRow(int row);
    // True while the model is reporting rows that came or went: the views'
    // own reactions to it (a selection model moving its current index off a
    // removed row) are no moves of the user's.
    bool changingRows() const { return m_changing; }

    // The message of the last refused edit or move, or of rows that could not be read
    // (empty after a successful one).
    QString lastError() const { return m_lastError; }
    // The same failure as the exception it was (a database gone is SqlConnectionError, for
    // whoever decides); null after a successful one or a silent abort.
    std::exception_ptr lastFailure() const { return m_lastFailure; }

Q_SIGNALS:
    // The current record is at row now (it moved, or rows came or went).
    void currentRowChanged(int row);

private:
    mutable QSet<QString> m_failuresLogged;
    class Link;
    friend class Link;
    void rebuild();
    enum class RowsFollowed { Same, Reported, Reset };
    // Reports the rows added or removed since the model last looked.
    RowsFollowed followRows();
    void followColumns(bool labels);
    void followCurrent(bool always);
    void rowsChanged(int values);
    void recordChanged(Field *field);
    void rowValuesChanged(int first, int last);
    // Runs a reading of the dataset's rows, keeping what it throws in m_lastError.
    bool readRows(const std::function<void(DataSet &)> &read);
    bool moveTo(DataSet *ds, int row);
    // The dataset's row shown at a row of the model (-1: none).
    int dataSetRow(int row) const;

    std::unique_ptr<Link> m_link;
    QList<QPointer<Field>> m_columns;
    std::vector<quint64> m_rows; // bookmarks of the rows as the views know them
    quint64 m_version = 0;       // the dataset's row-set version they correspond to
    int m_current = -1;
    bool m_loadAll = false;
    QString m_lastError;
    std::exception_ptr m_lastFailure;
    // While rows are being reported: rows before m_prefix and the last
    // m_suffix rows are unchanged; the others are found by bookmark.
    bool m_changing = false;
    int m_prefix = 0;
    int m_suffix = 0;
    int m_dataSetRows = 0;
    QHash<quint64, int> m_middle;
};

} // namespace kx
