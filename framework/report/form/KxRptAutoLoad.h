#pragma once

// KxnRptAutoLoad: switches the automatic loading of a report form's saved conditions
// on or off for the login user ("设定自动载入条件", "取消自动载入条件"). It changes the
// user's own RPTCTRL row only (LOADPARAM 1 or 0), in one transaction, with every value
// bound at its full length; role and default rows, which other users share, stay as
// they are.
//
// Setting for a user without a row of his own adds one: a copy of the settings row the
// user gets now (the role row when he has at most one role, else the default row), so
// his template, title and footer article stay the same; without such a row the new
// row carries the process caption as title, SERATE 100 and ARTMODE 2. Cancelling
// without an own row changes nothing: a role or default row that loads the conditions
// keeps doing so for everyone it applies to. Cancel answers whether loading is off
// for the user now; when a shared row still loads the conditions, the report form
// says so (SharedRowText).

#include <QString>

class KxnRptAutoLoad
{
public:
    struct Target
    {
        int PrcNr = 0;        // the report's process number (RPTCTRL.CODE as text)
        QString PrcName;      // its name; the system code PRCSYS is its first two letters
        QString PrcCaption;   // the title of a new row without a row to copy
        QString User;         // the login user (STAFF)
    };
    static void Set(const Target &target);
    // False when a role or default row still loads the conditions for the user.
    static bool Cancel(const Target &target);
    static QString SharedRowText()
    {
        return QStringLiteral("此报表的自动载入条件由角色或预设设定指定，无法只为您取消；请洽系统管理者！");
    }

private:
    static void apply(const Target &target, int loadParam);
};
