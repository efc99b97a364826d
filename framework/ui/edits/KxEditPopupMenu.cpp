/*
 * Builds the context menu of a line edit. Its items carry integer tags in their action data, and
 * every lookup goes through ItemByTag. Prepare sets the enabled and visible state both when the
 * menu is about to show and again before each command runs. Commands that change the text first
 * pass the optional BeginChange hook. An "open record" item, with the separator before it, is
 * added on demand and shown only while its availability callback answers true.
 */
#include "framework/ui/edits/KxEditPopupMenu.h"

#include "framework/ui/controls/KxUIUtils.h"

#include <QAction>
#include <QLineEdit>

KxnEditPopupMenu::KxnEditPopupMenu(QLineEdit *edit, CaptionSet captions)
    : QMenu(edit)
    , m_edit(edit)
{
    // kxcsCutOut only swaps the cut and paste captions; the tags stay the same.
    const bool cutOut = captions == kxcsCutOut;
    NewTBMenuItem(this, cutOut ? QStringLiteral("剪下") : QStringLiteral("剪切"), 0, false);
    NewTBMenuItem(this, QStringLiteral("复制"), 1, false);
    NewTBMenuItem(this, cutOut ? QStringLiteral("贴上") : QStringLiteral("粘贴"), 2, false);
    NewTBMenuItem(this, QStringLiteral("删除"), 3, false);
    // The command comes from the action's data, not from its caption.
    connect(this, &QMenu::triggered, this, [this](QAction *a) { RunCommand(a->data().toInt()); });
    connect(this, &QMenu::aboutToShow, this, &KxnEditPopupMenu::Prepare);
    if (edit) {
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &pos) { popup(m_edit->mapToGlobal(pos)); });
    }
}

void KxnEditPopupMenu::AddOpenRecord(std::function<bool()> available, std::function<void()> open)
{
    m_openAvailable = std::move(available);
    m_open = std::move(open);
    // A second call replaces the callbacks but adds no duplicate items.
    if (!ItemByTag(OpenRecordTag)) {
        NewTBMenuItem(this, QStringLiteral("-"), -1, false);
        NewTBMenuItem(this, QStringLiteral("开启资料"), OpenRecordTag, false);
    }
    Prepare();
}

QAction *KxnEditPopupMenu::ItemByTag(int tag) const
{
    const QList<QAction *> items = actions();
    for (QAction *a : items)
        if (!a->isSeparator() && a->data().toInt() == tag)
            return a;
    return nullptr;
}

void KxnEditPopupMenu::Prepare()
{
    // The Writable hook, when set, overrides the edit's own read-only flag.
    const bool writable = m_edit && (Writable ? Writable() : !m_edit->isReadOnly());
    const bool selected = m_edit && m_edit->hasSelectedText();
    if (QAction *a = ItemByTag(0))
        a->setEnabled(writable && selected);
    if (QAction *a = ItemByTag(1))
        a->setEnabled(selected);
    if (QAction *a = ItemByTag(2))
        a->setEnabled(writable);
    if (QAction *a = ItemByTag(3))
        a->setEnabled(writable && selected);
    if (QAction *open = ItemByTag(OpenRecordTag)) {
        const bool shown = m_openAvailable && m_openAvailable();
        open->setVisible(shown);
        // the separator before it goes with it
        const QList<QAction *> items = actions();
        const qsizetype at = items.indexOf(open);
        // The separator is hidden with the item so that no dangling line is left at the end of the
        // menu.
        if (at > 0 && items.at(at - 1)->isSeparator())
            items.at(at - 1)->setVisible(shown);
    }
}

void KxnEditPopupMenu::RunCommand(int tag)
{
    if (!m_edit)
        return;
    // The state is checked again at run time, since the edit may have changed after the menu
    // opened or RunCommand may be called directly.
    Prepare();
    QAction *item = ItemByTag(tag);
    if (!item || !item->isVisible() || !item->isEnabled())
        return;
    const bool changes = tag == 0 || tag == 2 || tag == 3;
    // Only cut, paste and clear change the text, so copy and open do not need BeginChange.
    if (changes && BeginChange && !BeginChange())
        return;
    switch (tag) {
    case 0: m_edit->cut(); break;
    case 1: m_edit->copy(); break;
    case 2: m_edit->paste(); break;
    case 3: m_edit->del(); break;
    case OpenRecordTag:
        if (m_open)
            m_open();
        break;
    default: break;
    }
}
