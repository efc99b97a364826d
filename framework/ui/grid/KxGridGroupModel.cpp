/*
 * A proxy over a kx::DataSetModel that shows the source rows as they are, sorted by one field, or
 * as a tree of groups nested by a list of fields, with the records as leaves under the deepest
 * group. resolveColumns turns field names into columns and picks the mode. rebuild sorts all
 * source rows with recordBefore and fills m_order (sorted) or m_groups, m_top, m_parentOf, m_posOf
 * and m_byPath (grouped). Small source changes are applied one record at a time (insertRecords;
 * takeRecords then forgetRecords; replaceRecord), and large ones by beginRelayout/endRelayout,
 * which rebuild and remap persistent indexes through saved anchors. An index's internal id, made
 * by groupId or recordId, names either a group or the group whose records hold the row.
 */
#include "framework/ui/grid/KxGridGroupModel.h"

#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/Field.h"

#include <algorithm>

namespace {

// Put before each level's value in a group path: a group two levels deep has the path separator,
// outer value, separator, inner value.
constexpr QChar kGroupPathSeparator(0x1F);

} // namespace

KxGridGroupModel::KxGridGroupModel(QObject *parent) : QAbstractProxyModel(parent) {}

KxGridGroupModel::~KxGridGroupModel() = default;

kx::DataSetModel *KxGridGroupModel::dataSetModel() const
{
    return m_source;
}

// The whole swap happens inside one reset. The old connections go first, so no signal from the old
// source reaches this proxy. Loading all records is set before the columns are resolved and the
// rows are placed.
void KxGridGroupModel::setSourceModel(QAbstractItemModel *model)
{
    Q_ASSERT(!model || qobject_cast<kx::DataSetModel *>(model));
    beginResetModel();
    disconnectSource();
    QAbstractProxyModel::setSourceModel(model);
    m_source = qobject_cast<kx::DataSetModel *>(model);
    syncLoadAll();
    connectSource();
    resolveColumns();
    rebuild();
    endResetModel();
}

void KxGridGroupModel::disconnectSource()
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
}

void KxGridGroupModel::connectSource()
{
    QAbstractItemModel *src = sourceModel();
    if (!src)
        return;
    // Each connection is kept in m_connections, so disconnectSource can drop exactly these on the
    // next source change.
    auto on = [this, src](auto signal, auto slot) { m_connections.append(connect(src, signal, this, slot)); };
    // The source pointer is cleared when the source object is destroyed, so later calls see no
    // source.
    on(&QObject::destroyed, [this] { m_source = nullptr; });
    on(&QAbstractItemModel::modelAboutToBeReset, [this] { beginResetModel(); });
    on(&QAbstractItemModel::modelReset, [this] {
        resolveColumns();
        rebuild();
        endResetModel();
    });
    // In sorted or grouped mode a small insert begins nothing here; its rows are placed one by one
    // in rowsInserted. More than kGroupRowByRowLimit rows start a relayout instead.
    on(&QAbstractItemModel::rowsAboutToBeInserted, [this](const QModelIndex &, int first, int last) {
        if (m_mode == Mode::Identity)
            beginInsertRows({}, first, last);
        else if (last - first + 1 > kGroupRowByRowLimit)
            beginRelayout();
    });
    on(&QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first, int last) {
        if (m_mode == Mode::Identity) {
            endInsertRows();
            return;
        }
        // Not relayouting means the insert was small, so each new record is placed and announced
        // on its own.
        if (!m_relayouting) {
            insertRecords(first, last);
            return;
        }
        const int count = last - first + 1;
        // Anchors saved before the insert move down by count when they are at or after first. With
        // first 5 and count 2, row 7 becomes 9 and row 4 stays.
        endRelayout([first, count](int r) { return r >= first ? r + count : r; });
    });
    // Small removals take the records out of the tree before the source drops them, while their
    // rows still map. m_takingRows tells rowsRemoved to only shift the remaining indexes. A
    // removal that comes during a relayout joins it.
    on(&QAbstractItemModel::rowsAboutToBeRemoved, [this](const QModelIndex &, int first, int last) {
        if (m_mode == Mode::Identity) {
            beginRemoveRows({}, first, last);
        } else if (last - first + 1 > kGroupRowByRowLimit || m_relayouting) {
            beginRelayout();
        } else {
            takeRecords(first, last);
            m_takingRows = true;
        }
    });
    on(&QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int first, int last) {
        if (m_mode == Mode::Identity) {
            endRemoveRows();
            return;
        }
        if (m_takingRows) {
            m_takingRows = false;
            forgetRecords(first, last);
            return;
        }
        const int count = last - first + 1;
        // Anchors of removed rows map to -1 and lose their index, and rows after last move up.
        // With first 3 and last 4, row 6 becomes 4 and row 3 becomes -1.
        endRelayout([first, last, count](int r) { return r < first ? r : (r > last ? r - count : -1); });
    });
    // A change of the columns moves the group and sort columns: placed anew.
    on(&QAbstractItemModel::columnsAboutToBeInserted, [this](const QModelIndex &, int first, int last) {
        if (m_mode == Mode::Identity)
            beginInsertColumns({}, first, last);
        else
            beginResetModel();
    });
    on(&QAbstractItemModel::columnsInserted, [this] {
        if (m_mode == Mode::Identity) {
            endInsertColumns();
            relayout(); // a group or sort field may show now
        } else {
            resolveColumns();
            rebuild();
            endResetModel();
        }
    });
    on(&QAbstractItemModel::columnsAboutToBeRemoved, [this](const QModelIndex &, int first, int last) {
        if (m_mode == Mode::Identity)
            beginRemoveColumns({}, first, last);
        else
            beginResetModel();
    });
    on(&QAbstractItemModel::columnsRemoved, [this] {
        if (m_mode == Mode::Identity) {
            endRemoveColumns();
        } else {
            resolveColumns();
            rebuild();
            endResetModel();
        }
    });
    // Any layout change of the source rebuilds everything as a reset, since source rows may have
    // moved.
    on(&QAbstractItemModel::layoutAboutToBeChanged, [this] { beginResetModel(); });
    on(&QAbstractItemModel::layoutChanged, [this] {
        resolveColumns();
        rebuild();
        endResetModel();
    });
    on(&QAbstractItemModel::dataChanged, [this](const QModelIndex &tl, const QModelIndex &br, const QList<int> &roles) {
        forwardDataChanged(tl, br, roles);
    });
    on(&QAbstractItemModel::headerDataChanged, [this](Qt::Orientation o, int first, int last) {
        if (o == Qt::Horizontal)
            Q_EMIT headerDataChanged(o, first, last);
    });
}

// Only group fields found in the data set as a column count, and a duplicate column is dropped.
// Grouping takes precedence over sorting: with any group column the mode is Grouped, and the sort
// column then orders the records within each leaf group.
void KxGridGroupModel::resolveColumns()
{
    m_groupColumns.clear();
    m_sortColumn = -1;
    kx::DataSetModel *src = dataSetModel();
    const auto columnOf = [src](const QString &name) {
        if (!src || !src->dataSet() || name.isEmpty())
            return -1;
        return src->columnOf(src->dataSet()->findField(name));
    };
    for (const QString &name : std::as_const(m_groupFields))
        if (const int c = columnOf(name); c >= 0 && !m_groupColumns.contains(c))
            m_groupColumns.append(c);
    m_sortColumn = columnOf(m_sortField);
    m_mode = !m_groupColumns.isEmpty() ? Mode::Grouped : (m_sortColumn >= 0 ? Mode::Sorted : Mode::Identity);
}

// Sorts all source rows once; in grouped mode it then walks them in that order, and open[l] holds
// the group currently being filled at level l. A new group begins when a level's text or its
// parent differs from the open one, and every deeper open group is then closed. Each record adds
// to the count of every group on its path and goes last into the deepest group. For example,
// values (A,x), (A,y), (B,x) give groups A, A/x, A/y, B and B/x.
void KxGridGroupModel::rebuild()
{
    m_groups.clear();
    m_top.clear();
    m_order.clear();
    m_parentOf.clear();
    m_posOf.clear();
    m_byPath.clear();
    m_keys.clear();
    m_sortKey = KxGridSortKey();
    kx::DataSetModel *src = dataSetModel();
    if (m_mode == Mode::Identity || !src)
        return;
    const int rows = src->rowCount();
    for (const int column : std::as_const(m_groupColumns)) {
        m_keys.emplace_back(column, src->fieldAt(column));
        m_keys.back().load(src);
    }
    if (m_sortColumn >= 0) {
        m_sortKey = KxGridSortKey(m_sortColumn, src->fieldAt(m_sortColumn));
        m_sortKey.load(src);
    }
    std::vector<int> order(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        order[size_t(r)] = r;
    // Ties fall back to the source row in recordBefore, so the order is total and equal rows keep
    // their source order.
    std::sort(order.begin(), order.end(), [this](int a, int b) { return recordBefore(a, b); });
    m_posOf.assign(size_t(rows), 0);
    if (m_mode == Mode::Sorted) {
        m_order = std::move(order);
        for (int i = 0; i < rows; ++i)
            m_posOf[size_t(m_order[size_t(i)])] = i;
        return;
    }
    m_parentOf.assign(size_t(rows), -1);
    std::vector<int> open(m_keys.size(), -1);
    for (const int r : order) {
        int parent = -1;
        for (size_t l = 0; l < m_keys.size(); ++l) {
            const QString &value = m_keys[l].text(r);
            int g = open[l];
            // Groups are matched by text, not by key value: records whose group texts match share
            // a group.
            if (g < 0 || m_groups[size_t(g)].parent != parent || m_groups[size_t(g)].value != value) {
                Group group;
                group.parent = parent;
                group.level = int(l);
                group.column = m_keys[l].column();
                group.value = value;
                group.key = m_keys[l].value(r);
                std::vector<int> &siblings = parent < 0 ? m_top : m_groups[size_t(parent)].groups;
                group.row = int(siblings.size());
                g = int(m_groups.size());
                siblings.push_back(g);
                m_groups.push_back(std::move(group));
                m_byPath.insert(groupPath(g), g);
                open[l] = g;
                for (size_t deeper = l + 1; deeper < open.size(); ++deeper)
                    open[deeper] = -1;
            }
            ++m_groups[size_t(g)].count;
            parent = g;
        }
        // Here parent is the deepest group, and m_keys is non-empty because grouped mode requires
        // a group column.
        Group &last = m_groups[size_t(parent)];
        m_parentOf[size_t(r)] = parent;
        m_posOf[size_t(r)] = int(last.records.size());
        last.records.push_back(r);
    }
}

// Group keys come first and always ascend through compareGroups. Then the sort key is applied in
// the chosen direction, and last the source row.
bool KxGridGroupModel::recordBefore(int a, int b) const
{
    for (const KxGridSortKey &k : m_keys)
        if (const int c = k.compareGroups(a, b); c != 0)
            return c < 0;
    if (m_sortKey.valid())
        if (const int c = m_sortKey.compare(a, b); c != 0)
            return m_sortOrder == Qt::DescendingOrder ? c > 0 : c < 0;
    return a < b;
}

// Binary search for the first place whose record is not before record. skip names a slot that is
// treated as removed, so the answer is the place the record takes after leaving it. For example,
// rows [a,b,c,d] with skip 1 are searched as [a,c,d].
int KxGridGroupModel::placeIn(const std::vector<int> &rows, int record, int skip) const
{
    int lo = 0;
    int hi = int(rows.size()) - (skip >= 0 ? 1 : 0);
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int at = rows[size_t(skip < 0 || mid < skip ? mid : mid + 1)];
        if (recordBefore(at, record))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// to is a place in the list without the moved record, as placeIn with skip gives it. beginMoveRows
// counts the destination in the list before the move, hence to+1 when moving down. Moving from 1
// to 3 in five rows gives destination 4, and rows 2 and 3 move up by one.
void KxGridGroupModel::moveWithin(const QModelIndex &parent, std::vector<int> &rows, int from, int to)
{
    if (to == from)
        return;
    beginMoveRows(parent, from, from, parent, to > from ? to + 1 : to);
    // Only the rows between the two places move up or down by one.
    const auto at = [&rows](int i) { return rows.begin() + i; };
    if (to < from)
        std::rotate(at(to), at(from), at(from + 1));
    else
        std::rotate(at(from), at(from + 1), at(to + 1));
    // Only the slots between the two places changed, so only their positions are rewritten.
    for (int i = qMin(from, to); i <= qMax(from, to); ++i)
        m_posOf[size_t(rows[size_t(i)])] = i;
    endMoveRows();
}

// Group -1 stands for the root.
QModelIndex KxGridGroupModel::groupIndex(int group) const
{
    return group < 0 ? QModelIndex() : createIndex(m_groups[size_t(group)].row, 0, groupId(group));
}

void KxGridGroupModel::rowChanged(const QModelIndex &row)
{
    if (row.isValid())
        Q_EMIT dataChanged(row.siblingAtColumn(0), row.siblingAtColumn(qMax(columnCount(row.parent()) - 1, 0)));
}

// Repaints the group's row and each of its ancestors' rows, since each shows a count that changed.
void KxGridGroupModel::groupCountsChanged(int group)
{
    for (int g = group; g >= 0; g = m_groups[size_t(g)].parent)
        rowChanged(groupIndex(g));
}

// Finds the deepest group for the record's values by path and makes each missing level in order. A
// new group goes where its key sorts among its siblings and is announced as an inserted row, and
// the siblings after it have their row moved up by one.
int KxGridGroupModel::leafGroupFor(int record)
{
    int parent = -1;
    QString path;
    for (size_t l = 0; l < m_keys.size(); ++l) {
        const QString &value = m_keys[l].text(record);
        path += kGroupPathSeparator + value;
        if (const int g = m_byPath.value(path, -1); g >= 0) {
            parent = g;
            continue;
        }
        // A new group, among its siblings in the order of their values.
        std::vector<int> &siblings = parent < 0 ? m_top : m_groups[size_t(parent)].groups;
        int lo = 0;
        int hi = int(siblings.size());
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            // compareGroup below 0 means the sibling's key comes before the record's value at this
            // level.
            if (m_keys[l].compareGroup(m_groups[size_t(siblings[size_t(mid)])].key, record) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        beginInsertRows(groupIndex(parent), lo, lo);
        Group group;
        group.parent = parent;
        group.level = int(l);
        group.column = m_keys[l].column();
        group.value = value;
        group.key = m_keys[l].value(record);
        group.row = lo;
        const int g = int(m_groups.size());
        m_groups.push_back(std::move(group));
        // The list is taken again after push_back, because growing m_groups can move the parent
        // group's storage and the earlier reference would then point to freed memory.
        std::vector<int> &list = parent < 0 ? m_top : m_groups[size_t(parent)].groups;
        list.insert(list.begin() + lo, g);
        for (size_t k = size_t(lo) + 1; k < list.size(); ++k)
            m_groups[size_t(list[k])].row = int(k);
        m_byPath.insert(path, g);
        endInsertRows();
        parent = g;
    }
    return parent;
}

// Climbs from group while counts are zero to find the highest empty group, and removes only that
// one row. Its descendants are marked gone and removed from m_byPath, but they stay in m_groups so
// the numbers of other groups do not shift.
void KxGridGroupModel::dropEmptyGroups(int group)
{
    int top = -1;
    for (int g = group; g >= 0 && m_groups[size_t(g)].count == 0; g = m_groups[size_t(g)].parent)
        top = g;
    if (top < 0)
        return;
    const int parent = m_groups[size_t(top)].parent;
    const int row = m_groups[size_t(top)].row;
    beginRemoveRows(groupIndex(parent), row, row);
    std::vector<int> &list = parent < 0 ? m_top : m_groups[size_t(parent)].groups;
    list.erase(list.begin() + row);
    for (size_t k = size_t(row); k < list.size(); ++k)
        m_groups[size_t(list[k])].row = int(k);
    std::vector<int> gone{top};
    while (!gone.empty()) {
        const int g = gone.back();
        gone.pop_back();
        Group &dead = m_groups[size_t(g)];
        m_byPath.remove(groupPath(g));
        dead.gone = true;
        gone.insert(gone.end(), dead.groups.begin(), dead.groups.end());
        dead.groups.clear();
        dead.records.clear();
    }
    endRemoveRows();
}

// Called after a record's group or sort value changed. In sorted mode the record moves within
// m_order. In grouped mode, if the path of its new values still names its group, it moves among
// that group's records; otherwise it goes to its leaf group (made if new), counts are adjusted
// along both paths, and the group it left is removed when empty.
void KxGridGroupModel::replaceRecord(int record)
{
    kx::DataSetModel *src = dataSetModel();
    if (m_mode == Mode::Sorted) {
        const int from = m_posOf[size_t(record)];
        moveWithin({}, m_order, from, placeIn(m_order, record, from));
        rowChanged(mapFromSource(src->index(record, 0)));
        return;
    }
    const int from = m_parentOf[size_t(record)];
    const int fromRow = m_posOf[size_t(record)];
    QString path;
    for (const KxGridSortKey &k : m_keys)
        path += kGroupPathSeparator + k.text(record);
    // A path with no group gives -1, which never equals from, so a new path takes the move to
    // another group.
    if (m_byPath.value(path, -1) == from) {
        // Still in its group: placed again among the group's records.
        std::vector<int> &records = m_groups[size_t(from)].records;
        moveWithin(groupIndex(from), records, fromRow, placeIn(records, record, fromRow));
        rowChanged(mapFromSource(src->index(record, 0)));
        return;
    }
    // Into another group (made first when it is new); the group it leaves goes when empty.
    const int to = leafGroupFor(record);
    std::vector<int> &target = m_groups[size_t(to)].records;
    // placeIn without skip, since the record is not in target yet.
    const int toRow = placeIn(target, record, -1);
    beginMoveRows(groupIndex(from), fromRow, fromRow, groupIndex(to), toRow);
    std::vector<int> &source = m_groups[size_t(from)].records;
    source.erase(source.begin() + fromRow);
    for (size_t i = size_t(fromRow); i < source.size(); ++i)
        m_posOf[size_t(source[i])] = int(i);
    target.insert(target.begin() + toRow, record);
    for (size_t i = size_t(toRow); i < target.size(); ++i)
        m_posOf[size_t(target[i])] = int(i);
    m_parentOf[size_t(record)] = to;
    for (int g = from; g >= 0; g = m_groups[size_t(g)].parent)
        --m_groups[size_t(g)].count;
    for (int g = to; g >= 0; g = m_groups[size_t(g)].parent)
        ++m_groups[size_t(g)].count;
    endMoveRows();
    rowChanged(mapFromSource(src->index(record, 0)));
    groupCountsChanged(to);
    // Counts are repainted before dropEmptyGroups, while from is still a row of the model.
    groupCountsChanged(from);
    dropEmptyGroups(from);
}

// Called after the source inserted rows first..last. Source rows stored in the tree are shifted,
// per-row arrays and sort keys grow to match, and then each new record is placed and announced as
// an insert of its own.
void KxGridGroupModel::insertRecords(int first, int last)
{
    kx::DataSetModel *src = dataSetModel();
    const int count = last - first + 1;
    // Source rows from `first` on moved down by `count`.
    const auto shift = [first, count](int &r) {
        if (r >= first)
            r += count;
    };
    // Rows added after the last one (an append) move no row placed before.
    const bool appended = first >= int(m_posOf.size());
    if (m_mode == Mode::Sorted) {
        if (!appended)
            for (int &r : m_order)
                shift(r);
    } else {
        if (!appended)
            for (Group &g : m_groups)
                for (int &r : g.records)
                    shift(r);
        // Stays -1 until the record is placed in the loop below.
        m_parentOf.insert(m_parentOf.begin() + first, size_t(count), -1);
    }
    m_posOf.insert(m_posOf.begin() + first, size_t(count), -1);
    for (KxGridSortKey &k : m_keys)
        k.insertRows(src, first, count);
    if (m_sortKey.valid())
        m_sortKey.insertRows(src, first, count);
    for (int record = first; record <= last; ++record) {
        if (m_mode == Mode::Sorted) {
            const int to = placeIn(m_order, record, -1);
            beginInsertRows({}, to, to);
            m_order.insert(m_order.begin() + to, record);
            for (size_t i = size_t(to); i < m_order.size(); ++i)
                m_posOf[size_t(m_order[i])] = int(i);
            endInsertRows();
            continue;
        }
        const int to = leafGroupFor(record);
        std::vector<int> &target = m_groups[size_t(to)].records;
        const int toRow = placeIn(target, record, -1);
        beginInsertRows(groupIndex(to), toRow, toRow);
        target.insert(target.begin() + toRow, record);
        for (size_t i = size_t(toRow); i < target.size(); ++i)
            m_posOf[size_t(target[i])] = int(i);
        m_parentOf[size_t(record)] = to;
        for (int g = to; g >= 0; g = m_groups[size_t(g)].parent)
            ++m_groups[size_t(g)].count;
        endInsertRows();
        groupCountsChanged(to);
    }
}

// Runs while the removed rows still exist in the source and in m_posOf, going from last down to
// first. Each record leaves with its own row removal; the source rows are renumbered afterwards by
// forgetRecords.
void KxGridGroupModel::takeRecords(int first, int last)
{
    for (int record = last; record >= first; --record) {
        if (m_mode == Mode::Sorted) {
            const int from = m_posOf[size_t(record)];
            beginRemoveRows({}, from, from);
            m_order.erase(m_order.begin() + from);
            for (size_t i = size_t(from); i < m_order.size(); ++i)
                m_posOf[size_t(m_order[i])] = int(i);
            endRemoveRows();
            continue;
        }
        const int from = m_parentOf[size_t(record)];
        const int fromRow = m_posOf[size_t(record)];
        beginRemoveRows(groupIndex(from), fromRow, fromRow);
        std::vector<int> &source = m_groups[size_t(from)].records;
        source.erase(source.begin() + fromRow);
        for (size_t i = size_t(fromRow); i < source.size(); ++i)
            m_posOf[size_t(source[i])] = int(i);
        m_parentOf[size_t(record)] = -1;
        for (int g = from; g >= 0; g = m_groups[size_t(g)].parent)
            --m_groups[size_t(g)].count;
        endRemoveRows();
        groupCountsChanged(from);
        dropEmptyGroups(from);
    }
}

// Called after the source removed first..last. Stored rows past last move up by count, and per-row
// arrays and sort keys lose those rows. With first 2 and last 3, row 5 becomes 3.
void KxGridGroupModel::forgetRecords(int first, int last)
{
    const int count = last - first + 1;
    const auto shift = [last, count](int &r) {
        if (r > last)
            r -= count;
    };
    if (m_mode == Mode::Sorted) {
        for (int &r : m_order)
            shift(r);
    } else {
        for (Group &g : m_groups)
            for (int &r : g.records)
                shift(r);
        m_parentOf.erase(m_parentOf.begin() + first, m_parentOf.begin() + last + 1);
    }
    m_posOf.erase(m_posOf.begin() + first, m_posOf.begin() + last + 1);
    for (KxGridSortKey &k : m_keys)
        k.removeRows(first, count);
    if (m_sortKey.valid())
        m_sortKey.removeRows(first, count);
}

// Has the same form as the paths built in leafGroupFor and replaceRecord, so lookups in m_byPath
// match.
QString KxGridGroupModel::groupPath(int group) const
{
    QString path;
    for (int g = group; g >= 0; g = m_groups[size_t(g)].parent)
        path.prepend(kGroupPathSeparator + m_groups[size_t(g)].value);
    return path;
}

// Nested calls do nothing, so a relayout begun by a large insert or removal is ended only once.
// Each persistent index is saved as an anchor: a group by its value path, a record by its source
// row, since both survive the rebuild while proxy rows do not.
void KxGridGroupModel::beginRelayout()
{
    if (m_relayouting)
        return;
    m_relayouting = true;
    Q_EMIT layoutAboutToBeChanged();
    m_relayoutFrom = persistentIndexList();
    m_anchors.clear();
    m_anchors.reserve(m_relayoutFrom.size());
    for (const QModelIndex &i : std::as_const(m_relayoutFrom)) {
        Anchor a;
        a.column = i.column();
        if (i.isValid() && isGroupId(i.internalId()))
            a.path = groupPath(groupOf(i.internalId()));
        else
            a.sourceRow = sourceRowOf(i);
        m_anchors.append(a);
    }
}

// shiftRow maps a saved source row to its row after the source change, or to -1 when that row is
// gone. An anchor whose group or row no longer exists gets an invalid index.
void KxGridGroupModel::endRelayout(const std::function<int(int)> &shiftRow)
{
    if (!m_relayouting)
        return;
    rebuild();
    QModelIndexList to;
    to.reserve(m_anchors.size());
    QAbstractItemModel *src = sourceModel();
    for (const Anchor &a : std::as_const(m_anchors)) {
        if (!a.path.isEmpty()) {
            const int g = m_byPath.value(a.path, -1);
            to.append(g >= 0 ? createIndex(m_groups[size_t(g)].row, a.column, groupId(g)) : QModelIndex());
            continue;
        }
        const int r = a.sourceRow >= 0 ? shiftRow(a.sourceRow) : -1;
        to.append(src && r >= 0 && r < src->rowCount() ? mapFromSource(src->index(r, a.column)) : QModelIndex());
    }
    changePersistentIndexList(m_relayoutFrom, to);
    m_relayoutFrom.clear();
    m_anchors.clear();
    m_relayouting = false;
    Q_EMIT layoutChanged();
}

// Sorting and grouping need every record, so the source is told to load all of them whenever
// either is set or loading all was asked for.
void KxGridGroupModel::syncLoadAll()
{
    if (kx::DataSetModel *src = dataSetModel())
        src->setLoadAllRecords(m_loadAll || !m_groupFields.isEmpty() || !m_sortField.isEmpty());
}

void KxGridGroupModel::setLoadAllRecords(bool on)
{
    m_loadAll = on;
    syncLoadAll();
}

// Uses the identity shift, because no source row moved; only the placement changes.
void KxGridGroupModel::relayout()
{
    // The rest of the rows is read (shown as they are) before they are grouped or sorted.
    syncLoadAll();
    beginRelayout();
    resolveColumns();
    endRelayout([](int r) { return r; });
}

void KxGridGroupModel::setGroupFields(const QStringList &fields)
{
    if (fields == m_groupFields)
        return;
    m_groupFields = fields;
    relayout();
}

void KxGridGroupModel::setSortField(const QString &field, Qt::SortOrder order)
{
    if (field == m_sortField && order == m_sortOrder)
        return;
    m_sortField = field;
    m_sortOrder = order;
    relayout();
}

// A column with no field clears the sort.
void KxGridGroupModel::sort(int column, Qt::SortOrder order)
{
    kx::DataSetModel *src = dataSetModel();
    const kx::Field *f = src ? src->fieldAt(column) : nullptr;
    setSortField(f ? f->fieldName() : QString(), order);
}

// Only the flat, unsorted view fetches in parts, since sorted and grouped views already hold every
// record. m_fetchHeld keeps fetching off.
bool KxGridGroupModel::canFetchMore(const QModelIndex &parent) const
{
    kx::DataSetModel *src = dataSetModel();
    return !m_fetchHeld && !parent.isValid() && m_mode == Mode::Identity && src && src->canFetchMore({});
}

void KxGridGroupModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        dataSetModel()->fetchMore({});
}

void KxGridGroupModel::setCaptionProvider(std::function<QString(int)> provider)
{
    m_captionOf = std::move(provider);
    captionsChanged();
}

void KxGridGroupModel::captionsChanged()
{
    if (const int n = columnCount(); n > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, n - 1);
}

void KxGridGroupModel::forwardDataChanged(const QModelIndex &tl, const QModelIndex &br, const QList<int> &roles)
{
    if (!tl.isValid() || !br.isValid())
        return;
    if (m_mode == Mode::Identity) {
        Q_EMIT dataChanged(mapFromSource(tl), mapFromSource(br), roles);
        return;
    }
    if (m_relayouting)
        return; // placed anew when the change of the rows ends
    // A range of kGroupRowByRowLimit rows or more is relaid out as a whole; smaller ranges are
    // checked row by row.
    if (br.row() - tl.row() >= kGroupRowByRowLimit) {
        relayout();
        return;
    }
    kx::DataSetModel *src = dataSetModel();
    // A key needs reloading only when its column lies within the changed columns.
    const auto shown = [&](const KxGridSortKey &k) { return k.column() >= tl.column() && k.column() <= br.column(); };
    for (int r = tl.row(); r <= br.row(); ++r) {
        // Only a row whose group or sort values read differently moves.
        bool moved = false;
        for (KxGridSortKey &k : m_keys)
            moved |= shown(k) && k.reload(src, r);
        if (m_sortKey.valid())
            moved |= shown(m_sortKey) && m_sortKey.reload(src, r);
        if (moved) {
            replaceRecord(r);
            continue;
        }
        // A row that did not move keeps its place, and the change is sent for the same columns on
        // its proxy row.
        const QModelIndex left = mapFromSource(tl.sibling(r, tl.column()));
        const QModelIndex right = mapFromSource(br.sibling(r, br.column()));
        if (left.isValid() && right.isValid())
            Q_EMIT dataChanged(left, right, roles);
    }
}

bool KxGridGroupModel::isGroupRow(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && isGroupId(index.internalId());
}

// Identity maps rows straight, sorted reads m_order, and grouped reads the records of the group
// named in the id. Group rows have no source row.
int KxGridGroupModel::sourceRowOf(const QModelIndex &index) const
{
    if (!index.isValid() || isGroupId(index.internalId()))
        return -1;
    const int row = index.row();
    switch (m_mode) {
    case Mode::Identity: return row;
    case Mode::Sorted: return row < int(m_order.size()) ? m_order[size_t(row)] : -1;
    case Mode::Grouped: {
        const int g = groupOf(index.internalId());
        if (g < 0 || g >= int(m_groups.size()))
            return -1;
        const std::vector<int> &records = m_groups[size_t(g)].records;
        return row < int(records.size()) ? records[size_t(row)] : -1;
    }
    }
    return -1;
}

// Lists the records in the order the view shows them; when grouped, depth-first with each group's
// subgroups before its records, and only leaf groups hold records.
std::vector<int> KxGridGroupModel::recordOrder() const
{
    std::vector<int> out;
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    if (m_mode == Mode::Identity) {
        out.resize(size_t(rows));
        for (int r = 0; r < rows; ++r)
            out[size_t(r)] = r;
    } else if (m_mode == Mode::Sorted) {
        out = m_order;
    } else {
        out.reserve(size_t(rows));
        std::function<void(int)> walk = [&](int g) {
            const Group &group = m_groups[size_t(g)];
            for (int child : group.groups)
                walk(child);
            out.insert(out.end(), group.records.begin(), group.records.end());
        };
        for (int g : m_top)
            walk(g);
    }
    return out;
}

// Lists every group as a column-0 index, each parent before its children.
QModelIndexList KxGridGroupModel::groupIndexes() const
{
    QModelIndexList out;
    std::function<void(int)> walk = [&](int g) {
        out.append(createIndex(m_groups[size_t(g)].row, 0, groupId(g)));
        for (int child : m_groups[size_t(g)].groups)
            walk(child);
    };
    for (int g : m_top)
        walk(g);
    return out;
}

QModelIndex KxGridGroupModel::mapToSource(const QModelIndex &proxyIndex) const
{
    const int r = sourceRowOf(proxyIndex);
    return r >= 0 && m_source ? m_source->index(r, proxyIndex.column()) : QModelIndex();
}

QModelIndex KxGridGroupModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || !m_source || sourceIndex.model() != m_source)
        return {};
    const int r = sourceIndex.row();
    switch (m_mode) {
    case Mode::Identity: return createIndex(r, sourceIndex.column(), recordId(-1));
    case Mode::Sorted:
        return r < int(m_posOf.size()) ? createIndex(m_posOf[size_t(r)], sourceIndex.column(), recordId(-1))
                                        : QModelIndex();
    // The row is the record's place within its group's records, with the group in the id, from
    // which parent() finds the parent.
    case Mode::Grouped:
        return r < int(m_parentOf.size())
                   ? createIndex(m_posOf[size_t(r)], sourceIndex.column(), recordId(m_parentOf[size_t(r)]))
                   : QModelIndex();
    }
    return {};
}

QModelIndex KxGridGroupModel::index(int row, int column, const QModelIndex &parent) const
{
    // Asked for every row whenever a view lays its rows out: read straight from the rows placed.
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    if (!parent.isValid()) {
        if (row >= rowCount())
            return {};
        // Top rows are always groups in grouped mode.
        if (m_mode == Mode::Grouped)
            return createIndex(row, column, groupId(m_top[size_t(row)]));
        return createIndex(row, column, recordId(-1));
    }
    if (parent.column() != 0 || !isGroupId(parent.internalId()))
        return {};
    const int g = groupOf(parent.internalId());
    if (g < 0 || g >= int(m_groups.size()))
        return {};
    const Group &group = m_groups[size_t(g)];
    // A group holds either subgroups or records, never both: rebuild and leafGroupFor put records
    // only into groups at the last level.
    if (!group.groups.empty())
        return row < int(group.groups.size()) ? createIndex(row, column, groupId(group.groups[size_t(row)]))
                                              : QModelIndex();
    return row < int(group.records.size()) ? createIndex(row, column, recordId(g)) : QModelIndex();
}

// A record's id names its group, which is its parent. A group's id names itself, so its parent is
// read from m_groups; -1 gives the root.
QModelIndex KxGridGroupModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const quintptr id = child.internalId();
    int p = groupOf(id);
    if (isGroupId(id))
        p = p >= 0 && p < int(m_groups.size()) ? m_groups[size_t(p)].parent : -1;
    if (p < 0 || p >= int(m_groups.size()))
        return {};
    return createIndex(m_groups[size_t(p)].row, 0, groupId(p));
}

QModelIndex KxGridGroupModel::sibling(int row, int column, const QModelIndex &idx) const
{
    return idx.isValid() ? index(row, column, parent(idx)) : QModelIndex();
}

int KxGridGroupModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid()) {
        // Sorted or grouped, the rows are those placed so far (the source may have added or
        // be about to remove one that is not placed or taken out yet).
        if (m_mode == Mode::Grouped)
            return int(m_top.size());
        if (m_mode == Mode::Sorted)
            return int(m_order.size());
        return m_source ? m_source->rowCount() : 0;
    }
    if (parent.column() != 0 || !isGroupId(parent.internalId()))
        return 0;
    const int g = groupOf(parent.internalId());
    if (g < 0 || g >= int(m_groups.size()))
        return 0;
    const Group &group = m_groups[size_t(g)];
    return int(group.groups.empty() ? group.records.size() : group.groups.size());
}

int KxGridGroupModel::columnCount(const QModelIndex &) const
{
    return m_source ? m_source->columnCount() : 0;
}

bool KxGridGroupModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0 && columnCount(parent) > 0;
}

QVariant KxGridGroupModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (!isGroupId(index.internalId())) {
        switch (role) {
        case IsGroupRole: return false;
        // A record row answers with the number of group levels, one deeper than its deepest group,
        // whose level is that number minus one.
        case GroupLevelRole: return int(m_groupColumns.size());
        case GroupFieldRole:
        case GroupValueRole:
        case GroupCountRole: return {};
        default: {
            const QModelIndex source = mapToSource(index);
            return source.isValid() ? source.data(role) : QVariant();
        }
        }
    }
    const int g = groupOf(index.internalId());
    if (g < 0 || g >= int(m_groups.size()))
        return {};
    const Group &group = m_groups[size_t(g)];
    switch (role) {
    // Only the first column shows the group value.
    case Qt::DisplayRole: return index.column() == 0 ? QVariant(group.value) : QVariant();
    case IsGroupRole: return true;
    case GroupLevelRole: return group.level;
    case GroupFieldRole: {
        const kx::DataSetModel *src = dataSetModel();
        const kx::Field *f = src ? src->fieldAt(group.column) : nullptr;
        return f ? f->fieldName() : QString();
    }
    case GroupValueRole: return group.value;
    case GroupCountRole: return group.count;
    default: return {};
    }
}

QVariant KxGridGroupModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A non-empty caption from the provider is used first; otherwise the header is the source's,
    // and vertical headers come from the base class, not the source.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_captionOf) {
        const QString caption = m_captionOf(section);
        if (!caption.isEmpty())
            return caption;
    }
    if (orientation == Qt::Horizontal)
        return sourceModel() ? sourceModel()->headerData(section, orientation, role) : QVariant();
    return QAbstractItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags KxGridGroupModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (isGroupId(index.internalId()))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Asked for every row whenever a view lays its rows out: the source's flags of the column.
    const kx::DataSetModel *src = m_source;
    const int row = sourceRowOf(index);
    const int column = index.column();
    if (!src || row < 0 || row >= src->rowCount() || column < 0 || column >= src->columnCount())
        return Qt::NoItemFlags;
    // Outside a layout pass the flags are read from the source each time.
    if (m_layingOut == 0)
        return src->cellFlags(column);
    // The flags of a column do not depend on the row: read once while the rows are laid out.
    if (size_t(column) >= m_layoutFlags.size())
        m_layoutFlags.resize(size_t(column) + 1);
    std::optional<Qt::ItemFlags> &flags = m_layoutFlags[size_t(column)];
    if (!flags)
        flags = src->cellFlags(column);
    return *flags;
}

// Calls nest. The cache is cleared when the first pass begins and when the last one ends, so flags
// read during a pass are not kept after it. The counter never goes below zero, even for an
// unmatched off.
void KxGridGroupModel::setLayingOut(bool on)
{
    m_layingOut += on ? 1 : -1;
    if (m_layingOut <= 0 || (on && m_layingOut == 1))
        m_layoutFlags.clear();
    m_layingOut = qMax(m_layingOut, 0);
}
