/*
 * Builds the memo editing dialog: a text pane beside a tree of insertable expressions, filled once
 * by fillTree from the report's data sets, variables, engine variables and function libraries.
 * Each leaf carries its expression and description in item data, and headings carry none, which is
 * how insertion and the description pane tell them apart. Every insertion goes through
 * insertExpression, which wraps the expression in brackets at the cursor. accept hands the split
 * lines to the document only when the text is editable, and edit runs the whole modal dialog
 * inside the document's changedBy to report whether anything changed.
 */
#include "platform/report/designer/MemoEditor.h"

#include "platform/report/designer/DesignDocument.h"
#include "platform/report/expr/FunctionLibrary.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportView.h"
#include "platform/vcl/DataSet.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kx {

namespace {

// Item data roles on column 0: the expression to insert, and the text shown below the tree.
enum MemoEditorRoles { ExpressionRole = Qt::UserRole + 1, DescriptionRole };

// The engine's own variables of a filled page.
const QList<QPair<QString, QString>> &specialVariables()
{
    // Each name as an expression uses it, paired with the description shown when the item is
    // picked.
    static const QList<QPair<QString, QString>> vars = {
        {QStringLiteral("PAGE#"), QStringLiteral("页次")},
        {QStringLiteral("TOTALPAGES"), QStringLiteral("总页数")},
        {QStringLiteral("LINE#"), QStringLiteral("资料列的序号")},
        {QStringLiteral("DATE"), QStringLiteral("今天的日期")},
        {QStringLiteral("TIME"), QStringLiteral("现在的时间")},
        {QStringLiteral("FREESPACE"), QStringLiteral("本页剩余的高度")},
        {QStringLiteral("CURY"), QStringLiteral("目前列印的位置")},
        {QStringLiteral("PAGEHEIGHT"), QStringLiteral("页的高度")},
        {QStringLiteral("PAGEWIDTH"), QStringLiteral("页的宽度")},
    };
    return vars;
}

// A heading passes no expression, so expressionOf returns an empty string for it and it can't be
// inserted.
QTreeWidgetItem *memoTreeItem(QTreeWidgetItem *parent, const QString &text, const QString &expression = QString(),
                              const QString &description = QString())
{
    auto *item = new QTreeWidgetItem(parent, {text});
    item->setData(0, ExpressionRole, expression);
    item->setData(0, DescriptionRole, description);
    return item;
}

} // namespace

MemoEditor::MemoEditor(DesignDocument &document, ReportView &view, QWidget *parent)
    : QDialog(parent)
    , m_document(document)
    , m_view(view)
{
    setObjectName(QStringLiteral("MemoEditor"));
    setWindowTitle(QStringLiteral("文字编辑 - %1").arg(view.name()));
    resize(720, 440);
    auto *layout = new QVBoxLayout(this);
    auto *split = new QSplitter(this);
    m_text = new QPlainTextEdit(split);
    m_text->setObjectName(QStringLiteral("MemoText"));
    m_text->setPlainText(view.memo().join(u'\n'));
    // The text is read-only when the document refuses a change to this view's Memo property; the
    // insert button and accept both follow this state.
    m_text->setReadOnly(!document.canChange(&view, QStringLiteral("Memo")));
    auto *right = new QWidget(split);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(right);
    m_tree->setObjectName(QStringLiteral("ExpressionTree"));
    m_tree->setHeaderHidden(true);
    m_description = new QLabel(right);
    m_description->setObjectName(QStringLiteral("FunctionDescription"));
    m_description->setWordWrap(true);
    m_description->setMinimumHeight(48);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_insert = new QPushButton(QStringLiteral("插入表达式"), right);
    m_insert->setEnabled(!m_text->isReadOnly());
    rightLayout->addWidget(m_tree, 1);
    rightLayout->addWidget(m_description);
    rightLayout->addWidget(m_insert);
    // The text pane takes three parts of the width to the list's two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &MemoEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MemoEditor::reject);
    connect(m_insert, &QPushButton::clicked, this, &MemoEditor::insertCurrent);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { showDescription(item); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        // Headings and a read-only text are skipped here, and insertExpression checks both again.
        if (!expressionOf(item).isEmpty() && !m_text->isReadOnly())
            insertExpression(expressionOf(item));
    });
    fillTree();
}

void MemoEditor::fillTree()
{
    m_tree->clear();
    Report *report = m_document.report();
    auto *fields = new QTreeWidgetItem(m_tree, {QStringLiteral("资料栏位")});
    // Data sets are found among the children of the report's parent. Each child whose name the
    // report resolves to a data set becomes a heading, with its fields as leaves. A report without
    // a parent lists no fields.
    if (QObject *owner = report->parent()) {
        for (QObject *child : owner->children()) {
            const QString name = child->objectName();
            DataSet *ds = name.isEmpty() ? nullptr : report->findDataSet(name);
            if (!ds)
                continue;
            auto *set = memoTreeItem(fields, name);
            for (const QString &field : ds->fieldNames())
                memoTreeItem(set, field, QStringLiteral("%1.\"%2\"").arg(name, field));
        }
    }
    auto *variables = new QTreeWidgetItem(m_tree, {QStringLiteral("变量")});
    // Each variable's name is both its text and its expression, and its second value is the
    // description.
    for (const auto &v : report->variables())
        memoTreeItem(variables, v.first, v.first, v.second);
    auto *special = new QTreeWidgetItem(m_tree, {QStringLiteral("系统变量")});
    for (const auto &v : specialVariables())
        memoTreeItem(special, v.first, v.first, v.second);
    auto *functions = new QTreeWidgetItem(m_tree, {QStringLiteral("函数")});
    // This hash is shared across libraries, so two libraries with the same category fill one
    // heading, in the order the category is first met.
    QHash<QString, QTreeWidgetItem *> categories;
    for (const auto &library : FunctionLibrary::libraries()) {
        const QStringList names = library->names();
        for (int i = 0; i < names.size(); ++i) {
            QString category = library->category(i);
            if (category.isEmpty())
                category = QStringLiteral("其他");
            QTreeWidgetItem *&cat = categories[category];
            if (!cat)
                cat = memoTreeItem(functions, category);
            // A function inserts as its name with empty parentheses, so SUM becomes SUM(), with
            // the library's description for index i.
            memoTreeItem(cat, names[i], names[i] + QStringLiteral("()"), library->description(i));
        }
    }
    // Only the field and function headings start expanded; variables stay collapsed.
    fields->setExpanded(true);
    functions->setExpanded(true);
}

QString MemoEditor::expressionOf(const QTreeWidgetItem *item)
{
    // A null item, or one without the role, gives an empty string.
    return item ? item->data(0, ExpressionRole).toString() : QString();
}

QTreeWidgetItem *MemoEditor::findItem(const QStringList &path) const
{
    // Walks the path level by level, starting at the top level and taking the first child whose
    // column-0 text matches exactly. An empty path, or any step without a match, gives null.
    QTreeWidgetItem *found = nullptr;
    for (const QString &text : path) {
        QTreeWidgetItem *next = nullptr;
        const int count = found ? found->childCount() : m_tree->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem *c = found ? found->child(i) : m_tree->topLevelItem(i);
            if (c->text(0) == text)
                next = c;
        }
        if (!next)
            return nullptr;
        found = next;
    }
    return found;
}

void MemoEditor::showDescription(QTreeWidgetItem *item)
{
    const QString expression = expressionOf(item);
    const QString description = item ? item->data(0, DescriptionRole).toString() : QString();
    // With no description, only the expression is shown, which is empty for a heading. Otherwise
    // the item's text is shown with the description on the line below.
    m_description->setText(description.isEmpty() ? expression
                                                 : QStringLiteral("%1\n%2").arg(item->text(0), description));
}

void MemoEditor::insertExpression(const QString &expression)
{
    if (expression.isEmpty() || m_text->isReadOnly())
        return;
    QTextCursor c = m_text->textCursor();
    // Any selection is replaced. For SUM(), the text gets [SUM()], and the cursor, now after the
    // closing bracket, moves two places left to sit between the parentheses.
    c.insertText(QStringLiteral("[%1]").arg(expression));
    if (expression.endsWith(QLatin1String("()"))) {
        // The cursor goes between the parentheses, for the arguments.
        c.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, 2);
    }
    // textCursor returns a copy, so the moved cursor must be set back. Focus returns to the text
    // so typing continues there.
    m_text->setTextCursor(c);
    m_text->setFocus();
}

void MemoEditor::insertCurrent()
{
    insertExpression(expressionOf(m_tree->currentItem()));
}

QStringList MemoEditor::lines() const
{
    const QString text = m_text->toPlainText();
    // Splitting empty text would yield one empty line, so an empty memo is kept as no lines
    // instead.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void MemoEditor::accept()
{
    // A read-only editor never writes, so OK on it acts like Cancel.
    if (!m_text->isReadOnly())
        m_document.setMemo(&m_view, lines());
    QDialog::accept();
}

bool MemoEditor::edit(DesignDocument &document, ReportView &view, QWidget *parent)
{
    // The dialog lives only inside the callback given to changedBy, whose result is returned as
    // whether the memo changed.
    return document.changedBy([&] {
        MemoEditor editor(document, view, parent);
        editor.exec();
    });
}

} // namespace kx
