#pragma once

// kx::DataSet: a result held in memory with a current row, field objects,
// editing with events, cached updates and notifications to data sources.
//
//   ds.open();                       // loads every row (subclasses: Query runs SQL)
//   for (ds.first(); !ds.eof(); ds.next()) use(ds.fieldByName("NAME")->asString());
//   ds.edit(); ds.fieldByName("QTY")->setAsInteger(3); ds.post();
//
// The base class is a plain in-memory table: define persistent fields, open,
// then append rows (like a client dataset). Subclasses fill it in internalOpen().
//
// States (numbers read by name through the State property): Inactive 0,
// Browse 1, Edit 2, Insert 3. Edit on an empty dataset inserts.
//
// Events (see DataSetTypes.h for the style): Before*/After* for Open, Close,
// Insert, Edit, Post, Cancel, Delete, Scroll, and OnNewRecord, OnCalcFields,
// OnUpdateRecord. Before* handlers may throw to stop the operation. Each
// event has a virtual do* hook (doBeforePost, ...) for subclasses.
//
// Order of events, as the framework expects them:
//   append/insert: [post of a pending edit] BeforeInsert BeforeScroll
//                  (state Insert) OnNewRecord AfterInsert AfterScroll
//   edit:          BeforeEdit (state Edit) AfterEdit
//   post:          BeforePost (required fields checked) (state Browse) AfterPost
//   cancel:        BeforeCancel (state Browse) AfterCancel
//   delete:        BeforeDelete BeforeScroll (row removed) AfterDelete AfterScroll
//   scrolling:     [post of a pending edit] BeforeScroll (moved) AfterScroll
//   open:          BeforeOpen (rows loaded, state Browse) AfterOpen AfterScroll
//   close:         BeforeClose (state Inactive) AfterClose
//
// Cached updates (CachedUpdates on): post and delete only mark rows
// (Inserted, Modified, Deleted; a row inserted and edited again stays
// Inserted). ApplyUpdates hands every pending row to OnUpdateRecord, which
// writes it and answers Applied; CommitUpdates (after the caller's commit)
// then clears the marks. A failed ApplyUpdates leaves every row pending, and
// each ApplyUpdates writes every pending row again (its caller rolled back),
// CancelUpdates / RevertRecord restore the rows as loaded.
//
// Data sources see everything through DataEvent notifications (a
// DataSetChange says in its info which values may read differently; rows
// added or removed show in rowSetVersion() and the rows' bookmarks); while
// DisableControls is in force they see nothing, and EnableControls sends one
// DataSetChange. Opening any number of rows sends two notifications.
//
// Rows read part by part: a data set that reads on demand (fetchOnDemand) may
// leave rows of its result to be read later (Query does on the embedded engine:
// open reads a first batch). Whatever needs rows not read yet reads them first, so
// every caller sees the rows as if all were read at open: IsEmpty, Last, moving
// past the rows read, RecNo, Locate and Lookup, Append, rowCount() and the rows
// read by index, the loaded rows taken at the end; RecordCount counts the rest
// where the subclass can, else reads it. A view reads more as it needs them (canFetchMore,
// fetchMore, fetchedRowCount). Rows read later come after every row read before,
// in the result's order; reading them tells no data source (they show in
// rowSetVersion()).

#include "platform/vcl/DataSetTypes.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace kx {

class Field;
class DataSource;

class DataSet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ active WRITE setActive)
    Q_PROPERTY(int State READ stateNumber)
    Q_PROPERTY(bool CachedUpdates READ cachedUpdates WRITE setCachedUpdates)
    Q_PROPERTY(bool AutoCalcFields READ autoCalcFields WRITE setAutoCalcFields)
    Q_PROPERTY(bool ReadOnly READ readOnly WRITE setReadOnly)
    Q_PROPERTY(int RecNo READ recNo WRITE setRecNo)
    Q_PROPERTY(int RecordCount READ recordCount)
    Q_PROPERTY(int FieldCount READ fieldCount)
    Q_PROPERTY(bool Bof READ bof)
    Q_PROPERTY(bool Eof READ eof)
    Q_PROPERTY(bool IsEmpty READ isEmpty)
    Q_PROPERTY(bool Modified READ modified)
    Q_PROPERTY(bool UpdatesPending READ updatesPending)
    Q_PROPERTY(bool Designing READ designing)

public:
    using Bookmark = quint64; // 0: no bookmark
    using Event = std::function<void(DataSet &)>;
    using UpdateRecordEvent = std::function<void(DataSet &, UpdateKind, UpdateAction &)>;

    enum LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)

    explicit DataSet(QObject *owner = nullptr);
    ~DataSet() override;

    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    Event BeforePost, AfterPost, BeforeCancel, AfterCancel;
    Event BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    Event OnNewRecord, OnCalcFields;
    // Called by ApplyUpdates for each pending row, the dataset positioned on
    // it: fields read the new values, Field::oldValue the old ones. Set
    // action (default Fail) to Applied once written.
    UpdateRecordEvent OnUpdateRecord;

    // --- life cycle -------------------------------------------------------
    void open();
    void close();
    bool active() const { return m_state != DataSetState::Inactive; }
    void setActive(bool on); // while loading, remembered until loaded()
    DataSetState state() const { return m_state; }
    int stateNumber() const { return int(m_state); }
    // Closes and opens again, keeping the position by record number.
    void refresh();
    // The rows are shown again: calculated and lookup values of every row are
    // worked out anew when next read (they may depend on other data sets), and
    // data sources hear a DataSetChange. Positioning by bookmark and a post
    // resynchronise as well.
    void resync();

    // Reopening in one step: between beginReopen() and the matching endReopen() the data set
    // is closed and opened again (on a new condition, new parameters). The links that only
    // show the data (controls, grids: DataLink::showsData) hear nothing meanwhile and, at the
    // end, hear it once as a data set opened anew (or closed, when it did not open again);
    // the other links hear every step as it happens.
    void beginReopen() { ++m_reopening; }
    void endReopen();
    bool reopening() const { return m_reopening > 0; }

    // Component loading: code that builds a form sets properties between
    // beginLoading() and loaded(); Active set meanwhile takes effect in loaded().
    void beginLoading() { m_loading = true; }
    // Called once the loading code is done; a subclass finishes its own set-up
    // here and calls the base, which opens a dataset made Active meanwhile.
    virtual void loaded();
    bool isLoading() const { return m_loading; }
    bool designing() const { return false; }

    // --- fields -----------------------------------------------------------
    const QList<Field *> &fields() const { return m_fields; }
    int fieldCount() const { return int(m_fields.size()); }
    Field *field(int index) const { return m_fields.value(index); }
    Field *findField(const QString &fieldName) const; // case-insensitive, nullptr when missing
    Field *fieldByName(const QString &fieldName) const; // throws "Field 'X' not found"
    QStringList fieldNames() const;
    // Creates a persistent field owned by this dataset (closed datasets only).
    Field *addField(const QString &fieldName, FieldType type, int size = 0,
                    FieldKind kind = FieldKind::Data);

    // --- navigation -------------------------------------------------------
    void first();
    void last();
    void next() { moveBy(1); }
    void prior() { moveBy(-1); }
    int moveBy(int distance);
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty() const;
    // Posted rows (a row being inserted is not counted); counts the rows not read yet
    // where the subclass can, else reads them.
    int recordCount() const;
    int recNo() const { return m_cur + 1; } // 1-based; 0 on an empty dataset
    void setRecNo(int recNo);

    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark bookmark) const;
    void gotoBookmark(Bookmark bookmark); // throws when the row is gone

    // keyFields "A;B"; keyValues a value, or a QVariantList for several fields.
    bool locate(const QString &keyFields, const QVariant &keyValues, LocateOptions options = {});
    // Value(s) of resultFields ("A;B" gives a QVariantList) of the first row
    // matching; the current row does not move. Null when nothing matches.
    QVariant lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields) const;

    // --- editing ----------------------------------------------------------
    void append();
    void insert(); // before the current row
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    // Posts (when modified) or cancels a pending edit.
    void checkBrowseMode();
    // Asks data sources to write pending control edits into the fields.
    void updateRecord();
    // The same request in any state of an open data set: a control holding text the field
    // does not (a grid's open cell editor on a record in Browse) writes it now, which may
    // put the data set into Edit. A control that refuses its value raises (EAbort when it
    // has said so itself).
    void storeTypedInput();
    bool modified() const { return m_modified; }
    // Convenience: append (or insert) and post a row from values in field order.
    void appendRecord(const QVariantList &values);
    void insertRecord(const QVariantList &values);
    virtual bool canModify() const { return !m_readOnly; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool autoCalcFields() const { return m_autoCalcFields; }
    void setAutoCalcFields(bool on) { m_autoCalcFields = on; }

    // --- cached updates ---------------------------------------------------
    bool cachedUpdates() const { return m_cachedUpdates; }
    void setCachedUpdates(bool on);
    bool updatesPending() const;
    UpdateStatus updateStatus() const; // of the current row
    void applyUpdates();
    void commitUpdates();
    void cancelUpdates();
    void revertRecord();
    // Marks every pending row as not yet written, so the next ApplyUpdates writes
    // it again (after the transaction that held the earlier writes was rolled back).
    void clearAppliedMarks();

    // --- data sources -----------------------------------------------------
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // --- rows read part by part ----------------------------------------------
    // Rows a view asks for at a time (and the first batch a part-read open reads).
    static constexpr int FetchBatch = 256;
    // True while rows of the result remain to be read.
    bool canFetchMore() const { return m_rowsRemain; }
    // Reads up to count more rows of the result and answers how many it read. Data
    // sources hear nothing: the rows show in rowSetVersion() and lastRowSetStep(). A
    // failure to read throws, and so does every later call that needs the rows (until
    // the data set opens again).
    int fetchMore(int count = FetchBatch);
    // Reads every row that remains.
    void fetchAll();
    // Hands the rows that remain to be read to `visit`, one by one in the result's order,
    // without keeping them: while `visit` runs the fields read that row (as textAt reads a
    // row), and afterwards the data set holds what it held before, the same rows still to
    // be read later. For what writes every row once (an export) right after an open: the
    // rows go through it as they are read instead of all staying in memory. Where the
    // subclass cannot read rows without keeping them (internalPeek), they are read as
    // fetchMore reads them and visited from memory. Answers the rows visited; a failure to
    // read throws.
    int visitRemainingRows(const std::function<void()> &visit);
    // The rows read so far, as shown (a row being inserted included): what a view shows
    // before it reads more.
    int fetchedRowCount() const { return int(m_rows.size()); }
    // The bookmarks of the rows read so far, in order (what a view shows).
    std::vector<Bookmark> fetchedBookmarks() const;
    // Whether an open may leave rows to be read later (a subclass decides whether it
    // can): when the program asks for it (a browse or lookup list) or while a link that
    // reads on demand (a grid's model) shows the data set. Anything else opening a data
    // set gets every row at open.
    bool fetchOnDemand() const;
    void setFetchOnDemand(bool on) { m_fetchOnDemand = on; }

    // --- reading any row without moving (grids, reports) --------------------
    // Rows as shown, including a row being inserted; reads every row.
    int rowCount() const;
    int currentRow() const { return m_cur; } // 0-based, -1 when empty
    // The bookmark of a row (0 outside the rows): a row keeps it while rows
    // around it come and go, so a view can tell which rows were added or removed.
    // Rows past those read are read first (so for the by-index readers below).
    Bookmark bookmarkAt(int row) const
    {
        if (row >= 0 && row < int(m_rows.size()))
            return m_rows[size_t(row)].id;
        return row >= 0 && ensureRows(row + 1) ? m_rows[size_t(row)].id : 0;
    }
    // Changes whenever rows are added, removed, reordered or loaded anew (not
    // when values change): a view compares it to know when to look for such changes.
    quint64 rowSetVersion() const { return m_rowSetVersion; }
    // The last change of the set of rows when it was rows inserted at row (delta > 0:
    // one inserted, or the rows read on from the result put at the end) or one row
    // removed (delta -1); delta 0 for any other. version: the rowSetVersion() it led
    // to. A view that saw the version before needs no search.
    struct RowSetStep {
        quint64 version = 0;
        int row = -1;
        int delta = 0;
    };
    RowSetStep lastRowSetStep() const { return m_lastRowSetStep; }
    QVariant valueAt(int row, const Field *field) const;
    QString textAt(int row, const Field *field, bool displayText) const;
    UpdateStatus updateStatusAt(int row) const;

    // --- rows built by the caller -------------------------------------------
    // Adds rows to an open data set in Browse state as rows loaded with it: they are
    // unchanged rows (no pending cached insert) and no editing event runs for them.
    // Each row holds the data fields' values by Field::fieldNo() (fewer values: the
    // rest are null), each as its field stores it (Field::storedValue). Data sources
    // hear one DataSetChange; an empty data set moves to its first row, another keeps
    // its position. Throws EDatabaseError when a row holds more values than columns.
    void appendLoadedRows(std::vector<QVariantList> &&rows);
    // The same for rows put before row `at` (0 .. rowCount()); the current record stays
    // current.
    void insertLoadedRows(int at, std::vector<QVariantList> &&rows);
    // A loaded row read again: its values replaced as appendLoadedRows takes them. Only an
    // unchanged row (no pending cached update) that is not being edited; data sources
    // hear one DataSetChange.
    void replaceLoadedRow(int row, QVariantList &&values);
    // The data fields' values of a row as stored, by Field::fieldNo(): what
    // appendLoadedRows takes.
    QVariantList loadedValues(int row) const;

    // String hook: every string value passes it between the stored record
    // and a field (toOem true toward the database). Identity by default.
    virtual QString translate(const QString &src, bool toOem);

Q_SIGNALS:
    // Emitted once per open/close, never per row.
    void activeChanged(bool active);

protected:
    // Column of a result, given to beginLoad().
    struct Column {
        QString name;
        FieldType type = FieldType::Unknown;
        int size = 0;
        bool required = false;
        int precision = 0; // digits of a BCD column
    };

    // Subclasses load their rows here: beginLoad(columns), then
    // appendLoadedRow(values in column order) per row. The base class opens
    // an empty table of its persistent data fields.
    virtual void internalOpen();
    virtual void internalClose() {}
    // Rows left to read later: internalOpen calls setRowsRemain(true) when it read only
    // a first part of the result; internalFetch then reads up to count more rows
    // (appendLoadedRow) and answers whether rows still remain. Throwing stops the
    // reading: the rows read stay, the data set reads no more.
    void setRowsRemain(bool remain) { m_rowsRemain = remain; }
    virtual bool internalFetch(int count)
    {
        Q_UNUSED(count);
        return false;
    }
    // Reads up to count of the rows that remain, from `skip` rows past the next one to be
    // read, without keeping them: each row's values (as appendLoadedRow takes them) go to
    // `take`. Answers how many it read (fewer than count: no more remain), or -1 when the
    // subclass cannot (the rows are then read and kept).
    virtual int internalPeek(int skip, int count, const std::function<void(QVariantList &&)> &take)
    {
        Q_UNUSED(skip);
        Q_UNUSED(count);
        Q_UNUSED(take);
        return -1;
    }
    // How many rows of the result remain to be read, when the subclass can tell without
    // reading them (recordCount then reads none); -1 when it cannot.
    virtual int internalRemainingCount() { return -1; }
    // Write-through: without cached updates, post and delete call these
    // before the row changes in memory, the fields reading the record being
    // written (Field::oldValue: as it was). Throwing stops the operation and
    // leaves the dataset as it was (a post stays in Edit or Insert). The
    // in-memory base class writes nowhere.
    virtual void internalPost(UpdateKind kind) { Q_UNUSED(kind); }
    virtual void internalDelete() {}

    // Event hooks: each runs the handler of the same name. A subclass that
    // takes part overrides the hook, does its own work and calls the base, so
    // its handling runs first and a form's handler after it. Throwing stops
    // the operation as a handler's throw does.
    virtual void doBeforeOpen();
    virtual void doAfterOpen();
    virtual void doBeforeClose();
    virtual void doAfterClose();
    virtual void doBeforeInsert();
    virtual void doAfterInsert();
    virtual void doBeforeEdit();
    virtual void doAfterEdit();
    virtual void doBeforePost();
    virtual void doAfterPost();
    virtual void doBeforeCancel();
    virtual void doAfterCancel();
    virtual void doBeforeDelete();
    virtual void doAfterDelete();
    virtual void doBeforeScroll();
    virtual void doAfterScroll();
    virtual void doOnNewRecord();
    // Runs with the state CalcFields, fields reading the record being calculated.
    virtual void doOnCalcFields();

    void beginLoad(const QList<Column> &columns);
    void reserveRows(qsizetype count);
    void appendLoadedRow(QVariantList &&values); // values.size() == column count
    int slotCountHint() const { return m_slotCount; } // values per row after beginLoad()

    // Every notification to the data sources passes here; a subclass that
    // overrides it watches them (and calls the base so the sources hear them).
    virtual void dataEvent(DataEvent event, Field *field = nullptr, int info = 0);

private:
    // Fills the data fields of the new record in field order, posts; cancels on failure.
    void postNewRecord(const QVariantList &values);
    friend class Field;
    friend class DataSource;

    struct Row {
        QVariantList values;                    // data columns, then calculated slots
        std::unique_ptr<QVariantList> original; // as loaded, while a cached change is pending
        quint64 id = 0;
        UpdateStatus status = UpdateStatus::Unmodified;
        bool applied = false;
        bool calcValid = false;
    };
    struct DeletedRow {
        Row row;
        quint64 nextId = 0; // row that followed it, for CancelUpdates
    };
    class ReadScope;
    class StateScope;
    // A row of loaded values (missing ones null), with a bookmark of its own.
    Row loadedRow(QVariantList &&values);

    void setState(DataSetState state);
    // Reads rows until at least count are read or none remain; true when count are there.
    bool ensureRows(int count) const;
    // The rows that internalFetch added after `before`: their set change, and the first
    // row current when there was none.
    int rowsFetched(int before);
    // Tells the data sources that rows changed: a DataSetChange whose info says
    // which values may read differently.
    void rowsChanged(RowValues values);
    void rowSetChanged(int row = -1, int delta = 0)
    {
        m_lastRowSetStep = {++m_rowSetVersion, row, delta};
    }
    void invalidateCalcFields();
    void checkActive() const;
    void checkInactive() const;
    void checkCanModify() const;
    void bindFields(const QList<Column> &columns);
    void unbindFields();
    void doInsert(bool append);
    void scrollTo(int row, bool fireEvents);
    void afterMove();
    int indexOfId(quint64 id) const;
    quint64 newRowId() { return ++m_lastRowId; }
    QVariantList blankRecord() const;
    void calculate(QVariantList &record, bool &calcValid) const;
    bool matches(const QVariantList &record, const QList<Field *> &keys,
                 const QVariantList &values, LocateOptions options) const;
    QList<Field *> fieldList(const QString &names) const;

    // Field access (used by Field).
    const QVariantList *readRecord() const;
    QVariantList *writeRecord();
    QVariant fieldData(const Field *field) const;
    QVariant oldFieldData(const Field *field) const;
    void setFieldData(Field *field, const QVariant &value);
    void fieldDestroyed(Field *field);
    void reindexField(Field *field, int index);

    void addDataSource(DataSource *source);
    void removeDataSource(DataSource *source);

    QList<Field *> m_fields;
    QList<DataSource *> m_sources;
    std::deque<Row> m_rows; // rows read later go to the end: references to rows stay valid
    std::vector<DeletedRow> m_deleted;
    QVariantList m_buffer; // edit buffer (Edit and Insert)
    bool m_bufferCalcValid = false;
    int m_columnCount = 0;
    int m_slotCount = 0;
    bool m_hasCalcFields = false;
    int m_cur = -1;
    bool m_bof = true;
    bool m_eof = true;
    DataSetState m_state = DataSetState::Inactive;
    bool m_modified = false;
    bool m_rowsRemain = false;
    bool m_fetchOnDemand = false;
    std::exception_ptr m_fetchFailure; // why the rows that remain could not be read
    bool m_cachedUpdates = false;
    bool m_autoCalcFields = true;
    bool m_readOnly = false;
    bool m_loading = false;
    bool m_streamedActive = false;
    int m_disableCount = 0;
    int m_reopening = 0;
    DataSetState m_disableState = DataSetState::Inactive;
    bool m_disabledEventPending = false;
    quint64 m_lastRowId = 0;
    quint64 m_rowSetVersion = 0;
    RowSetStep m_lastRowSetStep;
    // While calculating or applying updates, fields read this record.
    mutable QVariantList *m_readOverride = nullptr;
    mutable const Row *m_overrideRow = nullptr;
    mutable DataSetState m_overrideState = DataSetState::Inactive;
};

} // namespace kx

Q_DECLARE_OPERATORS_FOR_FLAGS(kx::DataSet::LocateOptions)
