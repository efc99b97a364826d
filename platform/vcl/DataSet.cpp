/*
 * Keeps a data set's rows in memory as Row records read part by part from the subclass
 * (internalOpen, internalFetch, internalPeek), with a current index m_cur, BOF/EOF flags and a
 * state among Inactive, Browse, Edit, Insert and CalcFields. Fields are bound to slots of each
 * row's value list: column slots first, then calculated and lookup slots, which are worked out
 * lazily per row and marked valid by calcValid. Edits go into m_buffer and reach the row on post;
 * with cached updates a row keeps its original values and a status until applyUpdates,
 * commitUpdates or cancelUpdates. Each change goes to the registered DataSources as a DataEvent,
 * held back while controls are disabled.
 */
#include "platform/vcl/DataSet.h"

#include "platform/vcl/DataLink.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QHash>

#include <limits>
#include <utility>

namespace kx {

namespace {

void fire(const DataSet::Event &event, DataSet &ds)
{
    // An unset handler is an empty std::function and is simply skipped.
    if (event)
        event(ds);
}

// The two states in which reads and writes go through the edit buffer m_buffer.
bool isEditing(DataSetState s) { return s == DataSetState::Edit || s == DataSetState::Insert; }

} // namespace

// Points field reads at one record (calculation, ApplyUpdates, valueAt) for a scope.
class DataSet::ReadScope
{
public:
    // Saves the override in place and restores it in the destructor, so scopes nest, for instance
    // calculate running inside valueAt.
    ReadScope(const DataSet &ds, QVariantList *record, const Row *row)
        : m_ds(ds), m_record(ds.m_readOverride), m_row(ds.m_overrideRow)
    {
        m_ds.m_readOverride = record;
        m_ds.m_overrideRow = row;
    }
    ~ReadScope()
    {
        m_ds.m_readOverride = m_record;
        m_ds.m_overrideRow = m_row;
    }

private:
    const DataSet &m_ds;
    QVariantList *m_record;
    const Row *m_row;
};

// Switches the state for a scope without telling anyone (calculation pass).
class DataSet::StateScope
{
public:
    // Writes m_state directly instead of calling setState, so no UpdateState event reaches the
    // links; the const_cast lets const code such as calculate use it.
    StateScope(const DataSet &ds, DataSetState state) : m_ds(const_cast<DataSet &>(ds)), m_saved(ds.m_state)
    {
        m_ds.m_state = state;
    }
    ~StateScope() { m_ds.m_state = m_saved; }

private:
    DataSet &m_ds;
    DataSetState m_saved;
};

DataSet::DataSet(QObject *owner) : QObject(owner) {}

DataSet::~DataSet()
{
    // No events from a dataset being destroyed: its subclass part is gone already.
    m_state = DataSetState::Inactive;
    // Iterates a copy, since detaching a source can change m_sources while the loop runs.
    const auto sources = m_sources;
    for (DataSource *s : sources)
        s->setDataSet(nullptr);
    m_rows.clear();
    const auto fields = m_fields;
    for (Field *f : fields) {
        // Default fields and fields parented to this set are deleted with it; any other field is
        // left behind unbound, with no data set and slot -1.
        if (f->m_default || f->parent() == this) {
            f->m_dataSet = nullptr;
            delete f;
        } else {
            f->m_dataSet = nullptr;
            f->m_fieldNo = -1;
        }
    }
    m_fields.clear();
}

// ---------------------------------------------------------------- life cycle

// The framework's handling (a subclass overriding one of these and calling
// the base first) runs before the form's handler.
void DataSet::doBeforeOpen() { fire(BeforeOpen, *this); }
void DataSet::doAfterOpen() { fire(AfterOpen, *this); }
void DataSet::doBeforeClose() { fire(BeforeClose, *this); }
void DataSet::doAfterClose() { fire(AfterClose, *this); }
void DataSet::doBeforeInsert() { fire(BeforeInsert, *this); }
void DataSet::doAfterInsert() { fire(AfterInsert, *this); }
void DataSet::doBeforeEdit() { fire(BeforeEdit, *this); }
void DataSet::doAfterEdit() { fire(AfterEdit, *this); }
void DataSet::doBeforePost() { fire(BeforePost, *this); }
void DataSet::doAfterPost() { fire(AfterPost, *this); }
void DataSet::doBeforeCancel() { fire(BeforeCancel, *this); }
void DataSet::doAfterCancel() { fire(AfterCancel, *this); }
void DataSet::doBeforeDelete() { fire(BeforeDelete, *this); }
void DataSet::doAfterDelete() { fire(AfterDelete, *this); }
void DataSet::doBeforeScroll() { fire(BeforeScroll, *this); }
void DataSet::doAfterScroll() { fire(AfterScroll, *this); }
void DataSet::doOnNewRecord() { fire(OnNewRecord, *this); }
void DataSet::doOnCalcFields() { fire(OnCalcFields, *this); }

void DataSet::setActive(bool on)
{
    // While the owner is still being loaded, the wish to be open is only recorded; loaded() opens
    // the set afterwards.
    if (m_loading) {
        m_streamedActive = on;
        return;
    }
    on ? open() : close();
}

void DataSet::loaded()
{
    m_loading = false;
    // Opens at most once per load: the flag is cleared before open() so a failing open is not
    // retried later.
    if (m_streamedActive) {
        m_streamedActive = false;
        open();
    }
}

void DataSet::open()
{
    if (active())
        return;
    // Called during loading, open is deferred to loaded() in the same way setActive(true) is.
    if (m_loading) {
        m_streamedActive = true;
        return;
    }
    // BeforeOpen runs before anything is cleared, so a throwing handler leaves the closed set as
    // it was.
    doBeforeOpen();
    m_rows.clear();
    m_deleted.clear();
    m_rowsRemain = false;
    m_fetchFailure = nullptr;
    try {
        internalOpen();
        // A set whose binding produced no field or no slot cannot hold records, so opening fails.
        if (m_fields.isEmpty() || m_slotCount == 0)
            throw EDatabaseError(QStringLiteral("%1: no fields defined").arg(objectName()));
    } catch (...) {
        // On failure, the rows are discarded and announced, the fields unbound (default fields
        // deleted) and the subclass closed before the exception goes on; the state never left
        // Inactive.
        m_rowsRemain = false;
        m_rows.clear();
        rowSetChanged();
        unbindFields();
        internalClose();
        throw;
    }
    rowSetChanged();
    // The first row becomes current; with no rows m_cur is -1 and both BOF and EOF hold.
    m_cur = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    m_modified = false;
    // setState raises UpdateState, the event a DataLink uses to work out again whether it is
    // active.
    setState(DataSetState::Browse);
    Q_EMIT activeChanged(true);
    doAfterOpen();
    // AfterScroll follows AfterOpen because the first record has just become current.
    doAfterScroll();
}

void DataSet::close()
{
    if (!active())
        return;
    doBeforeClose();
    // A pending edit buffer is dropped here without Post or Cancel events.
    m_buffer.clear();
    m_modified = false;
    internalClose();
    m_rowsRemain = false;
    m_fetchFailure = nullptr;
    m_rows.clear();
    rowSetChanged();
    // Releases the row vector's memory instead of only emptying it.
    m_rows.shrink_to_fit();
    m_deleted.clear();
    unbindFields();
    m_cur = -1;
    m_bof = m_eof = true;
    setState(DataSetState::Inactive);
    Q_EMIT activeChanged(false);
    doAfterClose();
}

void DataSet::endReopen()
{
    // Reopening can nest: only the outermost endReopen tells the sources, and an unmatched call
    // does nothing.
    if (m_reopening == 0 || --m_reopening > 0)
        return;
    const auto sources = m_sources;
    for (DataSource *s : sources)
        if (m_sources.contains(s))
            s->reopened();
}

void DataSet::refresh()
{
    checkActive();
    checkBrowseMode();
    // recNo is 1-based: 0 means no current record and nothing is restored.
    const int pos = recNo();
    // Holds back the events of close and open, so links hear one DataSetChange at enableControls
    // instead of a close and an open.
    disableControls();
    try {
        close();
        open();
        // Puts the cursor back on the same row number without scroll events, or on the last row
        // when fewer rows exist now: for example pos 50 with 30 rows gives m_cur 29.
        if (pos > 0 && (ensureRows(pos) || !m_rows.empty()))
            m_cur = qMin(pos, int(m_rows.size())) - 1;
    } catch (...) {
        // Re-enables before rethrowing so the disable count stays balanced.
        enableControls();
        throw;
    }
    enableControls();
}

void DataSet::internalOpen()
{
    QList<Column> columns;
    // Only data fields declared on the set become columns, with their own name, type, size,
    // required flag and precision; no row is read here.
    for (Field *f : std::as_const(m_fields))
        if (f->m_kind == FieldKind::Data)
            columns.append({f->m_fieldName, f->m_dataType, f->m_size, f->m_required, f->m_precision});
    beginLoad(columns);
}

void DataSet::beginLoad(const QList<Column> &columns) { bindFields(columns); }

// The count is ignored.
void DataSet::reserveRows(qsizetype count) { Q_UNUSED(count); } // rows are kept in blocks

// ---------------------------------------------------------------- rows read part by part

int DataSet::fetchMore(int count)
{
    if (!active() || count <= 0)
        return 0;
    // A failed read is kept and thrown again on each later call, so readers do not retry a broken
    // result.
    if (m_fetchFailure)
        std::rethrow_exception(m_fetchFailure);
    if (!m_rowsRemain)
        return 0;
    const int before = int(m_rows.size());
    try {
        // internalFetch reports whether rows remain after this batch.
        m_rowsRemain = internalFetch(count);
    } catch (...) {
        m_rowsRemain = false;
        m_fetchFailure = std::current_exception();
        // Rows read before the failure are still announced and kept.
        rowsFetched(before);
        throw;
    }
    return rowsFetched(before);
}

std::vector<DataSet::Bookmark> DataSet::fetchedBookmarks() const
{
    // Covers only the rows held now; nothing more is read.
    std::vector<Bookmark> out;
    out.reserve(m_rows.size());
    for (const Row &row : m_rows)
        out.push_back(row.id);
    return out;
}

bool DataSet::fetchOnDemand() const
{
    // True when set on the set itself or when any link of any source reads on demand.
    if (m_fetchOnDemand)
        return true;
    for (const DataSource *source : m_sources)
        for (const DataLink *link : source->dataLinks())
            if (link->readsOnDemand())
                return true;
    return false;
}

int DataSet::rowsFetched(int before)
{
    // The rows appended since before are announced as one range.
    const int read = int(m_rows.size()) - before;
    if (read <= 0)
        return 0;
    rowSetChanged(before, read);
    // The first rows of a set that was empty while browsing make the first row current: for
    // example, before 0 and 100 rows read gives rowSetChanged(0, 100) and m_cur 0.
    if (m_cur < 0 && m_state == DataSetState::Browse) {
        m_cur = 0;
        m_bof = true;
        m_eof = false;
    }
    return read;
}

void DataSet::fetchAll()
{
    // Keeps going while a failure is pending so that fetchMore throws it, and stops when a call
    // reads nothing.
    while (m_rowsRemain || m_fetchFailure)
        if (fetchMore(std::numeric_limits<int>::max()) == 0)
            break;
}

int DataSet::visitRemainingRows(const std::function<void()> &visit)
{
    // Visits, through a ReadScope, the rows held from here on and those still unread, without
    // keeping the unread ones; the result is the number visited.
    if (!active())
        return 0;
    if (m_fetchFailure)
        std::rethrow_exception(m_fetchFailure);
    int visited = 0;
    const auto visitKept = [&](int from, int to) {
        for (int i = from; i < to && i < int(m_rows.size()); ++i) {
            const Row &row = m_rows[size_t(i)];
            ReadScope read(*this, const_cast<QVariantList *>(&row.values), &row);
            visit();
            ++visited;
        }
    };
    int ahead = 0;                 // rows visited past the next one to be read
    int held = int(m_rows.size()); // the rows held when it last looked
    std::vector<QVariantList> batch;
    while (active() && (m_rowsRemain || int(m_rows.size()) > held)) {
        // Rows read meanwhile (a view read on while `visit` let events through) are the
        // next ones of the result: those visited already are not visited again.
        const int grown = int(m_rows.size()) - held;
        // For example, held 100 and ahead 50 after a batch, then a view reads 80 rows: seen is 50,
        // ahead drops to 0 and rows 150 to 179 are visited, with held then 180.
        if (grown > 0) {
            const int seen = qMin(grown, ahead);
            ahead -= seen;
            const int now = int(m_rows.size());
            visitKept(held + seen, now);
            held = now;
            continue;
        }
        held = int(m_rows.size());
        // A batch is read whole before it is visited: `visit` may read rows meanwhile.
        batch.clear();
        // Peeks past the held rows, skipping the `ahead` rows already visited; a negative result
        // means the subclass cannot peek.
        const int peeked = internalPeek(ahead, FetchBatch, [&](QVariantList &&values) { batch.push_back(std::move(values)); });
        if (peeked < 0) {
            // Read as fetchMore reads them, then visited where they stay.
            fetchAll();
            // Rows at held + ahead onward are those not yet visited.
            visitKept(held + ahead, int(m_rows.size()));
            break;
        }
        ahead += int(batch.size());
        for (QVariantList &values : batch) {
            // A peeked row gets a fresh id but is never stored in m_rows.
            Row row = loadedRow(std::move(values));
            ReadScope read(*this, &row.values, &row);
            visit();
            ++visited;
        }
        // A short batch means the result has ended.
        if (peeked < FetchBatch)
            break;
    }
    return visited;
}

bool DataSet::ensureRows(int count) const
{
    // Const but reads rows: each call asks for at least FetchBatch rows so small requests still
    // read a whole batch; true once count rows are held.
    auto *self = const_cast<DataSet *>(this);
    while (int(m_rows.size()) < count && (m_rowsRemain || m_fetchFailure))
        if (self->fetchMore(qMax(FetchBatch, count - int(m_rows.size()))) == 0)
            break;
    return int(m_rows.size()) >= count;
}

int DataSet::rowCount() const
{
    // Reads the whole result before counting.
    ensureRows(std::numeric_limits<int>::max());
    return int(m_rows.size());
}

DataSet::Row DataSet::loadedRow(QVariantList &&values)
{
    Row row;
    // Pads to m_slotCount so the calculated slots exist; a longer list is kept as it is.
    if (m_slotCount > values.size())
        values.resize(m_slotCount);
    row.values = std::move(values);
    row.id = newRowId();
    return row;
}

void DataSet::appendLoadedRow(QVariantList &&values)
{
    m_rows.push_back(loadedRow(std::move(values)));
}

void DataSet::appendLoadedRows(std::vector<QVariantList> &&rows)
{
    checkActive();
    // Rows added at the end go after the whole result, not between read and unread rows.
    fetchAll(); // after every row of the result
    insertLoadedRows(int(m_rows.size()), std::move(rows));
}

void DataSet::insertLoadedRows(int at, std::vector<QVariantList> &&rows)
{
    checkActive();
    if (m_state != DataSetState::Browse)
        throw EDatabaseError(QStringLiteral("%1: Rows are added only in browse mode").arg(objectName()));
    // A position past the held rows reads on first; it throws only if the result is still too
    // short.
    if (at > int(m_rows.size()))
        ensureRows(at);
    if (at < 0 || at > int(m_rows.size()))
        throw EDatabaseError(QStringLiteral("%1: Row %2 is outside the %3 rows").arg(objectName()).arg(at).arg(m_rows.size()));
    // Every row is checked before anything changes, so one bad row leaves the set untouched.
    for (const QVariantList &values : rows)
        if (values.size() > m_columnCount)
            throw EDatabaseError(QStringLiteral("%1: A row holds %2 values for %3 columns")
                                     .arg(objectName()).arg(values.size()).arg(m_columnCount));
    if (rows.empty())
        return;
    const bool wasEmpty = m_rows.empty();
    const bool atEnd = at == int(m_rows.size());
    std::vector<Row> made;
    made.reserve(rows.size());
    for (QVariantList &values : rows)
        made.push_back(loadedRow(std::move(values)));
    const int count = int(made.size());
    rows.clear();
    m_rows.insert(m_rows.begin() + at, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    // One row inside the set is announced as a single insertion; several rows, or rows at the end,
    // reset the whole row set.
    if (count == 1 && !atEnd)
        rowSetChanged(at, 1);
    else
        rowSetChanged();
    if (wasEmpty) {
        m_cur = 0;
        m_bof = true;
        m_eof = false;
    } else if (at <= m_cur) {
        m_cur += count;
        m_bof = false;
    } else if (atEnd) {
        m_eof = false; // rows follow the current one now
    }
    rowsChanged(RowValues::None);
}

void DataSet::replaceLoadedRow(int row, QVariantList &&values)
{
    checkActive();
    if (m_state != DataSetState::Browse)
        throw EDatabaseError(QStringLiteral("%1: Rows are read again only in browse mode").arg(objectName()));
    if (row >= int(m_rows.size()))
        ensureRows(row + 1);
    if (row < 0 || row >= int(m_rows.size()))
        throw EDatabaseError(QStringLiteral("%1: Row %2 is outside the %3 rows").arg(objectName()).arg(row).arg(m_rows.size()));
    if (values.size() > m_columnCount)
        throw EDatabaseError(QStringLiteral("%1: A row holds %2 values for %3 columns")
                                 .arg(objectName()).arg(values.size()).arg(m_columnCount));
    Row &r = m_rows[size_t(row)];
    // A row with unwritten cached changes is not overwritten, so its change is not lost silently.
    if (r.status != UpdateStatus::Unmodified)
        throw EDatabaseError(QStringLiteral("%1: Row %2 holds changes not written").arg(objectName()).arg(row));
    if (m_slotCount > values.size())
        values.resize(m_slotCount);
    r.values = std::move(values);
    // The new values make its calculated values stale.
    r.calcValid = false;
    // Current tells links the current record changed; Any that some other row did.
    rowsChanged(row == m_cur ? RowValues::Current : RowValues::Any);
}

QVariantList DataSet::loadedValues(int row) const
{
    // Out of range gives an empty list; the calculated slots are left out.
    if (row < 0 || (row >= int(m_rows.size()) && !ensureRows(row + 1)))
        return {};
    return m_rows[size_t(row)].values.mid(0, m_columnCount);
}

void DataSet::bindFields(const QList<Column> &columns)
{
    // Persistent data fields mean the caller chose the fields; without them one default field is
    // made per column.
    bool hasPersistentData = false;
    for (Field *f : std::as_const(m_fields))
        if (f->m_kind == FieldKind::Data)
            hasPersistentData = true;

    // Column names are matched ignoring case through their upper-case form.
    QHash<QString, int> byName;
    byName.reserve(columns.size());
    for (int i = 0; i < columns.size(); ++i)
        byName.insert(columns.at(i).name.toUpper(), i);

    if (!hasPersistentData) {
        // Default fields: one per column, in column order, before any persistent calculated field.
        QList<Field *> created;
        for (const Column &c : columns) {
            auto *f = new Field(c.name, c.type, c.size, FieldKind::Data, this);
            f->m_default = true;
            f->m_dataSet = this;
            f->m_required = c.required;
            f->m_precision = c.precision;
            created.append(f);
        }
        // Default fields go before the persistent calculated fields in m_fields.
        m_fields = created + m_fields;
    }

    // Calculated and lookup slots follow the columns: with 3 columns and one calculated field, the
    // field gets slot 3 and m_slotCount is 4.
    int slot = int(columns.size());
    m_hasCalcFields = false;
    for (Field *f : std::as_const(m_fields)) {
        if (f->m_kind == FieldKind::Data) {
            const auto it = byName.constFind(f->m_fieldName.toUpper());
            if (it == byName.constEnd())
                throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), f->m_fieldName));
            f->m_fieldNo = it.value();
            const Column &c = columns.at(it.value());
            // A declared type, size or precision wins; the column fills only what was left empty,
            // and BCD size and precision only when both sides are BCD.
            if (f->m_dataType == FieldType::Unknown)
                f->m_dataType = c.type;
            if (f->m_size == 0 && (f->isString() || (f->m_dataType == FieldType::BCD && c.type == FieldType::BCD)))
                f->m_size = c.size;
            if (f->m_precision == 0 && f->m_dataType == FieldType::BCD && c.type == FieldType::BCD)
                f->m_precision = c.precision;
        } else {
            f->m_fieldNo = slot++;
            m_hasCalcFields = true;
        }
    }
    m_columnCount = int(columns.size());
    m_slotCount = slot;
}

void DataSet::unbindFields()
{
    // Iterates a copy because default fields are removed from m_fields on the way.
    const auto fields = m_fields;
    for (Field *f : fields) {
        if (f->m_default) {
            m_fields.removeOne(f);
            f->m_dataSet = nullptr;
            delete f;
        } else {
            f->m_fieldNo = -1;
        }
    }
    m_columnCount = m_slotCount = 0;
    m_hasCalcFields = false;
}

void DataSet::setState(DataSetState state)
{
    // No event when the state stays the same.
    if (m_state == state)
        return;
    m_state = state;
    dataEvent(DataEvent::UpdateState);
}

void DataSet::checkActive() const
{
    if (!active())
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(objectName()));
}

void DataSet::checkInactive() const
{
    if (active())
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on an open dataset").arg(objectName()));
}

void DataSet::checkCanModify() const
{
    if (!canModify())
        throw EDatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
}

// ---------------------------------------------------------------- fields

Field *DataSet::findField(const QString &fieldName) const
{
    // Names are looked up on every value read by name: a name of another length can never
    // match (case folding keeps the length), nor one whose first letter (ASCII) differs
    // ignoring case, which spares most full comparisons.
    const qsizetype size = fieldName.size();
    // For example, "Name" against "ID" is skipped on length, and "Code" against "Name" on its
    // first letter; a non-ASCII first letter goes to the full comparison.
    const char16_t first = size ? fieldName.front().unicode() : 0;
    // Folds only ASCII capital letters.
    const auto lower = [](char16_t c) -> char16_t { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (Field *f : m_fields) {
        const QString &name = f->m_fieldName;
        if (name.size() != size)
            continue;
        if (size && first < 0x80 && name.front().unicode() < 0x80 && lower(first) != lower(name.front().unicode()))
            continue;
        if (name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return f;
    }
    return nullptr;
}

Field *DataSet::fieldByName(const QString &fieldName) const
{
    Field *f = findField(fieldName);
    if (!f)
        throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), fieldName));
    return f;
}

QStringList DataSet::fieldNames() const
{
    QStringList names;
    for (Field *f : m_fields)
        names.append(f->m_fieldName);
    return names;
}

Field *DataSet::addField(const QString &fieldName, FieldType type, int size, FieldKind kind)
{
    // Fields are added only while the set is closed.
    checkInactive();
    auto *f = new Field(fieldName, type, size, kind, this);
    try {
        f->setDataSet(this);
    } catch (...) {
        delete f;
        throw;
    }
    return f;
}

QList<Field *> DataSet::fieldList(const QString &names) const
{
    QList<Field *> list;
    // Names are separated by ';', trimmed, and empty parts skipped: "A; B;" gives fields A and B.
    // An unknown name throws.
    for (const QString &n : names.split(u';', Qt::SkipEmptyParts))
        list.append(fieldByName(n.trimmed()));
    return list;
}

void DataSet::fieldDestroyed(Field *field)
{
    // The field's slot stays in each row, so the other fields keep their slots.
    if (active() && field->m_fieldNo >= 0 && !field->m_default) {
        // A bound field leaving an open dataset: the record layout stays as it is.
        field->m_fieldNo = -1;
    }
    m_fields.removeOne(field);
    // Links hear of the new layout only while the set is open.
    if (!m_sources.isEmpty() && active())
        dataEvent(DataEvent::LayoutChange);
}

void DataSet::reindexField(Field *field, int index)
{
    const qsizetype from = m_fields.indexOf(field);
    if (from < 0)
        return;
    // The target is clamped to the list: index 99 among 10 fields moves the field to the end.
    // Slots do not change.
    index = qBound(0, index, int(m_fields.size()) - 1);
    m_fields.move(from, index);
    if (active())
        dataEvent(DataEvent::LayoutChange);
}

// ---------------------------------------------------------------- record access

const QVariantList *DataSet::readRecord() const
{
    // Order of precedence: a read override, then the edit buffer, then the current row; with none
    // of these there is no record.
    if (m_readOverride)
        return m_readOverride;
    if (isEditing(m_state))
        return &m_buffer;
    if (m_cur >= 0 && m_cur < int(m_rows.size()))
        return &m_rows[size_t(m_cur)].values;
    return nullptr;
}

QVariantList *DataSet::writeRecord()
{
    // Outside an edit or override there is nothing to write: a browsed row is never written in
    // place.
    if (m_readOverride)
        return m_readOverride;
    if (isEditing(m_state))
        return &m_buffer;
    return nullptr;
}

QVariant DataSet::fieldData(const Field *field) const
{
    const int slot = field->m_fieldNo;
    if (slot < 0)
        return {};
    // In the CalcFields state the slot is read as it is, so a handler reading a calculated field
    // does not start another calculation.
    if (field->m_kind != FieldKind::Data && m_state != DataSetState::CalcFields) {
        // Calculated values are worked out when first read after a change of the record.
        auto *self = const_cast<DataSet *>(this);
        if (m_readOverride) {
            // valueAt / ApplyUpdates: the override row knows whether it was calculated.
            if (m_overrideRow && !m_overrideRow->calcValid)
                self->calculate(*m_readOverride, const_cast<Row *>(m_overrideRow)->calcValid);
        } else if (isEditing(m_state)) {
            if (!m_bufferCalcValid)
                self->calculate(self->m_buffer, self->m_bufferCalcValid);
        } else if (m_cur >= 0 && m_cur < int(m_rows.size())) {
            Row &row = self->m_rows[size_t(m_cur)];
            if (!row.calcValid)
                self->calculate(row.values, row.calcValid);
        }
    }
    const QVariantList *rec = readRecord();
    // A slot past the record's end reads as null.
    return rec && slot < rec->size() ? rec->at(slot) : QVariant();
}

QVariant DataSet::oldFieldData(const Field *field) const
{
    const int slot = field->m_fieldNo;
    if (slot < 0)
        return {};
    // The old value comes from the override row when there is one, otherwise from the current row.
    const Row *row = m_overrideRow;
    if (!row) {
        if (m_state == DataSetState::Insert || m_cur < 0 || m_cur >= int(m_rows.size()))
            return {};
        row = &m_rows[size_t(m_cur)];
    }
    // An inserted row has no old value.
    if (row->status == UpdateStatus::Inserted)
        return {};
    // A cached modified row keeps its values from before the change in original; otherwise the
    // stored values serve.
    const QVariantList &src = row->original ? *row->original : row->values;
    return slot < src.size() ? src.at(slot) : QVariant();
}

void DataSet::setFieldData(Field *field, const QVariant &value)
{
    const int slot = field->m_fieldNo;
    // While calculating, only calculated fields may be set, and they go through the field itself.
    if (m_state == DataSetState::CalcFields) {
        if (field->m_kind == FieldKind::Data)
            throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified while calculating").arg(field->m_fieldName));
        field->setCalculatedValue(value);
        return;
    }
    if (!isEditing(m_state) || m_readOverride)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(objectName()));
    if (field->m_readOnly)
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->m_fieldName));
    if (slot < 0 || slot >= m_buffer.size())
        throw EDatabaseError(QStringLiteral("Field '%1' is not bound to the dataset").arg(field->m_fieldName));

    // The value is stored first so OnValidate reads the new value through the field; a refusal
    // puts the old one back before the exception goes on.
    QVariant previous = std::exchange(m_buffer[slot], value);   // kept for a refused value
    if (field->OnValidate) {
        try {
            field->OnValidate(*field);
        } catch (...) {
            m_buffer[slot] = previous;
            throw;
        }
    }
    // Only data fields mark the record modified and make its calculated values stale.
    if (field->m_kind == FieldKind::Data) {
        m_modified = true;
        if (m_autoCalcFields)
            m_bufferCalcValid = false;
    }
    if (field->OnChange)
        field->OnChange(*field);
    // OnChange runs after validation, then links hear FieldChange for this field.
    dataEvent(DataEvent::FieldChange, field);
}

QVariantList DataSet::blankRecord() const
{
    QVariantList rec;
    // Every slot starts null.
    rec.resize(m_slotCount);
    return rec;
}

void DataSet::calculate(QVariantList &record, bool &calcValid) const
{
    // Without calculated fields there is nothing to work out.
    if (!m_hasCalcFields) {
        calcValid = true;
        return;
    }
    // Calculated slots are cleared first so a handler sees null rather than stale values.
    for (Field *f : m_fields)
        if (f->m_kind != FieldKind::Data && f->m_fieldNo >= 0 && f->m_fieldNo < record.size())
            record[f->m_fieldNo] = QVariant();
    // Field reads go to this record while the state is CalcFields, keeping the override row in
    // place.
    ReadScope read(*this, &record, m_overrideRow);
    StateScope state(*this, DataSetState::CalcFields);
    calcValid = true; // set first: reading a calculated field inside the handler must not recurse
    try {
        for (Field *f : m_fields) {
            if (f->m_kind != FieldKind::Lookup || !f->m_lookupDataSet || !f->m_lookupDataSet->active())
                continue;
            QVariantList keys;
            for (Field *k : fieldList(f->m_keyFields))
                keys.append(k->value());
            // One key field is passed as a plain value, several as a list, as lookup expects.
            record[f->m_fieldNo] =
                f->m_lookupDataSet->lookup(f->m_lookupKeyFields, keys.size() == 1 ? keys.first() : QVariant(keys),
                                           f->m_lookupResultField);
        }
        const_cast<DataSet *>(this)->doOnCalcFields();
    } catch (...) {
        // A failed calculation leaves the record stale, so the next read tries again.
        calcValid = false;
        throw;
    }
}

// ---------------------------------------------------------------- navigation

int DataSet::recordCount() const
{
    // Uses the subclass's count of unread rows when it gives one (not below 0) instead of reading
    // them all. In Insert the unposted row is not counted: 101 held rows plus 400 unread gives
    // 500.
    const int rest = m_rowsRemain && !m_fetchFailure ? const_cast<DataSet *>(this)->internalRemainingCount() : -1;
    const int n = rest >= 0 ? int(m_rows.size()) + rest : rowCount();
    return m_state == DataSetState::Insert ? n - 1 : n;
}

// Reads at most one or two rows, never the whole result.
bool DataSet::isEmpty() const
{
    // One posted row is enough to tell.
    return !ensureRows(m_state == DataSetState::Insert ? 2 : 1);
}

void DataSet::first()
{
    checkActive();
    checkBrowseMode();
    doBeforeScroll();
    // No rows are read; first only moves back to the start.
    m_cur = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    // Moving to the start is announced as a change of the data set, not as a scroll.
    rowsChanged(RowValues::None);
    doAfterScroll();
}

void DataSet::last()
{
    checkActive();
    checkBrowseMode();
    // The last row is known only once the whole result is read.
    fetchAll();
    doBeforeScroll();
    m_cur = int(m_rows.size()) - 1;
    m_eof = true;
    // With no rows m_cur is -1 and both BOF and EOF hold.
    m_bof = m_rows.empty();
    rowsChanged(RowValues::None);
    doAfterScroll();
}

int DataSet::moveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    // Nothing moves, and no scroll event fires, when already at the end in the direction asked.
    if (distance == 0 || (distance > 0 && m_eof) || (distance < 0 && m_bof))
        return 0;
    if (distance > 0)
        ensureRows(int(qMin<qint64>(qint64(m_cur) + distance + 1, std::numeric_limits<int>::max())));
    doBeforeScroll();
    const int n = int(m_rows.size());
    m_bof = m_eof = false;
    qint64 target = qint64(m_cur) + distance;
    // The move stops at either end and reports the distance actually moved: with m_cur 3 and 10
    // rows, +20 stops at 9 with EOF and returns 6; -10 stops at 0 with BOF and returns -3.
    if (target >= n) {
        target = n - 1;
        m_eof = true;
    }
    if (target < 0) {
        target = n > 0 ? 0 : -1;
        m_bof = true;
        if (n == 0)
            m_eof = true;
    }
    const int moved = int(target) - m_cur;
    m_cur = int(target);
    // Links hear the scroll only when the row changed, though AfterScroll still runs.
    if (moved != 0)
        dataEvent(DataEvent::DataSetScroll, nullptr, moved);
    doAfterScroll();
    return moved;
}

void DataSet::setRecNo(int recNo)
{
    checkActive();
    checkBrowseMode();
    ensureRows(recNo);
    if (m_rows.empty())
        return;
    // recNo is 1-based and clamped: 0 goes to the first row, a number past the end to the last row
    // held after reading.
    const int target = qBound(1, recNo, int(m_rows.size())) - 1;
    if (target == m_cur)
        return;
    doBeforeScroll();
    const int moved = target - m_cur;
    m_cur = target;
    m_bof = m_eof = false;
    dataEvent(DataEvent::DataSetScroll, nullptr, moved);
    doAfterScroll();
}

DataSet::Bookmark DataSet::bookmark() const
{
    // The row id serves as bookmark; 0 means no record.
    return active() && m_cur >= 0 ? m_rows[size_t(m_cur)].id : 0;
}

int DataSet::indexOfId(quint64 id) const
{
    // Id 0 is never a row's id: it stands for no row.
    if (id == 0)
        return -1;
    // Rows keep their load order, so ids grow along the vector except for
    // inserted rows: start at the current row and search both ways.
    const int n = int(m_rows.size());
    for (int d = 0; d < n; ++d) {
        // Scans outward from the current row: with m_cur 5 it checks rows 5, 4, 6, 3, 7 and so on.
        const int a = m_cur + d, b = m_cur - d - 1;
        if (a >= 0 && a < n && m_rows[size_t(a)].id == id)
            return a;
        if (b >= 0 && b < n && m_rows[size_t(b)].id == id)
            return b;
        if (a >= n && b < 0)
            break;
    }
    // A last full pass covers rows the outward scan stops short of, as when m_cur lies outside the
    // rows.
    for (int i = 0; i < n; ++i)
        if (m_rows[size_t(i)].id == id)
            return i;
    return -1;
}

bool DataSet::bookmarkValid(Bookmark bookmark) const { return active() && indexOfId(bookmark) >= 0; }

void DataSet::gotoBookmark(Bookmark bookmark)
{
    checkActive();
    checkBrowseMode();
    const int idx = indexOfId(bookmark);
    // An unknown or deleted row's bookmark throws and the cursor stays.
    if (idx < 0)
        throw EDatabaseError(QStringLiteral("%1: Record not found").arg(objectName()));
    doBeforeScroll();
    m_cur = idx;
    m_bof = m_eof = false;
    // Every row's calculated values become stale, and links hear Any instead of None when there
    // are any.
    invalidateCalcFields(); // positioning by bookmark resynchronises the rows
    rowsChanged(m_hasCalcFields ? RowValues::Any : RowValues::None);
    doAfterScroll();
}

bool DataSet::matches(const QVariantList &record, const QList<Field *> &keys, const QVariantList &values,
                      LocateOptions options) const
{
    // Field reads go to the compared record, with no override row.
    ReadScope read(*this, const_cast<QVariantList *>(&record), nullptr);
    for (int i = 0; i < keys.size(); ++i) {
        Field *f = keys.at(i);
        const QVariant &want = values.at(i);
        // A null key of a string field takes the general path, where null matches only null.
        if (f->m_kind == FieldKind::Data && f->isString() && !isNullValue(want)) {
            // Stored text compared as Field::value() would show it, without building a
            // value per row (a key cursor looks a key up among thousands of rows).
            const int slot = f->m_fieldNo;
            const QVariant &raw = slot >= 0 && slot < record.size() ? record.at(slot) : QVariant();
            if (isNullValue(raw))
                return false;
            const QString h = f->shownText(raw);
            const QString w = want.toString();
            const Qt::CaseSensitivity cs = options.testFlag(CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
            if (options.testFlag(PartialKey) ? !h.startsWith(w, cs) : h.compare(w, cs) != 0)
                return false;
            continue;
        }
        const QVariant have = f->value();
        // Null matches null only.
        if (isNullValue(want) || isNullValue(have)) {
            if (isNullValue(want) != isNullValue(have))
                return false;
            continue;
        }
        if (f->isString()) {
            const QString h = have.toString(), w = want.toString();
            const Qt::CaseSensitivity cs = options.testFlag(CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
            if (options.testFlag(PartialKey) ? !h.startsWith(w, cs) : h.compare(w, cs) != 0)
                return false;
            continue;
        }
        QVariant w;
        try {
            // The wanted value is converted to the field's type; a value that cannot be converted
            // matches nothing.
            w = f->convertValue(want);
        } catch (const EDatabaseError &) {
            return false;
        }
        // QVariant::compare must find the two values equivalent.
        if (QVariant::compare(have, w) != QPartialOrdering::Equivalent)
            return false;
    }
    return true;
}

bool DataSet::locate(const QString &keyFields, const QVariant &keyValues, LocateOptions options)
{
    checkActive();
    checkBrowseMode();
    const QList<Field *> keys = fieldList(keyFields);
    // One key field takes the value as given; several take it as a list, one entry per field.
    const QVariantList values = keys.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    if (keys.isEmpty() || values.size() != keys.size())
        throw EDatabaseError(QStringLiteral("%1: Locate needs one value per key field").arg(objectName()));
    // Scans from the first row, reading more as needed; the cursor does not move when nothing
    // matches.
    for (int i = 0; i < int(m_rows.size()) || ensureRows(i + 1); ++i) {
        Row &row = m_rows[size_t(i)];
        // Calculated values are worked out first so calculated key fields can match.
        if (m_hasCalcFields && !row.calcValid)
            calculate(row.values, row.calcValid);
        if (!matches(row.values, keys, values, options))
            continue;
        // A match fires the scroll handlers even when it is the current row.
        doBeforeScroll();
        m_cur = i;
        m_bof = m_eof = false;
        rowsChanged(RowValues::None);
        doAfterScroll();
        return true;
    }
    return false;
}

QVariant DataSet::lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields) const
{
    // Returns null instead of throwing on a closed set or a key count mismatch, though an unknown
    // field name still throws.
    if (!active())
        return {};
    const QList<Field *> keys = fieldList(keyFields);
    const QList<Field *> results = fieldList(resultFields);
    const QVariantList values = keys.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    if (keys.isEmpty() || values.size() != keys.size())
        return {};
    for (int i = 0; i < int(m_rows.size()) || ensureRows(i + 1); ++i) {
        const Row &row = m_rows[size_t(i)];
        // Stored values are compared without calculating first, and the cursor is never moved.
        if (!matches(row.values, keys, values, {}))
            continue;
        // One result field gives its value, several give a list in the order named.
        if (results.size() == 1)
            return valueAt(i, results.first());
        QVariantList out;
        for (Field *f : results)
            out.append(valueAt(i, f));
        return out;
    }
    return {};
}

// ---------------------------------------------------------------- editing

void DataSet::append() { doInsert(true); }

void DataSet::insert() { doInsert(false); }

void DataSet::doInsert(bool append)
{
    checkActive();
    checkBrowseMode();
    checkCanModify();
    // Appending, or inserting into a set with no current row, reads the whole result first so the
    // new row goes at the end.
    if (append || m_cur < 0)
        fetchAll(); // an appended row comes after every row of the result
    doBeforeInsert();
    doBeforeScroll();
    const int previous = m_cur;
    // Otherwise the new row goes before the current one.
    const int pos = append || m_cur < 0 ? int(m_rows.size()) : m_cur;
    Row row;
    row.values = blankRecord();
    row.id = newRowId();
    // The blank row stands in the rows at once so views show it; the values are typed into
    // m_buffer and reach the row on post.
    m_rows.insert(m_rows.begin() + pos, std::move(row));
    rowSetChanged(pos, 1);
    m_cur = pos;
    m_buffer = blankRecord();
    m_bufferCalcValid = false;
    m_modified = false;
    m_bof = false;
    // An appended row is at the end; an inserted one is followed by the row it was put before.
    m_eof = append;
    setState(DataSetState::Insert);
    try {
        doOnNewRecord();
    } catch (...) {
        // A failing OnNewRecord removes the new row and goes back to the previous row, clamped to
        // the rows left, in Browse.
        m_rows.erase(m_rows.begin() + pos);
        rowSetChanged(pos, -1);
        m_cur = m_rows.empty() ? -1 : qBound(0, previous, int(m_rows.size()) - 1);
        m_buffer.clear();
        m_modified = false;
        setState(DataSetState::Browse);
        rowsChanged(RowValues::None);
        throw;
    }
    m_modified = false; // defaults set by OnNewRecord are no change of the user's
    rowsChanged(RowValues::None);
    doAfterInsert();
    doAfterScroll();
}

void DataSet::edit()
{
    if (isEditing(m_state))
        return;
    checkActive();
    // Editing an empty set inserts a record instead.
    if (m_rows.empty() && !ensureRows(1)) {
        insert();
        return;
    }
    checkCanModify();
    doBeforeEdit();
    const Row &row = m_rows[size_t(m_cur)];
    // The buffer starts as a copy of the current row and keeps its calculated values if they were
    // valid.
    m_buffer = row.values;
    m_bufferCalcValid = row.calcValid;
    m_modified = false;
    setState(DataSetState::Edit);
    dataEvent(DataEvent::RecordChange);
    doAfterEdit();
}

void DataSet::updateRecord()
{
    if (!isEditing(m_state))
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(objectName()));
    // UpdateRecord asks the links to write their pending input into the fields.
    dataEvent(DataEvent::UpdateRecord);
}

void DataSet::storeTypedInput()
{
    // The same request as updateRecord, without requiring an edit and ignored on a closed set.
    if (active())
        dataEvent(DataEvent::UpdateRecord);
}

void DataSet::post()
{
    checkActive();
    if (!isEditing(m_state))
        return;
    // The links' typed input is written into the buffer before anything is checked.
    updateRecord();
    dataEvent(DataEvent::CheckBrowseMode);
    if (!isEditing(m_state))
        return; // a data link settled the edit itself (a new row nobody typed into is dropped)
    doBeforePost();
    if (!isEditing(m_state))
        return; // the handler cancelled the edit itself
    for (Field *f : std::as_const(m_fields)) {
        if (f->m_kind == FieldKind::Data && f->m_required && !f->m_readOnly && f->isNull()) {
            // The control of an empty required field is focused and the post fails, leaving the
            // set in Edit or Insert with its buffer.
            dataEvent(DataEvent::FocusControl, f);
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->displayLabel()));
        }
    }
    if (!m_cachedUpdates)
        internalPost(m_state == DataSetState::Insert ? UpdateKind::Insert : UpdateKind::Modify);
    Row &row = m_rows[size_t(m_cur)];
    if (m_cachedUpdates) {
        if (m_state == DataSetState::Insert) {
            row.status = UpdateStatus::Inserted;
        } else if (row.status == UpdateStatus::Unmodified) {
            row.original = std::make_unique<QVariantList>(row.values);
            row.status = UpdateStatus::Modified;
        } // Modified stays Modified, Inserted stays Inserted
        // A changed row is unwritten again, even if an earlier apply wrote it.
        row.applied = false;
    }
    row.values = std::move(m_buffer);
    m_buffer.clear();
    m_modified = false;
    // Calculated and lookup values may read other rows or data sets that the
    // post changed: every row is worked out again, as after a resync.
    invalidateCalcFields();
    setState(DataSetState::Browse);
    rowsChanged(m_hasCalcFields ? RowValues::Any : RowValues::Current);
    doAfterPost();
}

void DataSet::invalidateCalcFields()
{
    // The buffer goes stale in any case, the rows only when calculated fields exist; deleted rows
    // too, so a row restored by cancelUpdates is worked out again.
    m_bufferCalcValid = false;
    if (!m_hasCalcFields)
        return;
    for (Row &row : m_rows)
        row.calcValid = false;
    for (DeletedRow &d : m_deleted)
        d.row.calcValid = false;
}

void DataSet::resync()
{
    checkActive();
    invalidateCalcFields();
    // Links reread every row.
    rowsChanged(RowValues::Any);
}

void DataSet::cancel()
{
    if (!isEditing(m_state))
        return;
    // Links get to write or settle the edit before the buffer is dropped.
    dataEvent(DataEvent::CheckBrowseMode);
    if (!isEditing(m_state))
        return; // a data link settled the edit itself
    doBeforeCancel();
    const bool wasInsert = m_state == DataSetState::Insert;
    if (wasInsert) {
        // A cancelled insert removes its row; the cursor stays on the row that followed it, or the
        // last row.
        m_rows.erase(m_rows.begin() + m_cur);
        rowSetChanged(m_cur, -1);
        if (m_cur >= int(m_rows.size()))
            m_cur = int(m_rows.size()) - 1;
        m_bof = m_eof = m_rows.empty();
    }
    m_buffer.clear();
    m_modified = false;
    setState(DataSetState::Browse);
    rowsChanged(wasInsert ? RowValues::None : RowValues::Current);
    doAfterCancel();
}

void DataSet::deleteRecord()
{
    checkActive();
    // Deleting the record being inserted only cancels it.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    // Reads one row if none is held, and throws when the set is empty.
    if (m_rows.empty() && !ensureRows(1))
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(objectName()));
    checkCanModify();
    ensureRows(m_cur + 2); // the row that follows becomes current
    dataEvent(DataEvent::CheckBrowseMode);
    doBeforeDelete();
    // Without cached updates the subclass deletes first; if it throws, the row stays.
    if (!m_cachedUpdates)
        internalDelete();
    doBeforeScroll();
    Row removed = std::move(m_rows[size_t(m_cur)]);
    m_rows.erase(m_rows.begin() + m_cur);
    rowSetChanged(m_cur, -1);
    // A cached insert simply disappears; other rows wait in m_deleted with the id of the row that
    // followed them (0 when none did), which cancelUpdates uses to put them back.
    if (m_cachedUpdates && removed.status != UpdateStatus::Inserted) {
        removed.status = UpdateStatus::Deleted;
        removed.applied = false;
        m_deleted.push_back({std::move(removed), m_cur < int(m_rows.size()) ? m_rows[size_t(m_cur)].id : 0});
    }
    m_buffer.clear();
    m_modified = false;
    m_bof = false;
    m_eof = false;
    // The following row becomes current, or the new last row with EOF when the deleted row was
    // last.
    if (m_cur >= int(m_rows.size())) {
        m_cur = int(m_rows.size()) - 1;
        m_eof = true;
    }
    if (m_rows.empty())
        m_bof = m_eof = true;
    setState(DataSetState::Browse);
    rowsChanged(RowValues::None);
    doAfterDelete();
    doAfterScroll();
}

void DataSet::checkBrowseMode()
{
    checkActive();
    dataEvent(DataEvent::CheckBrowseMode);
    // A pending edit is posted when something was changed, cancelled otherwise.
    if (isEditing(m_state)) {
        updateRecord();
        if (m_modified)
            post();
        else
            cancel();
    }
}

void DataSet::appendRecord(const QVariantList &values)
{
    append();
    postNewRecord(values);
}

void DataSet::insertRecord(const QVariantList &values)
{
    insert();
    postNewRecord(values);
}

void DataSet::postNewRecord(const QVariantList &values)
{
    try {
        // Values go to fields by position in the field list; a value at the position of a
        // calculated field is not set.
        for (int i = 0; i < values.size() && i < m_fields.size(); ++i)
            if (m_fields.at(i)->m_kind == FieldKind::Data)
                m_fields.at(i)->setValue(values.at(i));
        post();
    } catch (...) {
        // A failure cancels the insert, removing the new row, before the exception goes on.
        cancel();
        throw;
    }
}

// ---------------------------------------------------------------- cached updates

void DataSet::setCachedUpdates(bool on)
{
    if (on == m_cachedUpdates)
        return;
    // Turning cached updates off on an open set discards the pending changes.
    if (active() && !on)
        cancelUpdates();
    m_cachedUpdates = on;
}

bool DataSet::updatesPending() const
{
    // Deleted rows, changed rows and an unposted change in the buffer all count.
    if (!m_deleted.empty())
        return true;
    for (const Row &r : m_rows)
        if (r.status != UpdateStatus::Unmodified)
            return true;
    return m_modified;
}

UpdateStatus DataSet::updateStatus() const
{
    // The row being inserted counts as Inserted before it is posted.
    if (m_state == DataSetState::Insert)
        return UpdateStatus::Inserted;
    return updateStatusAt(m_cur);
}

UpdateStatus DataSet::updateStatusAt(int row) const
{
    // Rows out of range read as Unmodified.
    if (row < 0 || (row >= int(m_rows.size()) && !ensureRows(row + 1)))
        return UpdateStatus::Unmodified;
    return m_rows[size_t(row)].status;
}

void DataSet::applyUpdates()
{
    checkActive();
    if (!m_cachedUpdates)
        throw EDatabaseError(QStringLiteral("%1: Cached updates not enabled").arg(objectName()));
    // A pending edit is posted first so it is applied too.
    if (isEditing(m_state))
        post();
    // The handler reads the row's values through the fields inside a ReadScope; rows already
    // marked applied are skipped.
    const auto applyRow = [this](Row &row, UpdateKind kind) {
        if (row.applied)
            return;
        if (!OnUpdateRecord)
            throw EDatabaseError(QStringLiteral("%1: No OnUpdateRecord handler to apply the cached updates").arg(objectName()));
        ReadScope read(*this, &row.values, &row);
        for (;;) {
            // Fail unless the handler sets another action: a handler that sets nothing fails the
            // apply.
            UpdateAction action = UpdateAction::Fail;
            OnUpdateRecord(*this, kind, action);
            switch (action) {
            case UpdateAction::Applied: row.applied = true; return;
            case UpdateAction::Skip: return;
            case UpdateAction::Retry: continue;
            case UpdateAction::Abort: Abort();
            case UpdateAction::Fail:
                throw EDatabaseError(QStringLiteral("%1: Update of a record failed").arg(objectName()));
            }
        }
    };
    // A row counts as applied only once the transaction that wrote it
    // commits (CommitUpdates). Every apply therefore writes every pending
    // row, and a failure leaves them all pending: its caller rolls back.
    clearAppliedMarks();
    // Deletions run before modifications and inserts.
    try {
        // Deletions first, so a key deleted and inserted again does not collide.
        for (DeletedRow &d : m_deleted)
            applyRow(d.row, UpdateKind::Delete);
        // By index: a handler that reads rows of the result may add rows at the end.
        for (size_t i = 0; i < m_rows.size(); ++i) {
            Row &row = m_rows[i];
            if (row.status == UpdateStatus::Modified)
                applyRow(row, UpdateKind::Modify);
            else if (row.status == UpdateStatus::Inserted)
                applyRow(row, UpdateKind::Insert);
        }
    } catch (...) {
        clearAppliedMarks();
        throw;
    }
}

void DataSet::commitUpdates()
{
    checkActive();
    if (isEditing(m_state))
        post();
    // Applied deletions are dropped; unapplied ones stay pending.
    std::vector<DeletedRow> kept;
    for (DeletedRow &d : m_deleted)
        if (!d.row.applied)
            kept.push_back(std::move(d));
    m_deleted = std::move(kept);
    for (Row &row : m_rows) {
        // Applied changes become Unmodified and lose their original values; skipped ones stay
        // pending.
        if (row.status != UpdateStatus::Unmodified && row.applied) {
            row.status = UpdateStatus::Unmodified;
            row.original.reset();
            row.applied = false;
        }
    }
}

void DataSet::cancelUpdates()
{
    checkActive();
    if (isEditing(m_state))
        cancel();
    // The cursor comes back to this row if it still exists afterwards.
    const Bookmark current = bookmark();
    std::vector<Row> rows;
    rows.reserve(m_rows.size() + m_deleted.size());
    // Each deleted row goes back before the row that followed it when it was
    // deleted; that row may itself have been deleted later, or be gone.
    QHash<quint64, QList<size_t>> before;
    // Deleted rows are grouped by the id of the row that followed them, 0 meaning the end.
    for (size_t i = 0; i < m_deleted.size(); ++i)
        before[m_deleted[i].nextId].append(i);
    const auto clean = [](Row &r) {
        if (r.original) {
            r.values = std::move(*r.original);
            r.original.reset();
        }
        r.status = UpdateStatus::Unmodified;
        r.applied = false;
        r.calcValid = false;
    };
    // For example, with rows A B C, deleting B (follower C) and then C (follower 0) leaves A;
    // restoring before id 0 puts C back, and C first puts B before it, giving A B C.
    const auto restoreBefore = [&](quint64 id, auto &self) -> void {
        const auto it = before.find(id);
        if (it == before.end())
            return;
        const QList<size_t> list = it.value();
        before.erase(it);
        // Deleted later means deleted nearer to the follower: the earliest deletion comes first.
        for (qsizetype k = list.size() - 1; k >= 0; --k) {
            Row &r = m_deleted[list.at(k)].row;
            self(r.id, self);
            clean(r);
            rows.push_back(std::move(r));
        }
    };
    for (Row &row : m_rows) {
        restoreBefore(row.id, restoreBefore);
        // Cached inserts are dropped; every other row goes back to its stored values.
        if (row.status == UpdateStatus::Inserted)
            continue;
        clean(row);
        rows.push_back(std::move(row));
    }
    restoreBefore(0, restoreBefore);
    while (!before.isEmpty()) // followers that are gone (a reverted insert): at the end
        restoreBefore(before.constBegin().key(), restoreBefore);
    m_rows.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    rowSetChanged();
    m_deleted.clear();
    const int idx = indexOfId(current);
    // Otherwise the cursor stays at its position, clamped to the rows now held.
    m_cur = idx >= 0 ? idx : (m_rows.empty() ? -1 : qMin(qMax(m_cur, 0), int(m_rows.size()) - 1));
    // BOF holds on the first row or with none.
    m_bof = m_cur <= 0;
    m_eof = m_rows.empty();
    rowsChanged(RowValues::Any);
}

void DataSet::clearAppliedMarks()
{
    // Applied marks of held and deleted rows are all cleared.
    for (DeletedRow &d : m_deleted)
        d.row.applied = false;
    for (Row &row : m_rows)
        row.applied = false;
}

void DataSet::revertRecord()
{
    checkActive();
    if (isEditing(m_state))
        cancel();
    // Only the current row is reverted, after any pending edit is cancelled.
    if (m_cur < 0)
        return;
    Row &row = m_rows[size_t(m_cur)];
    const bool inserted = row.status == UpdateStatus::Inserted;
    if (inserted) {
        // A reverted insert removes the row; the row that followed it, or the last row, becomes
        // current.
        ensureRows(m_cur + 2); // the row that follows becomes current
        m_rows.erase(m_rows.begin() + m_cur);
        rowSetChanged(m_cur, -1);
        if (m_cur >= int(m_rows.size()))
            m_cur = int(m_rows.size()) - 1;
        if (m_rows.empty())
            m_bof = m_eof = true;
    } else if (row.status == UpdateStatus::Modified) {
        if (row.original)
            row.values = std::move(*row.original);
        row.original.reset();
        row.status = UpdateStatus::Unmodified;
        row.applied = false;
        row.calcValid = false;
    } else {
        // An unmodified row needs nothing and raises no event.
        return;
    }
    rowsChanged(inserted ? RowValues::None : RowValues::Current);
}

// ---------------------------------------------------------------- reading any row

QVariant DataSet::valueAt(int row, const Field *field) const
{
    // A row past those held is read first; an unknown row or null field gives null.
    if (!field || row < 0 || (row >= int(m_rows.size()) && !ensureRows(row + 1)))
        return {};
    // The current row is read as it is shown, including an edit buffer.
    if (row == m_cur && !m_readOverride)
        return field->value();
    const Row &r = m_rows[size_t(row)];
    // Any other row is read through the field with a ReadScope, so calculated values are worked
    // out for that row.
    ReadScope read(*this, const_cast<QVariantList *>(&r.values), &r);
    return field->value();
}

QString DataSet::textAt(int row, const Field *field, bool displayText) const
{
    // The same rules as valueAt, for the field's text or display text.
    if (!field || row < 0 || (row >= int(m_rows.size()) && !ensureRows(row + 1)))
        return {};
    if (row == m_cur && !m_readOverride)
        return displayText ? field->displayText() : field->text();
    const Row &r = m_rows[size_t(row)];
    ReadScope read(*this, const_cast<QVariantList *>(&r.values), &r);
    return displayText ? field->displayText() : field->text();
}

// Returns the text unchanged.
QString DataSet::translate(const QString &src, bool) { return src; }

// ---------------------------------------------------------------- data sources

void DataSet::disableControls()
{
    // Calls nest; the outermost one records the state so enableControls can tell whether it
    // changed.
    if (m_disableCount++ == 0) {
        m_disableState = m_state;
        m_disabledEventPending = false;
    }
}

void DataSet::enableControls()
{
    // An unmatched enable does nothing.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    // Links hear one UpdateState if the state changed meanwhile, and one DataSetChange for any
    // events held back, unless the set ended closed; the held events are not replayed one by one.
    if (m_disableState != m_state)
        dataEvent(DataEvent::UpdateState);
    if (m_state != DataSetState::Inactive && m_disabledEventPending)
        dataEvent(DataEvent::DataSetChange);
    m_disabledEventPending = false;
}

// The RowValues are passed as the event's info.
void DataSet::rowsChanged(RowValues values) { dataEvent(DataEvent::DataSetChange, nullptr, int(values)); }

void DataSet::dataEvent(DataEvent event, Field *field, int info)
{
    // While controls are disabled, events are only noted.
    if (m_disableCount > 0) {
        m_disabledEventPending = true;
        return;
    }
    if (m_sources.isEmpty())
        return;
    // A copy is walked and each source rechecked, so a source removed during delivery is skipped.
    const auto sources = m_sources;
    for (DataSource *s : sources)
        if (m_sources.contains(s))
            s->dataEvent(event, field, info);
}

void DataSet::addDataSource(DataSource *source)
{
    // A source is registered at most once.
    if (!m_sources.contains(source))
        m_sources.append(source);
}

void DataSet::removeDataSource(DataSource *source) { m_sources.removeOne(source); }

} // namespace kx
