/*
 * Finds the value typed into the focused control in one of two ways. A data-aware edit is
 * recognised by a binding object among its direct children. Otherwise the widget chain is walked
 * up to a grid view whose delegate has an editor open around the focus. Both functions try the
 * binding first.
 */
#include "framework/ui/forms/KxTypedInput.h"

#include "framework/ui/edits/KxDbEditBinding.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridDelegate.h"

#include <QWidget>

namespace {

KxnDbEditBinding *bindingOf(const QWidget *focus)
{
    // Only a binding that is a direct child counts, and a null focus gives none.
    return focus ? focus->findChild<KxnDbEditBinding *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The grid view whose cell editor is (or holds) the focused widget.
KxDBGridView *cellViewOf(const QWidget *focus, QWidget **editor)
{
    // The first ancestor whose parent is a grid view decides. If that view's open editor is not
    // the focus and does not hold it, the search ends with none, and outer grids are not tried.
    for (const QWidget *w = focus; w; w = w->parentWidget()) {
        auto *view = qobject_cast<KxDBGridView *>(w->parentWidget());
        if (!view)
            continue;
        auto *delegate = qobject_cast<KxGridDelegate *>(view->itemDelegate());
        QWidget *open = delegate ? delegate->openEditor() : nullptr;
        if (!open || (open != focus && !open->isAncestorOf(focus)))
            return nullptr;
        *editor = open;
        return view;
    }
    return nullptr;
}

} // namespace

bool KxTypedInputPending(const QWidget *focus)
{
    if (KxnDbEditBinding *binding = bindingOf(focus))
        return binding->link().isModified();
    QWidget *editor = nullptr;
    if (KxDBGridView *view = cellViewOf(focus, &editor))
        return KxGridDelegate::editorText(editor) != view->currentIndex().data(Qt::EditRole).toString();
    return false;
}

void KxDropTypedInput(QWidget *focus)
{
    if (KxnDbEditBinding *binding = bindingOf(focus)) {
        if (binding->link().isModified())
            binding->reset();
        return;
    }
    QWidget *editor = nullptr;
    if (KxDBGridView *view = cellViewOf(focus, &editor))
        view->cancelEditor(editor);
}
