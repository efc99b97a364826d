/*
 * Builds a dialog over a print style manager. The list shows the manager's style names in order,
 * with the manager's current index selected. The two save buttons go through runShowingErrors, so
 * an exception thrown by a save becomes a message box instead of leaving the click handler. Both
 * saves do nothing when there is no manager or its storage name is blank.
 */
#include "framework/ui/panels/KxDefinePrintStyles.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/ui/panels/KxPrintStyleManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

TKxDefinePrintStyles::TKxDefinePrintStyles(KxnPrintStyleManager *manager, QWidget *parent)
    : QDialog(parent)
    , m_manager(manager)
{
    setObjectName(QStringLiteral("KxDefinePrintStyles"));
    setWindowTitle(QStringLiteral("定义打印样式"));
    auto *layout = new QVBoxLayout(this);
    lbxPrintStyles = new QListWidget(this);
    lbxPrintStyles->setObjectName(QStringLiteral("lbxPrintStyles"));
    // With a null manager the list stays empty. Otherwise each list row equals the index of its
    // entry in manager->styles, and btnSaveAndDefaultClick relies on that.
    if (m_manager)
        for (const KxnPrintStyleEntry &s : m_manager->styles)
            lbxPrintStyles->addItem(s.Name);
    if (m_manager && m_manager->currentIndex() >= 0)
        lbxPrintStyles->setCurrentRow(m_manager->currentIndex());
    layout->addWidget(lbxPrintStyles);
    lblNote = new QLabel(QStringLiteral("（注意：只有保存后下次进入才有效，否则仅针对本次）"), this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    layout->addWidget(lblNote);
    auto *buttons = new QHBoxLayout;
    btnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSaveAndDefault = new QPushButton(QStringLiteral("保存并默认"), this);
    btnSaveAndDefault->setObjectName(QStringLiteral("btnSaveAndDefault"));
    btnSaveAndDefault->setToolTip(QStringLiteral("保存设置，并设置所选打印样式为默认样式"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnSave);
    buttons->addWidget(btnSaveAndDefault);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    // The handler is passed as a member pointer so that both save buttons share one try/catch.
    connect(btnSave, &QPushButton::clicked, this, [this] { runShowingErrors(&TKxDefinePrintStyles::btnSaveClick); });
    connect(btnSaveAndDefault, &QPushButton::clicked, this,
            [this] { runShowingErrors(&TKxDefinePrintStyles::btnSaveAndDefaultClick); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TKxDefinePrintStyles::runShowingErrors(void (TKxDefinePrintStyles::*handler)())
{
    try {
        (this->*handler)();
    } catch (const KxnRuntimeError &e) {
        // KxnRuntimeError is caught before std::exception so that its own text() is shown. Both
        // branches put the same "~~" prefix before the text and use the window title as the box
        // title.
        ShowKxnError(QStringLiteral("~~") + e.text(), windowTitle());
    } catch (const std::exception &e) {
        ShowKxnError(QStringLiteral("~~") + QString::fromUtf8(e.what()), windowTitle());
    }
}

void TKxDefinePrintStyles::btnSaveClick()
{
    if (m_manager && !m_manager->storageName().trimmed().isEmpty())
        m_manager->save();
}

void TKxDefinePrintStyles::btnSaveAndDefaultClick()
{
    // The row is used directly as the manager's style index. The item must also be selected,
    // because a current row can exist without a selection; in that case nothing is saved.
    const int index = lbxPrintStyles->currentRow();
    if (!m_manager || m_manager->storageName().trimmed().isEmpty() || index < 0
        || !lbxPrintStyles->currentItem() || !lbxPrintStyles->currentItem()->isSelected())
        return;
    // The tag is set before the save so that the saved data carries the new default. The current
    // index changes only after save() returns, so a save that throws leaves the current style as
    // it was.
    m_manager->setTag(index);
    m_manager->save();
    m_manager->setCurrentIndex(index);
}
