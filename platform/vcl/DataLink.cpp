/*
 * Ties a link to at most one DataSource and turns the source's data events into the link's virtual
 * notifications. updateState works out the active and editing flags from the source's enabled
 * flag, its data set's activity and state, and the link's read-only flag. It raises activeChanged
 * or editingChanged only when a flag actually changes. dataEvent handles UpdateState in every case
 * but passes the other events on only while the link is active, and reopened covers a data set
 * closed and opened again while the link heard nothing.
 */
#include "platform/vcl/DataLink.h"

#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"

namespace kx {

DataLink::~DataLink()
{
    if (m_source)
        m_source->removeLink(this);
}

void DataLink::setDataSource(DataSource *source)
{
    // Setting the same source again changes nothing and raises no notification.
    if (source == m_source)
        return;
    if (m_source)
        m_source->removeLink(this);
    m_source = source;
    if (m_source)
        m_source->addLink(this);
    // Works the flags out against the new source: with no source both end false, and any change is
    // announced.
    updateState();
}

DataSet *DataLink::dataSet() const { return m_source ? m_source->dataSet() : nullptr; }

void DataLink::setReadOnly(bool on)
{
    if (on == m_readOnly)
        return;
    m_readOnly = on;
    updateState();
}

bool DataLink::edit()
{
    // A read-only link or one without a source asks nothing; the result is the editing flag as it
    // stands after the call.
    if (m_source && !m_readOnly)
        m_source->edit();
    return m_editing;
}

void DataLink::updateState()
{
    const bool active = m_source && m_source->enabled() && m_source->dataSet() && m_source->dataSet()->active();
    if (active != m_active) {
        m_active = active;
        if (!active)
            m_editing = false;
        activeChanged();
    }
    const DataSetState s = m_source ? m_source->state() : DataSetState::Inactive;
    // For example, an active, writable link whose data set is in Insert is editing; the same link
    // made read-only, or with the data set back in Browse, is not.
    const bool editing = m_active && !m_readOnly && (s == DataSetState::Edit || s == DataSetState::Insert);
    if (editing != m_editing) {
        m_editing = editing;
        editingChanged();
    }
}

void DataLink::reopened()
{
    const bool wasActive = m_active;
    updateState(); // closed for good, or opened: heard as such
    if (wasActive && m_active)
        activeChanged(); // open before and after: its rows and fields are new ones
}

void DataLink::dataEvent(DataEvent event, Field *field, int info)
{
    // UpdateState reaches even an inactive link, since it is the event that can make the link
    // active.
    if (event == DataEvent::UpdateState) {
        updateState();
        return;
    }
    if (!m_active)
        return;
    switch (event) {
    case DataEvent::FieldChange: recordChanged(field); break;
    case DataEvent::RecordChange: recordChanged(nullptr); break;
    case DataEvent::DataSetChange: rowsChanged(RowValues(info)); break;
    case DataEvent::DataSetScroll: dataSetScrolled(info); break;
    case DataEvent::LayoutChange: layoutChanged(); break;
    case DataEvent::UpdateRecord: updateData(); break;
    case DataEvent::CheckBrowseMode: checkBrowseMode(); break;
    case DataEvent::FocusControl: focusControl(field); break;
    case DataEvent::UpdateState: break;
    }
}

} // namespace kx
