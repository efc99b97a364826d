/*
 * Presents a data set as a Qt table model: the data set's visible fields become the columns and
 * the bookmarks of its fetched rows become the rows. Link receives the data link's notifications
 * and calls the model, which compares its kept bookmark and column lists with the data set's and
 * reports the difference to views as runs of removals and insertions, or as a reset. m_version
 * holds the row set version last seen, so a notification with no new version costs nothing. While
 * a report runs, m_changing is set and view rows are mapped to data set rows through m_prefix,
 * m_suffix and m_middle. Reads, moves and edits catch their failures into m_lastError and
 * m_lastFailure so none reaches Qt.
 */
#include "platform/vcl/DataSetModel.h"

#include "platform/sql/SqlError.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QSet>

#include <algorithm>

namespace kx {

namespace {

// Beyond this many separate runs of rows, a change is reported as a reset:
// each run costs every view a pass over its rows.
constexpr int MaxRowRuns = 64;

// Sets the referenced flag for its own lifetime and clears it when the scope ends by any path, so
// m_changing cannot stay set after a report that throws.
class ScopedFlag
{
public:
    explicit ScopedFlag(bool &flag) : m_flag(flag) { m_flag = true; }
    ~ScopedFlag() { m_flag = false; }
    ScopedFlag(const ScopedFlag &) = delete;
    ScopedFlag &operator=(const ScopedFlag &) = delete;

private:
    bool &m_flag;
};

// What a view shows of a failure: a database's in Chinese by its class (the engine's
// words go to the log), anything else its own message.
QString failureText(const std::exception &e)
{
    // A SqlError gets its user text by class; every other exception gives its own what() text.
    if (auto *s = dynamic_cast<const SqlError *>(&e))
        return SqlFailureUserText(*s);
    return QString::fromUtf8(e.what());
}

} // namespace

// Turns each data link notification into a model call; rows are read on demand unless the model
// loads all records.
class DataSetModel::Link : public DataLink
{
public:
    explicit Link(DataSetModel &model) : m_model(model) {}
    bool readsOnDemand() const override { return !m_model.m_loadAll; }
    bool showsData() const override { return true; }

protected:
    void activeChanged() override { m_model.rebuild(); }
    void dataSetChanged() override { m_model.rowsChanged(int(RowValues::Any)); }
    void rowsChanged(RowValues values) override { m_model.rowsChanged(int(values)); }
    // A reset has already taken the columns again, so they are followed only when the rows were
    // not reset; the current row is reported again whenever the rows changed.
    void layoutChanged() override
    {
        const RowsFollowed followed = m_model.followRows();
        if (followed != RowsFollowed::Reset)
            m_model.followColumns(true);
        m_model.followCurrent(followed != RowsFollowed::Same);
    }
    void dataSetScrolled(int) override { m_model.followCurrent(m_model.followRows() != RowsFollowed::Same); }
    // A change in editing state is treated as a change of the whole current record.
    void editingChanged() override { m_model.recordChanged(nullptr); }
    void recordChanged(Field *field) override { m_model.recordChanged(field); }

private:
    DataSetModel &m_model;
};

DataSetModel::DataSetModel(QObject *parent) : QAbstractTableModel(parent), m_link(std::make_unique<Link>(*this)) {}

DataSetModel::~DataSetModel() = default;

void DataSetModel::setDataSource(DataSource *source)
{
    m_link->setDataSource(source);
    rebuild();
}

DataSource *DataSetModel::dataSource() const { return m_link->dataSource(); }

// While the link is inactive this is null, so every caller treats an inactive data set like no
// data set.
DataSet *DataSetModel::dataSet() const { return m_link->active() ? m_link->dataSet() : nullptr; }

Field *DataSetModel::fieldAt(int column) const
{
    // Asked for every cell a view shows or lays out: the guarded pointer is read, not copied.
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).data() : nullptr;
}

// Linear search over the shown columns; -1 when the field is hidden or not present.
int DataSetModel::columnOf(const Field *field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).data() == field)
            return i;
    return -1;
}

// Whole reset: visible fields in their order, all rows fetched first when loading all, then the
// bookmarks and version copied so followRows finds nothing new. The current row is sent after the
// reset, when views have their new rows.
void DataSetModel::rebuild()
{
    beginResetModel();
    m_columns.clear();
    m_rows.clear();
    m_version = 0;
    if (DataSet *ds = dataSet()) {
        for (Field *f : ds->fields())
            if (f->visible())
                m_columns.append(f);
        if (m_loadAll)
            readRows([](DataSet &d) { d.fetchAll(); });
        m_rows = ds->fetchedBookmarks();
        m_version = ds->rowSetVersion();
    }
    endResetModel();
    followCurrent(true);
}

// Finds the unchanged leading (prefix) and trailing (suffix) rows and treats the rest as the
// changed middle. Example: old [a,b,c,d], new [a,x,c,d] gives prefix 1, suffix 2, old middle [b],
// new middle [x]: one removal at row 1, then one insertion at row 1.
DataSetModel::RowsFollowed DataSetModel::followRows()
{
    DataSet *ds = dataSet();
    // Not while rows are being reported: a view reacting to that does not
    // start a second report in the middle of the first.
    if (!ds || m_changing || ds->rowSetVersion() == m_version)
        return RowsFollowed::Same;
    const int oldCount = int(m_rows.size());
    const int newCount = ds->fetchedRowCount();
    const DataSet::RowSetStep step = ds->lastRowSetStep();
    int prefix = 0;
    int suffix = 0;
    // The last step is used only when it is the single step since the model looked and the counts
    // agree. Example: 10 rows, insertion at row 3: prefix 3, suffix 7, new middle [3,4). Removal
    // at row 3: suffix 6, old middle [3,4), new middle empty.
    if (step.delta != 0 && step.version == ds->rowSetVersion() && step.version == m_version + 1
        && oldCount + step.delta == newCount && step.row >= 0 && step.row < qMax(oldCount, newCount)) {
        // One row inserted or removed since the model looked: no search.
        prefix = step.row;
        suffix = oldCount - prefix - (step.delta < 0 ? 1 : 0);
    } else {
        const int common = qMin(oldCount, newCount);
        while (prefix < common && m_rows[size_t(prefix)] == ds->bookmarkAt(prefix))
            ++prefix;
        // Bounded by the rows left after the prefix, so prefix and suffix never overlap on the
        // shorter list.
        while (suffix < common - prefix
               && m_rows[size_t(oldCount - 1 - suffix)] == ds->bookmarkAt(newCount - 1 - suffix))
            ++suffix;
    }
    m_version = ds->rowSetVersion();
    const int oldEnd = oldCount - suffix; // old middle: [prefix, oldEnd)
    const int newEnd = newCount - suffix; // new middle: [prefix, newEnd)
    // A new version with identical bookmarks is still Same; the version is taken either way.
    if (prefix == oldEnd && prefix == newEnd)
        return RowsFollowed::Same;
    if (prefix == 0 && suffix == 0 && oldCount > 0 && newCount > 0) {
        // Bookmarks only grow: when the least new one is above every old one, no row was
        // kept (the data set opened again), and the rows are shown anew without a search.
        quint64 newLeast = ds->bookmarkAt(0);
        for (int k = 1; k < newCount; ++k)
            newLeast = qMin(newLeast, ds->bookmarkAt(k));
        if (newLeast > *std::max_element(m_rows.begin(), m_rows.end())) {
            rebuild();
            return RowsFollowed::Reset;
        }
    }

    // Maps each new middle bookmark to its data set row; it becomes m_middle for dataSetRow during
    // the report.
    QHash<quint64, int> newMiddle;
    newMiddle.reserve(newEnd - prefix);
    for (int k = prefix; k < newEnd; ++k)
        newMiddle.insert(ds->bookmarkAt(k), k);
    QSet<quint64> oldMiddle;
    bool replaceAll = false;
    if (prefix < oldEnd && prefix < newEnd) {
        // Rows both came and went: the rows kept must be in the same order,
        // and some must be kept unless only a part of the set was replaced.
        oldMiddle.reserve(oldEnd - prefix);
        QList<quint64> kept;
        for (int i = prefix; i < oldEnd; ++i) {
            const quint64 id = m_rows[size_t(i)];
            oldMiddle.insert(id);
            if (newMiddle.contains(id))
                kept.append(id);
        }
        int runs = 0;
        qsizetype next = 0;
        bool inRun = false;
        // Each old bookmark met in the new middle must be the next one in kept, otherwise the kept
        // rows were reordered; runs counts the runs of new rows here and the runs of gone rows
        // below.
        for (int k = prefix; k < newEnd && !replaceAll; ++k) {
            const quint64 id = ds->bookmarkAt(k);
            const bool old = oldMiddle.contains(id);
            if (old && (next >= kept.size() || kept.at(next++) != id))
                replaceAll = true; // reordered
            runs += !old && !inRun;
            inRun = !old;
        }
        inRun = false;
        for (int i = prefix; i < oldEnd; ++i) {
            const bool gone = !newMiddle.contains(m_rows[size_t(i)]);
            runs += gone && !inRun;
            inRun = gone;
        }
        if (runs > MaxRowRuns || (kept.isEmpty() && prefix == 0 && suffix == 0))
            replaceAll = true;
    }
    if (replaceAll) {
        rebuild();
        return RowsFollowed::Reset;
    }

    // From here views see intermediate states: data() maps rows through dataSetRow, and row
    // fetching, moving and editing are refused.
    ScopedFlag changing(m_changing);
    m_prefix = prefix;
    m_suffix = suffix;
    // Used by dataSetRow to place suffix rows, whose numbers shift by the change in count.
    m_dataSetRows = newCount;
    m_middle = std::move(newMiddle);
    // Removals from the back, so the rows before each run keep their numbers.
    for (int i = oldEnd - 1; i >= prefix;) {
        if (m_middle.contains(m_rows[size_t(i)])) {
            --i;
            continue;
        }
        // j walks back to the first row of this run of gone bookmarks, so the run [j, i] is
        // reported as one removal.
        int j = i;
        while (j - 1 >= prefix && !m_middle.contains(m_rows[size_t(j - 1)]))
            --j;
        beginRemoveRows({}, j, i);
        m_rows.erase(m_rows.begin() + j, m_rows.begin() + i + 1);
        endRemoveRows();
        i = j - 1;
    }
    // Insertions from the front: the rows before each run are the dataset's by then.
    const auto isOld = [&](int k) { return oldMiddle.contains(ds->bookmarkAt(k)); };
    for (int k = prefix; k < newEnd;) {
        if (isOld(k)) {
            ++k;
            continue;
        }
        int e = k;
        while (e + 1 < newEnd && !isOld(e + 1))
            ++e;
        beginInsertRows({}, k, e);
        std::vector<quint64> ids;
        ids.reserve(size_t(e - k + 1));
        for (int r = k; r <= e; ++r)
            ids.push_back(ds->bookmarkAt(r));
        // All removals and earlier insertions are done, so model row k now stands for data set row
        // k.
        m_rows.insert(m_rows.begin() + k, ids.begin(), ids.end());
        endInsertRows();
        k = e + 1;
    }
    // The mapping is needed only while rows are reported; the flag is cleared as changing goes out
    // of scope.
    m_middle.clear();
    return RowsFollowed::Reported;
}

// Brings the columns in line with the visible fields by removal and insertion runs; with labels
// set, every header is reported changed even when the columns match.
void DataSetModel::followColumns(bool labels)
{
    DataSet *ds = dataSet();
    if (!ds)
        return;
    QList<Field *> shown;
    for (Field *f : ds->fields())
        if (f->visible())
            shown.append(f);
    const int oldCount = int(m_columns.size());
    const int newCount = int(shown.size());
    bool same = oldCount == newCount;
    for (int i = 0; same && i < oldCount; ++i)
        same = m_columns.at(i).data() == shown.at(i);
    if (!same) {
        // The columns kept are the longest run of fields in the same order in
        // both lists (a moved field is one removal and one insertion); the
        // others are removed and inserted in runs.
        std::vector<int> lcs(size_t((oldCount + 1) * (newCount + 1)), 0);
        const auto at = [&](int i, int k) -> int & { return lcs[size_t(i * (newCount + 1) + k)]; };
        for (int i = oldCount - 1; i >= 0; --i)
            for (int k = newCount - 1; k >= 0; --k)
                at(i, k) = m_columns.at(i).data() == shown.at(k) ? at(i + 1, k + 1) + 1
                                                                   : qMax(at(i + 1, k), at(i, k + 1));
        std::vector<bool> keepOld(size_t(oldCount), false), keepNew(size_t(newCount), false);
        // On a match both are kept; otherwise it steps past whichever side leaves the longer
        // common run.
        for (int i = 0, k = 0; i < oldCount && k < newCount;) {
            if (m_columns.at(i).data() == shown.at(k)) {
                keepOld[size_t(i++)] = true;
                keepNew[size_t(k++)] = true;
            } else if (at(i + 1, k) >= at(i, k + 1)) {
                ++i;
            } else {
                ++k;
            }
        }
        for (int i = oldCount - 1; i >= 0;) {
            if (keepOld[size_t(i)]) {
                --i;
                continue;
            }
            int j = i;
            while (j - 1 >= 0 && !keepOld[size_t(j - 1)])
                --j;
            beginRemoveColumns({}, j, i);
            m_columns.remove(j, i - j + 1);
            endRemoveColumns();
            i = j - 1;
        }
        for (int k = 0; k < newCount;) {
            if (keepNew[size_t(k)]) {
                ++k;
                continue;
            }
            int e = k;
            while (e + 1 < newCount && !keepNew[size_t(e + 1)])
                ++e;
            beginInsertColumns({}, k, e);
            // Columns before k already match shown, so each field is inserted at its own position
            // in shown.
            for (int c = k; c <= e; ++c)
                m_columns.insert(c, shown.at(c));
            endInsertColumns();
            k = e + 1;
        }
    }
    if (labels && !m_columns.isEmpty())
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

// Emits when the current row differs from the last reported one, or on every call with always set;
// -1 when there is no data set.
void DataSetModel::followCurrent(bool always)
{
    const DataSet *ds = dataSet();
    const int row = ds ? ds->currentRow() : -1;
    if (row == m_current && !always)
        return;
    m_current = row;
    Q_EMIT currentRowChanged(row);
}

// values carries a RowValues: Any refreshes columns, labels and every row's values; Current
// refreshes only the current row; any other value only follows rows and the current row.
void DataSetModel::rowsChanged(int values)
{
    const RowsFollowed followed = followRows();
    if (DataSet *ds = dataSet(); ds && followed != RowsFollowed::Reset) {
        const bool any = values == int(RowValues::Any);
        followColumns(any);
        if (any)
            rowValuesChanged(0, int(m_rows.size()) - 1);
        else if (values == int(RowValues::Current))
            rowValuesChanged(ds->currentRow(), ds->currentRow());
    }
    followCurrent(followed != RowsFollowed::Same);
}

// A null field refreshes the whole current row; a field not shown as a column gives no signal.
// Nothing is sent when the current row is beyond the rows the model shows.
void DataSetModel::recordChanged(Field *field)
{
    const RowsFollowed followed = followRows();
    DataSet *ds = dataSet();
    if (followed != RowsFollowed::Reset && ds && ds->currentRow() >= 0 && ds->currentRow() < int(m_rows.size())) {
        const int row = ds->currentRow();
        if (!field) {
            rowValuesChanged(row, row);
        } else if (const int col = columnOf(field); col >= 0) {
            // calculated values of other columns are read fresh anyway
            Q_EMIT dataChanged(index(row, col), index(row, col));
        }
    }
    followCurrent(followed != RowsFollowed::Same);
}

// Out-of-range or empty requests send nothing.
void DataSetModel::rowValuesChanged(int first, int last)
{
    if (first < 0 || last < first || last >= int(m_rows.size()) || m_columns.isEmpty())
        return;
    Q_EMIT dataChanged(index(first, 0), index(last, int(m_columns.size()) - 1));
}

// Outside a report view rows equal data set rows. During one, prefix rows are unchanged, suffix
// rows shift by the change in count, and middle rows go through m_middle, -1 for a row about to be
// removed. Example: 10 shown, suffix 7, 11 in the data set: view row 9 is data set row 10.
int DataSetModel::dataSetRow(int row) const
{
    if (!m_changing)
        return row;
    if (row < m_prefix)
        return row;
    const int shown = int(m_rows.size());
    if (row >= shown - m_suffix)
        return row - shown + m_dataSetRows;
    return m_middle.value(m_rows[size_t(row)], -1);
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    const DataSet *ds = dataSet();
    Field *f = fieldAt(index.column());
    if (!ds || !f || index.row() < 0 || index.row() >= int(m_rows.size()))
        return {};
    const int row = dataSetRow(index.row());
    if (row < 0 || row >= ds->fetchedRowCount())
        return {};
    // Views are painted by Qt, which cannot carry an exception: a failure ends here.
    const auto text = [&](bool display) -> QVariant {
        QString cause;
        try {
            return ds->textAt(row, f, display);
        } catch (const EDatabaseError &e) {
            cause = e.message();
        } catch (const std::exception &e) {
            cause = QString::fromUtf8(e.what());
        } catch (...) {
            cause = QStringLiteral("unknown failure");
        }
        // Keyed by field and cause so each distinct failure is logged once, however often the cell
        // is painted.
        const QString key = f->fieldName() + QLatin1Char('\n') + cause;
        if (!m_failuresLogged.contains(key)) {
            m_failuresLogged.insert(key);
            qWarning("%s.%s: the text of a cell cannot be shown: %s", qPrintable(ds->objectName()),
                     qPrintable(f->fieldName()), qPrintable(cause));
        }
        // The placeholder is shown, never offered for editing (it would be saved).
        return display ? QVariant(FailedCellText()) : QVariant();
    };
    switch (role) {
    case Qt::DisplayRole: return text(true);
    case Qt::EditRole: return text(false);
    case Qt::TextAlignmentRole:
        // Numeric fields are right-aligned, others left-aligned, all centred vertically.
        return QVariant::fromValue(Qt::Alignment((f->isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    default: return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (Field *f = fieldAt(section))
            return f->displayLabel();
        return {};
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    // The base class gives no flags for an invalid index, and that stays empty; valid indexes get
    // the cell's flags.
    return fl ? fl | cellFlags(index.column()) : fl;
}

Qt::ItemFlags DataSetModel::cellFlags(int column) const
{
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const DataSet *ds = dataSet();
    Field *f = fieldAt(column);
    // Editable only when the data set can be modified, the field is a writable data field and the
    // link is not read-only.
    if (ds && f && ds->canModify() && !f->readOnly() && f->fieldKind() == FieldKind::Data
        && !m_link->readOnly())
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool DataSetModel::canFetchMore(const QModelIndex &parent) const
{
    const DataSet *ds = dataSet();
    // Also true while the data set has read rows the model does not show yet, so fetchMore can
    // report them without reading more.
    return !parent.isValid() && ds && !m_changing
        && (ds->canFetchMore() || int(m_rows.size()) < ds->fetchedRowCount());
}

void DataSetModel::fetchMore(const QModelIndex &parent)
{
    DataSet *ds = dataSet();
    if (parent.isValid() || !ds || m_changing)
        return;
    // Rows the dataset read meanwhile show first; more are read when the views know
    // every row read.
    if (ds->rowSetVersion() == m_version)
        readRows([](DataSet &d) { d.fetchMore(DataSet::FetchBatch); });
    // Whatever was read is reported as row insertions before the current row is sent.
    followCurrent(followRows() != RowsFollowed::Same);
}

// True when every row was read; true without a data set, false during a report.
bool DataSetModel::fetchAll()
{
    DataSet *ds = dataSet();
    if (!ds || m_changing)
        return !ds;
    const bool read = readRows([](DataSet &d) { d.fetchAll(); });
    followCurrent(followRows() != RowsFollowed::Same);
    return read;
}

void DataSetModel::setLoadAllRecords(bool on)
{
    // Also read by Link::readsOnDemand, so the link knows whether rows come on demand.
    m_loadAll = on;
    if (on)
        fetchAll();
}

// Runs a read on the data set with the last failure cleared first; a failure is stored, logged
// with the data set's name and returned as false instead of thrown.
bool DataSetModel::readRows(const std::function<void(DataSet &)> &read)
{
    DataSet *ds = dataSet();
    if (!ds)
        return false;
    m_lastError.clear();
    m_lastFailure = nullptr;
    try {
        read(*ds);
        return true;
    } catch (const EDatabaseError &e) {
        m_lastError = e.message();
        m_lastFailure = std::current_exception();
    } catch (const std::exception &e) {
        m_lastError = failureText(e);
        m_lastFailure = std::current_exception();
    }
    qWarning("%s: %s", qPrintable(ds->objectName()), qPrintable(m_lastError));
    return false;
}

// row is a view row, mapped through dataSetRow; setRecNo counts from one. True only when the data
// set ends on the chosen record's bookmark.
bool DataSetModel::moveTo(DataSet *ds, int row)
{
    const int target = dataSetRow(row);
    if (target < 0 || target >= ds->fetchedRowCount())
        return false;
    if (ds->currentRow() == target)
        return true;
    // Posting a pending edit may add or remove rows (a new record left
    // empty is dropped): the record is found again by its bookmark.
    const DataSet::Bookmark bookmark = ds->bookmarkAt(target);
    ds->checkBrowseMode();
    if (ds->bookmarkAt(target) == bookmark)
        ds->setRecNo(target + 1);
    else if (ds->bookmarkValid(bookmark))
        ds->gotoBookmark(bookmark);
    else
        return false;
    return ds->bookmark() == bookmark;
}

bool DataSetModel::setCurrentRow(int row)
{
    DataSet *ds = dataSet();
    if (!ds || m_changing)
        return false;
    m_lastError.clear();
    m_lastFailure = nullptr;
    try {
        return moveTo(ds, row);
    } catch (const EDatabaseError &e) {
        m_lastError = e.message();
        m_lastFailure = std::current_exception();
    } catch (const EAbort &) {
        m_lastError.clear();
    } catch (const std::exception &e) {
        m_lastError = failureText(e);
        m_lastFailure = std::current_exception();
    }
    // Views are told the data set's actual current row again, since they may show the row asked
    // for.
    followCurrent(true);
    return false;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    DataSet *ds = dataSet();
    Field *f = fieldAt(index.column());
    // Refused unless the role is EditRole and the cell is editable, and never during a report.
    if (role != Qt::EditRole || !ds || !f || !(flags(index) & Qt::ItemIsEditable) || m_changing)
        return false;
    m_lastError.clear();
    m_lastFailure = nullptr;
    try {
        if (!moveTo(ds, index.row()))
            return false;
        // The record is put in edit state before the text is set, on the row just moved to.
        ds->edit();
        f->setText(value.toString());
        return true;
    } catch (const EDatabaseError &e) {
        m_lastError = e.message();
        m_lastFailure = std::current_exception();
    } catch (const EAbort &) {
        m_lastError.clear();
    } catch (const std::exception &e) {
        m_lastError = failureText(e);
        m_lastFailure = std::current_exception();
    }
    return false;
}

} // namespace kx
