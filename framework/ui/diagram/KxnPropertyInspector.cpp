/*
 * Lists the properties shared by a set of diagram objects in a two-column tree under five fixed
 * categories, and writes edits back as undo commands. rebuild() chooses the lines and the editor
 * kind of each. refreshValues() fills in the text, blank where the objects disagree, and runs
 * again whenever the undo stack's index moves. SetPropertyText checks the text against what the
 * diagram file can hold, trial-writes each change to see that the object takes it, then apply()
 * pushes the changes, several as one macro. BeginUpdate/EndUpdate defer rebuilds to the outermost
 * end.
 */
#include "framework/ui/diagram/KxnPropertyInspector.h"

#include "framework/ui/diagram/KxnPropertyDelegate.h"
#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramFile.h"
#include "platform/diagram/DiagramLine.h"
#include "platform/diagram/DiagramPropertyCommand.h"

#include <QHeaderView>
#include <QMetaProperty>
#include <QUndoStack>

#include <limits>

namespace {

// Whether a property is one of the class's actions: written to do something (as
// InitStyle applies a style), never stored. A class names them in its class info
// "InspectorActions" (names separated by spaces).
bool isAction(const QMetaProperty &p, const QMetaObject *mo)
{
    // Only writable properties that are not stored can be actions; a stored property named in the
    // class info is still no action.
    if (!p.isWritable() || p.isStored())
        return false;
    const int info = mo->indexOfClassInfo("InspectorActions");
    // Names are split on single spaces, so "A B" matches A or B; an extra space makes an empty
    // entry that matches no property.
    return info >= 0
        && QString::fromLatin1(mo->classInfo(info).value()).split(QLatin1Char(' ')).contains(QLatin1String(p.name()));
}

// Whether the inspector shows and writes a property: those a diagram file stores, and
// the class's actions.
bool isInspected(const QMetaProperty &p, const QMetaObject *mo)
{
    // objectName itself is never listed; an edit under the name Name goes to rename() instead.
    return p.isValid() && (DiagramFile::isSaved(p) || isAction(p, mo)) && qstrcmp(p.name(), "objectName") != 0;
}

// The properties the inspector lists for an object.
QList<QMetaProperty> inspectedProperties(const QObject *object)
{
    QList<QMetaProperty> out;
    const QMetaObject *mo = object->metaObject();
    // Index 0 includes the inherited properties, base class first, and this order becomes the
    // order of the lines.
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (isInspected(p, mo))
            out << p;
    }
    return out;
}

QMetaProperty propertyOf(const QObject *object, const QString &name)
{
    const QMetaObject *mo = object->metaObject();
    // An unknown name gives an invalid QMetaProperty, which isInspected rejects.
    const int index = mo->indexOfProperty(name.toLatin1().constData());
    return index >= 0 ? mo->property(index) : QMetaProperty();
}

const QStringList &inspectorCategoryOrder()
{
    // Categories in display order: CategoryOf returns one of these entries, and rebuild makes a
    // top-level line for each, dropping those left empty.
    static const QStringList order{QStringLiteral("布局"), QStringLiteral("文字"), QStringLiteral("外观"),
                                   QStringLiteral("导览"), QStringLiteral("其他")};
    return order;
}

} // namespace

KxnPropertyInspector::KxnPropertyInspector(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("PropertyInspector"));
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("属性"), QStringLiteral("值")});
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    header()->setStretchLastSection(true);
    setColumnWidth(0, 130);
    setAlternatingRowColors(true);
    // Editing starts on double click, on a click of the selected line or on the edit key; the
    // delegate decides which cells get an editor.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::EditKeyPressed);
    setItemDelegate(new KxnPropertyDelegate(this));
}

void KxnPropertyInspector::SetUndoStack(QUndoStack *stack)
{
    // Only the old stack's connections to this inspector are cut.
    if (m_undo)
        disconnect(m_undo, nullptr, this, nullptr);
    m_undo = stack;
    if (m_undo)
        connect(m_undo, &QUndoStack::indexChanged, this, [this] { refreshValues(); });
}

void KxnPropertyInspector::BeginUpdate()
{
    ++m_updating;
}

void KxnPropertyInspector::EndUpdate()
{
    // A stray EndUpdate at zero is ignored. The rebuild runs at the outermost end only if one was
    // asked for meanwhile: two AddObject calls inside one update give one rebuild.
    if (m_updating > 0 && --m_updating == 0 && m_dirty)
        rebuild();
}

void KxnPropertyInspector::ClearObjects()
{
    // Each object's connections to this inspector, including its destroyed handler, are cut before
    // the list is emptied.
    for (const QPointer<QObject> &o : std::as_const(m_objects))
        if (o)
            disconnect(o, nullptr, this, nullptr);
    m_objects.clear();
    rebuild();
}

void KxnPropertyInspector::AddObject(QObject *object)
{
    // An object already listed is ignored, so its destroyed handler is connected only once.
    if (!object || m_objects.contains(object))
        return;
    m_objects << object;
    // The list holds QPointers: the destroyed object is dropped as a null entry and the tree
    // rebuilt without it.
    connect(object, &QObject::destroyed, this, [this] {
        m_objects.removeAll(nullptr);
        rebuild();
    });
    rebuild();
}

QList<QObject *> KxnPropertyInspector::Objects() const
{
    // Objects already destroyed are left out, so callers see only live ones.
    QList<QObject *> out;
    for (const QPointer<QObject> &o : m_objects)
        if (o)
            out << o.data();
    return out;
}

// The exact lists are checked before the substring tests, so FontColor goes to the second category
// and not to the appearance one. Name and any name matching nothing go to the last entry; for
// example BorderPen falls into the third through its Pen.
QString KxnPropertyInspector::CategoryOf(const QString &name)
{
    static const QStringList layout{"Left", "Top", "Width", "Height", "Angle", "Restrictions", "LinkPoints", "Points",
                                    "Route", "SourceBlock", "SourceLinkIndex", "TargetBlock", "TargetLinkIndex"};
    static const QStringList text{"Strings", "Alignment", "Font", "FontColor"};
    static const QStringList navigation{"Target", "TargetType", "TargetOption", "Layer", "Hint", "Cursor", "Visible",
                                        "Sequence"};
    if (layout.contains(name))
        return inspectorCategoryOrder().at(0);
    if (text.contains(name))
        return inspectorCategoryOrder().at(1);
    if (navigation.contains(name))
        return inspectorCategoryOrder().at(3);
    if (name == QLatin1String("Name"))
        return inspectorCategoryOrder().at(4);
    if (name.contains(QLatin1String("Color")) || name.contains(QLatin1String("Gradient"))
        || name.contains(QLatin1String("Shadow")) || name.contains(QLatin1String("Pen"))
        || name.contains(QLatin1String("Arrow")) || name.contains(QLatin1String("Shaft"))
        || name == QLatin1String("Shape") || name == QLatin1String("Transparent"))
        return inspectorCategoryOrder().at(2);
    return inspectorCategoryOrder().at(4);
}

void KxnPropertyInspector::rebuild()
{
    // During an update this only marks the tree stale; EndUpdate does the rebuild.
    if (m_updating > 0) {
        m_dirty = true;
        return;
    }
    m_dirty = false;
    // clear() deletes every line, so the current line and the expansion are not kept across a
    // rebuild.
    clear();
    const QList<QObject *> objects = Objects();
    if (objects.isEmpty())
        return;
    // The properties of the first object that every other one has with the same type.
    QList<QMetaProperty> common;
    for (const QMetaProperty &p : inspectedProperties(objects.first())) {
        bool shared = true;
        for (qsizetype i = 1; i < objects.size() && shared; ++i) {
            const QMetaProperty q = propertyOf(objects.at(i), QString::fromLatin1(p.name()));
            // Each other object must inspect the property with the same meta type: a Width that is
            // int on one object and double on another is left out.
            shared = isInspected(q, objects.at(i)->metaObject()) && q.metaType() == p.metaType();
        }
        if (shared)
            common << p;
    }
    QHash<QString, QTreeWidgetItem *> categories;
    // Every category is made first, in the fixed order, so lines fall under their category
    // whatever the property order is; empty ones are deleted below.
    for (const QString &c : inspectorCategoryOrder()) {
        auto *item = new QTreeWidgetItem(this, {c});
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
        item->setFirstColumnSpanned(true);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        categories.insert(c, item);
    }
    for (const QMetaProperty &p : std::as_const(common)) {
        const QString name = QString::fromLatin1(p.name());
        // Within a category, lines follow the first object's property order.
        auto *item = new QTreeWidgetItem(categories.value(CategoryOf(name)), {name});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        item->setData(1, KxnPropertyDelegate::NameRole, name);
        int kind = KxnPropertyDelegate::Text;
        QStringList choices;
        // A flags enumeration is not offered as a list of keys; it is edited as one line of text.
        if (p.isEnumType() && !p.enumerator().isFlag()) {
            kind = KxnPropertyDelegate::Choice;
            for (int k = 0; k < p.enumerator().keyCount(); ++k)
                choices << QString::fromLatin1(p.enumerator().key(k));
        } else if (p.metaType().id() == QMetaType::Bool) {
            kind = KxnPropertyDelegate::Choice;
            choices = {QStringLiteral("false"), QStringLiteral("true")};
        } else if (p.metaType().id() == QMetaType::Int) {
            kind = KxnPropertyDelegate::Integer;
        } else if (p.metaType().id() == QMetaType::Double) {
            kind = KxnPropertyDelegate::Real;
        } else if (p.metaType().id() == QMetaType::QString && name == QLatin1String("Strings")) {
            kind = KxnPropertyDelegate::MultiLine;
        }
        item->setData(1, KxnPropertyDelegate::KindRole, kind);
        item->setData(1, KxnPropertyDelegate::ChoicesRole, choices);
    }
    for (const QString &c : inspectorCategoryOrder()) {
        QTreeWidgetItem *item = categories.value(c);
        // Deleting a top-level line also takes it out of the tree.
        if (item->childCount() == 0)
            delete item;
        else
            item->setExpanded(true);
    }
    refreshValues();
}

void KxnPropertyInspector::refreshValues()
{
    const QList<QObject *> objects = Objects();
    for (int c = 0; c < topLevelItemCount(); ++c) {
        QTreeWidgetItem *category = topLevelItem(c);
        for (int i = 0; i < category->childCount(); ++i) {
            QTreeWidgetItem *item = category->child(i);
            const QString name = item->text(0);
            QString shown;
            bool first = true;
            // The shown text is the text all objects share, or empty once any two differ: Left
            // values 10 and 10 show 10, while 10 and 20 show nothing.
            for (const QObject *o : objects) {
                const QMetaProperty p = propertyOf(o, name);
                // An object without the property gives an empty text, which differs from any
                // non-empty value.
                const QString text = p.isValid() ? DiagramFile::valueToText(p.read(o), p) : QString();
                if (first) {
                    shown = text;
                    first = false;
                } else if (text != shown) {
                    shown.clear();
                    break;
                }
            }
            // Line breaks of a text show as one line here; the editor shows them all.
            item->setText(1, QString(shown).replace(QLatin1Char('\n'), QChar(0x21B5)));
            // EditRole keeps the real line breaks; it is what the editor loads and what
            // PropertyText returns.
            item->setData(1, Qt::EditRole, shown);
            item->setToolTip(1, shown);
        }
    }
}

QTreeWidgetItem *KxnPropertyInspector::propertyItem(const QString &name) const
{
    // Returns the first line with that name, searching the categories in order.
    for (int c = 0; c < topLevelItemCount(); ++c) {
        QTreeWidgetItem *category = topLevelItem(c);
        for (int i = 0; i < category->childCount(); ++i)
            if (category->child(i)->text(0) == name)
                return category->child(i);
    }
    return nullptr;
}

QStringList KxnPropertyInspector::PropertyNames() const
{
    QStringList out;
    for (int c = 0; c < topLevelItemCount(); ++c)
        for (int i = 0; i < topLevelItem(c)->childCount(); ++i)
            out << topLevelItem(c)->child(i)->text(0);
    return out;
}

QStringList KxnPropertyInspector::Categories() const
{
    QStringList out;
    for (int c = 0; c < topLevelItemCount(); ++c)
        out << topLevelItem(c)->text(0);
    return out;
}

QString KxnPropertyInspector::PropertyText(const QString &name) const
{
    const QTreeWidgetItem *item = propertyItem(name);
    return item ? item->data(1, Qt::EditRole).toString() : QString();
}

QString KxnPropertyInspector::unreadableValueCause(const QMetaProperty &p)
{
    // Up to 17 significant digits, so the limit quoted is the exact double.
    const QString range = QStringLiteral("%1").arg(DiagramFile::MaxCoordinate, 0, 'g', 17);
    // Any enumeration gets the choice message before its type is looked at.
    if (p.isEnumType())
        return QStringLiteral("不是 %1 可选的值").arg(QString::fromLatin1(p.name()));
    switch (p.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("不是数值，或超出范围 (最多 ±%1)").arg(range);
    case QMetaType::Int:
        return QStringLiteral("不是整数，或超出范围 (%1 至 %2)")
            .arg(std::numeric_limits<int>::min())
            .arg(std::numeric_limits<int>::max());
    default:
        break;
    }
    // A point list has no fixed type id for the switch, so it is matched by its full type
    // afterwards.
    if (p.metaType() == QMetaType::fromType<QList<QPointF>>())
        return QStringLiteral("不是座标清单 (x,y x,y ...)，或座标超出范围 (最多 ±%1)").arg(range);
    return QStringLiteral("不是 %1 的有效值").arg(QString::fromLatin1(p.name()));
}

bool KxnPropertyInspector::SetPropertyText(const QString &name, const QString &text, QString *cause)
{
    const QList<QObject *> objects = Objects();
    // Name is never a generic property edit; rename() applies its own rules.
    if (name == QLatin1String("Name"))
        return rename(objects, text, cause);
    QList<Change> changes;
    for (QObject *o : objects) {
        const QMetaProperty p = propertyOf(o, name);
        // A property that some object does not inspect refuses the whole edit with no cause, so
        // nothing is reported.
        if (!isInspected(p, o->metaObject()))
            return false;
        bool ok = false;
        const QVariant value = DiagramFile::textToValue(text, p, &ok);
        if (!ok) {
            // A value the file could not hold (infinity, NaN, a number beyond the
            // coordinates a diagram has or beyond an integer, a text with a NUL in a
            // number) is refused saying what the property takes.
            if (cause)
                *cause = unreadableValueCause(p);
            return false;
        }
        // What the diagram file cannot hold is refused as it is typed, saying the limit.
        if (const QString beyond = DiagramFile::valueLimitCause(p, value); !beyond.isEmpty()) {
            if (cause)
                *cause = beyond;
            return false;
        }
        // An action becomes the stored changes it makes. A plain property is added only when its
        // file text differs, so writing the same value adds no undo step.
        if (isAction(p, o->metaObject()))
            changes += actionChanges(o, p, value);
        else if (DiagramFile::valueToText(p.read(o), p) != DiagramFile::valueToText(value, p))
            changes.append({o, name.toLatin1(), value});
    }
    // A value the object refuses (an angle of a block locked against rotation) is no
    // change: the edit is refused and adds no undo step.
    for (const Change &c : changes) {
        const QMetaProperty p = propertyOf(c.object, QString::fromLatin1(c.property));
        if (!p.isValid())
            continue;
        // Each change is tried on the object, compared as file text, and the old value is put back
        // whether or not it was taken, so nothing changes until apply().
        const QVariant old = p.read(c.object);
        const bool taken = p.write(c.object, c.value) && DiagramFile::valueToText(p.read(c.object), p)
                                                                 == DiagramFile::valueToText(c.value, p);
        p.write(c.object, old);
        if (!taken)
            return false;
    }
    // With no changes apply() does nothing, yet true is returned: an unchanged value counts as
    // accepted.
    apply(name, changes);
    return true;
}

QList<KxnPropertyInspector::Change> KxnPropertyInspector::actionChanges(QObject *object, const QMetaProperty &action,
                                                                       const QVariant &value)
{
    // What the action does, as changes of the stored properties: done once to see
    // them, then undone, so that the undo step holds them.
    const QList<QMetaProperty> stored = inspectedProperties(object);
    // Values are read before the action so that each stored property's change can be found by its
    // file text.
    QList<QVariant> before;
    for (const QMetaProperty &p : stored)
        before << p.read(object);
    action.write(object, value);
    QList<Change> changes;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QMetaProperty &p = stored.at(i);
        // Only properties the file saves become changes; the action property itself is skipped
        // here.
        if (!DiagramFile::isSaved(p))
            continue;
        const QVariant after = p.read(object);
        if (DiagramFile::valueToText(after, p) != DiagramFile::valueToText(before.at(i), p))
            changes.append({object, QByteArray(p.name()), after});
    }
    // Saved properties are written back in reverse order, leaving the object as before; the
    // returned changes carry the after values for the commands to set.
    for (qsizetype i = stored.size(); i-- > 0;)
        if (DiagramFile::isSaved(stored.at(i)))
            stored.at(i).write(object, before.at(i));
    return changes;
}

bool KxnPropertyInspector::rename(const QList<QObject *> &objects, const QString &text, QString *cause)
{
    // Lines find their blocks by name: a name is given to one object at a time, is
    // not empty and is no other object's of the diagram (in any case); the lines
    // joined to the object take the new name in the same step.
    const auto refuse = [cause](const QString &why) {
        if (cause)
            *cause = why;
        return false;
    };
    // Renaming needs exactly one object, and it must be a DiagramControl.
    auto *object = objects.size() == 1 ? qobject_cast<DiagramControl *>(objects.first()) : nullptr;
    // Surrounding spaces are dropped before every check, so " A " is checked and stored as "A".
    const QString name = text.trimmed();
    if (!object)
        return refuse(QStringLiteral("名称一次只能给一个物件!"));
    if (name.isEmpty())
        return refuse(QStringLiteral("名称不可空白!"));
    // The length is counted in UTF-16 units, as QString::size gives it.
    if (name.size() > DiagramFile::MaxTextLength)
        return refuse(QStringLiteral("名称过长 (%1 个字符，最多 %2 个字符)").arg(name.size()).arg(DiagramFile::MaxTextLength));
    const QString old = object->objectName();
    // An unchanged name succeeds with no undo step.
    if (name == old)
        return true;
    // Without a Diagram parent there is no duplicate check and no line update; only Name changes.
    auto *diagram = qobject_cast<Diagram *>(object->parent());
    QList<Change> changes{{object, QByteArrayLiteral("Name"), name}};
    if (diagram) {
        for (DiagramControl *other : diagram->objects()) {
            // Case is ignored: "pump" is refused when another object is "Pump", and the message
            // names that object.
            if (other != object && other->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return refuse(QStringLiteral("名称已被其他物件使用:&%1").arg(other->objectName()));
            auto *line = qobject_cast<DiagramLine *>(other);
            // An object that had no name cannot be named by a line's ends, so no ends change.
            if (!line || old.isEmpty())
                continue;
            // Line ends are matched with the old name exactly, case included.
            if (line->sourceBlock() == old)
                changes.append({line, QByteArrayLiteral("SourceBlock"), name});
            if (line->targetBlock() == old)
                changes.append({line, QByteArrayLiteral("TargetBlock"), name});
        }
    }
    apply(QStringLiteral("Name"), changes);
    return true;
}

void KxnPropertyInspector::apply(const QString &name, const QList<Change> &changes)
{
    if (changes.isEmpty())
        return;
    if (m_undo) {
        // A single change is pushed alone; several become one macro named after the property, so
        // one undo reverses them all.
        if (changes.size() > 1)
            m_undo->beginMacro(name);
        for (const Change &c : changes)
            m_undo->push(new DiagramPropertyCommand(c.object, c.property, c.value));
        if (changes.size() > 1)
            m_undo->endMacro();
    } else {
        // Without a stack each command is run once and dropped, so the change cannot be undone.
        for (const Change &c : changes)
            DiagramPropertyCommand(c.object, c.property, c.value).redo();
    }
    // Runs here even when a stack's indexChanged has already refreshed.
    refreshValues();
}

QString KxnPropertyInspector::CurrentCategory() const
{
    const QTreeWidgetItem *item = currentItem();
    if (!item)
        return {};
    // A category line gives its own text, a property line its parent's.
    return item->parent() ? item->parent()->text(0) : item->text(0);
}

QString KxnPropertyInspector::CurrentProperty() const
{
    const QTreeWidgetItem *item = currentItem();
    return item && item->parent() ? item->text(0) : QString();
}

bool KxnPropertyInspector::SelectProperty(const QString &category, const QString &name)
{
    for (int c = 0; c < topLevelItemCount(); ++c) {
        QTreeWidgetItem *cat = topLevelItem(c);
        if (cat->text(0) != category)
            continue;
        cat->setExpanded(true);
        for (int i = 0; i < cat->childCount(); ++i) {
            if (cat->child(i)->text(0) == name) {
                setCurrentItem(cat->child(i), 1);
                return true;
            }
        }
        // The category exists but the property does not: the category line is selected and false
        // returned. Only the first category with that text is searched.
        setCurrentItem(cat);
        return false;
    }
    return false;
}

bool KxnPropertyInspector::SelectDefaultProperty(const QString &name)
{
    QTreeWidgetItem *item = propertyItem(name);
    if (!item)
        return false;
    // Column 1 becomes current, so the edit key opens the value editor of that line.
    setCurrentItem(item, 1);
    return true;
}
