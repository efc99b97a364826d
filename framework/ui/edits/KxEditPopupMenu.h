#pragma once

#include <QMenu>
#include <QPointer>

#include <functional>

class QLineEdit;

// The popup menu of a framework edit: the clipboard items (tags 0 cut, 1 copy, 2 paste,
// 3 clear) and, where the edit offers it, "开启资料" (tag 99), which opens the record
// the edit's value points to. The menu belongs to the edit and pops up on its
// context-menu request.
class KxnEditPopupMenu : public QMenu
{
    Q_OBJECT
public:
    enum CaptionSet {
        kxcsCut,      // 剪切 复制 粘贴 删除
        kxcsCutOut,   // 剪下 复制 贴上 删除
    };
    static constexpr int OpenRecordTag = 99;

    KxnEditPopupMenu(QLineEdit *edit, CaptionSet captions);

    // Adds "开启资料": shown only while available() answers true; open() runs on a click.
    void AddOpenRecord(std::function<bool()> available, std::function<void()> open);

    QAction *ItemByTag(int tag) const;
    // Shows or hides the items as the popup would show them now.
    void Prepare();
    // Runs the command of an item by its tag (a hidden or disabled item does nothing).
    void RunCommand(int tag);

    // Data-aware edits: whether the text may change (default: the edit is not read-only),
    // and the step before a change (putting the record into edit; false refuses it).
    std::function<bool()> Writable;
    std::function<bool()> BeginChange;

private:
    QPointer<QLineEdit> m_edit;
    std::function<bool()> m_openAvailable;
    std::function<void()> m_open;
};
