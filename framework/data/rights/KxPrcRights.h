#pragma once

// KxnPrcRights: the process rights of the logged-in user, lines "number=letters" with
// the operation letters the user may not use in that process ("I" query, "A" add,
// "U" edit, "D" delete, "P" print, "R" transfer, "S"/"K" approve and undo approval,
// "C" cost fields, "L" layout, "X" run).
//
// A host program creates it after its login and fills it; the new object becomes the
// global one. While none exists every operation is allowed (the framework's rule).

#include "framework/data/rights/KxRightsList.h"

#include <functional>
#include <optional>

class KxnPrcRights : public KxnRightsList
{
    Q_OBJECT

public:
    explicit KxnPrcRights(QObject *owner = nullptr);
    ~KxnPrcRights() override;

    // True when the object is inactive or has no line for the number; otherwise true
    // exactly when the letter is not among the line's letters.
    bool IsPermitted(const QString &prcNr, const QString &letter) const { return IsAllowed(prcNr, letter); }
};

// The global process rights; null when none exists.
KxnPrcRights *PrcRights();

// The one check every door of a process asks. The program's process manager answers first
// for a process it runs (as that process's record navigator asks, through the rights hook
// its host installed); otherwise it is true without a rights object, else the process's
// number is found through the global process registry (an unknown process has the number
// 0) and checked.
bool IsPrcPermitted(const QString &prcName, const QString &letter);
// The process manager's answer for a process it runs; no answer for any other process.
using KxnPrcRightsSource = std::function<std::optional<bool>(const QString &prcName, const QString &letter)>;
// Installs (or with an empty one removes) the process manager's answer.
void SetPrcRightsSource(KxnPrcRightsSource source);
// True without a rights object; otherwise the check of the process number as a caller
// read it from the process's definition.
bool IsPrcNrPermitted(int prcNr, const QString &letter);

// The refusal every door of a process shows for an operation letter the user may not use:
// "您无" + the operation's word ("查询" I, "新增" A, "修改" U, "删除" D, "打印" P, "抛转" R;
// another letter stands for itself) + "的权限，请洽系统管理者！", titled "权限控管".
QString PrcRefusalText(const QString &letter);
QString PrcRefusalTitle();
// Shows that refusal as an error box.
void ShowPrcRefusal(const QString &letter);
