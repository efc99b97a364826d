/*
 * Keeps a DataSetModel's current record and a view's current index in step, both ways, through any
 * chain of proxy models between them. followDataSet maps the model's row out through the proxies
 * and sets it on the selection model; followView maps the view's current index back to a record
 * row and asks the model to move there. m_following is set around every selection change the link
 * makes itself, so followView ignores that echo. Neither direction acts while the model is
 * changing rows.
 */
#include "platform/vcl/CurrentRowLink.h"

#include "platform/vcl/DataSetModel.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>

namespace kx {

// The selection model is the QObject parent, so the link is deleted with it.
CurrentRowLink::CurrentRowLink(DataSetModel *model, QItemSelectionModel *selection)
    : QObject(selection), m_model(model), m_selection(selection)
{
    // The selection model's model must lead, through proxies only, to this DataSetModel.
    Q_ASSERT(model && selection && sourceModel(const_cast<QAbstractItemModel *>(selection->model())) == model);
    connect(model, &DataSetModel::currentRowChanged, this, &CurrentRowLink::followDataSet);
    connect(selection, &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { followView(current); });
    // Brings the view to the model's current row at once.
    followDataSet(model->currentRow());
}

DataSetModel *CurrentRowLink::sourceModel(QAbstractItemModel *model)
{
    // Unwraps nested proxies; nullptr when the innermost model is no DataSetModel.
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(model))
        model = proxy->sourceModel();
    return qobject_cast<DataSetModel *>(model);
}

CurrentRowLink *CurrentRowLink::attach(QAbstractItemView *view)
{
    DataSetModel *model = view ? sourceModel(view->model()) : nullptr;
    // Nullptr for a null view, a view with no DataSetModel beneath it or one without a selection
    // model.
    if (!model || !view->selectionModel())
        return nullptr;
    return new CurrentRowLink(model, view->selectionModel());
}

QModelIndex CurrentRowLink::viewIndex(int row, int column) const
{
    // The proxies between the view and the model, outermost first.
    QList<const QAbstractProxyModel *> chain;
    // Prepending while walking inward leaves the innermost proxy first: view→sort→filter→model
    // gives [filter, sort], the order mapFromSource needs.
    for (auto *p = qobject_cast<const QAbstractProxyModel *>(m_selection->model()); p;
         p = qobject_cast<const QAbstractProxyModel *>(p->sourceModel()))
        chain.prepend(p);
    QModelIndex index = m_model->index(row, 0);
    for (const QAbstractProxyModel *p : chain)
        index = p->mapFromSource(index);
    // Only column 0 is mapped; the wanted column is then taken as a sibling in the view.
    return index.isValid() && column > 0 ? index.sibling(index.row(), column) : index;
}

int CurrentRowLink::recordRow(const QModelIndex &index) const
{
    QModelIndex source = index;
    while (auto *p = qobject_cast<const QAbstractProxyModel *>(source.model()))
        source = p->mapToSource(source);
    // -1 for an index of another model or one that maps to no source row.
    return source.isValid() && source.model() == m_model ? source.row() : -1;
}

void CurrentRowLink::followDataSet(int row)
{
    if (!m_model || !m_selection || m_model->changingRows())
        return;
    const QModelIndex current = m_selection->currentIndex();
    // A row out of range, -1 included, clears the view's current index.
    if (row < 0 || row >= m_model->rowCount()) {
        if (current.isValid()) {
            m_following = true;
            m_selection->clearCurrentIndex();
            m_following = false;
        }
        return;
    }
    if (current.isValid() && recordRow(current) == row) {
        // Already there (a selection model moves its current index off a
        // removed row by itself), but the row may have lost its selection.
        const bool selected = m_flags.testFlag(QItemSelectionModel::Rows)
                                  ? m_selection->isRowSelected(current.row(), current.parent())
                                  : m_selection->isSelected(current);
        if (!m_flags.testFlag(QItemSelectionModel::Select) || selected)
            return;
        m_following = true;
        m_selection->select(current, m_flags);
        m_following = false;
        return;
    }
    // Keeps the column the user is in.
    const QModelIndex target = viewIndex(row, current.isValid() ? current.column() : 0);
    if (!target.isValid())
        return; // a proxy shows no row for it (its group is collapsed)
    m_following = true;
    m_selection->setCurrentIndex(target, m_flags);
    m_following = false;
}

void CurrentRowLink::followView(const QModelIndex &current)
{
    // A selection model moves its current index off a removed row by itself:
    // that is no move of the user's, the data set's record is shown after it.
    if (m_following || !m_model || m_model->changingRows() || !current.isValid())
        return;
    const int row = recordRow(current);
    if (row < 0 || row == m_model->currentRow())
        return;
    // A refused move puts the view back on the model's row; moveRefused is emitted only when the
    // model gave a message.
    if (!m_model->setCurrentRow(row)) {
        m_lastError = m_model->lastError();
        followDataSet(m_model->currentRow());
        if (!m_lastError.isEmpty())
            Q_EMIT moveRefused(m_lastError);
        return;
    }
    m_lastError.clear();
    followDataSet(m_model->currentRow());
}

} // namespace kx
