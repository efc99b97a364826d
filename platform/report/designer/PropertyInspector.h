#pragma once
// kx::PropertyInspector: the designer's property list. It shows the published
// properties of the first selected object (of the page when nothing is selected),
// by their names ("CostEffect", "Stretched", "DataField" ...) in declaration order;
// frames, font styles, alignment, colours and font names are shown as words and
// edited with their own editors (PropertyDelegate), never typed as codes.
// Edits go to every selected object through the document, one undo step each; a
// value that does not convert, or that a restriction refuses, is put back. Texts,
// scripts and pictures are edited in their editors: a double click on their row
// asks for one (editRequested). A value still being typed is put into the document
// before the window asks whether to save (finishEdit) and dropped once the window is
// being destroyed (leaveDocument).

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QTableWidget;
class QTableWidgetItem;

namespace kx {

class DesignDocument;

class PropertyInspector : public QWidget
{
    Q_OBJECT
public:
    explicit PropertyInspector(DesignDocument *document, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    // The object shown: the first selected view, or the current page.
    QObject *subject() const;
    QStringList propertyNames() const;
    int rowOf(const QString &property) const;
    QString valueText(const QString &property) const;
    // Edits a property as a user would in its row (text, or "1"/"0" for a check; a
    // coded property takes its code, a colour also "#rrggbb").
    bool editValue(const QString &property, const QString &text);
    // Puts the value being typed in the list (an open editor) into the document now.
    void finishEdit();
    // The window is going: an open editor is closed without its value, and the list
    // takes no more signals from its table, its timer or the document.
    void leaveDocument();

public Q_SLOTS:
    void refresh();

Q_SIGNALS:
    void editRequested(const QString &property);

private:
    void itemChanged(QTableWidgetItem *item);
    QWidget *openEditor() const;
    bool apply(const QString &property, const QVariant &value);

    QPointer<DesignDocument> m_document;
    QLabel *m_title;
    QTableWidget *m_table;
    bool m_filling = false;
    QTimer m_refresh;
};

} // namespace kx
