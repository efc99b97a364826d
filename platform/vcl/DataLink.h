#pragma once

// kx::DataLink: a client of a DataSource (a control, a grid model, a master
// link). Override the notifications you need; a link never drives the dataset
// itself except through edit() and the dataset's own operations.

#include "platform/vcl/DataSetTypes.h"

#include <QtGlobal>

namespace kx {

class DataSet;
class DataSource;
class Field;

class DataLink
{
public:
    DataLink() = default;
    virtual ~DataLink();
    DataLink(const DataLink &) = delete;
    DataLink &operator=(const DataLink &) = delete;

    DataSource *dataSource() const { return m_source; }
    void setDataSource(DataSource *source);
    DataSet *dataSet() const;

    // Active: the source is enabled and its dataset open. Editing: active, not
    // read-only and the dataset in Edit or Insert.
    bool active() const { return m_active; }
    bool editing() const { return m_editing; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on);

    // Puts the dataset into Edit when the source allows it (AutoEdit); true
    // when the link is editing afterwards.
    bool edit();

    // True for a link that shows rows one by one and reads more as it needs them (a
    // grid's model): a data set shown through one leaves rows to be read later.
    virtual bool readsOnDemand() const { return false; }
    // True for a link that only shows the data (a control, a grid): while its data set is
    // reopened in one step (DataSet::beginReopen) it hears nothing, and once it is open
    // again it hears it as a data set opened anew. Links that act on the data (a
    // controller, a chain) hear every step as it happens.
    virtual bool showsData() const { return false; }

protected:
    virtual void activeChanged() {}
    virtual void editingChanged() {}
    // By default a change or scroll of the data set is a change of the whole
    // record: a link that only listens for record changes hears them all.
    virtual void dataSetChanged() { recordChanged(nullptr); }
    // A DataSetChange with what the data set knows of it (the values that may
    // read differently). By default simply a change of the data set; a link
    // that shows rows one by one (a grid model) overrides it.
    virtual void rowsChanged(RowValues values) { Q_UNUSED(values); dataSetChanged(); }
    virtual void dataSetScrolled(int distance) { Q_UNUSED(distance); dataSetChanged(); }
    virtual void layoutChanged() { dataSetChanged(); }
    virtual void recordChanged(Field *field) {} // nullptr: the whole record
    virtual void updateData() {}                // write pending control edits into fields now
    virtual void checkBrowseMode() {}
    virtual void focusControl(Field *field) {}

private:
    friend class DataSource;
    void dataEvent(DataEvent event, Field *field, int info);
    void updateState();
    // The data set was closed and opened again while this link heard nothing.
    void reopened();

    DataSource *m_source = nullptr;
    bool m_active = false;
    bool m_editing = false;
    bool m_readOnly = false;
};

} // namespace kx
