#pragma once
// kx::MemoEditor: the designer's text editor of a memo. Beside the text it lists
// what an expression can use: the fields of the report owner's data sets, the
// report's variables, the engine's special variables (PAGE#, TOTALPAGES, ...) and
// every registered function by its library's category, with the function's
// description below the list. "插入表达式" (or a double click) puts the chosen item
// into the text as an expression ("[QryMain.\"CODE\"]", "[SUM()]"). OK changes the
// memo through the document (one undo step); a memo whose text may not be edited
// opens read-only.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kx {

class DesignDocument;
class ReportView;

class MemoEditor : public QDialog
{
    Q_OBJECT
public:
    MemoEditor(DesignDocument &document, ReportView &view, QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_text; }
    QTreeWidget *tree() const { return m_tree; }
    QLabel *description() const { return m_description; }
    QStringList lines() const;
    // The expression the item stands for; empty for a heading.
    static QString expressionOf(const QTreeWidgetItem *item);
    // Finds an item by its path of texts ("函数", "KXN-Numeric", "KXNEROUND").
    QTreeWidgetItem *findItem(const QStringList &path) const;
    void insertExpression(const QString &expression);
    void insertCurrent();

    // Opens the editor; true when the memo was changed.
    static bool edit(DesignDocument &document, ReportView &view, QWidget *parent = nullptr);

    void accept() override;

private:
    void fillTree();
    void showDescription(QTreeWidgetItem *item);

    DesignDocument &m_document;
    ReportView &m_view;
    QPlainTextEdit *m_text;
    QTreeWidget *m_tree;
    QLabel *m_description;
    QPushButton *m_insert;
};

} // namespace kx
