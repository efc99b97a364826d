/*
 * Binds a drop-down image edit to a data field through a KxnDbEditBinding, which gets three
 * callbacks: read the field into the selection, write the selection into the field, and recolour.
 * A choice made by the user marks the binding changed and commits it at once. Opening the list,
 * choosing keys and the wheel are gated on the binding being editable, so the item only moves
 * while the record is in edit.
 */
#include "framework/ui/edits/KxDbImgEdt.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/ui/edits/KxEditLook.h"
#include "platform/vcl/Field.h"

#include <QKeyEvent>
#include <QWheelEvent>

KxnDBImgEdit::KxnDBImgEdit(QWidget *parent)
    : KxnCustomImgEdit(parent)
{
    m_binding = new KxnDbEditBinding(this, {[this] { loadFromField(); }, [this] { storeToField(); },
                                            [this] { applyState(); }});
    // QComboBox::activated fires only on user interaction, so the setCurrentIndex calls in
    // loadFromField never trigger a commit.
    connect(this, &QComboBox::activated, this, [this] { userChose(); });
    // Colours the edit before any data set is bound.
    applyState();
}

void KxnDBImgEdit::setClickToSetSelectValues(bool)
{
    // Only a KxnQuery can name the field's domain; any other data set leaves the items as they
    // are.
    auto *query = qobject_cast<KxnQuery *>(m_binding->dataSet());
    if (!query || dataField().isEmpty() || !Repository())
        return;
    const QString domain = query->DomainOf(dataField());
    if (domain.isEmpty())
        return;
    const QList<KxnSelectValue> items = KxnDomainValues::Of(domain);
    if (items.isEmpty())
        return;
    SetItems(items);
    // The items were just replaced, so the field's current value is matched against the new list.
    loadFromField();
}

void KxnDBImgEdit::loadFromField()
{
    // A field hidden by rights shows no selection, just like a null field.
    const kx::Field *f = m_binding->hiddenByRights() ? nullptr : field();
    setCurrentIndex(f && !f->isNull() ? indexOfValue(f->asString()) : -1);
}

void KxnDBImgEdit::storeToField()
{
    kx::Field *f = field();
    if (!f)
        return;
    // Index -1 means no item, so the field is cleared rather than given an empty string.
    if (currentIndex() < 0)
        f->clear();
    else
        f->setAsString(value());
}

void KxnDBImgEdit::applyState()
{
    const QColor colour = KxEditLook::stateColour(this, m_binding->allowEdit());
    KxEditLook::apply(this, colour, KxEnv::schemeColor(KxEnv::kxcFont), colour);
}

void KxnDBImgEdit::userChose()
{
    // The list only opens and the keys only move while editing, so the record is in edit.
    m_binding->changed();
    // Commit errors are reported through the binding instead of escaping the signal handler.
    try {
        m_binding->commit();
    } catch (const std::exception &e) {
        m_binding->reportError(e);
    }
}

void KxnDBImgEdit::showPopup()
{
    // Unlike the keys, a mouse open does not try to put the record into edit.
    if (!m_binding->editable())
        return;
    KxnCustomImgEdit::showPopup();
}

void KxnDBImgEdit::keyPressEvent(QKeyEvent *e)
{
    // Keys that choose an item need the record in edit.
    bool chooses = false;
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Space:
        chooses = true;
        break;
    default:
        // Any printable character without Ctrl, Alt or Meta selects by typing: "a" chooses an
        // item, Ctrl+C does not.
        chooses = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !e->text().isEmpty()
                  && e->text().at(0).isPrint();
        break;
    }
    if (!chooses) {
        KxnCustomImgEdit::keyPressEvent(e);
        return;
    }
    // The record is put into edit first; if that is refused, the key is swallowed so the base
    // class cannot move the item.
    if (!m_binding->editable() && !m_binding->beginChange()) {
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Space) {
        showPopup();
        e->accept();
        return;
    }
    KxnCustomImgEdit::keyPressEvent(e);
}

void KxnDBImgEdit::wheelEvent(QWheelEvent *e)
{
    // Ignoring the event passes it to the parent, so scrolling past the edit never changes the
    // item.
    if (!m_binding->editable()) {
        e->ignore();
        return;
    }
    KxnCustomImgEdit::wheelEvent(e);
}
