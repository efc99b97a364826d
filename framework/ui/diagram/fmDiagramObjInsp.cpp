/*
 * Builds a tool window that shows the inspected objects' name above a KxnPropertyInspector and
 * keeps the user's category and property from one selection to the next. SetInspectedObject
 * records where the user is before the list is cleared. Both SetInspectedObject and
 * AddInspectedObject wrap their changes in BeginUpdate/EndUpdate, so the list is rebuilt once per
 * call, and both then refresh the name and reselect the remembered place.
 */
#include "framework/ui/diagram/fmDiagramObjInsp.h"

#include "framework/ui/diagram/KxnPropertyInspector.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

TFormDiagramObjInsp::TFormDiagramObjInsp(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormDiagramObjInsp"));
    setWindowTitle(QStringLiteral("属性设定"));
    // The window opens without taking focus, so showing it does not pull keyboard input away from
    // the active window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(300, 460);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    m_panelName = new QLabel(this);
    m_panelName->setObjectName(QStringLiteral("PanelName"));
    m_panelName->setFrameShape(QFrame::Panel);
    m_panelName->setFrameShadow(QFrame::Sunken);
    m_panelName->setMinimumHeight(22);
    layout->addWidget(m_panelName);
    m_inspector = new KxnPropertyInspector(this);
    layout->addWidget(m_inspector, 1);
}

void TFormDiagramObjInsp::SetUndoStack(QUndoStack *stack)
{
    m_inspector->SetUndoStack(stack);
}

void TFormDiagramObjInsp::SetInspectedObject(QObject *diagram)
{
    // A category the user is on is remembered; its property only when one is selected
    // (the last objects may not have had the one remembered).
    if (!m_inspector->CurrentCategory().isEmpty()) {
        // The remembered property is replaced when the user moved to another category (even with
        // nothing selected there) or has a property selected; staying in the same category with no
        // selection keeps the old one for later objects.
        if (m_inspector->CurrentCategory() != m_category || !m_inspector->CurrentProperty().isEmpty())
            m_property = m_inspector->CurrentProperty();
        m_category = m_inspector->CurrentCategory();
    }
    m_inspector->BeginUpdate();
    m_inspector->ClearObjects();
    if (diagram)
        m_inspector->AddObject(diagram);
    m_inspector->EndUpdate();
    showName();
    restorePlace();
}

void TFormDiagramObjInsp::AddInspectedObject(QObject *object)
{
    if (!object)
        return;
    m_inspector->BeginUpdate();
    m_inspector->AddObject(object);
    m_inspector->EndUpdate();
    showName();
    restorePlace();
}

void TFormDiagramObjInsp::showName()
{
    const QList<QObject *> objects = m_inspector->Objects();
    // Several objects or none show an empty name, since no single name applies.
    m_panelName->setText(objects.size() == 1 ? objects.first()->objectName() : QString());
}

void TFormDiagramObjInsp::restorePlace()
{
    // When the remembered category is not shown for these objects, the property is looked up in
    // whatever category it is in.
    if (!m_category.isEmpty() && m_inspector->Categories().contains(m_category))
        m_inspector->SelectProperty(m_category, m_property);
    else if (!m_property.isEmpty())
        m_inspector->SelectDefaultProperty(m_property);
}

void TFormDiagramObjInsp::closeEvent(QCloseEvent *event)
{
    event->ignore();
    // Closing only hides the window, so the remembered category and property survive.
    hide();
}
