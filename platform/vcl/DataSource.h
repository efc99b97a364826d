#pragma once

// kx::DataSource: connects one DataSet to any number of DataLinks and passes
// the dataset's notifications on. OnStateChange and OnDataChange serve code
// that watches a dataset without a link.

#include "platform/vcl/DataSetTypes.h"

#include <QList>
#include <QObject>

#include <functional>

namespace kx {

class DataSet;
class DataLink;
class Field;

class DataSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *DataSet READ dataSetObject WRITE setDataSetObject)
    Q_PROPERTY(bool Enabled READ enabled WRITE setEnabled)
    Q_PROPERTY(bool AutoEdit READ autoEdit WRITE setAutoEdit)
    Q_PROPERTY(int State READ stateNumber)

public:
    explicit DataSource(QObject *owner = nullptr);
    ~DataSource() override;

    std::function<void(DataSource &)> OnStateChange;
    std::function<void(DataSource &, Field *field)> OnDataChange; // field nullptr: whole record / rows
    std::function<void(DataSource &)> OnUpdateData;

    DataSet *dataSet() const { return m_dataSet; }
    void setDataSet(DataSet *dataSet);
    QObject *dataSetObject() const;
    void setDataSetObject(QObject *dataSet); // a non-dataset object clears it
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }
    DataSetState state() const { return m_state; }
    int stateNumber() const { return int(m_state); }
    const QList<DataLink *> &dataLinks() const { return m_links; }

    // Puts the dataset into Edit when AutoEdit allows it and it is browsing.
    void edit();

private:
    friend class DataSet;
    friend class DataLink;
    void dataEvent(DataEvent event, Field *field, int info);
    void notifyLinks(DataEvent event, Field *field, int info);
    // The data set ended a reopen in one step: the links that heard nothing of it hear it now.
    void reopened();
    void addLink(DataLink *link);
    void removeLink(DataLink *link);
    void updateState();

    DataSet *m_dataSet = nullptr;
    QList<DataLink *> m_links;
    bool m_enabled = true;
    bool m_autoEdit = true;
    DataSetState m_state = DataSetState::Inactive;
    bool m_reopenHeld = false; // links that show the data heard nothing of a reopen yet
};

} // namespace kx
