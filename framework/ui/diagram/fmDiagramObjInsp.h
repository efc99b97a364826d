#pragma once

#include <QString>
#include <QWidget>

class KxnPropertyInspector;
class QLabel;
class QUndoStack;

// The diagram viewer's property inspector window "属性设定": the name of the inspected
// object above the inspector. It keeps the category and property the user was on from
// one selection to the next, stays on top of other windows and hides instead of closing.
class TFormDiagramObjInsp : public QWidget
{
    Q_OBJECT
public:
    explicit TFormDiagramObjInsp(QWidget *parent = nullptr);

    KxnPropertyInspector *Inspector() const { return m_inspector; }
    QLabel *PanelName() const { return m_panelName; }
    void SetUndoStack(QUndoStack *stack);

    // Remembers where the user was, clears the inspected objects and, with a diagram,
    // inspects it.
    void SetInspectedObject(QObject *diagram);
    // Adds an object (nothing for null) and goes back to the remembered category and
    // property, or to the remembered property where the category is missing.
    void AddInspectedObject(QObject *object);

    QString RememberedCategory() const { return m_category; }
    QString RememberedProperty() const { return m_property; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showName();
    void restorePlace();

    KxnPropertyInspector *m_inspector = nullptr;
    QLabel *m_panelName = nullptr;
    QString m_category;
    QString m_property;
};
