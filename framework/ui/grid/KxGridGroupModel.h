#pragma once

// KxGridGroupModel: the rows a KxnDBGrid shows, over its kx::DataSetModel.
//
// Without grouping and sorting it is the data set's rows one to one. Sorted by
// a field, the rows are ordered by that field's values (numbers as numbers),
// the data set's order kept among equal values. Grouped by fields, the rows
// become a tree: a group row per value of the first group field, under it a
// group row per value of the second, and so on; the records hang under the
// last level, sorted inside their group. Group rows stand for no record: they
// map to no source index and cannot be edited.
//
// Columns are the source's columns one to one. Changes of the rows reach the
// views as what they are. Grouped or sorted, a row whose group or sort values
// changed moves to its new place (into another group, made when it is new; a group
// left empty goes), a row added is put in its place and a row deleted taken out,
// one row at a time: the rest stays where it is. A change of other values is a
// change of that row only. Changes of many rows at once (a data set opened again,
// more than kGroupRowByRowLimit rows) place every row again (a layout change that
// keeps every view's current row, selection and open groups).

#include "framework/ui/grid/KxGridSortKey.h"

#include <QAbstractProxyModel>
#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kx {
class DataSetModel;
}

class KxGridGroupModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    enum Roles {
        IsGroupRole = Qt::UserRole + 40, // bool: a group row
        GroupLevelRole,                  // int: 0 for the outermost groups (leaves: their depth)
        GroupFieldRole,                  // QString: the field a group row groups by
        GroupValueRole,                  // QString: the value shown for the group
        GroupCountRole,                  // int: records under the group row
    };

    // Beyond this many rows changed at once, the rows are placed again as a whole.
    static constexpr int kGroupRowByRowLimit = 64;

    explicit KxGridGroupModel(QObject *parent = nullptr);
    ~KxGridGroupModel() override;

    // The source must be a kx::DataSetModel.
    void setSourceModel(QAbstractItemModel *model) override;
    kx::DataSetModel *dataSetModel() const;

    // Fields to group by, outermost first (names without regard to case); a field
    // the source does not show is left out until it shows it.
    void setGroupFields(const QStringList &fields);
    QStringList groupFields() const { return m_groupFields; }
    // The field the records are sorted by (empty: the data set's order).
    void setSortField(const QString &field, Qt::SortOrder order = Qt::AscendingOrder);
    QString sortField() const { return m_sortField; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // More rows of a data set read as the views ask, in the data set's order; none while
    // held (a view laying out rows that fill it).
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    void setFetchHeld(bool held) { m_fetchHeld = held; }
    // While a view lays its rows out (asking every row's flags; nothing changes meanwhile),
    // the flags of a column's records are read from the source once. Calls nest.
    void setLayingOut(bool on);
    // True while the rows are the source's rows one to one.
    bool isIdentity() const { return m_mode == Mode::Identity; }
    // Every row of the data set read whenever it opens (else the rows are read as the
    // views scroll); grouping and sorting read every row whatever this says.
    void setLoadAllRecords(bool on);
    bool loadAllRecords() const { return m_loadAll; }

    // The header's caption of a source column; empty answers: the source's.
    void setCaptionProvider(std::function<QString(int column)> provider);
    // Tells the views that captions changed.
    void captionsChanged();

    bool isGroupRow(const QModelIndex &index) const;
    // The records in the order shown (every group open): source rows.
    std::vector<int> recordOrder() const;
    // The group rows, outermost first, depth first (for expanding all groups).
    QModelIndexList groupIndexes() const;

    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &idx) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    enum class Mode { Identity, Sorted, Grouped };
    struct Group
    {
        int parent = -1;    // -1: at the top
        int level = 0;
        int row = 0;        // row within its parent
        int column = -1;    // the source column grouped by
        QString value;
        KxGridSortKey::Value key; // the values grouped by (value is its text)
        std::vector<int> groups;  // child groups (levels above the last)
        std::vector<int> records; // source rows (last level)
        int count = 0;
        bool gone = false; // left empty and taken out (ids stay: views may still hold them)
    };
    // Where a persistent index pointed, kept across a relayout.
    struct Anchor
    {
        int sourceRow = -1; // a record
        QString path;       // a group: its values from the top
        int column = 0;
    };

    void connectSource();
    void disconnectSource();
    // The source columns of the group fields and the sort field; chooses the mode.
    void resolveColumns();
    // Places the rows again from the source (no signals).
    void rebuild();
    // The order of two source rows as shown: by the group values, the sort value, then the
    // source's order.
    bool recordBefore(int a, int b) const;
    // Where a source row goes among the rows in `rows` (kept in order), the row at `skip`
    // left out (-1: none).
    int placeIn(const std::vector<int> &rows, int record, int skip) const;
    // --- one row at a time ---
    // The row at `from` of a list of source rows (the children of parent) moved to `to`,
    // the rows between renumbered.
    void moveWithin(const QModelIndex &parent, std::vector<int> &rows, int from, int to);
    // A row whose group or sort values changed (read already) goes to its place.
    void replaceRecord(int record);
    // Source rows [first, last] just inserted into the source; rows removed from the
    // source's [first, last] (before and after the source removes them).
    void insertRecords(int first, int last);
    void takeRecords(int first, int last);
    void forgetRecords(int first, int last);
    // The leaf group of a source row's group values, made (with its parents) when missing.
    int leafGroupFor(int record);
    // Takes out a group left empty, with its parents left empty.
    void dropEmptyGroups(int group);
    QModelIndex groupIndex(int group) const;
    void groupCountsChanged(int group);
    void rowChanged(const QModelIndex &row);
    QString groupPath(int group) const;
    // A relayout in two halves, around a change of the source's rows.
    void beginRelayout();
    void endRelayout(const std::function<int(int)> &shiftRow);
    void relayout();
    // Tells the source whether to read every row: asked for, or grouped or sorted.
    void syncLoadAll();
    void forwardDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);

    // internalId: groups (id + 1) * 2 + 1; records (parent group + 1) * 2.
    static quintptr groupId(int group) { return quintptr(group + 1) * 2 + 1; }
    static quintptr recordId(int parentGroup) { return quintptr(parentGroup + 1) * 2; }
    static bool isGroupId(quintptr id) { return id & 1; }
    static int groupOf(quintptr id) { return int(id / 2) - 1; }
    int sourceRowOf(const QModelIndex &index) const;

    kx::DataSetModel *m_source = nullptr; // the source model, as what it is
    Mode m_mode = Mode::Identity;
    bool m_loadAll = false;
    bool m_fetchHeld = false;
    int m_layingOut = 0; // views laying out their rows
    mutable std::vector<std::optional<Qt::ItemFlags>> m_layoutFlags; // per column, while laying out
    QStringList m_groupFields;
    QString m_sortField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<int> m_groupColumns;
    int m_sortColumn = -1;
    std::vector<KxGridSortKey> m_keys; // per group level, every source row
    KxGridSortKey m_sortKey;           // the sort field's, every source row (none: column -1)
    std::function<QString(int)> m_captionOf;

    std::vector<Group> m_groups;
    std::vector<int> m_top;      // groups at the top
    std::vector<int> m_order;    // Sorted: row -> source row
    std::vector<int> m_parentOf; // Grouped: source row -> group
    std::vector<int> m_posOf;    // Sorted and Grouped: source row -> row within its parent
    QHash<QString, int> m_byPath;

    QList<QMetaObject::Connection> m_connections;
    QModelIndexList m_relayoutFrom;
    QList<Anchor> m_anchors;
    bool m_relayouting = false;
    bool m_takingRows = false; // rows removed from the source were taken out one by one
};
