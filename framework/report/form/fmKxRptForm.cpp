/*
 * Runs a report form. On SETPROCESS it binds to its process: paper size, cost right, automatic
 * conditions and field sizes. Toolbar and menu commands run through guarded, so errors reach the
 * application handler. Preview, print and design all go through LoadReport, which reloads
 * Settings, resolves the template within the allowed folders, chooses the printer, loads the
 * template and sets the variables. PrepareReport then builds the pages. The open preview is held
 * in PreviewForm while the form stays hidden; PreviewClosed brings the form back. A drill-down
 * click opens a record as OpenedProcess, and the form will not close while that record is open.
 */
#include "framework/report/form/fmKxRptForm.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KXWinUtil.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/core/text/KxTextUtil.h"
#include "framework/data/controller/KxDBChain.h"
#include "framework/data/query/KxISTmpTable.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/util/KxDbParaInfo.h"
#include "framework/data/util/KxFieldRange.h"
#include "framework/report/component/KxReport.h"
#include "framework/report/component/KxRptFunctionLibrary.h"
#include "framework/report/component/frAdvPicture.h"
#include "framework/report/design/KxRptEngineDesigner.h"
#include "framework/report/export/JsExcelExport.h"
#include "framework/report/export/Kx_frAdvExportPDF.h"
#include "framework/report/export/Kx_frBasicExportPDF.h"
#include "framework/report/form/KXRptDlgInfo.h"
#include "framework/report/form/KxRptAutoLoad.h"
#include "framework/report/form/KxRptConditions.h"
#include "framework/report/form/KxRptDesigner.h"
#include "framework/report/form/KxRptPreviewWindow.h"
#include "framework/report/form/KxRptTemplate.h"
#include "framework/report/form/KxRptVariables.h"
#include "framework/report/print/KXPrinter.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KxGrpBox.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXDateEdt.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/report/export/CsvExportFilter.h"
#include "platform/report/export/ImageExportFilter.h"
#include "platform/report/export/TextExportFilter.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/render/PrintTable.h"
#include "platform/report/render/ReportPreview.h"
#include "platform/report/render/ReportPrinter.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QKeyEvent>
#include <QMenu>
#include <QPageLayout>

#include <cmath>

namespace {

// The tags of the caption button's menu items.
constexpr int kRptSaveTag = 12;
constexpr int kRptLoadTag = 13;
constexpr int kRptAutoLoadTag = 11;

// The login user id, which keys the per-user report settings and auto-load rows.
QString rptLoginUser()
{
    return KxEnv::current().loginUserId;
}

} // namespace

// Registers the report functions and the advanced picture object, and registers the dialog info
// and designer only where none exists. The export filters and the print table are created as
// children, so Qt's parent ownership deletes them with the form.
TKxnRptForm::TKxnRptForm(QWidget *parent)
    : TKxnForm(parent)
    , m_printer(std::make_unique<KxnPrint>())
{
    setWindowTitle(QStringLiteral("KxnRptForm"));
    // What every report form offers its templates and its preview's save dialog.
    KxnRptFunctionLibrary::Register();
    TfrAdvPictureObject::Register();
    // The settings component and the designer, unless the program has its own.
    if (!KxClassRegistry::HasClass(QStringLiteral("KxnRptDialogInfo")))
        KxnRptDialogInfo::Register();
    if (!KxnRptDesigner::HasFactory())
        KxnRptEngineDesigner::Register();
    new kx::TextExportFilter(this);
    new kx::CsvExportFilter(this);
    new kx::ImageExportFilter("PNG", this);
    new kx::ImageExportFilter("JPEG", this);
    new TJsFrExcelExport(this);
    new KxfrBasicPDFExport(this);
    new KxfrAdvancePDFExport(this);
    // The engine's print-table component: a data set printed as a table.
    m_printTable = new kx::PrintTable(this);
}

TKxnRptForm::~TKxnRptForm()
{
    // OnClose of an open drill-down process captures this form, so it is cleared before the form
    // goes. The tables in SchemaTables, handed to BuildForeigners on each preview, are released
    // here.
    if (OpenedProcess)
        OpenedProcess->OnClose = nullptr;
    delete PreviewForm.data();
    if (KxnDD *dd = DD())
        for (const QString &table : std::as_const(SchemaTables))
            dd->ReleaseSchema(table, false);
}

KxnReport *TKxnRptForm::Report()
{
    // The first KxnReport child found is cached. While none exists, the search repeats on every
    // call and null is returned.
    if (!m_report)
        m_report = findChild<KxnReport *>();
    return m_report;
}

void TKxnRptForm::SetPrinter(std::unique_ptr<KxnRptPrinterBackend> printer)
{
    // A null backend brings back the default KxnPrint, so m_printer is never null after
    // construction or this call.
    m_printer = printer ? std::move(printer) : std::make_unique<KxnPrint>();
}

void TKxnRptForm::guarded(const std::function<void()> &action)
{
    // UI entry points run their work through here, so no exception leaves a Qt slot or callback;
    // every exception goes to the application handler with this form as parent.
    try {
        action();
    } catch (...) {
        KxnHandleAppException(this, std::current_exception());
    }
}

bool TKxnRptForm::permitted(const QString &letter) const
{
    KxnProcess *process = Process();
    // The process's own rights are used when there is a process; otherwise the rights of the
    // process named by PrcName.
    return process ? process->IsPermitted(letter) : IsPrcPermitted(PrcName(), letter);
}

// --- construction ------------------------------------------------------------------------------

void TKxnRptForm::AfterConstruction()
{
    // Without a function toolbar nothing is wired: no dialog info, no button handler and no menu
    // items.
    auto *toolbar = qobject_cast<KxnNavigator *>(FunctionToolbar());
    if (!toolbar)
        return;
    // An existing dialog info child wins. Only without one is a new one created from the class
    // registry and given the toolbar as its Navigator property.
    for (QObject *c : findChildren<QObject *>())
        if (c->inherits("KxnRptDialogInfo")) {
            DialogInfo = c;
            break;
        }
    if (!DialogInfo && KxClassRegistry::HasClass(QStringLiteral("KxnRptDialogInfo"))) {
        DialogInfo = KxClassRegistry::CreateObject(QStringLiteral("KxnRptDialogInfo"), this);
        if (DialogInfo)
            DialogInfo->setProperty("Navigator", QVariant::fromValue<QObject *>(toolbar));
    }
    // Prepare is called only when the object declares it, so dialog info classes without it still
    // work.
    if (DialogInfo && DialogInfo->metaObject()->indexOfMethod("Prepare()") >= 0)
        QMetaObject::invokeMethod(DialogInfo, "Prepare", Qt::DirectConnection);
    // The form answers the toolbar itself and passes what it does not know on.
    if (DialogInfo)
        disconnect(toolbar, &KxnNavigator::OnBtnClick, DialogInfo, nullptr);
    // Each button name goes to DoCommand under guarded; names DoCommand does not handle reach the
    // dialog info through HandleBtnClick.
    connect(toolbar, &KxnNavigator::OnBtnClick, this,
            [this](QObject *, const QString &name) { guarded([&] { DoCommand(name); }); });
    addMenuItems();
}

void TKxnRptForm::addMenuItems()
{
    auto *toolbar = qobject_cast<KxnNavigator *>(FunctionToolbar());
    QMenu *menu = toolbar && toolbar->captionButton() ? toolbar->captionButton()->processMenu() : nullptr;
    if (!menu)
        return;
    // A separator comes first. The two save items share one tag, and the two auto-load items share
    // another.
    NewTBMenuItem(menu, QStringLiteral("-"), 0, false);
    // Items that share a tag are told apart by their own handlers.
    auto item = [this, menu](const QString &caption, int tag, void (TKxnRptForm::*handler)()) {
        QAction *a = NewTBMenuItem(menu, caption, tag, false);
        connect(a, &QAction::triggered, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
        return a;
    };
    ItemSaveAll = item(QStringLiteral("储存查询条件(全部)"), kRptSaveTag, &TKxnRptForm::SaveConditions);
    ItemSaveSelect = item(QStringLiteral("储存查询条件(仅选择框)"), kRptSaveTag, &TKxnRptForm::SaveSelectConditions);
    ItemLoadConditions = item(QStringLiteral("载入查询条件"), kRptLoadTag, &TKxnRptForm::LoadConditions);
    ItemSetAutoLoad = item(QStringLiteral("设定自动载入条件"), kRptAutoLoadTag, &TKxnRptForm::SetAutoLoadCond);
    ItemCancelAutoLoad = item(QStringLiteral("取消自动载入条件"), kRptAutoLoadTag, &TKxnRptForm::CancelAutoLoadCond);
}

// --- messages and the process ------------------------------------------------------------------

void TKxnRptForm::HandleMsg(QObject *sender, const QString &msg, const QVariant &arg, int &result)
{
    TKxnForm::HandleMsg(sender, msg, arg, result);
    // Every SETPROCESS message that leaves a process set runs bindToProcess again, so its steps
    // can run more than once per form.
    if (KxIsMsg(KxMsgUpper(msg), KxMsg::SETPROCESS) && Process())
        bindToProcess();
}

void TKxnRptForm::bindToProcess()
{
    KxnProcess *process = Process();
    LoadPaperSize();
    // This runs only after HandleMsg found a process, so process is not null. The cost right "C"
    // is read here and used later by ApplyRptSettings and SetSystemVars. Conditions load
    // automatically only when AutoLoadFlag returns exactly 1.
    isCostPermitted = IsPrcNrPermitted(process->Nr(), QStringLiteral("C"));
    if (KxnRptSettings::AutoLoadFlag(process->Nr(), rptLoginUser()) == 1)
        LoadConditions();
    AdjustFieldSizes();
}

void TKxnRptForm::LoadPaperSize()
{
    KxnProcess *process = Process();
    if (!process)
        return;
    const QString size = KxnRptSettings::PageSizeOf(GetClientComputerName(), process->Nr());
    // No stored size, or the value 半页, leaves every radio group as designed.
    if (size.isEmpty() || size == QStringLiteral("半页"))
        return;
    for (KxnRadioGroup *group : findChildren<KxnRadioGroup *>()) {
        const QStringList items = group->items();
        for (int i = 0; i < items.size(); ++i) {
            QString item = items[i];
            // Spaces are removed from the item only: an item "A 4" matches a stored "A4", but a
            // stored "A 4" matches nothing. The first match in any group ends the search.
            item.remove(u' ');
            if (item == size) {
                group->setItemIndex(i);
                return;
            }
        }
    }
}

void TKxnRptForm::AdjustFieldSizes()
{
    KxnProcess *process = Process();
    KxnRepository *rps = Repository();
    if (!process || !rps || !rps->Active())
        return;
    try {
        // Rows come in WEIGHT order for the process name. Each names a data set child (MAINCMT), a
        // field (FDNA) and a new length (NEWLEN).
        std::unique_ptr<kx::Query> rows =
            rps->OpenSQL(QStringLiteral("SELECT MAINCMT,FDNA,NEWLEN,WEIGHT FROM P_PFLC WHERE PRCGRP=:PRCGRP ORDER BY WEIGHT"),
                         {process->Name()});
        for (; rows && !rows->eof(); rows->next()) {
            // A row that throws is logged and skipped, so one bad row does not stop the rest; a
            // failing query is logged by the outer handler.
            try {
                const QString owner = rows->findField(QStringLiteral("MAINCMT"))->asString().trimmed();
                const QString fieldName = rows->findField(QStringLiteral("FDNA"))->asString().trimmed();
                const int size = rows->findField(QStringLiteral("NEWLEN"))->asInteger();
                kx::DataSet *ds = nullptr;
                // The loop does not stop at a match, so the last direct child with that name,
                // compared without case, decides. If that child is not a data set, ds is null and
                // the row is skipped.
                for (QObject *c : children())
                    if (c->objectName().compare(owner, Qt::CaseInsensitive) == 0)
                        ds = qobject_cast<kx::DataSet *>(c);
                kx::Field *field = ds ? ds->findField(fieldName) : nullptr;
                if (!field)
                    continue;
                // A temp table is created before its field is altered; other data sets only get
                // the field's size and display width changed.
                if (auto *tmp = qobject_cast<KxnISTmpTable *>(ds)) {
                    if (!tmp->isCreated())
                        tmp->CreateTempTableFrom();
                    tmp->AlterTempField(fieldName, field->dataType(), size, false, true);
                } else {
                    field->setSize(size);
                    field->setDisplayWidth(size);
                }
            } catch (const std::exception &e) {
                qDebug().noquote() << "field size not adjusted:" << e.what();
            }
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "field sizes not read:" << e.what();
    }
}

void TKxnRptForm::Activate()
{
    TKxnForm::Activate();
    if (KxnReport *report = Report()) {
        KxnSystemInfo *info = SysInfo();
        // ModifyPrepared is on only when the registry holds exactly "1" for ReportModifyPrepared;
        // with no SysInfo or registry it is off.
        report->setModifyPrepared(info && info->Registry()
                                  && info->Registry()->GetValue(QStringLiteral("ReportModifyPrepared")) == QLatin1String("1"));
    }
    // While a preview is open, the form minimizes itself on activation and leaves the preview in
    // front.
    if (PreviewForm)
        showMinimized();
}

// --- settings, template, printer ---------------------------------------------------------------

void TKxnRptForm::LoadRptSettings()
{
    KxnProcess *process = Process();
    // Without a process, the report settings row is skipped and the printer row is still looked up
    // with process number 0.
    const int prcNr = process ? process->Nr() : 0;
    if (process) {
        const KxnRptSettings::ReportRow row = KxnRptSettings::FindReportRow(prcNr, rptLoginUser());
        // Empty values from the row never overwrite settings that are already set.
        if (!row.UserName.isEmpty())
            Settings.Set(QStringLiteral("USERNAME"), row.UserName);
        if (!row.ArtCode.isEmpty())
            Settings.Set(QStringLiteral("ARTCODE"), row.ArtCode);
        if (!row.ArtMode.isEmpty())
            Settings.Set(QStringLiteral("ARTMODE"), row.ArtMode);
        if (!row.TempFile.isEmpty() && !Settings.Has(QStringLiteral("TEMPFILE")))
            Settings.Set(QStringLiteral("TEMPFILE"), row.TempFile);
    }
    const KxnRptSettings::PrinterRow printer = KxnRptSettings::FindPrinterRow(GetClientComputerName(), prcNr);
    if (printer.found) {
        const QString name = printer.PrnIndex.trimmed();
        // The configured name meets the system's printers by the printer component's
        // one rule; the setting holds the system's name then.
        const QString resolved = name.isEmpty() ? QString() : m_printer->ResolvePrinterName(name);
        // Preview mode and an empty printer name both record the current printer, so a preview
        // never switches printers. A name that cannot be resolved leaves PRNINDEX unset. An
        // offline printer also clears isApplyPrinter. In both cases ApplyPrinter ends on the
        // default printer.
        if (name.isEmpty() || isPreviewMode) {
            Settings.Set(QStringLiteral("PRNINDEX"), m_printer->CurrentPrinterName());
        } else if (resolved.isEmpty()) {
            ShowKxnWarning(QStringLiteral("TOVIN 报表指定印表机 ") + name + QStringLiteral(" 错误！系统将不变更印表机！"));
        } else if (!m_printer->IsPrinterOnline(resolved)) {
            isApplyPrinter = false;
            ShowKxnWarning(QStringLiteral("印表机 ") + name + QStringLiteral(" 无法连线！系统将不变更印表机！"));
        } else {
            Settings.Set(QStringLiteral("PRNINDEX"), resolved);
        }
        // Paper, grid and ruling are taken trimmed, and only when non-empty.
        if (!printer.Paper.trimmed().isEmpty())
            Settings.Set(QStringLiteral("PRNPAPER"), printer.Paper.trimmed());
        if (!printer.Grid.trimmed().isEmpty())
            Settings.Set(QStringLiteral("GRID"), printer.Grid.trimmed());
        if (!printer.Ruling.trimmed().isEmpty())
            Settings.Set(QStringLiteral("RULING"), printer.Ruling.trimmed());
    }
    // The hook runs after every lookup, so it can still change any setting, TEMPFILE included,
    // before LoadReport resolves the template.
    if (OnRptSettingsLoaded)
        OnRptSettingsLoaded(this);
}

QStringList TKxnRptForm::TemplateFolders() const
{
    QStringList folders;
    if (KxnSystemInfo *info = SysInfo())
        folders << info->GetReportsPath();
    // The chosen folder counts only with a process and the layout right "L". Resolve treats the
    // first entry as the report folder and the rest as extra allowed folders, so without SysInfo
    // the chosen folder would become the report folder.
    if (!ChosenTemplateFolder.isEmpty() && Process() && permitted(QStringLiteral("L")))
        folders << ChosenTemplateFolder;
    return folders;
}

bool TKxnRptForm::LoadReport()
{
    KxnReport *report = Report();
    if (!report)
        return false;
    // The flag and the settings are reset on each load, because LoadRptSettings may clear the flag
    // and only fills the settings it finds.
    isApplyPrinter = true;
    Settings.Clear();
    LoadRptSettings();
    const QStringList folders = TemplateFolders();
    QString refused;
    // Resolve throws when no template file exists. A refused TEMPFILE only brings a warning, and
    // the report's own template loads instead.
    const QString file = KxnRptTemplate::Resolve(Settings.Value(QStringLiteral("TEMPFILE")), report->ReportName,
                                                 folders.value(0), folders.mid(1), &refused);
    if (!refused.isEmpty())
        ShowKxnWarning(refused);
    report->PrinterName = kx::ReportPrinter::virtualPrinterName();
    // The virtual printer is set first. ApplyPrinter then replaces it with the setting, with the
    // default printer, or with the virtual printer again when there is no default.
    ApplyPrinter();
    try {
        report->LoadTemplate(file);
    } catch (const kx::ReportError &e) {
        throw KxnRuntimeError(e.message());
    }
    // Design mode only sets the variables. Otherwise DoSetRange runs before them and DoGenTemp
    // after them.
    if (isDesignMode) {
        SetReportVars();
    } else {
        report->DoSetRange();
        SetReportVars();
        report->DoGenTemp();
    }
    // LoadReport returns false only when the form has no report; every other failure throws.
    return true;
}

void TKxnRptForm::ApplyPrinter()
{
    KxnReport *report = Report();
    if (!report)
        return;
    // PRNINDEX is resolved again here, so a name the backend no longer knows also falls back to
    // the default printer.
    const QString name = Settings.Has(QStringLiteral("PRNINDEX"))
                             ? m_printer->ResolvePrinterName(Settings.Value(QStringLiteral("PRNINDEX")))
                             : QString();
    if (!name.isEmpty() && isApplyPrinter) {
        report->PrinterName = name;
        return;
    }
    // Printing without a usable printer setting goes to the system's default printer,
    // never to the engine's virtual printer (which prints nowhere).
    const QString fallback = m_printer->DefaultPrinterName();
    report->PrinterName = fallback.isEmpty() ? kx::ReportPrinter::virtualPrinterName() : fallback;
}

void TKxnRptForm::ApplyPaper(int paperNr)
{
    KxnReport *report = Report();
    // A paper number of 0 or less, or one missing from the printer's list of numbers, changes
    // nothing.
    if (!report || paperNr <= 0)
        return;
    const QString printer = Settings.Value(QStringLiteral("PRNINDEX"));
    QStringList names, numbers;
    m_printer->GetPaperList(names, numbers, printer);
    if (!numbers.contains(QString::number(paperNr)))
        return;
    int width = 0, height = 0;
    m_printer->GetPaperSize(printer, paperNr, width, height);
    bool paperSet = false;
    for (kx::ReportPage *page : report->pages()) {
        // Pages with custom paper keep it. SetPaper is retried page by page until it succeeds
        // once. Every other page gets the new size and bin -1.
        if (page->paperNumber() == kx::ReportPage::kCustomPaper)
            continue;
        if (!paperSet)
            paperSet = m_printer->SetPaper(printer, false, paperNr);
        page->setPaper(paperNr, width, height);
        page->setBin(-1);
    }
}

void TKxnRptForm::ApplyRptSettings()
{
    // Cost is hidden when the cost right is missing or isCostVisible is off; GRID and RULING apply
    // only when their value is exactly "1".
    if (KxnReport *report = Report())
        KxnRptVariables::ApplyRptSettings(*report, !isCostPermitted || !isCostVisible,
                                          Settings.Value(QStringLiteral("GRID")) == QLatin1String("1"),
                                          Settings.Value(QStringLiteral("RULING")) == QLatin1String("1"));
}

void TKxnRptForm::SetReportVars()
{
    KxnReport *report = Report();
    if (!report)
        return;
    ApplyRptSettings();
    if (Settings.Has(QStringLiteral("PRNPAPER")))
        ApplyPaper(Settings.Value(QStringLiteral("PRNPAPER")).toInt());
    KxnProcess *process = Process();
    // USERNAME from the report settings is passed as the title setting, so an empty one falls back
    // to the process caption.
    KxnRptVariables::SetSystemVars(*report, process, Settings.Value(QStringLiteral("USERNAME")), isCostPermitted);
    const bool showLogo = GetParaInt(QStringLiteral("SYSCTRL"), QStringLiteral("RPTISLOGO")) != 0;
    if (showLogo && !m_logoRead) {
        // Read once per form: the logo does not change while it is open.
        m_logoBlob = KxnRptVariables::ReadLogoBlob();
        m_logoRead = true;
    }
    KxnRptVariables::SetCompanyLogo(*report, showLogo, m_logoBlob);
    // The footer article of the code the settings name (after the report settings had
    // their say); as a variable it is a quoted text like every other.
    QStringList article;
    // RptArticle holds all the lines (limit 0), each followed by CR LF. Without ARTCODE the
    // variable is not set and article stays empty.
    if (Settings.Has(QStringLiteral("ARTCODE"))) {
        article = KxnRptVariables::ReadArticle(Settings.Value(QStringLiteral("ARTCODE")));
        report->SetDictVar(QStringLiteral("RptArticle"),
                           KxnReport::QuotedLiteral(KxnRptVariables::ArticleText(article, 0)));
    }
    if (!isDesignMode && process) {
        bool ok = false;
        // A missing or non-numeric ARTMODE passes -1, which SetFooterArticle shows as 2 lines. The
        // footer is set only outside design mode and only with a process.
        const int artMode = Settings.Value(QStringLiteral("ARTMODE")).toInt(&ok);
        ArtLineCount = KxnRptVariables::SetFooterArticle(*report, process->ERI(), article, ok ? artMode : -1);
    }
    // Condition variables are set last, after the system and article variables.
    KxnRptVariables::SetConditionVars(*report, this);
}

void TKxnRptForm::BeforePrintReport()
{
    // Sent after printing on both paths: PrintReport calls it once Print returns, and the preview
    // calls it from OnPrinted.
    SendKxnMsg(this, this, QLatin1String(KxMsg::BEFOREPRINTREPORT));
}

void TKxnRptForm::ShowReportForm()
{
    show();
}

// --- commands ----------------------------------------------------------------------------------

void TKxnRptForm::DoCommand(const QString &btnName)
{
    if (btnName == QLatin1String("PREVIEW")) {
        PreviewReport();
    } else if (btnName == QLatin1String("PRINT")) {
        PrintReport();
    } else if (btnName == QLatin1String("CLOSE")) {
        // When the caller is modal and has a form, CLOSE hides this form before closing it.
        KxnProcess *caller = Process() ? Process()->Caller() : nullptr;
        if (caller && caller->Form() && caller->Modal())
            hide();
        close();
    } else if (btnName == QLatin1String("ALLRANGE")) {
        ResetConditions();
    } else if (DialogInfo) {
        // isHyperForeigner is copied to the dialog info before the call and read back afterwards,
        // so the button handler can change the report's flag. Without a dialog info, other names
        // do nothing.
        KxnReport *report = Report();
        if (report)
            DialogInfo->setProperty("isHyperForeigner", report->isHyperForeigner);
        QMetaObject::invokeMethod(DialogInfo, "HandleBtnClick", Qt::DirectConnection,
                                  Q_ARG(QObject *, FunctionToolbar()), Q_ARG(QString, btnName));
        if (report && DialogInfo)
            report->isHyperForeigner = DialogInfo->property("isHyperForeigner").toBool();
    }
}

void TKxnRptForm::ResetConditions()
{
    for (QObject *c : findChildren<QObject *>()) {
        if (auto *btn = qobject_cast<KxnBtnEdit *>(c)) {
            const QString table = btn->property("EditForTable").toString();
            const QString field = btn->property("EditForField").toString();
            const QString cnd = btn->property("EditForTableCnd").toString();
            if (table.isEmpty() || field.isEmpty())
                continue;
            // Button edits need both EditForTable and EditForField. Begin edits get the field's
            // minimum and end edits its maximum, under the EditForTableCnd condition.
            if (btn->editType() == KxnBtnEdit::kxbtedBegin)
                btn->setText(GetFieldMinValue(table, field, cnd).toString());
            else if (btn->editType() == KxnBtnEdit::kxbtedEnd)
                btn->setText(GetFieldMaxValue(table, field, cnd).toString());
        } else if (auto *date = qobject_cast<KxnDateEdit *>(c)) {
            const QString table = date->property("EditForTable").toString();
            const QString field = date->property("EditForField").toString();
            const QString cnd = date->property("EditForTableCnd").toString();
            // Today edits need no table. Begin and end dates are skipped without a table and a
            // field, and kxdtedNone edits keep their date.
            switch (date->editType()) {
            case KxnDateEdit::kxdtedToday: date->setDate(Clock::today()); break;
            case KxnDateEdit::kxdtedBegin:
                if (!table.isEmpty() && !field.isEmpty())
                    date->setDate(GetFieldMinDate(table, field, cnd).date());
                break;
            case KxnDateEdit::kxdtedEnd:
                if (!table.isEmpty() && !field.isEmpty())
                    date->setDate(GetFieldMaxDate(table, field, cnd).date());
                break;
            case KxnDateEdit::kxdtedNone: break;
            }
        }
    }
}

void TKxnRptForm::freePreview()
{
    if (PreviewForm) {
        // PreviewForm is cleared and the window disconnected before deletion, so its Closed signal
        // cannot reach PreviewClosed during the delete. processEvents then lets pending events run
        // before the next step.
        KxnRptPreviewWindow *preview = PreviewForm;
        PreviewForm = nullptr;
        preview->disconnect(this);
        delete preview;
        QCoreApplication::processEvents();
    }
}

KxnRptPreviewWindow *TKxnRptForm::CreatePreviewWindow()
{
    return new KxnRptPreviewWindow(this);
}

QString TKxnRptForm::PreviewCaption(const QString &templateFile) const
{
    KxnProcess *process = Process();
    // Spaces are removed from the caption. The text then adds the process name, company number,
    // user, the time as HH:mm:ss and the template file.
    QString caption = process ? process->Caption() : windowTitle();
    caption.remove(u' ');
    const KxEnv::Values env = KxEnv::current();
    return QStringLiteral("%1 (%2)   帐别:%3  使用者:%4  时间:%5  使用模板:%6")
        .arg(caption, process ? process->Name() : PrcName(), env.companyNr, env.loginUserId,
             Clock::now().time().toString(QStringLiteral("HH:mm:ss")), templateFile);
}

void TKxnRptForm::PreviewReport()
{
    freePreview();
    // In design mode a preview request opens the designer instead.
    if (isDesignMode) {
        DesignReport();
        return;
    }
    // isPreviewMode is set before LoadReport, so LoadRptSettings keeps the current printer for the
    // preview.
    isPreviewMode = true;
    if (!LoadReport())
        return;
    KxnReport *report = Report();
    report->BuildForeigners(SchemaTables);
    QPointer<KxnRptPreviewWindow> preview = CreatePreviewWindow();
    preview->SetCaption(PreviewCaption(report->TemplateFileName()));
    preview->SetReport(report);
    preview->SetPrintEnabled(permitted(QStringLiteral("P")));
    kx::PreviewCanvas *canvas = preview->Preview()->canvas();
    // Click and hover hooks are set only when the report allows drill-down. Hovering over any
    // object clears the hint when foreigners exist, and a drillable object gets a hand cursor and
    // its own hint.
    if (report->isForeignerOpenable) {
        canvas->OnObjectClick = [this](const kx::PreparedObject &o) { guarded([&] { OpenForeigner(o); }); };
        canvas->OnMouseOverObject = [this](const kx::PreparedObject &o, QString &hint, Qt::CursorShape &cursor) {
            if (Report() && Report()->ForeignerCount() > 0)
                hint.clear();
            if (ForeignerOf(o)) {
                cursor = Qt::PointingHandCursor;
                hint = QStringLiteral("开启资料");
            }
        };
    }
    // The print history is written once the pages went to the printer.
    preview->Preview()->OnPrinted = [this] { BeforePrintReport(); };
    preview->Preview()->OnPrintFailed = [this](const QString &message) { ShowKxnError(QStringLiteral("~~") + message); };
    preview->OnPageSetup = [this](const QPageLayout &layout) { guarded([&] { ApplyPageLayout(layout); }); };
    try {
        // If prepare fails, the new window is deleted before PreviewForm ever points at it, and
        // the error is rethrown.
        report->PrepareReport();
    } catch (const kx::ReportError &e) {
        delete preview.data();
        throw KxnRuntimeError(e.message());
    }
    // PreviewForm is set only after a successful prepare, and the Closed signal brings the form
    // back through PreviewClosed.
    PreviewForm = preview;
    preview->ShowReport(report->Prepared(), report->initialZoom());
    connect(preview, &KxnRptPreviewWindow::Closed, this, &TKxnRptForm::PreviewClosed);
    // The form is minimized and hidden while the preview shows.
    showMinimized();
    hide();
    KxnSystemInfo *info = SysInfo();
    KxnVarPack *bag = info ? info->Registry() : nullptr;
    const QString immediate = bag ? bag->GetValue(QLatin1String(KxReg::PRNIMMEDPRCNA)) : QString();
    KxnProcess *process = Process();
    // When the registry's PRNIMMEDPRCNA names this process, the entry is deleted, so it applies to
    // one preview only, and the preview is shown modal.
    if (process && !immediate.isEmpty() && immediate == process->Name()) {
        bag->DelVar(QLatin1String(KxReg::PRNIMMEDPRCNA));
        preview->ShowModal();
    } else {
        preview->show();
    }
}

void TKxnRptForm::ApplyPageLayout(const QPageLayout &layout)
{
    KxnReport *report = Report();
    if (!report)
        return;
    // Millimetres become tenths: an A4 page of 210 × 297 mm gives 2100 × 2970, and the margins are
    // converted the same way. A page size without a Windows id is set as custom paper.
    const QSizeF size = layout.pageSize().size(QPageSize::Millimeter);
    const int paper = layout.pageSize().windowsId();
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    for (kx::ReportPage *page : report->pages()) {
        page->setPaper(paper > 0 ? paper : int(kx::ReportPage::kCustomPaper), int(std::lround(size.width() * 10)),
                       int(std::lround(size.height() * 10)));
        page->setOrientation(layout.orientation() == QPageLayout::Landscape ? kx::ReportPage::Landscape
                                                                             : kx::ReportPage::Portrait);
        page->setMargins(int(std::lround(margins.left() * 10)), int(std::lround(margins.top() * 10)),
                         int(std::lround(margins.right() * 10)), int(std::lround(margins.bottom() * 10)));
    }
    // The report is prepared again, and an open preview is redrawn at its current zoom mode.
    try {
        report->PrepareReport();
    } catch (const kx::ReportError &e) {
        throw KxnRuntimeError(e.message());
    }
    if (PreviewForm)
        PreviewForm->ShowReport(report->Prepared(), PreviewForm->Preview()->zoomMode());
}

void TKxnRptForm::PreviewClosed()
{
    // This runs from the window's Closed signal, so the window is freed with deleteLater rather
    // than deleted inside its own signal.
    KxnRptPreviewWindow *preview = PreviewForm;
    PreviewForm = nullptr;
    // A drill-down record that is still open loses its callback into the closed preview.
    if (OpenedProcess)
        OpenedProcess->OnClose = nullptr;
    OpenedProcess = nullptr;
    if (KxnReport *report = Report())
        report->DoAfterPreview();
    showNormal();
    if (preview)
        preview->deleteLater();
}

void TKxnRptForm::PrintReport()
{
    // The print right is checked before the old preview is freed or anything is loaded.
    if (!permitted(QStringLiteral("P")))
        throw KxnRuntimeError(NoPrintRightText());
    freePreview();
    if (isDesignMode) {
        DesignReport();
        return;
    }
    // With isPreviewMode false, LoadRptSettings applies the configured printer.
    isPreviewMode = false;
    if (!LoadReport())
        return;
    KxnReport *report = Report();
    try {
        report->PrepareReport();
    } catch (const kx::ReportError &e) {
        throw KxnRuntimeError(e.message());
    }
    // The prepared pages go to the printer name that ApplyPrinter chose.
    m_printer->Print(report->Prepared(), report->PrinterName, {}, 1, false);
    // Recorded once printed: a print that fails leaves no history row.
    BeforePrintReport();
}

void TKxnRptForm::DesignReport()
{
    freePreview();
    // Whatever happens, design mode ends with the run and the caption comes back.
    struct EndDesign
    {
        TKxnRptForm *form;
        ~EndDesign()
        {
            if (form->isDesignMode) {
                form->isDesignMode = false;
                form->setWindowTitle(form->SavedCaption);
            }
        }
    } endDesign{this};
    // The designer is created before loading, so a missing designer fails before any template
    // work; EndDesign still leaves design mode on that failure.
    std::unique_ptr<KxnRptDesigner> designer = KxnRptDesigner::Create();
    if (!designer)
        throw KxnRuntimeError(QStringLiteral("报表设计器不存在，无法编辑报表格式！"));
    // The template is loaded as for a preview, so the settings keep the current printer.
    isPreviewMode = true;
    if (!LoadReport())
        return;
    if (KxnSystemInfo *info = SysInfo()) {
        designer->ShareMode = info->ShareMode;
        designer->SystemPath = info->GetSystemPath();
        designer->ExePath = info->GetExePath();
    }
    // The designer gets the form and its report, with the share mode and paths taken from SysInfo
    // when there is one.
    designer->DesignReport(*this, *Report());
}

void TKxnRptForm::ToggleDesignMode()
{
    // Entering design mode saves the caption and appends DesignSuffix; leaving it restores the
    // saved caption.
    if (!isDesignMode) {
        // The layout right belongs to a process: without one nobody may design.
        if (!Process() || !permitted(QStringLiteral("L")))
            throw KxnRuntimeError(NoLayoutRightText());
        SavedCaption = windowTitle();
        isDesignMode = true;
        setWindowTitle(SavedCaption + DesignSuffix());
    } else {
        isDesignMode = false;
        setWindowTitle(SavedCaption);
    }
}

void TKxnRptForm::LocateMasterERI(const QString &eri)
{
    // Only a record identifier goes into the condition.
    if (!KxnLauncher::IsValidERI(eri))
        return;
    for (KxnDBChain *chain : findChildren<KxnDBChain *>()) {
        kx::DataSource *source = chain->DataSourceMaster();
        if (!source || !source->dataSet())
            continue;
        // The ERI is pasted into the SQL text, hence the check above. Only the first chain with a
        // master data set gets the condition.
        ApplySQLWhere(source->dataSet(), QStringLiteral("ERI='%1'").arg(eri));
        return;
    }
}

// --- conditions --------------------------------------------------------------------------------

void TKxnRptForm::SaveConditions()
{
    // Passing false saves all conditions, while SaveSelectConditions passes true to save the
    // selection boxes only. Both write to the form's FileName.
    KxnRptConditions::Save(this, KxnRptConditions::FileName(this), false);
    ShowKxnMessage(QStringLiteral("储存完成."));
}

void TKxnRptForm::SaveSelectConditions()
{
    KxnRptConditions::Save(this, KxnRptConditions::FileName(this), true);
    ShowKxnMessage(QStringLiteral("储存完成."));
}

void TKxnRptForm::LoadConditions()
{
    KxnRptConditions::Load(this, KxnRptConditions::FileName(this));
}

void TKxnRptForm::SetAutoLoadCond()
{
    if (KxnProcess *process = Process())
        KxnRptAutoLoad::Set({process->Nr(), process->Name(), process->Caption(), rptLoginUser()});
}

void TKxnRptForm::CancelAutoLoadCond()
{
    KxnProcess *process = Process();
    // When Cancel returns false, the SharedRowText warning is shown.
    if (process && !KxnRptAutoLoad::Cancel({process->Nr(), process->Name(), process->Caption(), rptLoginUser()}))
        ShowKxnWarning(KxnRptAutoLoad::SharedRowText());
}

// --- drill-down --------------------------------------------------------------------------------

bool TKxnRptForm::ForeignerOf(const kx::PreparedObject &object, QString *forTable, QString *forField, QString *forCnd,
                              QString *value)
{
    KxnReport *report = Report();
    if (!report || !report->isForeignerOpenable)
        return false;
    // Trailing CR LF is trimmed from the object's text. An empty text, or no foreigner spec for
    // the object's name, means no drill-down. Each output pointer may be null.
    const QString text = TrimRightCRLF(object.text);
    const KxnReportForeignerSpec *spec = report->Foreigner(object.name);
    if (text.isEmpty() || !spec)
        return false;
    if (forTable)
        *forTable = spec->ForTable;
    if (forField)
        *forField = spec->ForField;
    if (forCnd)
        *forCnd = spec->ForCnd;
    if (value)
        *value = text;
    return true;
}

void TKxnRptForm::OpenForeigner(const kx::PreparedObject &object)
{
    QString table, field, cnd, value;
    if (!ForeignerOf(object, &table, &field, &cnd, &value))
        return;
    QPointer<KxnRptPreviewWindow> preview = PreviewForm;
    // The preview is minimized and events processed before the record opens. A failure, or no
    // process, brings the preview back maximized.
    if (preview)
        preview->showMinimized();
    QCoreApplication::processEvents();
    KxnProcess *process = nullptr;
    try {
        // A table of "*" treats the value as an ERI and opens it through the launcher; any other
        // table opens by key.
        if (table == QLatin1String("*")) {
            if (KxnLauncher *launcher = Launcher())
                process = launcher->OpenRecordByERI(value);
        } else {
            process = OpenForeignRecord(table, field, this, value, cnd);
        }
    } catch (...) {
        if (preview)
            preview->showMaximized();
        throw;
    }
    if (!process) {
        if (preview)
            preview->showMaximized();
        return;
    }
    OpenedProcess = process;
    // The preview is held by a QPointer, so the callback skips a preview already deleted. Clearing
    // OpenedProcess lets the form close again.
    process->OnClose = [this, preview](KxnProcess *) {
        OpenedProcess = nullptr;
        if (preview)
            preview->showMaximized();
    };
}

KxnProcess *TKxnRptForm::OpenForeignRecord(const QString &table, const QString &field, QObject *sender,
                                           const QString &value, const QString &cnd)
{
    // sender is not used, and without a launcher nothing opens.
    Q_UNUSED(sender);
    KxnLauncher *launcher = Launcher();
    return launcher ? launcher->OpenRecordByKey(table, field, cnd, value) : nullptr;
}

// --- keys and closing --------------------------------------------------------------------------

bool TKxnRptForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        // Only key presses on this form or its descendants within the same window count.
        const bool mine = w && (w == this || isAncestorOf(w)) && w->window() == window();
        // Ctrl with E (69) or with key code 101, the keypad's 5.
        const bool designKey = key->key() == Qt::Key_E
                               || (key->key() == Qt::Key_5 && key->modifiers().testFlag(Qt::KeypadModifier));
        // The design key is consumed, and errors from ToggleDesignMode go to the handler.
        if (mine && key->modifiers().testFlag(Qt::ControlModifier) && designKey) {
            guarded([this] { ToggleDesignMode(); });
            return true;
        }
    }
    return TKxnForm::eventFilter(watched, event);
}

void TKxnRptForm::closeEvent(QCloseEvent *event)
{
    // Closing is refused while a drill-down record opened from the preview is still open.
    if (OpenedProcess) {
        event->ignore();
        return;
    }
    TKxnForm::closeEvent(event);
}
