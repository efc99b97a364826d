/*
 * Collects helpers used by forms and toolbars. Small utilities build menu items and find objects
 * by name or class. A group of functions resolves the form, window frame and process of any
 * control by walking parents. Reveal-and-focus switches tab pages and shows hidden parents before
 * focusing, falling back along the focus chain to the next usable control. Field-size helpers take
 * sizes from the data dictionary or the declared column lengths, then widen the controls bound to
 * those fields. SetEditMode updates tab stops and colours on the controls bound to a data source.
 */
#include "framework/ui/controls/KxUIUtils.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/forms/KxForm.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "platform/sql/SqlStructure.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QAction>
#include <QDebug>
#include <QHash>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>

QString MenuItemText(const QString &caption)
{
    QString text = caption;
    // Ampersands are doubled so Qt shows them literally instead of as shortcut markers: "R&D"
    // becomes "R&&D".
    return text.replace(u'&', QStringLiteral("&&"));
}

// A null menu gives null. The caption is used as given, with no ampersand escaping, and the tag is
// stored in the action's data.
QAction *NewTBMenuItem(QMenu *parentItem, const QString &caption, int tag, bool isSubmenu)
{
    if (!parentItem)
        return nullptr;
    QAction *action = nullptr;
    if (isSubmenu) {
        // The submenu is a child of the parent menu, so it is deleted with it.
        auto *sub = new QMenu(caption, parentItem);
        action = sub->menuAction();
        parentItem->addAction(action);
    } else if (caption == QLatin1String("-")) {
        action = parentItem->addSeparator();
    } else {
        action = parentItem->addAction(caption);
    }
    action->setData(tag);
    return action;
}

QObject *FindComponentByName(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    // The search is depth-first and case-insensitive, and the root itself is never compared. A
    // child is tested before its own subtree, and an earlier sibling's whole subtree before later
    // siblings.
    for (QObject *child : root->children()) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
        if (QObject *found = FindComponentByName(child, name))
            return found;
    }
    return nullptr;
}

QObject *FindComponentByClassName(QObject *root, const QString &className)
{
    if (!root)
        return nullptr;
    // Only direct children are searched. The most-derived class name is compared, so a base class
    // name never matches.
    for (QObject *child : root->children())
        if (QString::fromLatin1(child->metaObject()->className()).compare(className, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

// --- the form of a control -------------------------------------------------------------------

TKxnForm *KxnFormOf(const QObject *component)
{
    // The walk starts at the component itself, so passing a form returns that form.
    for (const QObject *o = component; o; o = o->parent())
        if (auto *form = qobject_cast<TKxnForm *>(const_cast<QObject *>(o)))
            return form;
    return nullptr;
}

QWidget *KxnFormWidgetOf(const QObject *component)
{
    for (const QObject *o = component; o; o = o->parent()) {
        auto *w = qobject_cast<QWidget *>(const_cast<QObject *>(o));
        // A widget counts as the form if it is a framework form, a top-level window, or the direct
        // content of an MDI sub-window. The first such widget on the way up wins.
        if (w && (qobject_cast<TKxnForm *>(w) || w->isWindow() || qobject_cast<QMdiSubWindow *>(w->parentWidget())))
            return w;
    }
    return nullptr;
}

QWidget *KxnFormFrameOf(QWidget *form)
{
    if (!form)
        return nullptr;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        return sub;
    // An embedded form that is neither in an MDI area nor a window has no frame, and the result is
    // null.
    return form->isWindow() ? form : nullptr;
}

KxnProcess *KxnFormProcessOf(const QObject *component)
{
    TKxnForm *form = KxnFormOf(component);
    if (!form)
        return nullptr;
    if (KxnProcess *p = form->Process())
        return p;
    // A form whose process has not been handed over yet: the launcher knows it by its form.
    if (KxnLauncher *launcher = Launcher())
        for (KxnProcess *p : launcher->Processes())
            if (p && p->Form() == form)
                return p;
    return nullptr;
}

// --- revealing and focusing -------------------------------------------------------------------

namespace {

// The page control (framework page control or tab widget) and page that w is a page of.
QTabWidget *utilsTabsOfPage(const QWidget *w)
{
    // A QTabWidget keeps its pages in an internal QStackedWidget. indexOf checks that w really is
    // a page, so other stacked widgets inside a tab widget do not count.
    auto *stack = w ? qobject_cast<QStackedWidget *>(w->parentWidget()) : nullptr;
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(const_cast<QWidget *>(w)) >= 0 ? tabs : nullptr;
}

// Whether revealing the control's parents up to (not including) the form shows it: every
// hidden parent on the way is a page that revealing makes the current one.
bool utilsRevealable(const QWidget *control, const QWidget *form)
{
    for (const QWidget *w = control->parentWidget(); w && w != form; w = w->parentWidget())
        if (w->isHidden() && !utilsTabsOfPage(w))
            return false;
    return true;
}

} // namespace

bool IsUsableControl(const QWidget *control)
{
    // A hidden tab page still counts, because RevealAndFocus can make it current. The focus policy
    // must include tab focus, which means tab, strong or wheel focus.
    if (!control || (control->isHidden() && !utilsTabsOfPage(control)) || !control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus))
        return false;
    // A data-aware edit the user may not change (its rights lock it) is no place to start typing.
    const QVariant allowEdit = control->property("isAllowEdit");
    // Controls without the property are usable. Otherwise its boolean decides.
    return !allowEdit.isValid() || allowEdit.toBool();
}

bool RevealAndFocus(QWidget *control)
{
    // A page of a page control is shown by making it the current page; any other hidden
    // control stays hidden.
    if (!control || (control->isHidden() && !utilsTabsOfPage(control)))
        return false;
    // Parents only: the control itself keeps the visibility its owner gave it.
    for (QWidget *w = control; w && !w->isWindow(); w = w->parentWidget()) {
        if (QTabWidget *tabs = utilsTabsOfPage(w))
            tabs->setCurrentWidget(w);
        else if (w != control && w->isHidden())
            w->show();
    }
    // Parents are revealed even when this returns false for a control that takes no focus.
    if (control->focusPolicy() == Qt::NoFocus)
        return false;
    control->setFocus();
    return true;
}

bool RevealAndFocusUsable(QWidget *control)
{
    if (!control)
        return false;
    if (IsUsableControl(control))
        return RevealAndFocus(control);
    const QWidget *form = KxnFormWidgetOf(control);
    // The focus chain is walked from just after the control until it wraps back to it. Only
    // controls inside the same form count, and a control with no form matches nothing.
    for (QWidget *w = control->nextInFocusChain(); w && w != control; w = w->nextInFocusChain())
        if (form && form->isAncestorOf(w) && IsUsableControl(w) && utilsRevealable(w, form))
            return RevealAndFocus(w);
    return false;
}

// --- field sizes and the controls bound to them -----------------------------------------------

namespace {

bool utilsIsBoundToField(QObject *control, const kx::Field *field)
{
    auto *source = qobject_cast<kx::DataSource *>(GetObjProp(control, QStringLiteral("DataSource")));
    // A control is bound when its data source wraps the field's own dataset and its field name
    // matches case-insensitively.
    return source && source->dataSet() == field->dataSet()
        && GetStrPropDef(control, QStringLiteral("DataField"), QString()).compare(field->fieldName(), Qt::CaseInsensitive)
        == 0;
}

// The form a field's controls sit on: the framework form among its owners, else the
// form of the first widget among them.
QWidget *utilsFormOfField(const kx::Field *field)
{
    if (TKxnForm *form = KxnFormOf(field))
        return form;
    return KxnFormWidgetOf(field);
}

// Declared lengths of text columns, by connection, table and column, for the run.
QHash<QString, int> &utilsLookupColumnSizes()
{
    // The cache lasts for the whole run and is never cleared. Zero results are cached too, so a
    // failed or missing read is not retried.
    static QHash<QString, int> sizes;
    return sizes;
}

int utilsDeclaredColumnSize(kx::DataSet *dataSet, const QString &table, const QString &column)
{
    kx::Database *db = GetDataSetDatabase(dataSet);
    // Names that fail the identifier check give 0 and are not cached.
    if (!db || !SqlStructure::isValidIdentifier(table) || !SqlStructure::isValidIdentifier(column))
        return 0;
    const QSqlDatabase connection = db->connection();
    // The key has three newline-separated parts. Connection, table and column are upper-cased, so
    // spellings that differ only in case share one entry.
    const QString key = connection.connectionName() + QLatin1Char('\n') + table.toUpper() + QLatin1Char('\n')
        + column.toUpper();
    auto it = utilsLookupColumnSizes().constFind(key);
    if (it != utilsLookupColumnSizes().constEnd())
        return *it;
    int size = 0;
    try {
        const QList<SqlFieldDef> fields = SqlStructure::readFields(connection, table);
        // The last text column with a matching name wins. A match that is not text leaves the size
        // at 0.
        for (const SqlFieldDef &f : fields)
            if (f.name.compare(column, Qt::CaseInsensitive) == 0 && f.isText())
                size = f.size;
    } catch (const std::exception &e) {
        // After a failure, 0 is still cached below.
        qWarning().noquote() << "size of" << table << column << "not read:" << e.what();
    }
    utilsLookupColumnSizes().insert(key, size);
    return size;
}

void utilsSetTabStop(QWidget *control, bool on)
{
    const Qt::FocusPolicy policy = control->focusPolicy();
    // Controls that take no focus keep their policy. Others become StrongFocus to join the tab
    // order or ClickFocus to leave it, replacing any wheel policy.
    if (policy == Qt::NoFocus)
        return;
    control->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

} // namespace

void WidenControl(QWidget *control, int size)
{
    if (!control)
        return;
    // The width allows 6 px per character plus 6, so size 10 gives 66. Controls are only ever
    // widened, never narrowed.
    const int width = size * 6 + 6;
    if (control->width() < width)
        control->resize(width, control->height());
}

void WidenBoundControls(QWidget *form, kx::Field *field)
{
    if (!form || !field)
        return;
    const QList<QWidget *> controls = form->findChildren<QWidget *>();
    for (QWidget *c : controls)
        if (utilsIsBoundToField(c, field))
            WidenControl(c, field->size());
}

void SetFieldSizeWiden(kx::Field *field, int size, bool isWidenControls)
{
    if (!field)
        return;
    // The size is set first because WidenBoundControls reads it back from the field.
    field->setSize(size);
    if (isWidenControls)
        WidenBoundControls(utilsFormOfField(field), field);
}

void SyncFieldSizesFromSchema(KxnQuery *query, const QString &tableName, bool isWidenControls)
{
    KxnDD *dd = DD();
    if (!query || !dd)
        return;
    std::shared_ptr<KxnXMLTbSchema> schema;
    try {
        schema = dd->GetSchema(tableName);
    } catch (const std::exception &) {
        return;   // no schema: nothing changes
    }
    // A null schema yields no nodes, but the schema is still released below.
    const QList<QDomElement> nodes = schema ? schema->NdFields() : QList<QDomElement>();
    for (const QDomElement &node : nodes) {
        // Only fields whose TP attribute is C, compared case-insensitively, are touched. The
        // node's tag names the query field, and LN must be a positive integer that differs from
        // the current size.
        if (KxnXMLTbSchema::GetNodeAttr(node, QStringLiteral("TP")).compare(QLatin1String("C"), Qt::CaseInsensitive) != 0)
            continue;
        kx::Field *field = query->findField(node.tagName());
        bool ok = false;
        const int size = KxnXMLTbSchema::GetNodeAttr(node, QStringLiteral("LN")).toInt(&ok);
        if (field && ok && size > 0 && field->size() != size)
            SetFieldSizeWiden(field, size, isWidenControls);
    }
    dd->ReleaseSchema(tableName, false);
}

void FixMSSQLLookupFieldSizes(KxnQuery *query, bool isWidenControls)
{
    if (!query)
        return;
    const QList<kx::Field *> fields = query->fields();
    for (kx::Field *field : fields) {
        // Only calculated string fields, such as lookups, are considered.
        if (!field->isString() || !field->isCalculated())
            continue;
        kx::DataSet *lookup = field->lookupDataSet();
        const QString result = field->lookupResultField();
        if (!lookup || result.isEmpty()) {
            // Without a lookup source and result field, the size is forced to 200.
            if (field->size() != 200)
                SetFieldSizeWiden(field, 200, isWidenControls);
            continue;
        }
        // Only the part before the first space is kept, so a trailing alias such as "ORDERS O"
        // becomes "ORDERS".
        const QString table = GetDataSetTableName(lookup).section(QLatin1Char(' '), 0, 0);
        const int size = utilsDeclaredColumnSize(lookup, table, result);
        if (size > 0 && size != field->size())
            SetFieldSizeWiden(field, qMax(size, field->size()), isWidenControls);
    }
}

void SetEditMode(QWidget *form, kx::DataSource *source, bool isEdit, bool isAppendOnly)
{
    if (!form)
        return;
    const QList<QWidget *> controls = form->findChildren<QWidget *>();
    for (QWidget *c : controls) {
        auto *bound = qobject_cast<kx::DataSource *>(GetObjProp(c, QStringLiteral("DataSource")));
        // A null source matches every bound control. Otherwise only controls on that exact source
        // are changed.
        if (!bound || (source && bound != source))
            continue;
        if (c->inherits("KxnDBGrid")) {
            // Grids get their own SetEditMode, called by name and synchronously. They are the only
            // controls that receive isAppendOnly.
            QMetaObject::invokeMethod(c, "SetEditMode", Qt::DirectConnection, Q_ARG(bool, isEdit),
                                      Q_ARG(bool, isAppendOnly));
            continue;
        }
        if (c->inherits("KxnPanel") || !bound->dataSet())
            continue;
        kx::Field *field = bound->dataSet()->findField(GetStrPropDef(c, QStringLiteral("DataField"), QString()));
        if (!field)
            continue;
        // Stored fields follow isEdit. Calculated fields change only in KxnDbEdit controls, which
        // are recoloured and removed from the tab order whatever isEdit is.
        if (!field->isCalculated()) {
            utilsSetTabStop(c, isEdit);
        } else if (c->inherits("KxnDbEdit")) {
            const QWidget *parent = c->parentWidget() ? c->parentWidget() : c;
            const QColor parentColor = parent->palette().color(parent->backgroundRole());
            // On low-colour displays the parent's colour is used unchanged. Otherwise it is
            // darkened by 16.
            const QColor color = KxEnv::isLowColor() ? parentColor : KxEnv::darken(parentColor, 16);
            QPalette pal = c->palette();
            pal.setColor(QPalette::Base, color);
            pal.setColor(QPalette::Window, color);
            c->setPalette(pal);
            // The border colour is set only on widgets that declare the property, so setProperty
            // never adds a dynamic one.
            if (c->metaObject()->indexOfProperty("BorderColor") >= 0)
                c->setProperty("BorderColor", color);
            utilsSetTabStop(c, false);
        }
    }
}
