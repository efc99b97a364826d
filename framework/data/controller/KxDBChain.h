#pragma once

// KxnDBChain: links a detail dataset (the slave) to the current record of a master
// dataset of a document form.
//
// The slave is restricted through its SQLWhere1 to the rows whose link fields
// (FldNamesSlave) hold the master's values (FldNamesMaster). The master query
// registers the chain ("AddChn") and sends it its notifications (MstAftAppend,
// MstBefPost, SlaveRealPost, MstBefDel, ...); the chain answers by sending
// "Append", "Edit", "Post", "Cancel", "Delete" to the slave, fills the link fields
// of new slave rows, copies synchronised master fields into every slave row and
// keeps a serial-number field of the slave consecutive.
//
// The link condition never unrestricts the slave: when the master has no record or
// none of the mapped master fields exists, the slave gets a condition that selects
// no row. Master values enter the condition as SQL literals (quotes doubled).

#include "framework/data/controller/KxnDataLink.h"
#include "platform/vcl/DataSource.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <utility>

class KxnMsgObj;
class KxnDBChain;

namespace kx {
class DataSet;
class DataSource;
class Field;
} // namespace kx

enum KxDBChnOptValues {
    kxdbcSyncState = 0x01,
    kxdbcSyncPost = 0x02,
    kxdbcSyncDelete = 0x04,
    kxdbcDefaultFlds = 0x08,
    kxdbcChkSlaveEmpty = 0x10,
    kxdbcSmartApply = 0x20,
    kxdbcSuspend = 0x40,
};
using KxDBChnOpts = int; // a set of KxDBChnOptValues
inline constexpr KxDBChnOpts kxdbcDefaultOptions =
    kxdbcSyncState | kxdbcSyncPost | kxdbcSyncDelete | kxdbcDefaultFlds | kxdbcChkSlaveEmpty | kxdbcSmartApply;

using KxnDBChnChkEmptyEvent = std::function<void(KxnDBChain *sender, bool &isSaveAnyway, QString &tMsg)>;
using KxnDBChnNotifyEvent = std::function<void(KxnDBChain *sender)>;

class KxnDBChain : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObjObject)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(int Options READ Options WRITE SetOptions)
    Q_PROPERTY(QString FldNamesMaster READ FldNamesMaster WRITE SetFldNamesMaster)
    Q_PROPERTY(QString FldNamesSlave READ FldNamesSlave WRITE SetFldNamesSlave)
    Q_PROPERTY(QString ExtraSyncFldsMaster READ ExtraSyncFldsMaster WRITE SetExtraSyncFldsMaster)
    Q_PROPERTY(QString ExtraSyncFldsSlave READ ExtraSyncFldsSlave WRITE SetExtraSyncFldsSlave)
    Q_PROPERTY(QString InitSyncFldsMaster READ InitSyncFldsMaster WRITE SetInitSyncFldsMaster)
    Q_PROPERTY(QString InitSyncFldsSlave READ InitSyncFldsSlave WRITE SetInitSyncFldsSlave)

public:
    explicit KxnDBChain(QObject *owner = nullptr);
    ~KxnDBChain() override;

    KxnMsgObj *KxMsgObj() const { return m_msgObj; }
    QObject *KxMsgObjObject() const;

    bool Active() const { return m_active; }
    void SetActive(bool on);
    KxDBChnOpts Options() const { return m_options; }
    void SetOptions(KxDBChnOpts options) { m_options = options; }
    kx::DataSource *DataSourceMaster() const { return m_sourceMaster; }
    void SetDataSourceMaster(kx::DataSource *source);
    kx::DataSource *DataSourceSlave() const { return m_sourceSlave; }
    void SetDataSourceSlave(kx::DataSource *source);
    QString FldNamesMaster() const { return m_fldNamesMaster; }
    void SetFldNamesMaster(const QString &names) { m_fldNamesMaster = names; }
    QString FldNamesSlave() const { return m_fldNamesSlave; }
    void SetFldNamesSlave(const QString &names) { m_fldNamesSlave = names; }
    // The slave's serial-number field, kept by name as well: the slave's default fields are
    // made anew each time the link opens it, and the field of that name is the serial one.
    kx::Field *SlaveSerialFld() const;
    void SetSlaveSerialFld(kx::Field *field);
    QString ExtraSyncFldsMaster() const { return m_extraMaster.join(u';'); }
    void SetExtraSyncFldsMaster(const QString &names) { setSyncList(m_extraMaster, names); }
    QString ExtraSyncFldsSlave() const { return m_extraSlave.join(u';'); }
    void SetExtraSyncFldsSlave(const QString &names) { setSyncList(m_extraSlave, names); }
    QString InitSyncFldsMaster() const { return m_initMaster.join(u';'); }
    void SetInitSyncFldsMaster(const QString &names) { setSyncList(m_initMaster, names); }
    QString InitSyncFldsSlave() const { return m_initSlave.join(u';'); }
    void SetInitSyncFldsSlave(const QString &names) { setSyncList(m_initSlave, names); }

    KxnDBChnNotifyEvent AfterApply;
    KxnDBChnNotifyEvent OnActiveChanged;
    KxnDBChnChkEmptyEvent OnSlaveEmpty;

    // Component loading: properties set between beginLoading() and Loaded() take
    // effect in Loaded() (registration with the master, first link).
    void beginLoading() { m_loading = true; }
    void Loaded();
    bool isLoading() const { return m_loading; }

    kx::DataSet *GetSlaveDataSet() const;
    kx::DataSet *GetMasterDataSet() const;
    // Sets the slave's SQLWhere1 from the master's current record (see the class note).
    void ApplyLink();
    // The condition last applied (empty once forgotten).
    QString LastCondition() const { return m_lastCondition; }
    // The condition that selects no slave row.
    static QString ImpossibleCondition();

protected:
    virtual void DoMstBefCancel();
    virtual void DoMstBefPost();
    virtual void DoSlaveRealPost();
    virtual void DoMstBefDel();
    virtual void DoMstAftEdit();
    virtual void DoMstAftAppend();
    virtual void DoAfterApply();

private:
    void handleMsg(QObject *sender, const QString &msg, const QVariant &arg, int &result);
    void setSyncList(QStringList &list, const QString &names);
    void masterActiveChanged();
    void masterRecordChanged(kx::Field *field);
    void slaveRecordChanged(kx::Field *field);
    void syncExtraField(kx::Field *masterField);
    // Copies the pairs (masters[i] -> slaves[i]) into the current slave row; with
    // onlyField set, only the first pair of that master field.
    void syncRow(const QStringList &masters, const QStringList &slaves, const QString &onlyField);
    void defaultFillSlave();
    void checkSlave();
    void rememberSerial();
    void renumberAfterInsert();
    void renumberAfterDelete();
    void refuseIfDetailRowsLeft(kx::DataSet *slave, const QString &condition);
    void fieldMaps(QStringList &masters, QStringList &slaves) const;
    // The slave's link condition for the master's current record (ImpossibleCondition()
    // without a record or a mapped master field); lastMaster, when given, receives the
    // last mapped master field found.
    QString masterCondition(kx::Field **lastMaster) const;
    bool syncing() const;
    // The slave's serial field in its current layout; null without one, or while the
    // slave is cloning.
    kx::Field *slaveSerialField() const;
    // Whether the slave's current row holds a value the user typed (a field a new row is
    // not given as it is), key, stamp, link and serial fields left out.
    bool holdsTypedValues(kx::DataSet *slave) const;
    // Refuses the save on the current row: its required field is blank.
    [[noreturn]] void refuseRequiredBlank(kx::DataSet *slave) const;

    KxnMsgObj *m_msgObj = nullptr;
    KxnDataLink m_linkMaster;
    KxnDataLink m_linkSlave;
    QPointer<kx::DataSource> m_sourceMaster;
    QPointer<kx::DataSource> m_sourceSlave;
    QPointer<kx::Field> m_slaveSerialFld;
    QString m_slaveSerialName;
    QString m_fldNamesMaster, m_fldNamesSlave;
    mutable std::pair<QString, QString> m_splitFrom; // the maps m_splitMasters/m_splitSlaves were split from
    mutable QStringList m_splitMasters, m_splitSlaves;
    QStringList m_extraMaster, m_extraSlave, m_initMaster, m_initSlave;
    QString m_lastCondition;
    KxDBChnOpts m_options = kxdbcDefaultOptions;
    bool m_active = false;
    bool m_loading = false;
    bool m_destroying = false;
    bool m_applying = false;
    bool m_defaultFill = false;
    bool m_syncingRows = false;
    int m_serial = -1;
};
