#pragma once

// KxnTreeList: the framework's tree list, a tree its owner fills, with the look of
// the grid and a smaller layout menu: refresh (through OnRefresh), select all,
// automatic width, font sizes, and saving and loading its layout per user
// ("TreeList.ini": columns in order with width and visibility; "TreeListProp.ini":
// the font sizes per form and tree list). It answers "FORMACTIVED" by loading its
// layout once.

#include <QTreeWidget>

#include <functional>

class QAction;
class QMenu;
class KxnMsgObj;
class KxnTreeList;

using KxnTreeListLayoutMnuClickEvent = std::function<void(KxnTreeList *sender, QAction *item, bool &isDoDefault)>;

class KxnTreeList : public QTreeWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
    Q_PROPERTY(QObject *LayoutMenu READ layoutMenuObject)
    Q_PROPERTY(bool isForeignerOpenable READ isForeignerOpenable WRITE SetForeignerOpenable)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(bool AutoWidth READ AutoWidth WRITE SetAutoWidth)
    Q_PROPERTY(int FontSize READ FontSize WRITE SetFontSize)
    Q_PROPERTY(int BandFontSize READ BandFontSize WRITE SetBandFontSize)
    Q_PROPERTY(int HeaderFontSize READ HeaderFontSize WRITE SetHeaderFontSize)

public:
    enum LayoutCommand {
        cmdRefresh = 0, cmdDetail = 1, cmdSelectAll = 2, cmdPickColumns = 4, cmdInputEdge = 5, cmdAutoWidth = 6,
        cmdFontLarger = 10, cmdFontSmaller = 11, cmdSaveLayout = 12, cmdLoadLayout = 13,
    };
    static QString refreshText() { return QStringLiteral("重新读取资料中！"); }

    explicit KxnTreeList(QWidget *parent = nullptr);
    ~KxnTreeList() override;

    QObject *KxMsgObj() const;
    QMenu *LayoutMenu() const { return m_menu; }
    QObject *layoutMenuObject() const;
    bool isForeignerOpenable() const { return m_foreignerOpenable; }
    void SetForeignerOpenable(bool on) { m_foreignerOpenable = on; }
    bool MultiSelect() const;
    void SetMultiSelect(bool on);
    bool AutoWidth() const { return m_autoWidth; }
    void SetAutoWidth(bool on);
    int FontSize() const;
    void SetFontSize(int size);
    int BandFontSize() const { return m_bandFontSize; }
    void SetBandFontSize(int size);
    int HeaderFontSize() const;
    void SetHeaderFontSize(int size);

    KxnTreeListLayoutMnuClickEvent OnLayoutMenuClick;
    // Asked to fill the nodes again (the refresh command shows only when it is set).
    std::function<void(KxnTreeList *sender)> OnRefresh;

    // The layout menu's items as a popup would show them now.
    void UpdateLayoutMenu();
    // Runs a command as its item would (OnLayoutMenuClick first).
    void DoLayoutCommand(int command);
    // Loads the user's layout (only when the user's folder exists); saves it (creating the folder).
    void LoadLayout();
    void SaveLayout();
    // Applies the environment's colours and fonts again.
    void applyAppearance();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    void runCommand(int command);
    QString layoutSection() const;
    QString propSection() const;

    KxnMsgObj *m_msgObj = nullptr;
    QMenu *m_menu = nullptr;
    bool m_foreignerOpenable = true;
    bool m_autoWidth = false;
    bool m_layoutLoaded = false;
    int m_bandFontSize = 9;
};
