#pragma once

// KxnFavorite: the favourites manager ("我的最爱"). Each user keeps a list of favourite
// processes in SHORTCUT (rows with TYPE 0, STAFF the user's id): the manager builds a menu
// of them (grouped into submenus by SGROUP, each entry "NR - DESCRIP"), runs the process
// an entry names (SKEY) through the launcher, adds a process to the list ("加入", and the
// process caption button's "加到我的最爱"), and opens the window in which the user
// renumbers, regroups, renames or deletes entries ("整理", TFormFavorite).
//
// A host creates the manager after its login; the newest one is the global one, and the
// process caption buttons made while it exists offer "加到我的最爱". Each menu entry carries
// its own key, so two entries may share a number.

#include <QObject>
#include <QString>

#include <functional>

class QMenu;

class KxnFavorite : public QObject
{
    Q_OBJECT
public:
    explicit KxnFavorite(QObject *owner = nullptr);
    ~KxnFavorite() override;

    // The popup menu whose items are the favourites, "加入" and "整理".
    QMenu *PopupMenu() const { return m_menu; }

    // Rebuilds the menu from the user's rows.
    void BuildFavoriteMenu();
    // Adds a process (its name as the key, its caption as the text) under the next number;
    // false when the user has it already. An empty key only rebuilds the menu.
    bool AddFavorite(const QString &tKey, const QString &tCaption);
    // Runs the process of an entry (after OnBeforeRun, which may veto).
    void RunFavorite(const QString &tKey);
    // "整理": the window in which the user edits the list, then the menu again.
    void Organize();

    std::function<void(QObject *sender, const QString &tKey, bool &isDoIt)> OnBeforeRun;

    static constexpr int AddTag = -1;
    static constexpr int OrganizeTag = -2;

private:
    QMenu *m_menu;
};

// The global manager; null until a host creates one.
KxnFavorite *Favorite();
