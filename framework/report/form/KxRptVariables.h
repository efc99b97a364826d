#pragma once

// KxnRptVariables: what the report form hands a template it has loaded: the objects
// adjusted to the cost right and the print settings, and the report variables: the
// process and system values, the company names or logo, the footer article, and one
// variable per condition control of the form.
//
// Variables are expression text. Every text that comes from a user, the database or a
// caption goes in as a quoted literal (quotes doubled), so that it evaluates back to
// the same text and can never be read as an expression; an image edit's value is
// taken only when it is one of the values the edit was designed with. Texts put into
// memos (the footer article) keep their brackets as plain text.

#include <QByteArray>
#include <QString>
#include <QStringList>

class KxnProcess;
class KxnReport;
class QObject;

class KxnRptVariables
{
public:
    // Cost memos ("CostEffect") show "-" and run no script when hideCost; GRID puts a
    // white fill (and highlight fill) on every object; RULING white frames.
    static void ApplyRptSettings(KxnReport &report, bool hideCost, bool grid, bool ruling);

    // KxnPrcId, KxnPrcName, KxnPrcCaption, KxnRptCaption, ReportTitle (the title
    // setting, else the caption) and CostPermission of the process (none without
    // one); KxnSysName, KxnSysShortName, KxnCompanyNr, KxnLoginUser, KxnLoginUserName,
    // KxnLoginUserLevel, KxnCurrentDate, KxnCloseDate of the environment; the company
    // names CompanyFullName, CompanyEFullName, CompanyName, CompanyEName (SYSCTRL);
    // KxnStrCvhrPlus.
    static void SetSystemVars(KxnReport &report, const KxnProcess *process, const QString &titleSetting,
                              bool costPermitted);

    // The logo branch: with SYSCTRL.RPTISLOGO the picture object PictureCompany shows
    // the logo blob (TLSImg) and the memos MemoCompany and MemoECompany are hidden;
    // otherwise the other way round, the memos showing [CompanyName] and [CompanyEName].
    static void SetCompanyLogo(KxnReport &report, bool showLogo, const QByteArray &logoBlob);
    // SYSCTRL.PIC of the account set (the report functions' connection), else of the
    // application database; empty when there is none.
    static QByteArray ReadLogoBlob();

    // One variable per condition control of the form, named after it.
    static void SetConditionVars(KxnReport &report, const QObject *form);

    // The footer article of an article code (ARTICLE1/ARTICLE2), its lines in order;
    // empty for an empty code or none found.
    static QStringList ReadArticle(const QString &artCode);
    // The lines as text: each line followed by CR LF; with a limit (> 0) only that
    // many lines, the last without CR LF.
    static QString ArticleText(const QStringList &lines, int limit);
    // The footer article band and memo: only when the process's report group lists
    // the process (P_LNK under P_RPTGRP). Gives the lines used (ArtLineCount).
    static int SetFooterArticle(KxnReport &report, const QString &prcERI, const QStringList &lines, int artMode);

    // Text that a memo shows as it is: every "[" becomes an expression giving "[".
    static QString PlainMemoText(const QString &text);
};
