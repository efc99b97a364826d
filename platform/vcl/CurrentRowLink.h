#pragma once

// kx::CurrentRowLink: keeps a view's current row on the data set's current
// record, and moves the data set when the user moves the view's current row.
//
//   auto *model = new kx::DataSetModel(view);  model->setDataSource(source);
//   view->setModel(model);
//   kx::CurrentRowLink::attach(view);   // owned by the view's selection model
//
// The view follows every move of the data set (scrolling, Locate, a post, an
// inserted or deleted record) and stays on the same record while rows come
// and go around it. A click on another row moves the data set there (posting
// a pending edit first); when the data set refuses, the view goes back to the
// data set's record and moveRefused() says why. The current column is kept.
//
// The view may show the model through proxies (sorting, grouping): indexes are
// mapped through the chain of QAbstractProxyModels down to the DataSetModel. A
// view row that stands for no record (a group row) moves nothing.

#include <QItemSelectionModel>
#include <QObject>
#include <QPointer>

class QAbstractItemView;

namespace kx {

class DataSetModel;

class CurrentRowLink : public QObject
{
    Q_OBJECT

public:
    // selection must be a selection model of model or of a proxy chain over it.
    CurrentRowLink(DataSetModel *model, QItemSelectionModel *selection);

    // Links a view showing a DataSetModel, directly or through proxies (nullptr
    // when it shows another model).
    static CurrentRowLink *attach(QAbstractItemView *view);
    // The DataSetModel under a model and its proxies (nullptr when there is none).
    static DataSetModel *sourceModel(QAbstractItemModel *model);

    // How the data set's record is selected when the view follows it
    // (default: the row alone; NoUpdate leaves a multiple selection alone).
    QItemSelectionModel::SelectionFlags selectionFlags() const { return m_flags; }
    void setSelectionFlags(QItemSelectionModel::SelectionFlags flags) { m_flags = flags; }

    QString lastError() const { return m_lastError; }

Q_SIGNALS:
    void moveRefused(const QString &message);

private:
    void followDataSet(int row);
    void followView(const QModelIndex &current);
    // The view's index of a record's row, and the record's row of a view index (-1: none).
    QModelIndex viewIndex(int row, int column) const;
    int recordRow(const QModelIndex &index) const;

    QPointer<DataSetModel> m_model;
    QPointer<QItemSelectionModel> m_selection;
    QItemSelectionModel::SelectionFlags m_flags = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    QString m_lastError;
    bool m_following = false;
};

} // namespace kx
