/*
 * Relays a dataset's notifications first to this source's own handlers and then to each registered
 * link. setDataSet registers the source with its dataset and tells the links of the new state. The
 * dataset then calls dataEvent, which keeps the cached state current and calls OnDataChange or
 * OnUpdateData only while the source is enabled and not inactive. During a one-step reopen, links
 * that show data are skipped and remembered, and reopened() tells just those links afterwards.
 */
#include "platform/vcl/DataSource.h"

#include "platform/vcl/DataLink.h"
#include "platform/vcl/DataSet.h"

namespace kx {

DataSource::DataSource(QObject *owner) : QObject(owner) {}

DataSource::~DataSource()
{
    // Unregistering from the dataset comes first, so the links are released after the dataset has
    // stopped calling in.
    setDataSet(nullptr);
    // A copy is iterated, so links leaving m_links during the loop do not disturb it.
    const auto links = m_links;
    for (DataLink *l : links)
        l->setDataSource(nullptr);
}

void DataSource::setDataSet(DataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->removeDataSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->addDataSource(this);
    updateState();
    notifyLinks(DataEvent::UpdateState, nullptr, 0);
    // Links always hear UpdateState; a DataSetChange follows only when the new dataset is already
    // active.
    if (m_dataSet && m_dataSet->active())
        notifyLinks(DataEvent::DataSetChange, nullptr, 0);
}

QObject *DataSource::dataSetObject() const { return m_dataSet; }

void DataSource::setDataSetObject(QObject *dataSet) { setDataSet(qobject_cast<DataSet *>(dataSet)); }

void DataSource::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    updateState();
    notifyLinks(DataEvent::UpdateState, nullptr, 0);
}

void DataSource::edit()
{
    if (m_autoEdit && m_dataSet && m_dataSet->state() == DataSetState::Browse)
        m_dataSet->edit();
}

void DataSource::updateState()
{
    // A disabled source, or one without a dataset, counts as Inactive whatever the dataset's state
    // is.
    const DataSetState s = m_enabled && m_dataSet ? m_dataSet->state() : DataSetState::Inactive;
    if (s == m_state)
        return;
    m_state = s;
    if (OnStateChange)
        OnStateChange(*this);
}

void DataSource::dataEvent(DataEvent event, Field *field, int info)
{
    if (event == DataEvent::UpdateState) {
        // UpdateState is handled even while the source is inactive; otherwise the cached state
        // could never leave Inactive, because every other event below is gated on it.
        updateState();
    } else if (m_enabled && m_state != DataSetState::Inactive) {
        switch (event) {
        case DataEvent::FieldChange:
        case DataEvent::RecordChange:
        case DataEvent::DataSetChange:
        case DataEvent::DataSetScroll:
        case DataEvent::LayoutChange:
            if (OnDataChange)
                OnDataChange(*this, event == DataEvent::FieldChange ? field : nullptr);
            break;
        case DataEvent::UpdateRecord:
            if (OnUpdateData)
                OnUpdateData(*this);
            break;
        default:
            break;
        }
    }
    // Links hear every event, whether or not this source's own handlers ran.
    notifyLinks(event, field, info);
}

void DataSource::notifyLinks(DataEvent event, Field *field, int info)
{
    // While the data set reopens in one step, the links that only show it wait for its end.
    const bool holding = m_dataSet && m_dataSet->reopening();
    const auto links = m_links;
    for (DataLink *l : links) {
        // Skips a link that an earlier link's handler removed during this pass.
        if (!m_links.contains(l))
            continue;
        if (holding && l->showsData()) {
            // Remembered so reopened() knows it owes these links the news.
            m_reopenHeld = true;
            continue;
        }
        l->dataEvent(event, field, info);
    }
}

void DataSource::reopened()
{
    if (!m_reopenHeld)
        return;
    m_reopenHeld = false;
    const auto links = m_links;
    for (DataLink *l : links)
        if (m_links.contains(l) && l->showsData())
            l->reopened();
}

void DataSource::addLink(DataLink *link)
{
    if (!m_links.contains(link))
        m_links.append(link);
}

void DataSource::removeLink(DataLink *link) { m_links.removeOne(link); }

} // namespace kx
