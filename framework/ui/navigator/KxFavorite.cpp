#include "framework/ui/navigator/KxFavorite.h"

#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/navigator/fmFavorite.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DelphiFormat.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/WholeCharacters.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>

namespace {

QPointer<KxnFavorite> &globalFavorite()
{
    static QPointer<KxnFavorite> favorite;
    return favorite;
}

QString favoriteUser()
{
    return SysInfo() ? SysInfo()->LoginUserId : QString();
}

} // namespace

KxnFavorite *Favorite()
{
    return globalFavorite();
}

KxnFavorite::KxnFavorite(QObject *owner)
    : QObject(owner)
    , m_menu(new QMenu)
{
    m_menu->setObjectName(QStringLiteral("FavoriteMenu"));
    globalFavorite() = this;
    ProcessMenuManagers().addFavorite = [](const QString &name, const QString &caption) {
        if (KxnFavorite *favorite = Favorite())
            favorite->AddFavorite(name, caption);
    };
}

KxnFavorite::~KxnFavorite()
{
    if (globalFavorite() == this) {
        globalFavorite() = nullptr;
        ProcessMenuManagers().addFavorite = nullptr;
    }
    delete m_menu;
}

void KxnFavorite::BuildFavoriteMenu()
{
    m_menu->clear();
    std::unique_ptr<kx::Query> rows =
        OpenDBSQL(QStringLiteral("SELECT NR,SGROUP,DESCRIP,SKEY FROM SHORTCUT WHERE TYPE=0 AND STAFF=:STAFF "
                                 "ORDER BY SGROUP DESC,NR"),
                  {favoriteUser()});
    QHash<QString, QMenu *> groups;
    if (rows) {
        for (rows->first(); !rows->eof(); rows->next()) {
            const int nr = rows->fieldByName(QStringLiteral("NR"))->asInteger();
            const QString group = rows->fieldByName(QStringLiteral("SGROUP"))->asString().trimmed();
            const QString key = rows->fieldByName(QStringLiteral("SKEY"))->asString().trimmed();
            QMenu *target = m_menu;
            if (group.isEmpty()) {
                if (!groups.isEmpty())
                    m_menu->addSeparator();
            } else {
                QMenu *&sub = groups[group];
                if (!sub)
                    sub = NewTBMenuItem(m_menu, MenuItemText(group) + QStringLiteral("    "), 0, true)->menu();
                target = sub;
            }
            QAction *item = target->addAction(
                QString::asprintf("%.02d - ", nr) + MenuItemText(rows->fieldByName(QStringLiteral("DESCRIP"))->asString().trimmed()));
            item->setData(key);
            connect(item, &QAction::triggered, this, [this, key] {
                KxnGuardedDelivery(this, [this, &key] {
                    RunFavorite(key);
                    return true;
                });
            });
        }
    }
    m_menu->addSeparator();
    QAction *add = NewTBMenuItem(m_menu, QStringLiteral("加入"), AddTag, false);
    connect(add, &QAction::triggered, this, [this] {
        KxnGuardedDelivery(this, [this] {
            if (KxnProcess *current = Launcher() ? Launcher()->CurrentProcess() : nullptr)
                AddFavorite(current->Name(), current->Caption());
            return true;
        });
    });
    QAction *organize = NewTBMenuItem(m_menu, QStringLiteral("整理"), OrganizeTag, false);
    connect(organize, &QAction::triggered, this, [this] {
        KxnGuardedDelivery(this, [this] {
            Organize();
            return true;
        });
    });
}

bool KxnFavorite::AddFavorite(const QString &tKey, const QString &tCaption)
{
    if (tKey.isEmpty()) {
        BuildFavoriteMenu();
        return false;
    }
    const KxnDD *dd = DD();
    const int tableNr = dd ? dd->GetTblNrByTblERI(dd->GetTblERI(QStringLiteral("SHORTCUT"))) : 0;
    // One statement: the next number of the user, and no second row of the same key.
    const int added = ExecDBSQL(
        QStringLiteral("INSERT INTO SHORTCUT (ERI,TYPE,STAFF,SGROUP,NR,DESCRIP,SKEY,LASTUPD) "
                       "SELECT :ERI,0,:STAFF,'',N.NEXTNR,:DESCRIP,:SKEY,:LASTUPD FROM "
                       "(SELECT COALESCE(MAX(NR),0)+1 AS NEXTNR FROM SHORTCUT WHERE TYPE=0 AND STAFF=:STAFF) N "
                       "WHERE NOT EXISTS (SELECT 1 FROM SHORTCUT WHERE TYPE=0 AND STAFF=:STAFF AND SKEY=:SKEY)"),
        {NewERI(tableNr, 0, -1, -1), favoriteUser(), kx::leftWholeCharacters(tCaption, 40), kx::leftWholeCharacters(tKey, 40),
         FormatDateTime(QStringLiteral("yymmddhhnnss"), Clock::now())});
    if (added == 0)
        return false;
    BuildFavoriteMenu();
    return true;
}

void KxnFavorite::RunFavorite(const QString &tKey)
{
    bool isDoIt = true;
    if (OnBeforeRun)
        OnBeforeRun(this, tKey, isDoIt);
    if (!isDoIt)
        return;
    if (KxnLauncher *launcher = Launcher())
        launcher->RunProcess(tKey, false, false);
}

void KxnFavorite::Organize()
{
    auto rebuild = kx::Cleanup("favourite menu", [this] { BuildFavoriteMenu(); });
    KxnNestedLoop nested;
    TFormFavorite window;
    window.exec();
}
