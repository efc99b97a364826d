#pragma once

// KxnDBController: the edit controller of one document form.
//
// It drives one master framework query through its data source and an owned key
// cursor. Controls never move or edit the dataset themselves: they register as
// clients ("AddClient"), send string commands to the controller's message object
// ("APPEND", "POST", "LOCATE", ...) and hear "DBCtl." notifications back, in
// registration order, each passing OnNotifyClient first.
//
// The editing state is the dataset's DataState (1 browse, 2 edit, 3 insert).
// A post runs BefPost and "BFRealPost", then inside one database transaction
// posts the record, fills an empty EDITORCODE with the login user, sends "Post"
// (the query's real post, which takes the save lock "S:"+table once) and commits,
// then "CommitUpdates". A failure rolls back and sends "ReEdit": the record stays
// in its editing state with the user's values, to be corrected and saved again.
// A post the query aborted (the record vanished or changed behind our back) rolls
// back, reverts the record and shows what the database holds, however the query's
// box was shown. Refresh shows a progress box while the record is read again.
//
// The controller checks the bound process's rights itself (A append and clone,
// U edit, D delete, S/K approval), so no client bypasses them; while no
// permission check is installed everything is allowed. A command that arrives
// while the controller runs one is refused without effect and logged, and so is an
// unknown command or one sent before Loaded() bound the key cursor.

#include "framework/data/controller/KxRIChecker.h"
#include "framework/data/controller/KxnDataLink.h"
#include "framework/data/rights/KxRowRestriction.h"
#include "framework/data/transfer/KxDataReader.h"
#include "platform/vcl/DataSource.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class KxnMsgObj;
class KxnDBCursor;
class KxnDBController;

namespace kx {
class DataSet;
class DataSource;
class Field;
} // namespace kx

using KxnDBCtlEvent = std::function<void(KxnDBController *sender)>;
using KxnDBCtlPostEvent = std::function<void(KxnDBController *sender, bool isInsert)>;
using KxnDBCtlNotifyEvent = std::function<void(KxnDBController *sender, QString &tMsg)>;
using KxnDBCtlInUseEvent = std::function<void(KxnDBController *sender, QStringList &recInUseFldList)>;
// Reference checks: the fields of the current record that other records refer to
// (edit), or the caption of the first table that still uses the record (delete;
// empty: allowed). By default the dictionary's checks run (KXQueryRefChecks.h).
using KxnDBCtlModifyRefsCheck = std::function<QStringList(kx::DataSet *dataSet, const QString &tableName)>;
using KxnDBCtlDelRefsCheck = std::function<QString(kx::DataSet *dataSet, const QString &tableName)>;
// Process rights: true when the process may use the operation letter.
using KxnPrcPermissionCheck = std::function<bool(const QString &prcName, const QString &letter)>;

// The permission check the controllers use: IsPrcPermitted of the process-rights object
// unless another is installed (an empty check allows everything).
void SetKxDBCtlPermissionCheck(KxnPrcPermissionCheck check);

class KxnDBController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObjObject)
    Q_PROPERTY(QObject *KxDataMsgObj READ KxDataMsgObjObject)
    Q_PROPERTY(bool isAutoOpen MEMBER isAutoOpen)
    Q_PROPERTY(bool isUseCursorIndicator READ isUseCursorIndicator WRITE SetUseCursorIndicator)
    Q_PROPERTY(bool isUpdateAborted READ isUpdateAborted)
    Q_PROPERTY(bool isNeedConfirmSave MEMBER isNeedConfirmSave)
    Q_PROPERTY(bool isCheckRecInUse MEMBER isCheckRecInUse)
    Q_PROPERTY(bool isAutoGenSrcMasterRec MEMBER isAutoGenSrcMasterRec)
    Q_PROPERTY(bool isAutoGenSrcDetailRec MEMBER isAutoGenSrcDetailRec)
    Q_PROPERTY(bool isMastGridMode MEMBER isMastGridMode)
    Q_PROPERTY(int BaseType READ BaseType WRITE SetBaseType)
    Q_PROPERTY(QString VchrType MEMBER VchrType)
    Q_PROPERTY(QString VchrNrType MEMBER VchrNrType)
    Q_PROPERTY(bool isFltByDt MEMBER isFltByDt)
    Q_PROPERTY(bool isBusy READ isBusy)

public:
    explicit KxnDBController(QObject *owner = nullptr);
    ~KxnDBController() override;

    KxnMsgObj *KxMsgObj() const { return m_msgObj; }
    QObject *KxMsgObjObject() const;
    KxnMsgObj *KxDataMsgObj() const { return m_dataMsgObj; }
    QObject *KxDataMsgObjObject() const;
    kx::DataSource *DataSource() const { return m_dataSource; }
    // A dataset without a message object is refused (the source stays unset).
    void SetDataSource(kx::DataSource *source);
    KxnDBCursor *Cursor() const { return m_cursor; }

    bool isAutoOpen = false;
    bool isUseCursorIndicator() const { return m_useCursorIndicator; }
    void SetUseCursorIndicator(bool on);
    bool isUpdateAborted() const { return m_isUpdateAborted; }
    bool isNeedConfirmSave = true;
    bool isCheckRecInUse = true;
    bool isAutoGenSrcMasterRec = true;
    bool isAutoGenSrcDetailRec = true;
    bool isMastGridMode = false;
    int BaseType() const { return m_baseType; }
    void SetBaseType(int type);
    QString VchrType, VchrNrType;
    bool isFltByDt = false;
    bool isBusy() const { return m_busy; }

    KxnDBCtlNotifyEvent OnNotifyClient;
    KxnDBCtlEvent OnBaseTypeChanged;
    KxDBLnkNotifyEvent OnActiveChanged, OnEditChanged, OnDataChanged;
    KxDBLnkFldNotifyEvent OnRecordChanged;
    KxnDBCtlEvent BefAppend, BefClone, BefEdit, BefDelete, BefPost, BefCancel;
    KxnDBCtlPostEvent OnFinishPost;
    KxnDBCtlEvent OnFinishCancel, OnFinishDelete;
    KxnDBCtlInUseEvent AfterSetRecInUseFld;
    KxnDBCtlModifyRefsCheck CheckModifyRefs;
    KxnDBCtlDelRefsCheck CheckDelRefs;

    void beginLoading() { m_loading = true; }
    void Loaded();

    kx::DataSet *GetDataSet() const;
    bool IsDataSetReady() const;
    QString GetCurrentERI() const;
    QString RememberedERI() const { return m_eri; }
    void OpenData(bool isReopenCursor);
    // Binds the process (its name and its PM letters).
    void SetProcess(const QString &prcName, const QString &pm = {});
    QString ProcessName() const { return m_prcName; }
    QStringList RecInUseFields() const { return m_inUse; }
    QList<QObject *> Clients() const;

    // Every control bound to the document's data sets (this controller's data set and,
    // through their chains, its details) writes what is being typed into the fields: an
    // edit's text, a grid's open cell editor, in any state. A value refused raises (a grid
    // editor says so itself and raises kx::EAbort). Every post runs it first.
    void StoreTypedInput();

    // The command handler of KxMsgObj.
    void HandleMsg(QObject *sender, const QString &msg, const QVariant &arg, int &result);
    void NotifyClients(const QString &msg, const QVariant &arg = {});

    // --- delete control, approval and data filters ------------------------------------------
    // Passed to the reference checks before an edit and a delete.
    KxnRecInUseEvent OnCheckRecInUse;
    // Fired by the relation view before it shows a record here; clearing isDoDefault
    // keeps the controller where it is.
    std::function<void(QObject *sender, const QString &mainERI, bool &isDoDefault)> OnVchrRelCall;
    // The relation view's entry: OnVchrRelCall, then (unless refused) the record is shown
    // as LocateRecord shows it. True when the record is shown.
    bool VchrRelCall(QObject *sender, const QString &mainERI);
    // Shows the record eri (the command "LOCATE", answering 1 when shown): a user denied
    // the query right "I" is refused with the record navigator's box. A record that the
    // list does not hold because a search narrows it (SQLWhere, written by the search
    // controls) is shown with the search dropped: the list is read again with only the
    // active query scheme. A record still not in the list (outside the rows the user may
    // see, outside the scheme, or gone) is not shown, the list is left as it was and the
    // user is told why. False when the record is not shown.
    bool LocateRecord(const QString &eri);
    // The automatic open a data module's AutoOpenDataSets runs: OpenData(true).
    Q_INVOKABLE void AutoOpen() { OpenData(true); }
    // Why the last data filter failed (and shows no row), empty when it was built.
    QString LastFilterError() const { return m_filterError; }
    // The staff and editor filter of the login user from STAFFER, empty when none.
    // Raises on a list that cannot be read as codes.
    virtual void BuildDataFilter(QString &text);

    // --- row restrictions -----------------------------------------------------------------
    // The rows of the controlled table the user may list or open (KxRowRestriction): the
    // warehouse right of the bound process, the staff and editor filter (BuildDataFilter,
    // with "PERMISSION" on) and the date filter (isFltByDt), qualified for a listing
    // through from (empty: the data set's own FROM). The controller writes them into the
    // access part (SQLWherePerm) of its key list and of its record from its first opening
    // on (OpenData); every window that lists or opens these rows takes them from here.
    // RowConditions raises when they cannot be worked out; RowRestriction joins them and
    // then lists no row, with the cause in error.
    QStringList RowConditions(const QString &from = {});
    QString RowRestriction(const QString &from = {}, QString *error = nullptr);
    // The staff and editor lists are read once, at the opening of the data (OpenData), and
    // again by REFRESH; between the two every window of the form (the key list, the record,
    // the browse page, the query window) builds its restriction from the same lists.
    // Works the restriction out again (after the process or the key list's FROM changed)
    // from the lists read before and, when it changed, reads the list (and the record)
    // again on the record shown, whether or not the change closed them. A record being
    // edited is left alone.
    void RefreshRowRestrictions();

private:
    void doApproval(bool approve);
    // Writes the restriction into the key list and the record; true when it changed.
    bool applyDataFilters();
    // The staff and editor lists the restriction is built from (read when none are held).
    const KxStaffLists &staffLists();
    // Tells the user why the record is not shown.
    void tellNotShown(const QString &eri);
    QString m_filterError;
    std::optional<KxStaffLists> m_staffLists;

protected:
    virtual void DoBaseTypeChanged();
    virtual void ApplyRecInUseFields();

private:
    void bind();
    void linkActiveChanged();
    void linkEditingChanged();
    void linkDataChanged();
    void linkRecordChanged(kx::Field *field);
    void checkPermitted(const QString &letter) const;
    void sendData(const char *msg);
    void setDataState(int state);
    void doAppend(bool clone);
    void doEdit();
    void doPost();
    void doCancel();
    void doDelete();
    void doRefresh();
    void setLayout(const QString &text);
    void setInUseReadOnly(const QString &fieldName);
    void releaseRecInUseFields();

    struct SavedReadOnly {
        QPointer<kx::Field> field;
        bool fieldReadOnly = false;
        QPointer<QObject> control;
        bool controlReadOnly = false;
    };

    KxnMsgObj *m_msgObj = nullptr;
    KxnDataLink m_link;
    KxnDBCursor *m_cursor = nullptr;
    QPointer<kx::DataSource> m_dataSource;
    QPointer<KxnMsgObj> m_dataMsgObj;
    QList<QPointer<KxnMsgObj>> m_clients;
    QString m_prcName, m_pm, m_eri;
    QStringList m_inUse;
    std::vector<SavedReadOnly> m_savedReadOnly;
    bool m_useCursorIndicator = true;
    bool m_isUpdateAborted = false;
    int m_baseType = -1;
    bool m_loading = false;
    bool m_destroying = false;
    bool m_busy = false;
    QPointer<QObject> m_busyGuest; // the one sender let through while a command runs

    // ---- document transfer (KxDBControllerTransfer.cpp) --------------------------------
    // RELATION, TRANSOUT, TRANSIN, AUTORELATION and TRANSFINISHED carry the current
    // document into the form of another process: TRANSOUT packs it (KxnDataPacker),
    // finds or makes the destination's data module through the transfer host
    // (KxTransferHost.h), hands this controller's transfer events to the destination
    // controller and sends it "TransIn", which reads the document (KxnDataReader). An
    // item is a list of "name=value" lines (Trans_Mode, DstPrcName, DstTransItemERI,
    // isAutoApply, ...); "TransIn" also takes the same names in a QVariantMap that holds
    // the document's bytes under "XMLFile".
    Q_PROPERTY(bool TrIsDefGenFile MEMBER TrIsDefGenFile)
    Q_PROPERTY(bool trisShifting MEMBER trisShifting)

public:
    // TRANSOUT packs the current document itself.
    bool TrIsDefGenFile = true;
    // Set by RELATION; cleared after every post.
    bool trisShifting = false;
    // Handed to the destination's reader (BefExec .. OnCopyField, OnSetMasterInfo,
    // OnSetDetailInfo, BefTranArt).
    KxnBefExecute TrBefExec;
    KxnReaderNotify TrAftExec;
    KxnOnRecordMove TrOnRecordMove;
    KxnAftRecordMove TrAftRecordMove;
    KxnBefRecordPost TrBefRecordPost;
    KxnOnCopyField TrOnCopyField;
    // Fired by TRANSFINISHED (TrDstPrcName names the destination meanwhile).
    KxnDBCtlEvent TrAftDstFinishPost;
    KxnOnSetSrcInfo TrOnSetMasterInfo;
    KxnOnSetSrcInfo TrOnSetDetailInfo;
    // Before a TRANSOUT: isDoDefault False stops it before anything is made.
    std::function<void(KxnDBController *sender, bool isAutoApply, const QString &dstPrcName, bool &isDoDefault)>
        TrBeforeTransOut;
    KxnCopyArtEvent TrBeforeTransArt;

    // The outcome of the last TRANSIN; the destination process while RELATION or
    // TRANSFINISHED runs; whether an automatic transfer runs.
    KxnTrnState TrState() const { return m_trState; }
    QString TrDstPrcName() const { return m_trDstPrcName; }
    bool isTrAutoApply() const { return m_trAutoApply; }

private:
    bool handleTransferCommand(const QString &cmd, const QVariant &arg);
    void doRelation(const QVariant &item);
    void doTransOut(const QVariant &item);
    void doTransIn(const QVariant &item);
    void doAutoRelation(const QString &itemERI);
    void doTransFinished(const QString &dstPrcName);

    QString m_trDstPrcName;
    bool m_trAutoApply = false;
    KxnTrnState m_trState = KxnTrnState::kxtrMake;
};

// The calls of `name` in a rule or formula text ("FUNCTION(k:t:w:r)"), in order. A call
// is the name as a whole word followed (blanks allowed) by "(", and reaches to the first
// ")" behind it; a call without ")" ends the scan. Each call is replaced in text by its
// first component (the text between its "(" and its first ":", or its ")" when it has no
// ":"), and the scan goes on behind that replacement, so a component that holds the name
// itself ("FUNCTION_CODE") is never read again. spans, when given, receives the position
// and length of each first component in the rewritten text.
QStringList ExtractCalls(const QString &name, QString &text, QList<QPair<qsizetype, qsizetype>> *spans = nullptr);
