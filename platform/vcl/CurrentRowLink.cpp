#include "platform/vcl/CurrentRowLink.h"

#include "platform/vcl/DataSetModel.h"

#include <QAbstractItemView>

namespace kx {

CurrentRowLink::CurrentRowLink(DataSetModel *model, QItemSelectionModel *selection)
    : QObject(selection), m_model(model), m_selection(selection)
{
    Q_ASSERT(model && selection && selection->model() == model);
    connect(model, &DataSetModel::currentRowChanged, this, &CurrentRowLink::followDataSet);
    connect(selection, &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { followView(current); });
    followDataSet(model->currentRow());
}

CurrentRowLink *CurrentRowLink::attach(QAbstractItemView *view)
{
    auto *model = view ? qobject_cast<DataSetModel *>(view->model()) : nullptr;
    if (!model || !view->selectionModel())
        return nullptr;
    return new CurrentRowLink(model, view->selectionModel());
}

void CurrentRowLink::followDataSet(int row)
{
    if (!m_model || !m_selection || m_model->changingRows())
        return;
    const QModelIndex current = m_selection->currentIndex();
    if (row < 0 || row >= m_model->rowCount()) {
        if (current.isValid()) {
            m_following = true;
            m_selection->clearCurrentIndex();
            m_following = false;
        }
        return;
    }
    if (current.isValid() && current.row() == row) {
        // Already there (a selection model moves its current index off a
        // removed row by itself), but the row may have lost its selection.
        const bool selected = m_flags.testFlag(QItemSelectionModel::Rows) ? m_selection->isRowSelected(row)
                                                                           : m_selection->isSelected(current);
        if (!m_flags.testFlag(QItemSelectionModel::Select) || selected)
            return;
        m_following = true;
        m_selection->select(current, m_flags);
        m_following = false;
        return;
    }
    const int column = current.isValid() ? current.column() : 0;
    m_following = true;
    m_selection->setCurrentIndex(m_model->index(row, qMax(column, 0)), m_flags);
    m_following = false;
}

void CurrentRowLink::followView(const QModelIndex &current)
{
    // A selection model moves its current index off a removed row by itself:
    // that is no move of the user's, the data set's record is shown after it.
    if (m_following || !m_model || m_model->changingRows() || !current.isValid())
        return;
    if (current.row() == m_model->currentRow())
        return;
    if (!m_model->setCurrentRow(current.row())) {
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
