// KxnDBNavigator: the print, relation and search menus, the print and transfer approval
// checks, printing without the menu, the PRINT caption of a record printed before, the
// document transfer and the relation view. The rest of the class is in KxDbNavigator.cpp.

#include "framework/ui/navigator/KxDbNavigator.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/KxColorUtil.h"
#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/data/controller/KxDBChain.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/transfer/KxGrpRptParser.h"
#include "framework/data/transfer/KxTrItemParser.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/forms/KxForm.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/navigator/KxDbNavigatorHooks.h"
#include "framework/ui/navigator/fmKxShowPrnHis.h"
#include "framework/ui/relations/KxRelPanel.h"
#include "framework/ui/relations/KxnVchrRelNode.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

namespace {

// Captions of the fixed menu entries. The trailing spaces are part of the shown text, and
// kMenuUnapproved is also the text of the transfer refusal.
const QString kMenuNoReport = QStringLiteral("此作业无打印  ");
const QString kMenuHistory = QStringLiteral("历史打印");
const QString kMenuTransOut = QStringLiteral("转 出 ");
const QString kMenuTransIn = QStringLiteral("转 入 ");
const QString kMenuRelationView = QStringLiteral("抛转关系图  ");
const QString kMenuNormalSearch = QStringLiteral("普通查询");
const QString kMenuAdvancedSearch = QStringLiteral("高级查询");
const QString kMenuUnapproved = QStringLiteral("单据需复核后方可抛转!");

// The value of a name=value line of a list.
QString menuListValue(const QStringList &lines, const QString &name)
{
    // Matching on "name=" rather than on name keeps a longer key from being taken, so "NAME" does
    // not match "NAMEX=1". The first matching line wins. A missing name gives an empty string,
    // which callers treat as blank or as a flag that is not "1".
    const QString prefix = name + u'=';
    for (const QString &line : lines)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

// Runs a menu action's work; its errors go to the application's error handler.
void menuGuarded(QObject *receiver, const std::function<void()> &work)
{
    // The lambda returns true once work has returned, so only a throw from work reaches the guard
    // as a failure.
    KxnGuardedDelivery(receiver, [&work] {
        work();
        return true;
    });
}

// The ":E0,:E1,..." placeholders for a list of values.
QString menuPlaceholders(qsizetype count)
{
    // A count of 3 gives ":E0,:E1,:E2", in the same order as the bound values. A count of 0 gives
    // an empty string, so callers check that they have values before building an IN clause.
    QStringList names;
    for (qsizetype i = 0; i < count; ++i)
        names << QStringLiteral(":E%1").arg(i);
    return names.join(u',');
}

// Shows or hides the tab of the tab sheet that holds w.
void menuSetTabOf(QWidget *w, bool visible)
{
    // Walks up from w through its parents to find the tab page, which is the ancestor whose parent
    // is a QTabWidget's page stack. Only that one tab's visibility changes. If w sits on no tab
    // sheet, nothing happens.
    for (QWidget *page = w; page; page = page->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget());
        auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(page) >= 0) {
            tabs->setTabVisible(tabs->indexOf(page), visible);
            return;
        }
    }
}

// Columns of the transfer-item statement and the item keys they fill, in the order the
// items list them.
struct MenuTransferColumn
{
    // Column name as it appears in the SELECT of buildTransferMenu.
    const char *column;
    // Key written before '=' in the item line. RelationClick, checkDestinationRights and
    // runTransfer read these keys back.
    const char *key;
};
// Reads go by key, so this order only decides the order of the lines after Trans_Mode in each
// repository item.
const MenuTransferColumn kMenuTransferColumns[] = {
    {"ITEM_ERI", "DstTransItemERI"}, {"ITEM_NAME", "DstTransItemNAME"}, {"ISCURRENTDAY", "isCurrentDay"},
    {"ISAUTOAPPLY", "isAutoApply"},  {"PRCERI", "DstERI"},              {"PRC_ERI", "DstPrcERI"},
    {"PRC_NAME", "DstPrcName"},      {"PRC_CAPTION", "DstPrcCap"},      {"ISCOMPARE", "isCompare"},
    {"ISTRANART", "isTranArt"},      {"ISSHOWPLUSMSG", "isShowPlusMsg"},
};

// Red that stands out on the fill: pure red, else the nearest darker or lighter red.
QColor menuPrintedColour(const QColor &fill)
{
    // Tries nine steps. Each step first tries a darker red (red channel 255, 235, down to 95),
    // then a lighter pink (green and blue 0, 24, up to 192). The first colour that meets
    // kMinCaptionContrast against the fill is returned. Step 0 is pure red in both tries. If no
    // colour meets the contrast, pure red is returned anyway.
    for (int step = 0; step <= 8; ++step)
        for (const QColor &c : {QColor(255 - step * 20, 0, 0), QColor(255, step * 24, step * 24)})
            if (ContrastRatio(c, fill) >= kMinCaptionContrast)
                return c;
    return QColor(Qt::red);
}

} // namespace

// --- common --------------------------------------------------------------------------------------

void KxnDBNavigator::resetMenus()
{
    // Deleting the menus also deletes the actions they created, so the cached action pointers and
    // the lists indexed alongside them are dropped together. The next button click rebuilds
    // everything, and clearing m_defaultChosen makes printMenuAction pick the default report
    // again.
    delete m_printMenu;
    delete m_transOutMenu;
    delete m_transInMenu;
    m_printMenu = m_transOutMenu = m_transInMenu = nullptr;
    m_reports.clear();
    m_reportItems.clear();
    m_historySep = m_historyItem = m_defaultReportItem = nullptr;
    m_defaultReportName.clear();
    m_defaultChosen = false;
    m_transOutItems.clear();
    m_transInItems.clear();
}

void KxnDBNavigator::popupBelowButton(QMenu *menu, int index, bool shiftLeft)
{
    KxnNavigatorBtn *b = Button(index);
    if (!b || !menu)
        return;
    // With shiftLeft, the menu opens below the button with its left edge one button width further
    // left. Otherwise it opens at the button's bottom-left corner.
    const QPoint local = shiftLeft ? QPoint(b->x() - b->width(), b->y() + b->height()) : b->geometry().bottomLeft();
    menu->popup(mapToGlobal(local));
}

// --- printing ------------------------------------------------------------------------------------

bool KxnDBNavigator::CheckPrintScrutiny()
{
    const KxnSystemInfo *sys = SysInfo();
    kx::DataSet *ds = dataSet();
    // Printing is allowed when there is no system info, when the check is off, or when there is no
    // data set.
    if (!sys || !sys->IsCheckPrintScrutiny || !ds)
        return true;
    // isHasEngScrutiny chooses ESCRUTINY over SCRUTINY. A data set without that field may print.
    // Only a blank approval field refuses, with an error box.
    kx::Field *field = ds->findField(isHasEngScrutiny ? QStringLiteral("ESCRUTINY") : QStringLiteral("SCRUTINY"));
    if (!field || !IsFieldBlank(field))
        return true;
    ShowKxnError(QStringLiteral("单据未覆核不得打印!"), QString());
    return false;
}

void KxnDBNavigator::buildPrintMenu()
{
    // Built once and kept until resetMenus. m_reports and m_reportItems are appended to here, so
    // this must run only on first use or after resetMenus.
    m_printMenu = new QMenu(this);
    m_printMenu->setObjectName(QStringLiteral("PrintMenu"));
    const QString prcERI = m_process ? m_process->ERI() : QString();
    KxnGrpRptParser *parser = GetKxnGrpRptParser();
    // Reports come from the group-report XML definition when it exists, else from this process's
    // P_PRCRPT links in the repository. Each report is a list of name=value lines.
    if (parser && parser->isHasXMLFile()) {
        KxnNamedLists reports;
        if (parser->GetGroupReports(prcERI, reports))
            for (const KxnNamedList &r : std::as_const(reports))
                m_reports << r.items;
    } else if (KxnRepository *rps = Repository(); rps && rps->Active() && !prcERI.isEmpty()) {
        // The linked ERIs are bound as :E0, :E1 and so on, and the result is ordered by NAME. An
        // empty link list skips the query and leaves no reports.
        const QStringList linked = rps->GetLinkItemERIs(prcERI, QStringLiteral("P_PRCRPT"));
        if (!linked.isEmpty()) {
            QVariantList values;
            for (const QString &eri : linked)
                values << eri;
            std::unique_ptr<kx::Query> rows = rps->OpenSQL(
                QStringLiteral("SELECT NAME,CAPTION,ERI FROM P_PRC WHERE ERI IN (%1) ORDER BY NAME")
                    .arg(menuPlaceholders(values.size())),
                values);
            // Each row becomes ERI, NAME and CAPTION lines, trimmed, plus an empty LAYERI line.
            if (rows)
                for (rows->first(); !rows->eof(); rows->next())
                    m_reports << QStringList{
                        QStringLiteral("ERI=") + rows->fieldByName(QStringLiteral("ERI"))->asString().trimmed(),
                        QStringLiteral("NAME=") + rows->fieldByName(QStringLiteral("NAME"))->asString().trimmed(),
                        QStringLiteral("CAPTION=") + rows->fieldByName(QStringLiteral("CAPTION"))->asString().trimmed(),
                        QStringLiteral("LAYERI=")};
        }
    }
    // The action's data i is its position in m_reports, which ReportClick uses. m_reportItems
    // keeps the same order, so indexOf on an action gives back that index.
    for (int i = 0; i < m_reports.size(); ++i) {
        QAction *item = m_printMenu->addAction(MenuItemText(menuListValue(m_reports.at(i), QStringLiteral("CAPTION")))
                                               + QStringLiteral("  "));
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, i] { menuGuarded(this, [this, i] { ReportClick(i); }); });
        m_reportItems << item;
    }
    // This placeholder has no handler; it only says there are no reports.
    if (m_reports.isEmpty())
        m_printMenu->addAction(kMenuNoReport);
    // The separator and history entry are kept so updatePrintHistoryItems can show them only for a
    // record that was printed before.
    m_historySep = m_printMenu->addSeparator();
    m_historyItem = m_printMenu->addAction(kMenuHistory);
    connect(m_historyItem, &QAction::triggered, this, [this] { menuGuarded(this, [this] { showPrintHistory(); }); });
}

void KxnDBNavigator::SelectDefaultReport()
{
    // The choice is marked as made even when there are no reports, so printMenuAction does not
    // retry until resetMenus.
    m_defaultChosen = true;
    m_defaultReportItem = nullptr;
    m_defaultReportName.clear();
    if (m_reports.isEmpty())
        return;
    // With no profile or no process the name is empty, and an empty name matches no report.
    QString name = Profile() && m_process ? Profile()->GetDefaultReport(m_process->Name()) : QString();
    int index = -1;
    // Stops at the first report whose NAME equals the saved name. For example, a saved "R2" among
    // NAME=R1 and NAME=R2 gives index 1.
    for (int i = 0; i < m_reports.size() && index < 0; ++i)
        if (!name.isEmpty() && menuListValue(m_reports.at(i), QStringLiteral("NAME")) == name)
            index = i;
    // A name that is not a report of the process (or none) means the first report.
    if (index < 0 || index >= m_reportItems.size())
        index = 0;
    // value() returns nullptr when m_reportItems is empty, and PrintImmediately then prints
    // nothing.
    m_defaultReportItem = m_reportItems.value(index);
    m_defaultReportName = menuListValue(m_reports.at(index), QStringLiteral("NAME"));
}

void KxnDBNavigator::updatePrintHistoryItems()
{
    kx::DataSet *ds = dataSet();
    if (!m_controller || !ds || !m_historyItem)
        return;
    // Hidden first, so a count query that throws leaves them hidden instead of showing the
    // previous record's state.
    m_historySep->setVisible(false);
    m_historyItem->setVisible(false);
    // Counts PRNHISTORY rows for the current record's ERI. Any count above zero shows the history
    // entry.
    const bool printed = GetDBSQLInt(QStringLiteral("SELECT COUNT(ERI) FROM PRNHISTORY WHERE DATAERI=:DATAERI"),
                                     {GetCurrentERI()})
        > 0;
    m_historySep->setVisible(printed);
    m_historyItem->setVisible(printed);
}

bool KxnDBNavigator::printMenuAction()
{
    // Returns false only when there is no print button. The result is true even when no popup
    // appears.
    if (!Button(kxdbnvPrint))
        return false;
    if (!m_printMenu)
        buildPrintMenu();
    if (!m_defaultChosen)
        SelectDefaultReport();
    updatePrintHistoryItems();
    // Counts visible actions that are not separators. The no-report placeholder counts, so the
    // menu still pops up when there are no reports. During PrintImmediately m_printPopup is false,
    // so this call only builds the menu and picks the default.
    const bool hasItems = std::any_of(m_printMenu->actions().cbegin(), m_printMenu->actions().cend(),
                                      [](const QAction *a) { return a->isVisible() && !a->isSeparator(); });
    if (m_printPopup && hasItems)
        popupBelowButton(m_printMenu, kxdbnvPrint, false);
    return true;
}

void KxnDBNavigator::ReportClick(int index)
{
    // index is a position in m_reports, as set by buildPrintMenu. An index out of range, or no
    // controller, does nothing.
    if (!m_controller || index < 0 || index >= m_reports.size())
        return;
    // Kept as a copy, so it stays valid even if OnReportMenuClick clears m_reports.
    const QStringList report = m_reports.at(index);
    bool isDoDefault = true;
    // OnReportMenuClick may set isDoDefault to false to take over the click. Nothing else then
    // happens.
    if (OnReportMenuClick)
        OnReportMenuClick(this, report, isDoDefault);
    if (!isDoDefault)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on every return and on a throw.
    auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    // The next record change looks its print history up again.
    m_lastHistoryERI.clear();
    const QString reportERI = menuListValue(report, QStringLiteral("ERI"));
    KxnRepository *rps = Repository();
    // A report linked to a P_GRDLAY layout is not launched. Its FIELDS text is sent as a SETLAYOUT
    // message, and the method ends there even when FIELDS is blank.
    const QString layoutERI = rps && rps->Active() && !reportERI.isEmpty()
        ? rps->GetLinkItemValue(reportERI, QStringLiteral("P_GRDLAY"), QStringLiteral("ERI")).trimmed()
        : QString();
    if (!layoutERI.isEmpty()) {
        const QString fields = rps->GetSQLValue(QStringLiteral("SELECT FIELDS FROM P_LAY WHERE ERI=:ERI"), {layoutERI});
        if (!fields.trimmed().isEmpty())
            send(KxMsg::SETLAYOUT, fields);
        return;
    }
    KxnLauncher *launcher = Launcher();
    if (!launcher || reportERI.isEmpty())
        return;
    // Otherwise the report's process is started. Its caller is m_rptProcess when that is a
    // KxnProcess, else this navigator's process.
    if (KxnProcess *report = launcher->ExecProcess(reportERI, false, false)) {
        auto *caller = qobject_cast<KxnProcess *>(m_rptProcess.data());
        report->SetCaller(caller ? caller : m_process.data());
    }
}

void KxnDBNavigator::showPrintHistory()
{
    if (!m_controller || !dataSet())
        return;
    // nested is held for as long as the modal window runs and is released when exec() returns. The
    // window lists the history of the current record's ERI.
    KxnNestedLoop nested;
    TKxShowPrnHis window(this);
    window.SetDataERI(GetCurrentERI());
    window.exec();
}

void KxnDBNavigator::updatePrintedColour()
{
    KxnNavigatorBtn *print = Button(kxdbnvPrint);
    if (!print)
        return;
    const QString eri = GetCurrentERI();
    // The comparison ignores case, so staying on the same record starts no lookup. ReportClick
    // clears m_lastHistoryERI, so a record is looked up again after it is printed.
    if (eri.compare(m_lastHistoryERI, Qt::CaseInsensitive) == 0)
        return;
    m_lastHistoryERI = eri;
    // Looked up once the cursor rests: moving through many records (a held key) asks
    // only for the record it stops at.
    if (!m_historyTimer) {
        // Created on first need, with this navigator as parent. Because it is single-shot, each
        // restart pushes the lookup back by kHistoryLookupDelayMs.
        m_historyTimer = new QTimer(this);
        m_historyTimer->setSingleShot(true);
        m_historyTimer->setInterval(kHistoryLookupDelayMs);
        connect(m_historyTimer, &QTimer::timeout, this, [this] {
            menuGuarded(this, [this] { lookUpPrintedBefore(); });
        });
    }
    // start() on a running timer restarts it, so only the last record in a quick run gets queried.
    m_historyTimer->start();
}

void KxnDBNavigator::lookUpPrintedBefore()
{
    KxnNavigatorBtn *print = Button(kxdbnvPrint);
    if (!print)
        return;
    const QString eri = GetCurrentERI();
    // An empty ERI, meaning no current record, counts as not printed without running a query.
    m_printedBefore = !eri.isEmpty()
        && GetDBSQLInt(QStringLiteral("SELECT COUNT(*) FROM PRNHISTORY WHERE DATAERI=:DATAERI"), {eri}) > 0;
    // A printed record gets a red that contrasts with the window colour. Otherwise the scheme's
    // process-caption font colour is used.
    print->setFontColor(m_printedBefore ? menuPrintedColour(palette().color(QPalette::Window))
                                        : KxEnv::schemeColor(KxEnv::kxcPrcCapFont));
}

void KxnDBNavigator::PrintImmediately()
{
    // The rollback restores m_printPopup on every exit, so later clicks pop the menu up again.
    QScopedValueRollback<bool> noPopup(m_printPopup, false);
    SetRptDefaultERI(GetCurrentERI());
    // The checks run and the menu is built without popping up; a refused print prints
    // nothing, even when a default report was chosen before.
    m_printPassed = false;
    // The print goes on only if m_printPassed becomes true during DoButtonAction. It is cleared
    // first so that an earlier true cannot let the print through.
    DoButtonAction(kxdbnvPrint, false);
    if (!m_printPassed || !m_defaultReportItem)
        return;
    // The default report's NAME is stored under PRNIMMEDPRCNA in the system registry before
    // ReportClick runs.
    if (KxnSystemInfo *sys = SysInfo())
        sys->Registry()->SetVar(QLatin1String(KxReg::PRNIMMEDPRCNA), m_defaultReportName);
    // indexOf maps the default action back to its index in m_reports.
    ReportClick(m_reportItems.indexOf(m_defaultReportItem));
}

// --- relation menus ----------------------------------------------------------------------------

QList<QStringList> KxnDBNavigator::TransferItems(KxnDBNavRelMode mode) const
{
    // Returned by value, so RelationClick keeps its own list while a handler runs.
    return mode == KxnDBNavRelMode::kxdbrmTransIn ? m_transInItems : m_transOutItems;
}

void KxnDBNavigator::buildTransferMenu(KxnDBNavRelMode mode)
{
    const bool in = mode == KxnDBNavRelMode::kxdbrmTransIn;
    // These references pick the in or out member slot, so the new menu and its items land where
    // mode says.
    QMenu *&menu = in ? m_transInMenu : m_transOutMenu;
    QList<QStringList> &items = in ? m_transInItems : m_transOutItems;
    // menu is assigned before any early return. relationMenuAction therefore finds it even when it
    // stays empty, and does not rebuild it until resetMenus.
    menu = new QMenu(this);
    menu->setObjectName(in ? QStringLiteral("TransInMenu") : QStringLiteral("TransOutMenu"));
    items.clear();

    // The items: the transfer definition's, else the repository's linked items.
    bool fromParser = false;
    // The XML transfer definition is tried first. When its getter returns false, the repository is
    // asked as well.
    KxnTrItemParser *parser = GetKxnTrItemParser();
    if (parser && parser->isHasXMLFile() && m_process) {
        KxnNamedLists list;
        fromParser = in ? parser->GetTransInItems(m_process->Name(), list)
                        : parser->GetTransOutItems(m_process->Name(), list);
        for (const KxnNamedList &l : std::as_const(list))
            items << l.items;
    }
    bool queried = false;
    if (!fromParser) {
        KxnRepository *rps = Repository();
        const QString prcERI = m_process ? m_process->ERI() : QString();
        if (rps && rps->Active() && !prcERI.isEmpty()) {
            const QStringList linked =
                rps->GetLinkItemERIs(prcERI, in ? QStringLiteral("P_Trans_in") : QStringLiteral("P_Trans_out"));
            // Records that the repository's link list was used, even when the query yields no
            // rows.
            queried = true;
            QVariantList values;
            for (const QString &eri : linked)
                values << eri;
            std::unique_ptr<kx::Query> rows;
            // Lists only items that are not auto-apply (ISAUTOAPPLY=0) and have a matching
            // process, ordered by process WEIGHT.
            if (!values.isEmpty())
                rows = rps->OpenSQL(
                    QStringLiteral("SELECT I.ERI AS ITEM_ERI,I.NAME AS ITEM_NAME,I.ISCURRENTDAY,I.ISAUTOAPPLY,I.PRCERI,"
                                   "P.ERI AS PRC_ERI,P.NAME AS PRC_NAME,P.CAPTION AS PRC_CAPTION,I.ISCOMPARE,P.WEIGHT,"
                                   "I.ISTRANART,I.ISSHOWPLUSMSG FROM P_TRANSITEM I,P_PRC P "
                                   "WHERE I.ERI IN (%1) AND P.ERI=I.PRCERI AND I.ISAUTOAPPLY=0 ORDER BY P.WEIGHT")
                        .arg(menuPlaceholders(values.size())),
                    values);
            if (rows)
                for (rows->first(); !rows->eof(); rows->next()) {
                    // Each row becomes Trans_Mode=IN or OUT, followed by key=value lines built
                    // from kMenuTransferColumns, for example "DstPrcCap=" plus PRC_CAPTION.
                    QStringList item{QStringLiteral("Trans_Mode=") + (in ? QStringLiteral("IN") : QStringLiteral("OUT"))};
                    for (const MenuTransferColumn &c : kMenuTransferColumns)
                        item << QLatin1String(c.key) + u'='
                                    + rows->fieldByName(QLatin1String(c.column))->asString().trimmed();
                    items << item;
                }
        }
    }

    // "转 出 " holds the relation view's item when there is a relation panel; a submenu with
    // nothing in it is not offered.
    if (items.isEmpty() && (in || !m_relPanel))
        return;
    // NewTBMenuItem adds an entry under the caption, and the items go into that entry's submenu.
    QAction *sub = NewTBMenuItem(menu, in ? kMenuTransIn : kMenuTransOut, 0, true);
    QMenu *target = sub->menu();
    // The relation-view entry appears only in the out menu, and only when there is a relation
    // panel.
    if (!in && m_relPanel) {
        QAction *draw = target->addAction(kMenuRelationView);
        connect(draw, &QAction::triggered, this, [this] { menuGuarded(this, [this] { DrawRelationView(); }); });
    }
    // A separator goes between the relation view and the items only when repository items were
    // listed in the out menu.
    if (queried && !in && !items.isEmpty())
        target->addSeparator();
    for (int i = 0; i < items.size(); ++i) {
        const QStringList &item = items.at(i);
        // The caption comes from DstPrcCap. The object name is DstPrcName for XML items and
        // DstTransItemNAME for repository items. data i is the index into the list that
        // RelationClick reads.
        QAction *a = target->addAction(MenuItemText(menuListValue(item, QStringLiteral("DstPrcCap"))) + QStringLiteral("  "));
        a->setObjectName(fromParser ? menuListValue(item, QStringLiteral("DstPrcName"))
                                    : menuListValue(item, QStringLiteral("DstTransItemNAME")));
        a->setData(i);
        connect(a, &QAction::triggered, this,
                [this, mode, i] { menuGuarded(this, [this, mode, i] { RelationClick(mode, i); }); });
    }
}

void KxnDBNavigator::relationMenuAction()
{
    if (!Button(kxdbnvRelation))
        return;
    // While editing, the menu offers transfer in; otherwise it offers transfer out.
    const KxnDBNavRelMode mode = m_isEditing ? KxnDBNavRelMode::kxdbrmTransIn : KxnDBNavRelMode::kxdbrmTransOut;
    QMenu *menu = mode == KxnDBNavRelMode::kxdbrmTransIn ? m_transInMenu : m_transOutMenu;
    if (!menu) {
        buildTransferMenu(mode);
        menu = mode == KxnDBNavRelMode::kxdbrmTransIn ? m_transInMenu : m_transOutMenu;
    }
    // A menu that got no submenu, having neither items nor a relation view, is not shown.
    if (!menu || menu->actions().isEmpty())
        return;
    bool isPopup = true;
    // BeforeRelMenuPopup can change the menu, or clear isPopup to stop the popup.
    if (BeforeRelMenuPopup)
        BeforeRelMenuPopup(menu, mode, isPopup);
    if (isPopup)
        popupBelowButton(menu, kxdbnvRelation, true);
}

void KxnDBNavigator::RelationClick(KxnDBNavRelMode mode, int index)
{
    const QList<QStringList> items = TransferItems(mode);
    if (index < 0 || index >= items.size())
        return;
    const QStringList item = items.at(index);
    const auto flag = [&item](const char *key) { return menuListValue(item, QLatin1String(key)) == QLatin1String("1"); };
    // m_transChoice is filled before OnRelationMenuClick runs, even when the handler then stops
    // the transfer. Flags are true only for the exact value "1".
    m_transChoice.Trans_Mode = menuListValue(item, QStringLiteral("Trans_Mode"));
    m_transChoice.DstPrcName = menuListValue(item, QStringLiteral("DstPrcName"));
    m_transChoice.isCurrentDay = flag("isCurrentDay");
    m_transChoice.isAutoApply = flag("isAutoApply");
    m_transChoice.isCompare = flag("isCompare");
    m_transChoice.isTranArt = flag("isTranArt");
    m_transChoice.isShowPlusMsg = flag("isShowPlusMsg");
    bool isDoDefault = true;
    if (OnRelationMenuClick)
        OnRelationMenuClick(this, item, isDoDefault);
    if (isDoDefault)
        Transfer(item);
}

// --- document transfer ---------------------------------------------------------------------------

// The transfer approval: an unapproved document (empty SCRUTINY) is not transferred while
// the setting "CHECK_SCRUTINY" is on. A check that cannot be made refuses too.
bool KxnDBNavigator::checkTransferScrutiny()
{
    bool approved = true;
    QString cause;
    // Any std::exception thrown while reading the field or the setting refuses, and its text is
    // appended after an "&".
    try {
        kx::DataSet *ds = dataSet();
        kx::Field *field = ds ? ds->findField(QStringLiteral("SCRUTINY")) : nullptr;
        if (field && field->asString().trimmed().isEmpty())
            approved = !(Profile() && Profile()->GetSysInfoBool(QStringLiteral("CHECK_SCRUTINY"), false));
    } catch (const std::exception &e) {
        approved = false;
        cause = KxnExceptionText(e);
    }
    // A refusal throws KxnRuntimeError instead of returning false, so Transfer stops through that
    // throw.
    if (!approved)
        throw KxnRuntimeError(cause.isEmpty() ? kMenuUnapproved : kMenuUnapproved + QStringLiteral("&") + cause);
    return true;
}

// The user must be allowed to make the document in the destination: insert ("A"), and
// with a compare transfer, which may continue an existing document there, edit ("U").
bool KxnDBNavigator::checkDestinationRights(const QStringList &item)
{
    KxnLauncher *launcher = Launcher();
    // Without a launcher the rights are not checked, and the transfer goes on.
    if (!launcher)
        return true;
    const QString dstERI = menuListValue(item, QStringLiteral("DstERI"));
    QStringList letters{QStringLiteral("A")};
    if (menuListValue(item, QStringLiteral("isCompare")) == QLatin1String("1"))
        letters << QStringLiteral("U");
    // Stops at the first refused letter. For a compare item with A allowed and U refused, the U
    // refusal is shown with the destination caption, or its name when the caption is empty, and
    // false is returned.
    for (const QString &letter : std::as_const(letters)) {
        if (launcher->IsPrcActionPermitted(dstERI, letter))
            continue;
        QString destination = menuListValue(item, QStringLiteral("DstPrcCap"));
        if (destination.isEmpty())
            destination = menuListValue(item, QStringLiteral("DstPrcName"));
        ShowKxnError(PrcRefusalText(letter) + QStringLiteral("&(") + destination + u')', PrcRefusalTitle(), 0, 0);
        return false;
    }
    return true;
}

void KxnDBNavigator::Transfer(const QStringList &item)
{
    // The transfer pumps messages between its steps: a second click waits for none.
    if (m_transferring)
        return;
    // m_transferring stays true through the checks and the whole transfer, and is reset on every
    // return and on a throw.
    QScopedValueRollback<bool> busy(m_transferring, true);
    // The return value is not used, because a refusal leaves Transfer by throwing.
    checkTransferScrutiny();
    if (!checkDestinationRights(item))
        return;
    runTransfer(item);
}

void KxnDBNavigator::runTransfer(const QStringList &item)
{
    KxnSystemInfo *sys = SysInfo();
    ShowKxnProgress(QStringLiteral("资料传输中..."), sys ? sys->System : QString());
    // processEvents lets the progress window paint before the work starts.
    QCoreApplication::processEvents();
    QPointer<KxnDBNavigator> dstNav;
    // Runs on every exit. It lifts the destination's permission suspension if set, then closes the
    // progress window.
    auto finally = kx::Cleanup("end of a transfer from the menu", [&dstNav] {
        if (dstNav)
            dstNav->SetPermSuspended(false);
        CloseKxnProgress();
        QCoreApplication::processEvents();
    });

    // Builds the parameters for the controller: nine keys in this order, each as key=value from
    // the item, with empty values kept.
    QStringList params;
    for (const char *key : {"Trans_Mode", "DstERI", "DstPrcName", "DstTransItemERI", "isCurrentDay", "isAutoApply",
                            "isCompare", "isTranArt", "isShowPlusMsg"})
        params << QLatin1String(key) + u'=' + menuListValue(item, QLatin1String(key));
    const bool autoApply = menuListValue(item, QStringLiteral("isAutoApply")) == QLatin1String("1");

    QPointer<KxnProcess> dstProcess;
    // An auto-apply item opens no destination process. dstProcess then stays null, so the method
    // ends after the RELATION message.
    if (!autoApply) {
        if (KxnLauncher *launcher = Launcher())
            dstProcess = launcher->ExecProcess(menuListValue(item, QStringLiteral("DstERI")), false, false);
        auto *dstForm = dstProcess ? qobject_cast<TKxnForm *>(dstProcess->Form()) : nullptr;
        // dstNav stays null unless the destination form is a TKxnForm with a KxnDBNavigator. Being
        // a QPointer, it clears itself if the destination goes away meanwhile.
        dstNav = dstForm ? qobject_cast<KxnDBNavigator *>(dstForm->RecordNavigator()) : nullptr;
        if (dstNav && dstNav->FirstEditor()) {
            // The rights were checked above: the destination asks no more.
            dstNav->SetPermSuspended(true);
            RevealAndFocus(dstNav->FirstEditor());
        }
        QCoreApplication::processEvents();
    }

    // The source controller receives RELATION with the parameters after the destination has been
    // opened.
    if (m_controller)
        SendKxnMsg(this, m_controller, QLatin1String(KxMsg::RELATION), params);

    if (!dstProcess || !dstNav || !m_process)
        return;
    // Tells the destination navigator the source process name.
    SendKxnMsg(this, dstNav, QLatin1String(KxMsg::SETTRSRCPRCNAME), m_process->Name());
    if (autoApply)
        return;
    KxnVarPack *registry = sys ? sys->Registry() : nullptr;
    // From here on, TDATASTATE is deleted from the registry on every exit.
    auto forget = kx::Cleanup("data state of a transfer", [registry] {
        if (registry)
            registry->DelVar(QLatin1String(KxReg::TDATASTATE));
    });
    KxnDBController *dstCtl = dstNav->DBController();
    // In kxtrMake state, DataState is set to 1, and TDATASTATE is read before TRANSPORTEDIT is
    // sent. DataState then becomes 2 for DSEDIT, 3 for DSINSERT, and 1 for anything else. DSEDIT
    // also lifts the destination's suspension before the message.
    if (dstCtl && dstCtl->TrState() == KxnTrnState::kxtrMake) {
        kx::DataSet *dstData = dstCtl->GetDataSet();
        SetOrdPropValue(dstData, QStringLiteral("DataState"), 1);
        const QString state = registry ? registry->GetVar(QLatin1String(KxReg::TDATASTATE)).toString().toUpper()
                                       : QString();
        if (state == QLatin1String("DSEDIT"))
            dstNav->SetPermSuspended(false);
        SendKxnMsg(this, dstNav, QLatin1String(KxMsg::TRANSPORTEDIT));
        SetOrdPropValue(dstData, QStringLiteral("DataState"), state == QLatin1String("DSEDIT")     ? 2
                                                              : state == QLatin1String("DSINSERT") ? 3
                                                                                                   : 1);
    } else if (dstNav->FirstEditor()) {
        // Outside kxtrMake, the destination's first editor is focused again.
        RevealAndFocus(dstNav->FirstEditor());
    }
}

// --- relation view -------------------------------------------------------------------------------

void KxnDBNavigator::DrawRelationView()
{
    kx::DataSet *ds = dataSet();
    auto *panel = qobject_cast<KxnRelPanel *>(m_relPanel.data());
    // Needs a KxnRelPanel, a controller, and an ERI field in the data set; without any of these
    // nothing happens.
    if (!panel || !m_controller || !ds || !ds->findField(QStringLiteral("ERI")))
        return;
    // The previous relation root is freed before a new one is drawn.
    freeRelationRoot();
    if (!m_isEditing)
        SetOrdPropValue(ds, QStringLiteral("DataState"), 1);
    menuSetTabOf(panel, true);
    RevealAndFocus(panel);
    panel->SetRecordNavigator(this);
    // If Draw throws, the tab is hidden again, any root is freed, and the exception is rethrown to
    // the menu guard.
    try {
        m_relRoot = panel->Draw(GetCurrentERI());
        QCoreApplication::processEvents();
    } catch (...) {
        menuSetTabOf(panel, false);
        freeRelationRoot();
        throw;
    }
}

// --- search --------------------------------------------------------------------------------------

void KxnDBNavigator::searchMenuAction()
{
    // The search menu is rebuilt on every click, and the old menu and its actions are deleted
    // first.
    delete m_searchMenu;
    m_searchMenu = new QMenu(this);
    m_searchMenu->setObjectName(QStringLiteral("SearchMenu"));
    QAction *normal = NewTBMenuItem(m_searchMenu, kMenuNormalSearch, 0, false);
    QAction *advanced = NewTBMenuItem(m_searchMenu, kMenuAdvancedSearch, 1, false);
    connect(normal, &QAction::triggered, this, [this] { menuGuarded(this, [this] { normalSearch(); }); });
    connect(advanced, &QAction::triggered, this, [this] { menuGuarded(this, [this] { advancedSearch(); }); });
    // Opens below the find button, shifted one button width to the left.
    popupBelowButton(m_searchMenu, kxdbnvFind, true);
}

void KxnDBNavigator::normalSearch()
{
    // Find mode is always entered. The lookup window opens on top only when that hook is set.
    revealFirstEditor();
    send(KxMsg::FINDMODE);
    if (m_controller && DBNavigatorHooks().OpenLookupSearch)
        DBNavigatorHooks().OpenLookupSearch(m_controller);
}

void KxnDBNavigator::advancedSearch()
{
    if (!m_controller)
        return;
    // Reveals the first object owned by the form that inherits KxnDBBrwPanel. inherits() matches
    // by class name.
    if (TKxnForm *form = KxnFormOf(this)) {
        const QList<QObject *> owned = form->findChildren<QObject *>();
        for (QObject *c : owned)
            if (c->inherits("KxnDBBrwPanel")) {
                if (auto *panel = qobject_cast<QWidget *>(c))
                    RevealAndFocus(panel);
                break;
            }
    }
    const auto &open = DBNavigatorHooks().OpenQuerySchemes;
    // Without the query-scheme hook, only the browse panel is shown.
    if (!open)
        return;
    kx::DataSet *master = dataSet();
    kx::DataSet *slave = nullptr;
    // The slave is taken from the first chain in the controller's parent data module whose master
    // data source's data set has the same object name as this data set.
    if (auto *module = qobject_cast<kx::DataModule *>(m_controller->parent()); module && master) {
        for (KxnDBChain *chain : module->findChildren<KxnDBChain *>()) {
            kx::DataSource *m = chain->DataSourceMaster();
            if (m && m->dataSet() && m->dataSet()->objectName() == master->objectName()) {
                kx::DataSource *s = chain->DataSourceSlave();
                slave = s ? s->dataSet() : nullptr;
                break;
            }
        }
    }
    // The key data set is the controller cursor's current one, or null without a cursor. The
    // process number is 0 without a process.
    open(m_controller->Cursor() ? m_controller->Cursor()->Current() : nullptr, master, slave,
         m_process ? m_process->Nr() : 0);
}
