#pragma once

#include <QMetaProperty>

#include <QPointer>
#include <QStringList>
#include <QTreeWidget>
#include <QUndoStack>

// The property inspector of diagram objects (and of a diagram itself): the stored
// properties of the inspected objects, grouped in categories, and when several objects
// are inspected the properties they all have, with a value where they agree. Values
// are edited as the diagram file writes them (numbers, names of choices, colours as
// #AARRGGBB, ...); an edit changes the property of every inspected object through the
// one generic property command, as one step of the undo stack when one is set.
class KxnPropertyInspector : public QTreeWidget
{
    Q_OBJECT
public:
    explicit KxnPropertyInspector(QWidget *parent = nullptr);

    void SetUndoStack(QUndoStack *stack);
    QUndoStack *UndoStack() const { return m_undo; }

    // Changes made between BeginUpdate and EndUpdate rebuild the list once.
    void BeginUpdate();
    void EndUpdate();
    void ClearObjects();
    void AddObject(QObject *object);
    QList<QObject *> Objects() const;

    // The properties shown, in list order.
    QStringList PropertyNames() const;
    QStringList Categories() const;
    // The text shown for a property: empty when the objects do not agree.
    QString PropertyText(const QString &name) const;
    // Sets the property of every inspected object from its text; false (and nothing
    // changed) when the text is no value of the property. "Name" is set on one object
    // only, never empty nor another object's name; the lines joined to a renamed block
    // follow it (one undo step). A value the diagram file could not hold (a text or
    // name beyond DiagramFile::MaxTextLength, a number beyond MaxCoordinate, infinity,
    // NaN) is refused as it is entered. A refused name or value says why in *cause, with
    // the limit, for the user.
    bool SetPropertyText(const QString &name, const QString &text, QString *cause = nullptr);

    QString CurrentCategory() const;
    QString CurrentProperty() const;
    // Expands the category and selects the property in it; false when either is missing.
    bool SelectProperty(const QString &category, const QString &name);
    // Selects the property wherever it is; false when it is not shown.
    bool SelectDefaultProperty(const QString &name);

    // The category a property is listed under.
    static QString CategoryOf(const QString &propertyName);

private:
    struct Change
    {
        QObject *object;
        QByteArray property;
        QVariant value;
    };
    bool rename(const QList<QObject *> &objects, const QString &text, QString *cause);
    // What writing an action property does to the object's stored properties, as
    // changes (the object is left as it was).
    // Why a text is refused that does not read as a value of the property, in words
    // for the user (what the property takes, with its limits).
    static QString unreadableValueCause(const QMetaProperty &property);
    static QList<Change> actionChanges(QObject *object, const QMetaProperty &action, const QVariant &value);
    // Makes the changes as one undo step (when there is an undo stack).
    void apply(const QString &name, const QList<Change> &changes);
    void rebuild();
    void refreshValues();
    QTreeWidgetItem *propertyItem(const QString &name) const;

    QList<QPointer<QObject>> m_objects;
    QPointer<QUndoStack> m_undo;
    int m_updating = 0;
    bool m_dirty = false;
};
