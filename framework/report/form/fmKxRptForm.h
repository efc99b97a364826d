#pragma once

// TKxnRptForm: the base window of every report process. A concrete report window
// derives from it and places on it a KxnReport, the condition edits the user fills,
// the data sets that feed the report (owned directly by the form) and a function
// toolbar (KxnNavigator) with the buttons "PREVIEW", "PRINT", "ALLRANGE" and "CLOSE".
//
// For each preview, print or design run the form loads its settings for the user and
// the machine (KxnRptSettings), picks the template (KxnRptTemplate), the printer and
// the paper, loads the template and hands it the report variables (KxnRptVariables):
//
//   PreviewReport   the prepared report in a preview window (drill-down links open
//                   records through the launcher); the form hides meanwhile
//   PrintReport     all pages once on the printer of the settings (right "P")
//   DesignReport    the report in the registered designer (KxnRptDesigner)
//   Ctrl+E          switches design mode (right "L"; refused without a process; Ctrl
//                   with key code 101, the keypad's 5, too):
//                   "PREVIEW" and "PRINT" then open the designer
//
// The caption button's menu saves and loads the query conditions per user
// (KxnRptConditions) and switches their automatic loading (KxnRptAutoLoad), which
// takes effect when the form is bound to its process.
//
// The printers are reached through a KxnRptPrinterBackend (KxnPrint until
// another is set). The report settings component (the first component of class
// "KxnRptDialogInfo", made through the class registry when the form has none) gets
// the toolbar commands the form does not handle: property isHyperForeigner, invokable
// HandleBtnClick(QObject *toolbar, QString name), Prepare() and property Navigator.

#include "framework/report/form/KxRptSettings.h"
#include "framework/report/print/KxRptPrinterBackend.h"
#include "framework/ui/forms/KxForm.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class KxnProcess;
class KxnReport;
class KxnRptDesigner;
class KxnRptPreviewWindow;
class QAction;
class QPageLayout;

namespace kx {
class PrintTable;
struct PreparedObject;
}

class TKxnRptForm : public TKxnForm
{
    Q_OBJECT
public:
    explicit TKxnRptForm(QWidget *parent = nullptr);
    ~TKxnRptForm() override;

    // The first KxnReport among the form's components.
    KxnReport *Report();
    KxnRptPrinterBackend *Printer() const { return m_printer.get(); }
    // The engine's print-table component the form offers (a data set as a table).
    kx::PrintTable *PrintTable() const { return m_printTable; }
    void SetPrinter(std::unique_ptr<KxnRptPrinterBackend> printer);

    QPointer<KxnRptPreviewWindow> PreviewForm;
    QPointer<QObject> DialogInfo;
    // Cost memos show only with the cost right and while this is set.
    bool isCostVisible = true;
    // Tables whose schemas the drill-down links took; released with the form.
    QStringList SchemaTables;
    KxnRptSettings Settings;
    bool isDesignMode = false;
    // Set by the preview and design runs, clear for direct printing.
    bool isPreviewMode = false;
    bool isApplyPrinter = true;
    // The user holds the cost right "C" of the process (known once the form has one).
    bool isCostPermitted = false;
    int ArtLineCount = 0;
    QString SavedCaption;
    // A process opened by drill-down from the preview; the form does not close while
    // it is open.
    QPointer<KxnProcess> OpenedProcess;
    // Fired at the end of every settings load (the report settings component applies
    // the user's choices there).
    std::function<void(TKxnRptForm *form)> OnRptSettingsLoaded;
    // A template folder the report settings chose; honoured for users with the layout
    // right "L" besides the report folder.
    QString ChosenTemplateFolder;

    // The items the form adds to its caption button's menu.
    QAction *ItemSaveAll = nullptr;
    QAction *ItemSaveSelect = nullptr;
    QAction *ItemLoadConditions = nullptr;
    QAction *ItemSetAutoLoad = nullptr;
    QAction *ItemCancelAutoLoad = nullptr;

    virtual void SetReportVars();
    // Loads settings and template for a run; false without a report. Raises
    // KxnRuntimeError when no template file exists.
    virtual bool LoadReport();
    virtual void LoadRptSettings();
    virtual void ApplyRptSettings();
    virtual void ApplyPrinter();
    virtual void LoadPaperSize();
    virtual void ApplyPaper(int paperNr);
    // Sends "BeforePrintReport" to the form (its print history); run once a print
    // has gone to the printer, never before a print that may fail.
    virtual void BeforePrintReport();
    virtual void ShowReportForm();
    // "ALLRANGE": range edits to the whole range of their columns, today's date edits
    // to today.
    virtual void ResetConditions();
    virtual void PreviewReport();
    virtual void PrintReport();
    virtual void DesignReport();
    // Shows the record of that ERI in the master query of the form's first chain.
    virtual void LocateMasterERI(const QString &eri);
    virtual void SaveConditions();
    virtual void SaveSelectConditions();
    virtual void AdjustFieldSizes();
    virtual KxnProcess *OpenForeignRecord(const QString &table, const QString &field, QObject *sender,
                                          const QString &value, const QString &cnd);

    void LoadConditions();
    void SetAutoLoadCond();
    void CancelAutoLoadCond();
    // The preview's page setup: the template's pages take the paper, orientation and
    // margins, and the preview shows the report filled again.
    void ApplyPageLayout(const QPageLayout &layout);
    // A toolbar command ("PREVIEW", "PRINT", "CLOSE", "ALLRANGE"; others go to the
    // report settings component).
    void DoCommand(const QString &btnName);
    // Ctrl+E: design mode on (layout right needed) or off.
    void ToggleDesignMode();
    void PreviewClosed();

    // Drill-down in the preview: the link of a clicked object (its value trimmed),
    // false when it has none; the hint and cursor over it; the click.
    bool ForeignerOf(const kx::PreparedObject &object, QString *forTable = nullptr, QString *forField = nullptr,
                     QString *forCnd = nullptr, QString *value = nullptr);
    void OpenForeigner(const kx::PreparedObject &object);

    // The preview's caption for the template file.
    QString PreviewCaption(const QString &templateFile) const;
    // The folders templates may load from.
    QStringList TemplateFolders() const;

    static QString NoPrintRightText() { return QStringLiteral("您无打印报表之权限，请洽系统管理者！"); }
    static QString NoLayoutRightText() { return QStringLiteral("您无修改报表格式之权限，请洽系统管理者！"); }
    static QString DesignSuffix() { return QStringLiteral(" (-> 编辑报表格式)"); }

protected:
    void AfterConstruction() override;
    void HandleMsg(QObject *sender, const QString &msg, const QVariant &arg, int &result) override;
    void Activate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The preview window of a run (a program may show its own).
    virtual KxnRptPreviewWindow *CreatePreviewWindow();

private:
    void bindToProcess();
    void freePreview();
    void addMenuItems();
    bool permitted(const QString &letter) const;
    void guarded(const std::function<void()> &action);

    QPointer<KxnReport> m_report;
    kx::PrintTable *m_printTable = nullptr;
    std::unique_ptr<KxnRptPrinterBackend> m_printer;
    QByteArray m_logoBlob;
    bool m_logoRead = false;
};
