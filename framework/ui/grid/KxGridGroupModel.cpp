#include "framework/ui/grid/KxGridGroupModel.h"

#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/Field.h"

#include <algorithm>

namespace {

constexpr QChar kGroupPathSeparator(0x1F);
// Beyond this many rows a change of values places the rows again instead of
// being reported row by row.
constexpr int kGroupRowByRowLimit = 64;

// The sort and group key of one column for every source row.
struct KxGroupKeyColumn
{
    int column = -1;
    bool numeric = false;
    std::vector<QString> text;
    std::vector<double> number;
    std::vector<bool> blank;

    void load(const QAbstractItemModel *model, const kx::Field *field, int rows)
    {
        numeric = field && field->isNumeric();
        text.resize(size_t(rows));
        if (numeric) {
            number.resize(size_t(rows));
            blank.resize(size_t(rows));
        }
        for (int r = 0; r < rows; ++r) {
            const QModelIndex i = model->index(r, column);
            text[size_t(r)] = model->data(i, Qt::DisplayRole).toString();
            if (numeric) {
                QString edit = model->data(i, Qt::EditRole).toString();
                edit.remove(QLatin1Char(','));
                bool ok = false;
                number[size_t(r)] = edit.trimmed().toDouble(&ok);
                blank[size_t(r)] = !ok;
            }
        }
    }
    int compare(int a, int b) const
    {
        if (numeric) {
            if (blank[size_t(a)] || blank[size_t(b)])
                return int(!blank[size_t(a)]) - int(!blank[size_t(b)]);
            const double x = number[size_t(a)], y = number[size_t(b)];
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return text[size_t(a)].compare(text[size_t(b)], Qt::CaseInsensitive);
    }
};

} // namespace

KxGridGroupModel::KxGridGroupModel(QObject *parent) : QAbstractProxyModel(parent) {}

KxGridGroupModel::~KxGridGroupModel() = default;

kx::DataSetModel *KxGridGroupModel::dataSetModel() const
{
    return qobject_cast<kx::DataSetModel *>(sourceModel());
}

void KxGridGroupModel::setSourceModel(QAbstractItemModel *model)
{
    Q_ASSERT(!model || qobject_cast<kx::DataSetModel *>(model));
    beginResetModel();
    disconnectSource();
    QAbstractProxyModel::setSourceModel(model);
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
    auto on = [this, src](auto signal, auto slot) { m_connections.append(connect(src, signal, this, slot)); };
    on(&QAbstractItemModel::modelAboutToBeReset, [this] { beginResetModel(); });
    on(&QAbstractItemModel::modelReset, [this] {
        resolveColumns();
        rebuild();
        endResetModel();
    });
    on(&QAbstractItemModel::rowsAboutToBeInserted, [this](const QModelIndex &, int first, int last) {
        if (m_mode == Mode::Identity)
            beginInsertRows({}, first, last);
        else
            beginRelayout();
    });
    on(&QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first, int last) {
        if (m_mode == Mode::Identity) {
            endInsertRows();
            return;
        }
        const int count = last - first + 1;
        endRelayout([first, count](int r) { return r >= first ? r + count : r; });
    });
    on(&QAbstractItemModel::rowsAboutToBeRemoved, [this](const QModelIndex &, int first, int last) {
        if (m_mode == Mode::Identity)
            beginRemoveRows({}, first, last);
        else
            beginRelayout();
    });
    on(&QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int first, int last) {
        if (m_mode == Mode::Identity) {
            endRemoveRows();
            return;
        }
        const int count = last - first + 1;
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

void KxGridGroupModel::rebuild()
{
    m_groups.clear();
    m_top.clear();
    m_order.clear();
    m_parentOf.clear();
    m_posOf.clear();
    m_byPath.clear();
    kx::DataSetModel *src = dataSetModel();
    if (m_mode == Mode::Identity || !src)
        return;
    const int rows = src->rowCount();
    std::vector<KxGroupKeyColumn> keys(size_t(m_groupColumns.size()));
    for (qsizetype l = 0; l < m_groupColumns.size(); ++l) {
        keys[size_t(l)].column = m_groupColumns.at(l);
        keys[size_t(l)].load(src, src->fieldAt(m_groupColumns.at(l)), rows);
    }
    KxGroupKeyColumn sortKey;
    if (m_sortColumn >= 0) {
        sortKey.column = m_sortColumn;
        sortKey.load(src, src->fieldAt(m_sortColumn), rows);
    }
    std::vector<int> order(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        order[size_t(r)] = r;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const KxGroupKeyColumn &k : keys)
            if (const int c = k.compare(a, b); c != 0)
                return c < 0;
        if (sortKey.column < 0)
            return false;
        const int c = sortKey.compare(a, b);
        return descending ? c > 0 : c < 0;
    });
    m_posOf.assign(size_t(rows), 0);
    if (m_mode == Mode::Sorted) {
        m_order = std::move(order);
        for (int i = 0; i < rows; ++i)
            m_posOf[size_t(m_order[size_t(i)])] = i;
        return;
    }
    m_parentOf.assign(size_t(rows), -1);
    std::vector<int> open(keys.size(), -1);
    for (const int r : order) {
        int parent = -1;
        for (size_t l = 0; l < keys.size(); ++l) {
            const QString &value = keys[l].text[size_t(r)];
            int g = open[l];
            if (g < 0 || m_groups[size_t(g)].parent != parent || m_groups[size_t(g)].value != value) {
                Group group;
                group.parent = parent;
                group.level = int(l);
                group.column = keys[l].column;
                group.value = value;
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
        Group &last = m_groups[size_t(parent)];
        m_parentOf[size_t(r)] = parent;
        m_posOf[size_t(r)] = int(last.records.size());
        last.records.push_back(r);
    }
}

QString KxGridGroupModel::groupPath(int group) const
{
    QString path;
    for (int g = group; g >= 0; g = m_groups[size_t(g)].parent)
        path.prepend(kGroupPathSeparator + m_groups[size_t(g)].value);
    return path;
}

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

void KxGridGroupModel::sort(int column, Qt::SortOrder order)
{
    kx::DataSetModel *src = dataSetModel();
    const kx::Field *f = src ? src->fieldAt(column) : nullptr;
    setSortField(f ? f->fieldName() : QString(), order);
}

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
    const bool keyChanged = (m_sortColumn >= tl.column() && m_sortColumn <= br.column())
                            || std::any_of(m_groupColumns.cbegin(), m_groupColumns.cend(),
                                           [&](int c) { return c >= tl.column() && c <= br.column(); });
    if (keyChanged || br.row() - tl.row() >= kGroupRowByRowLimit) {
        relayout();
        return;
    }
    for (int r = tl.row(); r <= br.row(); ++r) {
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
    return r >= 0 && sourceModel() ? sourceModel()->index(r, proxyIndex.column()) : QModelIndex();
}

QModelIndex KxGridGroupModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel())
        return {};
    const int r = sourceIndex.row();
    switch (m_mode) {
    case Mode::Identity: return createIndex(r, sourceIndex.column(), recordId(-1));
    case Mode::Sorted:
        return r < int(m_posOf.size()) ? createIndex(m_posOf[size_t(r)], sourceIndex.column(), recordId(-1))
                                        : QModelIndex();
    case Mode::Grouped:
        return r < int(m_parentOf.size())
                   ? createIndex(m_posOf[size_t(r)], sourceIndex.column(), recordId(m_parentOf[size_t(r)]))
                   : QModelIndex();
    }
    return {};
}

QModelIndex KxGridGroupModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid()) {
        if (m_mode == Mode::Grouped)
            return createIndex(row, column, groupId(m_top[size_t(row)]));
        return createIndex(row, column, recordId(-1));
    }
    const int g = groupOf(parent.internalId());
    const Group &group = m_groups[size_t(g)];
    if (!group.groups.empty())
        return createIndex(row, column, groupId(group.groups[size_t(row)]));
    return createIndex(row, column, recordId(g));
}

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
        if (m_mode == Mode::Grouped)
            return int(m_top.size());
        return sourceModel() ? sourceModel()->rowCount() : 0;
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
    return sourceModel() ? sourceModel()->columnCount() : 0;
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
    const QModelIndex source = mapToSource(index);
    return source.isValid() ? sourceModel()->flags(source) | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}
