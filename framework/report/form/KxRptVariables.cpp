/*
 * Prepares a loaded report for a run. ApplyRptSettings adjusts the objects for the cost right,
 * GRID and RULING. SetSystemVars, SetCompanyLogo, SetFooterArticle and SetConditionVars fill the
 * dictionary variables and the company and article objects. ReadLogoBlob and ReadArticle fetch the
 * database data those calls show. Texts go in through KxnReport::QuotedLiteral, and memo texts
 * through PlainMemoText. SetCompanyLogo's memos refer to variables that SetSystemVars sets, so
 * both belong to the same preparation.
 */
#include "framework/report/form/KxRptVariables.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/util/KxDbParaInfo.h"
#include "framework/data/util/TFrFucUtil.h"
#include "framework/report/component/KxReport.h"
#include "framework/report/component/frAdvPicture.h"
#include "framework/report/form/TLSImg.h"
#include "framework/ui/controls/KxGrpBox.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXDateEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/edits/KXPickEdt.h"
#include "framework/ui/edits/KxImgEdt.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/report/fill/MemoLayout.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/PictureView.h"
#include "platform/report/model/ReportPage.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cmath>

namespace {

constexpr TColor kRptWhite = 0xFFFFFF;

QString rptDateText(const QDate &date)
{
    // An invalid date is printed as the fixed date 1899/12/30 rather than as empty text; the
    // format is always yyyy/MM/dd.
    return (date.isValid() ? date : QDate(1899, 12, 30)).toString(QStringLiteral("yyyy/MM/dd"));
}

} // namespace

void KxnRptVariables::ApplyRptSettings(KxnReport &report, bool hideCost, bool grid, bool ruling)
{
    // Every view of every page is visited; cost hiding applies only to memo views whose costEffect
    // flag is set.
    for (kx::ReportPage *page : report.pages())
        for (kx::ReportView *view : page->views()) {
            auto *memo = qobject_cast<kx::MemoView *>(view);
            if (memo && memo->costEffect() && hideCost) {
                // The script is cleared as well, so the memo's own script cannot put a value back
                // over the "-".
                memo->setMemo({QStringLiteral("-")});
                memo->setScript({});
            }
            if (grid) {
                view->setFillColor(kRptWhite);
                if (memo)
                    memo->setHighlightFillColor(kRptWhite);
            }
            if (ruling)
                view->setFrameColor(kRptWhite);
        }
}

void KxnRptVariables::SetSystemVars(KxnReport &report, const KxnProcess *process, const QString &titleSetting,
                                    bool costPermitted)
{
    // QuotedLiteral wraps a text so that it evaluates back to itself; numbers and the
    // CostPermission flag are passed without it.
    auto quoted = &KxnReport::QuotedLiteral;
    if (process) {
        report.SetDictVar(QStringLiteral("KxnPrcId"), QString::number(process->Nr()));
        report.SetDictVar(QStringLiteral("KxnPrcName"), quoted(process->Name()));
        report.SetDictVar(QStringLiteral("KxnPrcCaption"), quoted(process->Caption()));
        report.SetDictVar(QStringLiteral("KxnRptCaption"), quoted(process->Caption()));
        report.SetDictVar(QStringLiteral("ReportTitle"),
                          quoted(titleSetting.isEmpty() ? process->Caption() : titleSetting));
    }
    const KxEnv::Values env = KxEnv::current();
    KxnSystemInfo *info = SysInfo();
    report.SetDictVar(QStringLiteral("KxnSysName"), quoted(env.system));
    // Without SysInfo the short name repeats the system name.
    report.SetDictVar(QStringLiteral("KxnSysShortName"), quoted(info ? info->SystemShortName : env.system));
    report.SetDictVar(QStringLiteral("KxnCompanyNr"), quoted(env.companyNr));
    report.SetDictVar(QStringLiteral("KxnLoginUser"), quoted(env.loginUserId));
    report.SetDictVar(QStringLiteral("KxnLoginUserName"), quoted(env.loginUserName));
    report.SetDictVar(QStringLiteral("KxnLoginUserLevel"), QString::number(env.loginUserSecurityLevel));
    // An invalid environment date falls back to today's system date. The close date has no such
    // fallback and prints as 1899/12/30 when invalid.
    report.SetDictVar(QStringLiteral("KxnCurrentDate"),
                      quoted(rptDateText(env.currentDate.isValid() ? env.currentDate : QDate::currentDate())));
    report.SetDictVar(QStringLiteral("KxnCloseDate"), quoted(rptDateText(env.closeDate)));
    const QString table = QStringLiteral("SYSCTRL");
    report.SetDictVar(QStringLiteral("CompanyFullName"), quoted(GetParaStr(table, QStringLiteral("CNAME"))));
    report.SetDictVar(QStringLiteral("CompanyEFullName"), quoted(GetParaStr(table, QStringLiteral("ENAME"))));
    report.SetDictVar(QStringLiteral("CompanyName"), quoted(GetParaStr(table, QStringLiteral("RPTCLABLE"))));
    report.SetDictVar(QStringLiteral("CompanyEName"), quoted(GetParaStr(table, QStringLiteral("RPTELABLE"))));
    // Like the process variables above, CostPermission is set only when there is a process.
    if (process)
        report.SetDictVar(QStringLiteral("CostPermission"), costPermitted);
    report.SetDictVar(QStringLiteral("KxnStrCvhrPlus"), quoted(QStringLiteral("加减项")));
}

void KxnRptVariables::SetCompanyLogo(KxnReport &report, bool showLogo, const QByteArray &logoBlob)
{
    const QString picture = QStringLiteral("PictureCompany");
    const QString memo = QStringLiteral("MemoCompany"), ememo = QStringLiteral("MemoECompany");
    // The picture and the two memos get opposite visibilities before either branch runs.
    report.SetViewProp(picture, QStringLiteral("Visible"), showLogo);
    report.SetViewProp(memo, QStringLiteral("Visible"), !showLogo);
    report.SetViewProp(ememo, QStringLiteral("Visible"), !showLogo);
    if (!showLogo) {
        // The memos get expressions that name CompanyName and CompanyEName, the variables
        // SetSystemVars fills.
        if (auto *m = qobject_cast<kx::MemoView *>(report.findObject(memo)))
            m->setMemo({QStringLiteral("[CompanyName]")});
        if (auto *m = qobject_cast<kx::MemoView *>(report.findObject(ememo)))
            m->setMemo({QStringLiteral("[CompanyEName]")});
        return;
    }
    kx::ReportView *view = report.findObject(picture);
    TLSImg img;
    // An empty blob skips Load, so the image stays empty.
    if (!logoBlob.isEmpty())
        img.Load(logoBlob);
    // An advanced picture view is cleared and only gets data when there is a picture. A plain
    // picture view always takes the data, even when empty, which clears it.
    if (auto *adv = qobject_cast<TfrAdvPictureView *>(view)) {
        adv->ClearPicture();
        if (!img.IsEmpty())
            adv->SetPictureData(img.Picture());
    } else if (auto *pic = qobject_cast<kx::PictureView *>(view)) {
        pic->setPictureData(img.Picture());
    }
}

QByteArray KxnRptVariables::ReadLogoBlob()
{
    const QString sql = QStringLiteral("SELECT PIC,RPTLOGO FROM SYSCTRL");
    try {
        // The report functions' connection wins whenever it is connected: its answer is returned
        // even when empty, with no second try on the application database.
        if (TFrFucUtil *util = TFrFucUtil::Instance(); util && util->Connected()) {
            QSqlDatabase db = QSqlDatabase::database(util->ConnectionName());
            QSqlQuery q(db);
            // Column 0 is PIC.
            if (KxSql::prepare(db, q, sql) && KxSql::exec(db, q) && q.next())
                return q.value(0).toByteArray();
            return {};
        }
        // Otherwise the application database is read through OpenDBSQL; a missing query, a missing
        // field or a null PIC gives an empty array.
        std::unique_ptr<kx::Query> q = OpenDBSQL(sql);
        kx::Field *f = q ? q->findField(QStringLiteral("PIC")) : nullptr;
        return f && !f->isNull() ? f->value().toByteArray() : QByteArray();
    } catch (const std::exception &e) {
        qWarning().noquote() << "company logo not read:" << e.what();
        return {};
    }
}

void KxnRptVariables::SetConditionVars(KxnReport &report, const QObject *form)
{
    auto quoted = &KxnReport::QuotedLiteral;
    // findChildren searches all descendants, not only direct children. Unnamed objects get no
    // variable, because the object name is the variable name.
    for (const QObject *c : form->findChildren<QObject *>()) {
        const QString name = c->objectName();
        if (name.isEmpty())
            continue;
        // The first cast that succeeds decides the variable's form, so for a control of more than
        // one of these types the order of the branches matters.
        if (auto *date = qobject_cast<const KxnDateEdit *>(c)) {
            // An invalid date gives an empty quoted text; a valid one is formatted as yyyy/MM/dd.
            report.SetDictVar(name, quoted(date->date().isValid() ? date->date().toString(QStringLiteral("yyyy/MM/dd"))
                                                                  : QString()));
        } else if (auto *btn = qobject_cast<const KxnBtnEdit *>(c)) {
            report.SetDictVar(name, quoted(btn->text()));
        } else if (auto *edit = qobject_cast<const KxnEdit *>(c)) {
            report.SetDictVar(name, quoted(edit->text()));
        } else if (auto *pick = qobject_cast<const KxnPickEdit *>(c)) {
            report.SetDictVar(name, quoted(pick->currentText()));
        } else if (auto *img = qobject_cast<const KxnImgEdit *>(c)) {
            // The value is expression text as designed; a value the edit was not
            // designed with is not taken.
            const QString value = img->value();
            // The image value goes in unquoted, as expression text, so it is taken only when it is
            // one of the edit's own values; otherwise the variable is empty.
            report.SetDictVar(name, img->indexOfValue(value) >= 0 ? value : QString());
        } else if (auto *group = qobject_cast<const KxnRadioGroup *>(c)) {
            // Radio groups give the item index as a number. Radio buttons and check boxes give
            // TRUE or FALSE as bare literals.
            report.SetDictVar(name, QString::number(group->itemIndex()));
        } else if (auto *radio = qobject_cast<const KxnRadioButton *>(c)) {
            report.SetDictVar(name, radio->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        } else if (auto *box = qobject_cast<const KxnChkbox *>(c)) {
            report.SetDictVar(name, box->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        }
    }
}

QStringList KxnRptVariables::ReadArticle(const QString &artCode)
{
    QStringList lines;
    if (artCode.isEmpty())
        return lines;
    // The code travels as the bound parameter :CODE, and the lines come in SERIAL order.
    std::unique_ptr<kx::Query> q =
        OpenDBSQL(QStringLiteral("SELECT A.ERI,A.CODE,D.MASTERI,D.SERIAL,D.STRING FROM ARTICLE1 A,ARTICLE2 D "
                                 "WHERE A.CODE=:CODE AND D.MASTERI=A.ERI ORDER BY SERIAL"),
                  {artCode});
    if (!q)
        return lines;
    for (q->first(); !q->eof(); q->next()) {
        kx::Field *f = q->findField(QStringLiteral("STRING"));
        // A null STRING keeps its place as an empty line, so line positions still follow SERIAL
        // order.
        lines << (f && !f->isNull() ? f->asString() : QString());
    }
    return lines;
}

QString KxnRptVariables::ArticleText(const QStringList &lines, int limit)
{
    const QString crlf = QStringLiteral("\r\n");
    // Trace: ["a","b"] with a limit of 0, 2 or more gives "a\r\nb\r\n". A limit of 1 gives "a"
    // with no trailing CR LF. No lines give empty text.
    if (limit <= 0 || limit >= lines.size())
        return lines.isEmpty() ? QString() : lines.join(crlf) + crlf;
    return lines.mid(0, limit).join(crlf);
}

int KxnRptVariables::SetFooterArticle(KxnReport &report, const QString &prcERI, const QStringList &lines, int artMode)
{
    KxnRepository *rps = Repository();
    // When the repository is inactive, the ERI is empty, or the group lookup fails or throws,
    // nothing in the report is touched and 0 is returned.
    if (!rps || !rps->Active() || prcERI.isEmpty())
        return 0;
    try {
        if (!rps->OpenSQL(QStringLiteral("SELECT ERI FROM P_LNK WHERE (ITMERI=:ITMERI) AND "
                                         "(GRPERI IN (SELECT ERI FROM P_RPTGRP))"),
                          {prcERI}))
            return 0;
    } catch (const std::exception &e) {
        qDebug().noquote() << "footer article: no report group:" << e.what();
        return 0;
    }
    // The default band script is set only when the template's band has none, so a script from the
    // design is kept.
    if (auto *band = qobject_cast<kx::BandView *>(report.findObject(QStringLiteral("KxnPageFooter4RptArt"))))
        if (band->script().isEmpty())
            band->setScript({QStringLiteral("begin"),
                             QStringLiteral("  Height                := [MemoRptArtLine * MemoRptArtHeight]"),
                             QStringLiteral("  MemoRptArticle.Height := Height"),
                             QStringLiteral("  if [FREESPACE] > [MemoRptArtLine * MemoRptArtHeight] then"),
                             QStringLiteral("    CURY := PageHeight - Height;"), QStringLiteral("end")});
    auto *memo = qobject_cast<kx::MemoView *>(report.findObject(QStringLiteral("MemoRptArticle")));
    if (!memo)
        return 0;
    // A negative artMode means 2 lines and 0 means all. With 5 lines, -1 shows 2, 3 shows 3, and 0
    // or 7 show all 5.
    const int count = artMode < 0 ? 2 : artMode;
    const QStringList shown = count <= 0 || count >= lines.size() ? lines : lines.mid(0, count);
    QStringList memoLines;
    for (const QString &line : shown)
        memoLines << PlainMemoText(line);
    memo->setMemo(memoLines);
    // The height is the font's line height, rounded, plus 2: 13.6 gives 14 + 2 = 16. The band
    // script multiplies it by MemoRptArtLine.
    const int height = int(std::lround(kx::MemoLayout::lineHeight(memo->font()))) + 2;
    report.SetDictVar(QStringLiteral("MemoRptArtHeight"), QString::number(height));
    const int lineCount = int(memoLines.size());
    // MemoRptArtLine is the smaller of count and the lines present: count 3 with 2 lines gives 2.
    report.SetDictVar(QStringLiteral("MemoRptArtLine"), QString::number(count < lineCount ? count : lineCount));
    // The value returned is count itself, so a negative artMode returns 2 even when fewer lines
    // exist.
    return count;
}

QString KxnRptVariables::PlainMemoText(const QString &text)
{
    QString out = text;
    // Only '[' is replaced: "a[b]" becomes "a['[']b]".
    out.replace(u'[', QStringLiteral("['[']"));
    return out;
}
