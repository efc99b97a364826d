/*
 * Shows and edits, as a two-column table, the writable stored Qt properties of the document's
 * first selected view, or of its current page when nothing is selected. refresh rebuilds the table
 * from that object. A user edit arrives in itemChanged, which turns it into a value by the
 * property's kind or type and hands it to apply; apply writes through the document to the whole
 * selection or to the page. Document signals only start a zero-interval single-shot timer, so a
 * rebuild waits for the event loop, and m_filling keeps the rebuild's own item changes from being
 * taken as edits. String-list and byte-array properties aren't edited here: a double click asks
 * the owner through editRequested.
 */
#include "platform/report/designer/PropertyInspector.h"

#include "platform/report/designer/DesignDocument.h"
#include "platform/report/designer/PropertyDelegate.h"
#include "platform/report/designer/PropertyKinds.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/model/ReportView.h"

#include <QHeaderView>
#include <QLabel>
#include <QMetaProperty>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kx {

namespace {

// Item data on the value cell holding the property's meta-type id, read back in itemChanged and on
// a double click.
enum InspectorRole { PropertyTypeRole = Qt::UserRole + 1 };

bool isEditorProperty(int type)
{
    // These two types need a separate editor, so they show a summary instead of being edited in
    // place.
    return type == QMetaType::QStringList || type == QMetaType::QByteArray;
}

QString inspectorText(const QVariant &v, const QString &name)
{
    switch (v.metaType().id()) {
    case QMetaType::QStringList: {
        const QStringList lines = v.toStringList();
        if (lines.isEmpty())
            return QStringLiteral("(空)");
        // Three lines starting with "abc" show as "abc ... (3 行)"; a single line shows as itself.
        return lines.size() == 1 ? lines.first() : QStringLiteral("%1 ... (%2 行)").arg(lines.first()).arg(lines.size());
    }
    case QMetaType::QByteArray:
        return v.toByteArray().isEmpty() ? QStringLiteral("(空)") : QStringLiteral("(%1)").arg(name);
    case QMetaType::Double:
        // Up to 15 significant digits, so a stored 0.1 shows as 0.1, not a long binary tail.
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

} // namespace

PropertyInspector::PropertyInspector(DesignDocument *document, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
{
    setObjectName(QStringLiteral("PropertyInspector"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_title = new QLabel(this);
    QFont f = m_title->font();
    f.setBold(true);
    m_title->setFont(f);
    m_table = new QTableWidget(0, 2, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("属性"), QStringLiteral("值")});
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key starts an edit, so typing over a selected value replaces it.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    // Codes (frames, font styles, alignment, colours) and font names get editors.
    m_table->setItemDelegateForColumn(1, new PropertyDelegate(m_table));
    layout->addWidget(m_title);
    layout->addWidget(m_table);
    connect(m_table, &QTableWidget::itemChanged, this, &PropertyInspector::itemChanged);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const QTableWidgetItem *value = m_table->item(row, 1);
        if (value && isEditorProperty(value->data(PropertyTypeRole).toInt()))
            Q_EMIT editRequested(m_table->item(row, 0)->text());
    });
    // The list is filled again once the event loop comes back: an edit in the list
    // changes the document while the list's own item is still in use.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, &PropertyInspector::refresh);
    // Selection, content and page changes all restart the same timer, so a burst of signals costs
    // one rebuild.
    for (auto signal : {&DesignDocument::selectionChanged, &DesignDocument::changed})
        connect(document, signal, &m_refresh, qOverload<>(&QTimer::start));
    connect(document, &DesignDocument::currentPageChanged, &m_refresh, qOverload<>(&QTimer::start));
    refresh();
}

QObject *PropertyInspector::subject() const
{
    // Without a document the table stays empty.
    if (!m_document)
        return nullptr;
    const QList<ReportView *> selected = m_document->selection();
    if (!selected.isEmpty())
        return selected.first();
    return m_document->currentPage();
}

QWidget *PropertyInspector::openEditor() const
{
    // The list puts no widgets of its own in its cells: a widget there is an editor.
    return m_table->indexWidget(m_table->currentIndex());
}

void PropertyInspector::finishEdit()
{
    // Commits before closing, so the editor's value reaches the item, and through itemChanged the
    // document, before the editor is destroyed.
    QWidget *editor = openEditor();
    if (!editor)
        return;
    QAbstractItemDelegate *delegate = m_table->itemDelegateForIndex(m_table->currentIndex());
    Q_EMIT delegate->commitData(editor);
    Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void PropertyInspector::leaveDocument()
{
    // Stops any pending rebuild first, so none runs after the document is dropped.
    m_refresh.stop();
    if (m_document) {
        m_document->disconnect(this);
        m_document->disconnect(&m_refresh);
    }
    m_document = nullptr;
    // The editor is closed without a commit, so a half-typed value is dropped rather than written.
    if (QWidget *editor = openEditor())
        Q_EMIT m_table->itemDelegateForIndex(m_table->currentIndex())
            ->closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_table->disconnect(this);
    m_refresh.disconnect(this);
    // An editor that still commits as the widgets go (losing the focus) changes no item.
    m_table->blockSignals(true);
}

void PropertyInspector::refresh()
{
    // Also cancels a queued run, since this call already brings the table up to date.
    m_refresh.stop();
    m_filling = true;
    // The current row is remembered by position. When the new subject has enough rows, the cursor
    // lands on the same row, which is not necessarily the same property.
    const int row = m_table->currentRow();
    m_table->setRowCount(0);
    QObject *o = subject();
    if (auto *v = qobject_cast<ReportView *>(o)) {
        const int more = int(m_document->selection().size()) - 1;
        m_title->setText(more > 0 ? QStringLiteral("%1 (%2) 及另外 %3 个物件").arg(v->name(), v->kind()).arg(more)
                                  : QStringLiteral("%1 (%2)").arg(v->name(), v->kind()));
    } else {
        m_title->setText(o ? QStringLiteral("页面 %1").arg(m_document->currentPageIndex() + 1) : QString());
    }
    if (o) {
        const QMetaObject *mo = o->metaObject();
        // A view lists every property above QObject's, from all its classes; a page lists only
        // those its own class adds, not its base classes' properties.
        const int first = qobject_cast<ReportView *>(o) ? QObject::staticMetaObject.propertyCount()
                                                        : mo->propertyOffset();
        for (int i = first; i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            // Read-only and unstored properties are left out.
            if (!p.isWritable() || !p.isStored())
                continue;
            const QString name = QString::fromLatin1(p.name());
            const QVariant value = p.read(o);
            const int type = p.metaType().id();
            const int r = m_table->rowCount();
            m_table->insertRow(r);
            auto *key = new QTableWidgetItem(name);
            key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            auto *item = new QTableWidgetItem;
            item->setData(PropertyTypeRole, type);
            item->setData(PropertyDelegate::NameRole, name);
            const PropertyKinds::Kind kind = PropertyKinds::kindOf(name);
            // Coded properties keep the raw code in ValueRole for the delegate and show
            // PropertyKinds' description as their text.
            if (kind != PropertyKinds::Plain) {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
                item->setData(PropertyDelegate::ValueRole, value);
                item->setText(PropertyKinds::describe(kind, value));
            } else if (type == QMetaType::Bool) {
                // Booleans are check boxes rather than editable text; a change in check state
                // reaches itemChanged.
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                item->setCheckState(value.toBool() ? Qt::Checked : Qt::Unchecked);
            } else if (isEditorProperty(type)) {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                item->setText(inspectorText(value, name));
                item->setToolTip(QStringLiteral("按两下编辑"));
            } else {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
                item->setText(inspectorText(value, name));
            }
            m_table->setItem(r, 0, key);
            m_table->setItem(r, 1, item);
        }
    }
    // Column 1 is made current so that a key press starts editing the value.
    if (row >= 0 && row < m_table->rowCount())
        m_table->setCurrentCell(row, 1);
    m_filling = false;
}

QStringList PropertyInspector::propertyNames() const
{
    QStringList names;
    for (int r = 0; r < m_table->rowCount(); ++r)
        names.append(m_table->item(r, 0)->text());
    return names;
}

// Names match case-insensitively, so "NAME" finds the row "Name".
int PropertyInspector::rowOf(const QString &property) const
{
    for (int r = 0; r < m_table->rowCount(); ++r)
        if (m_table->item(r, 0)->text().compare(property, Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

QString PropertyInspector::valueText(const QString &property) const
{
    const int r = rowOf(property);
    if (r < 0)
        return QString();
    const QTableWidgetItem *item = m_table->item(r, 1);
    // A check box gives "1" or "0", the same form editValue takes.
    if (item->flags() & Qt::ItemIsUserCheckable)
        return item->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
    return item->text();
}

bool PropertyInspector::editValue(const QString &property, const QString &text)
{
    const int r = rowOf(property);
    if (r < 0 || !m_document)
        return false;
    QTableWidgetItem *item = m_table->item(r, 1);
    if (!(item->flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    // Comparing the undo stack's index before and after tells whether the document took the value.
    // Setting the item below fires itemChanged, which applies the value synchronously.
    const int steps = m_document->undoStack()->index();
    const PropertyKinds::Kind kind = PropertyKinds::kindOf(property);
    if (kind == PropertyKinds::FontName) {
        // Font names go into ValueRole as text, without parsing.
        item->setData(PropertyDelegate::ValueRole, text.trimmed());
    } else if (kind != PropertyKinds::Plain) {
        // A code as the template stores it (a colour also as "#rrggbb").
        int code = 0;
        bool ok = false;
        if (kind == PropertyKinds::Colour)
            ok = PropertyKinds::parseColour(text, code);
        else
            ok = PropertyKinds::parseInteger(text, code);
        // Unparsable text changes nothing and reports false before the item is touched.
        if (!ok)
            return false;
        item->setData(PropertyDelegate::ValueRole, code);
    } else if (item->flags() & Qt::ItemIsUserCheckable) {
        item->setCheckState(text == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
    } else {
        item->setText(text);
    }
    // The table is rebuilt now rather than by the timer, so it shows the document's value when
    // this returns.
    refresh();
    // True only when the undo stack's index moved.
    return m_document->undoStack()->index() != steps;
}

bool PropertyInspector::apply(const QString &property, const QVariant &value)
{
    if (!m_document)
        return false;
    // A view edit goes to the whole selection, not only to the view shown.
    if (qobject_cast<ReportView *>(subject()))
        return m_document->setSelectionProperty(property, value);
    return m_document->setPageProperty(property, value);
}

void PropertyInspector::itemChanged(QTableWidgetItem *item)
{
    // Ignores changes made by refresh and any change in the name column.
    if (m_filling || item->column() != 1)
        return;
    const QString name = m_table->item(item->row(), 0)->text();
    const int type = item->data(PropertyTypeRole).toInt();
    QVariant value;
    bool ok = true;
    if (PropertyKinds::kindOf(name) != PropertyKinds::Plain) {
        // The editor put the stored code (or font name) in the value role; a text
        // change alone is no edit.
        value = item->data(PropertyDelegate::ValueRole);
        if (!apply(name, value))
            m_refresh.start();
        return;
    }
    switch (type) {
    case QMetaType::Bool:
        value = item->checkState() == Qt::Checked;
        break;
    case QMetaType::Int: {
        int n = 0;
        // For the text "abc", parseInteger fails, and the refused path below shows the object's
        // value again.
        ok = PropertyKinds::parseInteger(item->text(), n);
        value = n;
        break;
    }
    case QMetaType::Double: {
        double d = 0;
        ok = PropertyKinds::parseReal(item->text(), d);
        value = d;
        break;
    }
    default:
        // Any other type, a QString among them, is passed on as the cell's text.
        value = item->text();
        break;
    }
    // A refused or unreadable value shows the object's own value again.
    if (!ok || !apply(name, value))
        m_refresh.start();
}

} // namespace kx
