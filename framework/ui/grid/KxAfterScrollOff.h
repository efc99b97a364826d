#pragma once

// Detaches a data set's AfterScroll event for a scope and puts it back afterwards
// (also when an exception passes): for work that moves the data set over many rows
// (selecting all, exporting, the end of a row drag) without the form reacting to each.

#include "platform/vcl/DataSet.h"

#include <QPointer>

#include <utility>

class KxAfterScrollOff
{
public:
    explicit KxAfterScrollOff(kx::DataSet *ds) : m_ds(ds)
    {
        if (m_ds)
            m_saved = std::exchange(m_ds->AfterScroll, nullptr);
    }
    ~KxAfterScrollOff()
    {
        if (m_ds)
            m_ds->AfterScroll = std::move(m_saved);
    }
    KxAfterScrollOff(const KxAfterScrollOff &) = delete;
    KxAfterScrollOff &operator=(const KxAfterScrollOff &) = delete;

private:
    QPointer<kx::DataSet> m_ds;
    kx::DataSet::Event m_saved;
};
