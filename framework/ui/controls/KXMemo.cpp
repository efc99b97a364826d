/*
 * Gives a plain text edit a four-item popup; menuCommand reads the triggered action's data as its
 * tag. The edit also gets the framework font, a box frame and a white-background style. That look
 * is applied in the constructor when a parent is given, and again on each ParentChange to a
 * parent, so an edit made without a parent gets it once placed.
 */
#include "framework/ui/controls/KXMemo.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KxUIUtils.h"

#include <QEvent>
#include <QMenu>

KxnMome::KxnMome(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_menu(new QMenu(this))
{
    NewTBMenuItem(m_menu, QStringLiteral("剪切"), 0, false);
    NewTBMenuItem(m_menu, QStringLiteral("复制"), 1, false);
    NewTBMenuItem(m_menu, QStringLiteral("粘贴"), 2, false);
    NewTBMenuItem(m_menu, QStringLiteral("删除"), 3, false);
    connect(m_menu, &QMenu::triggered, this, [this](QAction *a) { menuCommand(a->data().toInt()); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_menu->popup(viewport()->mapToGlobal(pos)); });
    if (parent)
        applyLook();
}

void KxnMome::menuCommand(int tag)
{
    switch (tag) {
    case 0: cut(); break;
    case 1: copy(); break;
    case 2: paste(); break;
    // Tag 3 deletes the selection without touching the clipboard.
    case 3: textCursor().removeSelectedText(); break;
    default: break;
    }
}

void KxnMome::applyLook()
{
    setFont(KxEnv::frameworkFont());
    setFrameShape(QFrame::Box);
    setStyleSheet(QStringLiteral("KxnMome, KxnMemo { background: white; color: %1; border: 1px solid white; }")
                      .arg(KxEnv::schemeColor(KxEnv::kxcFont).name()));
}

bool KxnMome::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange && parentWidget())
        applyLook();
    return QPlainTextEdit::event(e);
}
