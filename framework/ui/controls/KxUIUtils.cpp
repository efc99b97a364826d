#include "framework/ui/controls/KxUIUtils.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "platform/sql/SqlStructure.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QAction>
#include <QDebug>
#include <QHash>
#include <QMenu>
#include <QStackedWidget>

QString MenuItemText(const QString &caption)
{
    QString text = caption;
    return text.replace(u'&', QStringLiteral("&&"));
}

QAction *NewTBMenuItem(QMenu *parentItem, const QString &caption, int tag, bool isSubmenu)
{
    if (!parentItem)
        return nullptr;
    QAction *action = nullptr;
    if (isSubmenu) {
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
    for (QObject *child : root->children())
        if (QString::fromLatin1(child->metaObject()->className()).compare(className, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

void RevealAndFocus(QWidget *control)
{
    if (!control)
        return;
    for (QWidget *w = control; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget *parent = w->parentWidget();
        auto *stack = qobject_cast<QStackedWidget *>(parent);
        auto *pages = stack ? qobject_cast<KxnPageControl *>(stack->parentWidget()) : nullptr;
        if (pages && pages->indexOf(w) >= 0)
            pages->setCurrentWidget(w);
        else if (w->isHidden())
            w->show();
    }
    control->setFocus();
}

// --- field sizes and the controls bound to them -----------------------------------------------

namespace {

bool utilsIsBoundToField(QObject *control, const kx::Field *field)
{
    auto *source = qobject_cast<kx::DataSource *>(GetObjProp(control, QStringLiteral("DataSource")));
    return source && source->dataSet() == field->dataSet()
        && GetStrPropDef(control, QStringLiteral("DataField"), QString()).compare(field->fieldName(), Qt::CaseInsensitive)
        == 0;
}

// The form a field's controls sit on: the first framework form among its owners, else
// the window of the first widget among them.
QWidget *utilsFormOfField(const kx::Field *field)
{
    QWidget *firstWidget = nullptr;
    for (QObject *o = field->parent(); o; o = o->parent()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w)
            continue;
        if (w->inherits("TKxnForm"))
            return w;
        if (!firstWidget)
            firstWidget = w;
    }
    return firstWidget ? firstWidget->window() : nullptr;
}

// Declared lengths of text columns, by connection, table and column, for the run.
QHash<QString, int> &utilsLookupColumnSizes()
{
    static QHash<QString, int> sizes;
    return sizes;
}

int utilsDeclaredColumnSize(kx::DataSet *dataSet, const QString &table, const QString &column)
{
    kx::Database *db = GetDataSetDatabase(dataSet);
    if (!db || !SqlStructure::isValidIdentifier(table) || !SqlStructure::isValidIdentifier(column))
        return 0;
    const QSqlDatabase connection = db->connection();
    const QString key = connection.connectionName() + QLatin1Char('\n') + table.toUpper() + QLatin1Char('\n')
        + column.toUpper();
    auto it = utilsLookupColumnSizes().constFind(key);
    if (it != utilsLookupColumnSizes().constEnd())
        return *it;
    int size = 0;
    try {
        const QList<SqlFieldDef> fields = SqlStructure::readFields(connection, table);
        for (const SqlFieldDef &f : fields)
            if (f.name.compare(column, Qt::CaseInsensitive) == 0 && f.isText())
                size = f.size;
    } catch (const std::exception &e) {
        qWarning().noquote() << "size of" << table << column << "not read:" << e.what();
    }
    utilsLookupColumnSizes().insert(key, size);
    return size;
}

void utilsSetTabStop(QWidget *control, bool on)
{
    const Qt::FocusPolicy policy = control->focusPolicy();
    if (policy == Qt::NoFocus)
        return;
    control->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

} // namespace

void WidenControl(QWidget *control, int size)
{
    if (!control)
        return;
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
    const QList<QDomElement> nodes = schema ? schema->NdFields() : QList<QDomElement>();
    for (const QDomElement &node : nodes) {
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
        if (!field->isString() || !field->isCalculated())
            continue;
        kx::DataSet *lookup = field->lookupDataSet();
        const QString result = field->lookupResultField();
        if (!lookup || result.isEmpty()) {
            if (field->size() != 200)
                SetFieldSizeWiden(field, 200, isWidenControls);
            continue;
        }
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
        if (!bound || (source && bound != source))
            continue;
        if (c->inherits("KxnDBGrid")) {
            QMetaObject::invokeMethod(c, "SetEditMode", Qt::DirectConnection, Q_ARG(bool, isEdit),
                                      Q_ARG(bool, isAppendOnly));
            continue;
        }
        if (c->inherits("KxnPanel") || !bound->dataSet())
            continue;
        kx::Field *field = bound->dataSet()->findField(GetStrPropDef(c, QStringLiteral("DataField"), QString()));
        if (!field)
            continue;
        if (!field->isCalculated()) {
            utilsSetTabStop(c, isEdit);
        } else if (c->inherits("KxnDbEdit")) {
            const QWidget *parent = c->parentWidget() ? c->parentWidget() : c;
            const QColor parentColor = parent->palette().color(parent->backgroundRole());
            const QColor color = KxEnv::isLowColor() ? parentColor : KxEnv::darken(parentColor, 16);
            QPalette pal = c->palette();
            pal.setColor(QPalette::Base, color);
            pal.setColor(QPalette::Window, color);
            c->setPalette(pal);
            if (c->metaObject()->indexOfProperty("BorderColor") >= 0)
                c->setProperty("BorderColor", color);
            utilsSetTabStop(c, false);
        }
    }
}
