#pragma once

#include "platform/vcl/DataLink.h"

#include <QObject>
#include <QPointer>

#include <functional>

class KxnDataLink;

using KxDBLnkNotifyEvent = std::function<void(QObject *sender, KxnDataLink *link)>;
using KxDBLnkFldNotifyEvent = std::function<void(QObject *sender, kx::Field *field)>;

// A data link whose four notifications reach plain event slots, and fall silent
// while the linked dataset's published isFalseState is true (a framework query
// refreshing itself in place sets it).
class KxnDataLink : public kx::DataLink
{
public:
    // owner: the component the events report as their sender.
    explicit KxnDataLink(QObject *owner = nullptr);

    QObject *Owner() const { return m_owner; }

    KxDBLnkNotifyEvent OnActiveChanged;
    KxDBLnkNotifyEvent OnEditingChanged;
    KxDBLnkNotifyEvent OnDataSetChanged;
    KxDBLnkFldNotifyEvent OnRecordChanged;

protected:
    void activeChanged() override;
    void editingChanged() override;
    void dataSetChanged() override;
    void recordChanged(kx::Field *field) override;

private:
    bool silenced() const;

    QPointer<QObject> m_owner;
};
