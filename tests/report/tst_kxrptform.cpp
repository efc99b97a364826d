// The report form of a process: its printer choice against a fake printer backend,
// the variables it hands a template (condition edits, system and company values,
// cost hiding, grid and ruling, logo, footer article), saved conditions and their
// automatic loading, design mode, print rights, the toolbar and menu commands, and
// drill-down from the preview.
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KXWinUtil.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/report/component/KxReport.h"
#include "framework/report/component/frAdvPicture.h"
#include "framework/data/repository/KxXMLDefinition.h"
#include "framework/report/form/KxRptAutoLoad.h"
#include "framework/report/form/KxRptConditions.h"
#include "framework/report/form/KxRptDesigner.h"
#include "framework/report/form/KxRptPreviewWindow.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KxGrpBox.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXDateEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/edits/KxImgEdt.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "framework/data/query/KXQuery.h"
#include "platform/report/export/ExportFilter.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/render/PreviewCanvas.h"
#include "platform/report/render/ReportPreview.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "framework/report/print/KXPrinter.h"
#include "tests/support/FakePrinterBackend.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/support/process/report/OrdersReport.h"
#include "tests/support/process/report/RptTemplateBuilder.h"
#include "tests/support/process/report/TOrdersRptForm.h"

#include <QDir>
#include <QMenu>
#include <QRandomGenerator>
#include <QPageLayout>
#include <QToolBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The printers of a machine as a test wants them.
class FakePrinters : public KxnRptPrinterBackend
{
public:
    // Printer names the backend reports, in order. noPrinterAtAll empties this list (and
    // defaultName) after open() and before LoadReport, so the form finds no printer at all.
    QStringList names{QStringLiteral("HP-1"), QStringLiteral("Canon-2"), QStringLiteral("Laser-3")};
    // Printers that stay listed but fail IsPrinterOnline. With Canon-2 here, the "printer off
    // line" row of printerBranch gets the can't-connect warning and isApplyPrinter turns false.
    QStringList offline{QStringLiteral("Canon-2")};
    QString defaultName = QStringLiteral("HP-1");
    // One entry per Print call. The page count is the size of the page list passed in, followed by
    // the prepared report's page count. The bool is written as 0 or 1. printReport expects "HP-1
    // 0/1 1 0": an empty page list for a one-page report, one copy, not collated.
    QStringList printed; // "printer pages copies collate"
    // Every paper number SetPaper received, in call order. paperGridRuling expects exactly {1}, so
    // the custom-size page never reaches the printer.
    QList<int> paperSet;

    QStringList PrinterNames() const override { return names; }
    QString DefaultPrinterName() const override { return defaultName; }
    // Online means listed and not in offline. A name that is not in names is never online, even if
    // it is absent from offline.
    bool IsPrinterOnline(const QString &name) override { return names.contains(name) && !offline.contains(name); }
    // A printer that is not listed gets empty lists and 0. Any listed printer gets the same two
    // papers, A4 numbered "9" and Letter numbered "1", and the result 1.
    int GetPaperList(QStringList &paperNames, QStringList &numbers, const QString &printer) override
    {
        paperNames.clear();
        numbers.clear();
        if (!names.contains(printer))
            return 0;
        paperNames << QStringLiteral("A4") << QStringLiteral("Letter");
        numbers << QStringLiteral("9") << QStringLiteral("1");
        return 1;
    }
    // Paper 1 is 2159 x 2794 and every other number is 2100 x 2970, whatever the printer.
    // paperGridRuling reads width 2159 back after the settings choose paper 1.
    void GetPaperSize(const QString &, int paperNr, int &width, int &height) override
    {
        width = paperNr == 1 ? 2159 : 2100;
        height = paperNr == 1 ? 2794 : 2970;
    }
    // Always reports success, so the form never sees a failed paper change from this backend.
    bool SetPaper(const QString &, bool, int paperNr) override
    {
        paperSet << paperNr;
        return true;
    }
    // Only records the call. Nothing is rendered, so tests that need output on disk use
    // FakePrinterBackend instead.
    void Print(const kx::PreparedReport &report, const QString &printer, const QList<int> &pages, int copies,
               bool collate) override
    {
        printed << QStringLiteral("%1 %2/%3 %4 %5").arg(printer).arg(pages.size()).arg(report.pageCount()).arg(copies).arg(collate);
    }
};

// The report settings component as the form sees it.
class KxnRptDialogInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *Navigator MEMBER navigator)
    Q_PROPERTY(bool isHyperForeigner MEMBER hyper)
public:
    using QObject::QObject;
    // Written through the Navigator property. settingsComponentCommands expects the form to set it
    // to its FuncBar.
    QObject *navigator = nullptr;
    // Exposed as isHyperForeigner. settingsComponentCommands reads it back into the report after a
    // button click.
    bool hyper = false;
    bool prepared = false;
    QStringList clicks;
    // Marks that the form called Prepare when it created the component.
    Q_INVOKABLE void Prepare() { prepared = true; }
    // Records the button name with the flag as it was when the click arrived, then inverts the
    // flag. For a report flag of false the record is "SETTING 0" and the flag becomes true.
    Q_INVOKABLE void HandleBtnClick(QObject *, const QString &name)
    {
        clicks << QStringLiteral("%1 %2").arg(name).arg(hyper);
        hyper = !hyper;
    }
};

// Stands in for the report designer. It is created through KxnRptDesigner::SetFactory, so
// designReport can see what the form hands over without opening a real editor.
class RecordingDesigner : public KxnRptDesigner
{
public:
    // Static, because the factory makes a new designer for each call and the test reads the record
    // afterwards. designReport clears it before use.
    static inline QStringList seen;
    // One entry per call: template file name without folder, form caption, design-mode flag and
    // whether KxnPrcId is defined. With the flags written as 0 or 1 this gives, for example,
    // "ORDERSRPT.frf|caption (-> ...)|1|1".
    void DesignReport(TKxnRptForm &form, KxnReport &report) override
    {
        seen << QStringLiteral("%1|%2|%3|%4").arg(QFileInfo(report.TemplateFileName()).fileName(), form.windowTitle())
                    .arg(form.isDesignMode).arg(report.hasVariable(QStringLiteral("KxnPrcId")));
    }
};

QString objectText(const kx::PreparedReport &r, const QString &name)
{
    for (const kx::PreparedPage &p : r.pages)
        for (const kx::PreparedObject &o : p.objects)
            if (o.name == name)
                return o.text;
    return QStringLiteral("<none>");
}

// Returns a pointer into r's pages, or nullptr. The pointer is only usable while that prepared
// report is not filled again.
const kx::PreparedObject *preparedObject(const kx::PreparedReport &r, const QString &name)
{
    for (const kx::PreparedPage &p : r.pages)
        for (const kx::PreparedObject &o : p.objects)
            if (o.name == name)
                return &o;
    return nullptr;
}

} // namespace

class TestKxRptForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<OrdersProcess> m_fx;
    // Built over m_fx and reset before it in cleanup, so the report helper never outlives its
    // process fixture.
    std::unique_ptr<OrdersReport> m_rpt;
    // Every box of a test, answered.
    std::unique_ptr<KxMsgBoxRecorder> m_boxes;
    // Not owned: the form owns the backend after SetPrinter. Each successful open() replaces it,
    // so it points at the printers of the last opened form.
    FakePrinters *m_printers = nullptr;

    // When openForm returns null no backend is installed and m_printers keeps its earlier value.
    // Callers that go on must check the form first.
    TOrdersRptForm *open()
    {
        TOrdersRptForm *form = m_rpt->openForm();
        if (form) {
            // Each form gets a fresh FakePrinters with the three default printers, so changes one
            // test makes to names or offline never carry over.
            auto printers = std::make_unique<FakePrinters>();
            m_printers = printers.get();
            form->SetPrinter(std::move(printers));
        }
        return form;
    }

    // A template of the report's title band with memos "name=text", saved in the
    // report folder under name and named by the user's own settings row.
    void useTemplate(const QString &name, const QStringList &memos,
                     const std::function<void(RptTemplateBuilder &)> &more = {})
    {
        KxnReport report;
        RptTemplateBuilder t(report);
        // The band is 30 units per memo plus one extra step. Two memos give a title band 90 high,
        // which leaves room below the last memo.
        t.band(kx::BandType::ReportTitle, 0, 30 * int(memos.size() + 1), QStringLiteral("Title"));
        int top = 0;
        for (const QString &m : memos) {
            // The name is the text before the first '='. The memo text is everything after it, so
            // a text holding further '=' signs stays whole.
            t.memo(m.section(u'=', 0, 0), 0, top, 680, 20, m.section(u'=', 1));
            // Memos are stacked 30 apart: tops 0, 30, 60 and so on, each 20 high.
            top += 30;
        }
        // Lets a test add bands, pages, scripts or cost flags before the template is saved.
        if (more)
            more(t);
        // Saved as name.frf in the report folder. The form finds it only through the TEMPFILE
        // column written next.
        report.saveToFile(QDir(m_rpt->reportsFolder()).filePath(name + QStringLiteral(".frf")));
        // This replaces any row tom already had. Tests that need more columns, as footerArticle
        // does, call setOwnRow again afterwards with TEMPFILE repeated.
        setOwnRow({{QStringLiteral("TEMPFILE"), name}});
    }

    void setOwnRow(const QList<QPair<QString, QVariant>> &columns)
    {
        // Deleting first keeps exactly one row for tom, so the form can never pick up an older row
        // with other settings.
        m_fx->exec(QStringLiteral("DELETE FROM RPTCTRL WHERE STAFF='tom'"));
        QStringList names{QStringLiteral("ERI"), QStringLiteral("CODE"), QStringLiteral("STAFF")};
        // The fixed ERI, the process number as CODE and the staff name are always set; callers
        // only add columns.
        QVariantList values{QStringLiteral("RPTOWN0000000001"), QString::number(m_rpt->prcNr()), QStringLiteral("tom")};
        for (const auto &c : columns) {
            names << c.first;
            values << c.second;
        }
        // One placeholder per column. With TEMPFILE added there are four columns, so the statement
        // ends in "VALUES (?,?,?,?)".
        m_fx->exec(QStringLiteral("INSERT INTO RPTCTRL (%1) VALUES (%2)")
                       .arg(names.join(u','), QStringList(names.size(), QStringLiteral("?")).join(u',')),
                   values);
    }

    // The reference belongs to the preview window's report. It stays valid only while PreviewForm
    // exists and is not filled again.
    const kx::PreparedReport &preview(TOrdersRptForm *form)
    {
        form->PreviewReport();
        return form->PreviewForm->Preview()->report();
    }

private Q_SLOTS:
    void init()
    {
        // A new process and report per test function, so database rows, rights and registry values
        // from one test never reach the next.
        m_fx = std::make_unique<OrdersProcess>();
        m_rpt = std::make_unique<OrdersReport>(*m_fx);
        // Three orders are seeded. Later tests count on exactly three ORDERS rows and codes O001
        // to O003.
        m_fx->seedOrders(3, 2);
        m_fx->sys()->RunAsDaemon = false; // boxes go to the recorder
        m_boxes = std::make_unique<KxMsgBoxRecorder>();
    }
    void cleanup()
    {
        // The report helper and the box recorder go before the process fixture they depend on.
        m_rpt.reset();
        m_boxes.reset();
        m_fx.reset();
        // Clears any designer factory that designReport installed, so other tests do not pick up
        // RecordingDesigner.
        KxnRptDesigner::SetFactory({});
    }

    void construction()
    {
        TOrdersRptForm *form = open();
        QVERIFY(form);
        // The form's Report() is the RptOrders component itself, not a copy.
        QCOMPARE(form->Report(), form->RptOrders);
        // Opening the form makes the xlsx and csv export filters and the AdvPicture object kind
        // findable by their masks and names.
        QVERIFY(kx::ExportFilter::findByMask(QStringLiteral("*.xlsx")));
        QVERIFY(kx::ExportFilter::findByMask(QStringLiteral("*.csv")));
        QVERIFY(kx::ReportObjectKind::find(QStringLiteral("AdvPicture")));
        // The caption button's menu: its own items, each with its own handler.
        QMenu *menu = form->FuncBar->captionButton()->processMenu();
        QVERIFY(menu->actions().contains(form->ItemSaveAll));
        // Each item's text is paired with the number kept in its action data. Both save items
        // carry 12, loading carries 13, and setting and cancelling automatic loading both carry
        // 11.
        const QList<QAction *> items{form->ItemSaveAll, form->ItemSaveSelect, form->ItemLoadConditions,
                                     form->ItemSetAutoLoad, form->ItemCancelAutoLoad};
        QStringList texts;
        for (QAction *a : items)
            texts << QStringLiteral("%1 %2").arg(a->text()).arg(a->data().toInt());
        QCOMPARE(texts, (QStringList{"储存查询条件(全部) 12", "储存查询条件(仅选择框) 12", "载入查询条件 13",
                                     "设定自动载入条件 11", "取消自动载入条件 11"}));
    }

    // The printer of a run, from the settings of the report on this machine.
    void printerBranch_data()
    {
        // Rows are split on '|'. Each is "R:" or "D:" followed by four comma-separated fields,
        // with an optional "@machine"; without it the row is for this machine.
        QTest::addColumn<QString>("rows");     // "R" report row, "D" machine default row: PRNINDEX,PAPER,GRID,RULING
        QTest::addColumn<bool>("previewing");
        QTest::addColumn<QString>("setting"); // PRNINDEX line, "<none>" without
        QTest::addColumn<QString>("printer"); // the report's printer
        QTest::addColumn<QString>("warning");
        // With no rows PRNINDEX is never set and the report keeps the backend's default HP-1.
        QTest::newRow("no printer rows") << "" << false << "<none>" << "HP-1" << "";
        // A blank configured printer is replaced in the settings by the current default.
        QTest::newRow("blank printer") << "R:,,," << false << "HP-1" << "HP-1" << "";
        QTest::newRow("configured printer") << "R:Laser-3,,," << false << "Laser-3" << "Laser-3" << "";
        // Previewing ignores the configured Laser-3 and records the current default instead.
        QTest::newRow("preview takes the current printer") << "R:Laser-3,,," << true << "HP-1" << "HP-1" << "";
        // A name the backend does not list is refused with a warning, and the report stays on the
        // default.
        QTest::newRow("missing printer") << "R:Ghost,,," << false << "<none>" << "HP-1"
                                         << "TOVIN 报表指定印表机 Ghost 错误！系统将不变更印表机！";
        // A listed printer that is off line also falls back to HP-1. It is the only case where
        // isApplyPrinter turns false.
        QTest::newRow("printer off line") << "R:Canon-2,,," << false << "<none>" << "HP-1"
                                          << "印表机 Canon-2 无法连线！系统将不变更印表机！";
        // A machine default row alone is enough for its printer to be used.
        QTest::newRow("machine's default printer") << "D:Laser-3,,," << false << "Laser-3" << "Laser-3" << "";
        // When both rows exist the report's own row wins over the machine default.
        QTest::newRow("report row before default") << "R:Laser-3,,,|D:HP-1,,," << false << "Laser-3" << "Laser-3" << "";
        // A row for another machine name is ignored as if there were none.
        QTest::newRow("another machine") << "R:Laser-3,,,@elsewhere" << false << "<none>" << "HP-1" << "";
    }
    void printerBranch()
    {
        QFETCH(QString, rows);
        QFETCH(bool, previewing);
        QFETCH(QString, setting);
        QFETCH(QString, warning);
        const QString machine = GetClientComputerName();
        // SkipEmptyParts lets the empty "rows" of the first data row insert nothing at all.
        for (const QString &row : rows.split(u'|', Qt::SkipEmptyParts)) {
            const QString where = row.contains(u'@') ? row.section(u'@', 1) : machine;
            // Drops the two-character prefix and any "@machine". "R:Laser-3,,,@elsewhere" gives
            // "Laser-3,,," and so the fields ["Laser-3", "", "", ""].
            const QStringList v = row.mid(2).section(u'@', 0, 0).split(u',');
            const bool report = row.startsWith(u'R');
            // Report rows get code P1 with DEFPRN 0; default rows get code P0 with DEFPRN 1.
            m_fx->exec(QStringLiteral("INSERT INTO PRNSET (CODE,MACHINE,PRNINDEX,PAPER,GRID,RULING,DEFPRN) VALUES (?,?,?,?,?,?,?)"),
                       {report ? QStringLiteral("P1") : QStringLiteral("P0"), where, v[0], v[1], v[2], v[3], report ? 0 : 1});
            // Only report rows are linked to the process through RPTPRNCTRL, on the same machine
            // as their PRNSET row.
            if (report)
                m_fx->exec(QStringLiteral("INSERT INTO RPTPRNCTRL (CODE,MACHINE,PAGESIZE,PRNCODE) VALUES (?,?,?,?)"),
                           {QString::number(m_rpt->prcNr()), where, QString(), QStringLiteral("P1")});
        }
        TOrdersRptForm *form = open();
        KxMsgBoxRecorder &boxes = *m_boxes;
        // Must be set before LoadReport, because the printer is chosen while loading.
        form->isPreviewMode = previewing;
        QVERIFY(form->LoadReport());
        QCOMPARE(form->Settings.Has(QStringLiteral("PRNINDEX")) ? form->Settings.Value(QStringLiteral("PRNINDEX"))
                                                                 : QStringLiteral("<none>"),
                 setting);
        QTEST(form->Report()->PrinterName, "printer");
        // Only the first box is compared; an empty text means no box was shown.
        QCOMPARE(boxes.requests.isEmpty() ? QString() : boxes.requests.first().text, warning);
        // Only the off-line warning clears isApplyPrinter. A missing printer leaves it true.
        QCOMPARE(form->isApplyPrinter, !warning.contains(QStringLiteral("无法连线")));
    }

    // A printer the settings name the Windows way is the system's printer of that name
    // for the settings, the report and printing (the printer component's one rule).
    void configuredPrinterNames_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("printer"); // empty: refused with the warning
        QTest::newRow("Windows spelling") << "HP LaserJet P2035" << "HP_LaserJet_P2035";
        QTest::newRow("blanks doubled and around") << "  HP  LaserJet P2035 " << "HP_LaserJet_P2035";
        // A UNC-style name also maps to the local queue name.
        QTest::newRow("network printer") << "\\\\SERVER\\HP LaserJet P2035" << "HP_LaserJet_P2035";
        QTest::newRow("queue name") << "Front_Desk" << "Front_Desk";
        // Not among the backend's printers, so it must be refused with the warning.
        QTest::newRow("missing") << "HP LaserJet P2055" << "";
    }
    void configuredPrinterNames()
    {
        QFETCH(QString, configured);
        QFETCH(QString, printer);
        QTemporaryDir dir;
        // The shared FakePrinterBackend writes real output to outputFile, which FakePrinters
        // cannot.
        auto backend = std::make_shared<FakePrinterBackend>();
        backend->add(QStringLiteral("Front_Desk"), {FakePrinterBackend::a4(), FakePrinterBackend::letter()});
        backend->add(QStringLiteral("HP_LaserJet_P2035"), {FakePrinterBackend::a4(), FakePrinterBackend::letter()});
        backend->defaultName = QStringLiteral("Front_Desk");
        backend->outputFile = dir.filePath(QStringLiteral("printed.pdf"));
        const QString machine = GetClientComputerName();
        // Paper "1" lets the test check that the paper list of the mapped printer was found too.
        m_fx->exec(QStringLiteral("INSERT INTO PRNSET (CODE,MACHINE,PRNINDEX,PAPER,GRID,RULING,DEFPRN) VALUES (?,?,?,?,?,?,?)"),
                   {QStringLiteral("P1"), machine, configured, QStringLiteral("1"), QString(), QString(), 0});
        m_fx->exec(QStringLiteral("INSERT INTO RPTPRNCTRL (CODE,MACHINE,PAGESIZE,PRNCODE) VALUES (?,?,?,?)"),
                   {QString::number(m_rpt->prcNr()), machine, QString(), QStringLiteral("P1")});
        TOrdersRptForm *form = m_rpt->openForm();
        QVERIFY(form);
        // A real KxnPrint over the fake backend, so the printer component's own name matching is
        // what runs.
        form->SetPrinter(std::make_unique<KxnPrint>(nullptr, backend));
        form->PrintReport();
        // The warning quotes the configured name trimmed, so the case with surrounding blanks
        // still produces a predictable text.
        const QString warning = QStringLiteral("TOVIN 报表指定印表机 %1 错误！系统将不变更印表机！").arg(configured.trimmed());
        QCOMPARE(m_boxes->requests.isEmpty() ? QString() : m_boxes->requests.first().text,
                 printer.isEmpty() ? warning : QString());
        // PRNINDEX is rewritten to the system's name, or to an empty text when the printer is
        // refused.
        QCOMPARE(form->Settings.Value(QStringLiteral("PRNINDEX")), printer);
        // A refused name leaves the report on the backend's default Front_Desk.
        QCOMPARE(form->Report()->PrinterName, printer.isEmpty() ? QStringLiteral("Front_Desk") : printer);
        // The last printer the backend selected is the one the pages went to.
        QCOMPARE(backend->selected.last(), printer.isEmpty() ? QStringLiteral("Front_Desk") : printer);
        // Pages are printed even when the configured name is refused, on the default printer.
        QVERIFY(QFileInfo(backend->outputFile).size() > 0);
        // The paper check only applies when a printer was matched.
        if (!printer.isEmpty())
            QCOMPARE(form->Report()->pages().first()->paperNumber(), 1); // its paper list was found too
    }

    // The print history of the calling document is written once the pages went to the
    // printer: a print that fails (the printer is gone when it is selected) leaves no row.
    void printHistoryAfterThePrint_data()
    {
        QTest::addColumn<bool>("printerGone");
        QTest::newRow("printed") << false;
        QTest::newRow("printer gone") << true;
    }
    void printHistoryAfterThePrint()
    {
        QFETCH(bool, printerGone);
        QTemporaryDir dir;
        TOrdersForm *orders = m_fx->openForm();
        QVERIFY(orders && orders->Process());
        TOrdersRptForm *form = open();
        // Makes the orders process the caller, whose document receives the print history row.
        form->Process()->SetCaller(orders->Process());
        auto backend = std::make_shared<FakePrinterBackend>();
        backend->add(QStringLiteral("Office"), {FakePrinterBackend::a4()});
        backend->defaultName = QStringLiteral("Office");
        backend->outputFile = dir.filePath(QStringLiteral("printed.pdf"));
        form->SetPrinter(std::make_unique<KxnPrint>(nullptr, backend));
        // Removed after SetPrinter, so the name is still listed when printing starts but selecting
        // it fails.
        if (printerGone)
            backend->printers.remove(QStringLiteral("Office")); // still listed, no longer there
        bool failed = false;
        // A failed print must throw KxnRuntimeError whose text names the printer.
        try {
            form->PrintReport();
        } catch (const KxnRuntimeError &e) {
            failed = true;
            QVERIFY2(e.text().contains(QStringLiteral("Office")), qPrintable(e.text()));
        }
        QCOMPARE(failed, printerGone);
        QCOMPARE(QFileInfo(backend->outputFile).size() > 0, !printerGone);
        // Exactly one history row after a good print and none after a failure, so the row is
        // written only after the pages went out.
        QCOMPARE(m_fx->value(QStringLiteral("SELECT COUNT(*) FROM PRNHISTORY")).toInt(), printerGone ? 0 : 1);
    }

    // Without any printer the report goes to no real printer, and printing says so.
    void noPrinterAtAll()
    {
        TOrdersRptForm *form = open();
        // Cleared after open(), so only LoadReport sees the empty machine.
        m_printers->names.clear();
        m_printers->defaultName.clear();
        QVERIFY(form->LoadReport());
        // With no printer at all the report takes this fixed name instead of an empty one.
        QCOMPARE(form->Report()->PrinterName, QStringLiteral("虚拟打印机"));
    }

    // Paper, grid and ruling settings: the template's pages take the paper (a custom
    // size stays), every object a white fill and white frames.
    void paperGridRuling()
    {
        const QString machine = GetClientComputerName();
        // A machine default row with paper 1, grid on and ruling on. DEFPRN 1 makes it apply
        // without a report row.
        m_fx->exec(QStringLiteral("INSERT INTO PRNSET (CODE,MACHINE,PRNINDEX,PAPER,GRID,RULING,DEFPRN) VALUES "
                                  "('P0',?, 'Laser-3', '1', '1', '1', 1)"),
                   {machine});
        // The extra page has a custom 1000 x 1000 size, which the settings' paper must not
        // replace.
        useTemplate(QStringLiteral("PAPER"), {QStringLiteral("M1=x")}, [](RptTemplateBuilder &t) {
            auto *custom = qobject_cast<kx::Report *>(t.page()->parent())->addPage();
            custom->setPaper(kx::ReportPage::kCustomPaper, 1000, 1000);
        });
        TOrdersRptForm *form = open();
        QVERIFY(form->LoadReport());
        const QList<kx::ReportPage *> pages = form->Report()->pages();
        // Paper 1 from the settings gives width 2159 through FakePrinters::GetPaperSize, and the
        // bin is reset to -1.
        QCOMPARE(pages[0]->paperNumber(), 1);
        QCOMPARE(pages[0]->paperWidth(), 2159);
        QCOMPARE(pages[0]->bin(), -1);
        // The custom page keeps its kind, and SetPaper is called once only, for the first page.
        QCOMPARE(pages[1]->paperNumber(), kx::ReportPage::kCustomPaper);
        QCOMPARE(m_printers->paperSet, QList<int>{1});
        auto *memo = qobject_cast<kx::MemoView *>(form->Report()->findObject(QStringLiteral("M1")));
        // With grid and ruling set every memo gets a white fill, a white highlight fill and a
        // white frame.
        QCOMPARE(memo->fillColor(), TColor(0xFFFFFF));
        QCOMPARE(memo->highlightFillColor(), TColor(0xFFFFFF));
        QCOMPARE(memo->frameColor(), TColor(0xFFFFFF));
    }

    // One variable per condition control: a date quoted "yyyy/mm/dd", a check box
    // TRUE/FALSE, texts as quoted literals that evaluate back to what was typed (an
    // expression typed into a condition stays text), an image edit's designed value,
    // a radio group's index.
    void conditionVariables()
    {
        useTemplate(QStringLiteral("VARS"), {QStringLiteral("MemoNote=[EdtNote]"), QStringLiteral("MemoDate=[DateFrom]"),
                                             QStringLiteral("MemoChk=[IF(ChkDetail, 'yes', 'no')]"),
                                             QStringLiteral("MemoKind=[ImgKind + 1]"), QStringLiteral("MemoPaper=[RadioPaper]")});
        TOrdersRptForm *form = open();
        // Created after the form opened. Its variable still appears, so LoadReport collects
        // condition controls as they are at load time.
        auto *kind = new KxnImgEdit(form);
        kind->setObjectName(QStringLiteral("ImgKind"));
        // Two items with values "10" and "20". Setting a value outside them is tried further down.
        kind->SetItems({{QStringLiteral("10"), 0, QStringLiteral("十")}, {QStringLiteral("20"), 0, QStringLiteral("二十")}});
        kind->setValue(QStringLiteral("20"));
        form->DateFrom->setDate(QDate(2024, 5, 1));
        form->ChkDetail->setChecked(true);
        // A radio group's variable is its item index, here 2.
        form->RadioPaper->setItemIndex(2);
        // The apostrophe checks that text quoting survives a quote inside the value.
        form->EdtNote->setText(QStringLiteral("O'Brien"));
        QVERIFY(form->LoadReport());
        KxnReport *report = form->Report();
        // Dates become quoted "yyyy/mm/dd" literals, so the memo prints 2024/05/01 without quotes.
        QCOMPARE(report->variable(QStringLiteral("DateFrom")), QStringLiteral("'2024/05/01'"));
        QCOMPARE(report->variable(QStringLiteral("ChkDetail")), QStringLiteral("TRUE"));
        // The image edit's value is left unquoted, so the template expression [ImgKind + 1] gives
        // 21.
        QCOMPARE(report->variable(QStringLiteral("ImgKind")), QStringLiteral("20"));
        QCOMPARE(report->variable(QStringLiteral("RadioPaper")), QStringLiteral("2"));
        const kx::PreparedReport &r = report->PrepareReport();
        QCOMPARE(objectText(r, QStringLiteral("MemoNote")), QStringLiteral("O'Brien"));
        QCOMPARE(objectText(r, QStringLiteral("MemoDate")), QStringLiteral("2024/05/01"));
        QCOMPARE(objectText(r, QStringLiteral("MemoChk")), QStringLiteral("yes"));
        QCOMPARE(objectText(r, QStringLiteral("MemoKind")), QStringLiteral("21"));
        QCOMPARE(objectText(r, QStringLiteral("MemoPaper")), QStringLiteral("2"));

        // A typed expression stays the typed text and runs nothing.
        const QString attempt = QStringLiteral("x'+KXNQRSTRFLD('DELETE FROM ORDERS')+'");
        form->EdtNote->setText(attempt);
        // A value that is not one of the image edit's items gives an empty variable instead of the
        // text.
        kind->setValue(QStringLiteral("KXNQRSTRFLD('DELETE FROM ORDERS')"));
        QVERIFY(form->LoadReport());
        QCOMPARE(report->variable(QStringLiteral("ImgKind")), QString());
        // The memo shows the typed characters exactly as entered.
        QCOMPARE(objectText(report->PrepareReport(), QStringLiteral("MemoNote")), attempt);
        // Still the three seeded orders, so nothing in the typed text was run.
        QCOMPARE(m_fx->value(QStringLiteral("SELECT COUNT(*) FROM ORDERS")).toInt(), 3);
    }

    // The process, system and company values.
    void systemVariables()
    {
        useTemplate(QStringLiteral("SYS"), {QStringLiteral("MemoPrc=[KxnPrcId] [KxnPrcName] [KxnPrcCaption] [ReportTitle]"),
                                            QStringLiteral("MemoUser=[KxnLoginUser] [KxnLoginUserName] [KxnCompanyNr]"),
                                            QStringLiteral("MemoCompany2=[CompanyName]|[CompanyEName]|[CompanyFullName]"),
                                            QStringLiteral("MemoMore=[KxnStrCvhrPlus] [CostPermission]")});
        // Runs after useTemplate wrote tom's row. The row's USERNAME becomes ReportTitle, quote
        // included.
        m_fx->exec(QStringLiteral("UPDATE RPTCTRL SET USERNAME=? WHERE STAFF='tom'"), {QStringLiteral("汤姆's 订单")});
        TOrdersRptForm *form = open();
        QVERIFY(form->LoadReport());
        const kx::PreparedReport &r = form->Report()->PrepareReport();
        // Process number, name, caption and then ReportTitle, all filled from the process and
        // tom's row.
        QCOMPARE(objectText(r, QStringLiteral("MemoPrc")),
                 QStringLiteral("%1 ORDERSRPT 订单报表 汤姆's 订单").arg(m_rpt->prcNr()));
        // Login user, user name and company number 01 from the fixture's system values.
        QCOMPARE(objectText(r, QStringLiteral("MemoUser")), QStringLiteral("tom 汤姆 01"));
        QCOMPARE(objectText(r, QStringLiteral("MemoCompany2")),
                 QStringLiteral("拓文贸易有限公司|TOVIN Trading Co., Ltd.|拓文贸易有限公司（总公司）"));
        // CostPermission prints True because no rights are active in this test.
        QCOMPARE(objectText(r, QStringLiteral("MemoMore")), QStringLiteral("加减项 True"));
    }

    // Cost memos show "-" and run no script without the cost right, or when the form
    // hides costs.
    void costHiding_data()
    {
        QTest::addColumn<bool>("costRight");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("shown");
        // Shown cost memos keep their template text around the value.
        QTest::newRow("with the right") << true << true << "cost 12.5";
        QTest::newRow("without the right") << false << true << "-";
        // The right alone is not enough: isCostVisible false also replaces the memo with "-".
        QTest::newRow("hidden by the form") << true << false << "-";
    }
    void costHiding()
    {
        QFETCH(bool, costRight);
        QFETCH(bool, visible);
        // Rights checking is only on while this object is active in the test.
        KxnPrcRights rights;
        rights.SetActive(true);
        // Denying "C" for the report's process number removes the cost right.
        if (!costRight)
            rights.SetDenied(QString::number(m_rpt->prcNr()), QStringLiteral("C"));
        useTemplate(QStringLiteral("COST"), {QStringLiteral("MemoCost=cost [Price]"), QStringLiteral("MemoSeen=[Ran]")},
                    [](RptTemplateBuilder &t) {
                        // The cost memo is marked as cost-bearing and given a script that sets
                        // Ran. MemoSeen then shows whether the script ran.
                        auto *cost = qobject_cast<kx::MemoView *>(t.page()->findView(QStringLiteral("MemoCost")));
                        cost->setCostEffect(true);
                        cost->setScript({QStringLiteral("Ran := 'script ran'")});
                    });
        TOrdersRptForm *form = open();
        // The right is read when the form opens, before any report is loaded.
        QCOMPARE(form->isCostPermitted, costRight);
        // Set before LoadReport so the hiding is applied to the loaded template.
        form->isCostVisible = visible;
        QVERIFY(form->LoadReport());
        // Set after LoadReport so these values are the ones the fill uses. Ran is quoted so the
        // expression evaluates to the text no.
        form->Report()->SetDictVar(QStringLiteral("Price"), QStringLiteral("12.5"));
        form->Report()->SetDictVar(QStringLiteral("Ran"), QStringLiteral("'no'"));
        const kx::PreparedReport &r = form->Report()->PrepareReport();
        QTEST(objectText(r, QStringLiteral("MemoCost")), "shown");
        // The script only runs when the memo is shown; otherwise MemoSeen keeps "no".
        QCOMPARE(objectText(r, QStringLiteral("MemoSeen")),
                 costRight && visible ? QStringLiteral("script ran") : QStringLiteral("no"));
    }

    // The company logo, or the company names.
    void logoOrNames()
    {
        TOrdersRptForm *form = open();
        QVERIFY(form->LoadReport());
        const kx::PreparedReport &withLogo = form->Report()->PrepareReport();
        const kx::PreparedObject *logo = preparedObject(withLogo, QStringLiteral("PictureCompany"));
        QVERIFY(logo);
        // The company picture decodes to a 240 x 90 image.
        QCOMPARE(TfrAdvPictureView::Decode(logo->picture).size(), QSize(240, 90));
        // With a logo the company name memo is left out of the prepared pages.
        QVERIFY(!preparedObject(withLogo, QStringLiteral("MemoCompany")));

        // Switching the logo off needs a new LoadReport before the change takes effect.
        m_rpt->setShowLogo(false);
        QVERIFY(form->LoadReport());
        const kx::PreparedReport &names = form->Report()->PrepareReport();
        QVERIFY(!preparedObject(names, QStringLiteral("PictureCompany")));
        // Without a logo both the name memo and the English name memo are filled from the
        // fixture's company values.
        QCOMPARE(objectText(names, QStringLiteral("MemoCompany")), QString::fromUtf8(OrdersReport::CompanyName));
        QCOMPARE(objectText(names, QStringLiteral("MemoECompany")), QString::fromUtf8(OrdersReport::CompanyEName));
    }

    // The footer article, when the report's group lists the process: its lines up to
    // ARTMODE (all for 0), the line count and height for the band's script; brackets
    // in the article stay text.
    void footerArticle_data()
    {
        QTest::addColumn<QVariant>("artMode");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("lineVar");
        // ARTMODE 2 keeps the first two lines, and the line variable is 2.
        QTest::newRow("two lines") << QVariant(2) << QStringList{"一、货到付款。", "二、[保固] 一年。"} << "2";
        // ARTMODE 0 keeps every line, but the line variable stays 0.
        QTest::newRow("all lines") << QVariant(0) << QStringList{"一、货到付款。", "二、[保固] 一年。", "三、O'Brien 签收。"}
                                   << "0";
        // A null ARTMODE gives the same result as 2.
        QTest::newRow("no mode") << QVariant() << QStringList{"一、货到付款。", "二、[保固] 一年。"} << "2";
    }
    void footerArticle()
    {
        QFETCH(QVariant, artMode);
        QFETCH(QStringList, lines);
        // The report group and its link to the process ERI are what enables the footer article.
        m_fx->execRepository(QStringLiteral("INSERT INTO P_RPTGRP VALUES ('GRP0000000000001', '报表组')"));
        m_fx->execRepository(QStringLiteral("INSERT INTO P_LNK VALUES ('0060000000000099','GRP0000000000001',?,NULL,1)"),
                             {m_rpt->prcERI()});
        // Article A1 has a header row and three numbered lines. The second holds brackets and the
        // third an apostrophe.
        m_fx->exec(QStringLiteral("INSERT INTO ARTICLE1 (ERI, CODE) VALUES ('ART0000000000001', 'A1')"));
        const QStringList article{QStringLiteral("一、货到付款。"), QStringLiteral("二、[保固] 一年。"),
                                  QStringLiteral("三、O'Brien 签收。")};
        for (int i = 0; i < article.size(); ++i)
            m_fx->exec(QStringLiteral("INSERT INTO ARTICLE2 VALUES ('ART0000000000001', ?, ?)"), {i + 1, article[i]});
        // The footer band must carry this name and the article memo must be MemoRptArticle for the
        // form to fill them.
        useTemplate(QStringLiteral("ART"), {QStringLiteral("MemoWhole=[RptArticle]")}, [](RptTemplateBuilder &t) {
            t.band(kx::BandType::PageFooter, 600, 60, QStringLiteral("KxnPageFooter4RptArt"));
            t.memo(QStringLiteral("MemoRptArticle"), 0, 600, 680, 60, QString());
        });
        // Replaces the row useTemplate wrote, repeating TEMPFILE and adding the article code and
        // mode.
        setOwnRow({{QStringLiteral("TEMPFILE"), QStringLiteral("ART")}, {QStringLiteral("ARTCODE"), QStringLiteral("A1")},
                   {QStringLiteral("ARTMODE"), artMode}});
        TOrdersRptForm *form = open();
        QVERIFY(form->LoadReport());
        KxnReport *report = form->Report();
        QTEST(report->variable(QStringLiteral("MemoRptArtLine")), "lineVar");
        // The height variable is computed from the lines and must exceed 10.
        QVERIFY(report->variable(QStringLiteral("MemoRptArtHeight")).toInt() > 10);
        // The band's script is set to six lines that use the line count and height.
        QCOMPARE(qobject_cast<kx::BandView *>(report->findObject(QStringLiteral("KxnPageFooter4RptArt")))->script().size(), 6);
        const kx::PreparedReport &r = report->PrepareReport();
        // The footer memo joins only the kept lines with '\n'. The bracketed word stays literal
        // text.
        QCOMPARE(objectText(r, QStringLiteral("MemoRptArticle")), lines.join(u'\n'));
        // RptArticle holds every line, each followed by CRLF, the last one too, whatever ARTMODE
        // says.
        QCOMPARE(objectText(r, QStringLiteral("MemoWhole")), article.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }

    // Without the report group the footer article is left out.
    void footerArticleNeedsTheGroup()
    {
        // The article rows exist, but no P_RPTGRP or P_LNK rows link the process to a report
        // group.
        m_fx->exec(QStringLiteral("INSERT INTO ARTICLE1 (ERI, CODE) VALUES ('ART0000000000001', 'A1')"));
        m_fx->exec(QStringLiteral("INSERT INTO ARTICLE2 VALUES ('ART0000000000001', 1, 'x')"));
        useTemplate(QStringLiteral("ART"), {QStringLiteral("MemoRptArticle=empty")});
        m_fx->exec(QStringLiteral("UPDATE RPTCTRL SET ARTCODE='A1' WHERE STAFF='tom'"));
        TOrdersRptForm *form = open();
        QVERIFY(form->LoadReport());
        // No article variables are defined, and the memo keeps its template text.
        QVERIFY(!form->Report()->hasVariable(QStringLiteral("MemoRptArtLine")));
        QCOMPARE(objectText(form->Report()->PrepareReport(), QStringLiteral("MemoRptArticle")), QStringLiteral("empty"));
    }

    // Saved conditions: "all" and "selection boxes only", values that XML must escape,
    // and files that change nothing.
    void savedConditions()
    {
        TOrdersRptForm *form = open();
        KxMsgBoxRecorder &boxes = *m_boxes;
        // Covers each character XML needs escaped in text, plus an apostrophe, which is kept as it
        // is.
        const QString special = QStringLiteral("A&B <c> \"q\" 'x'");
        form->EdtCodeFrom->setText(special);
        form->EdtNote->setText(QStringLiteral("note"));
        form->DateFrom->setDate(QDate(2024, 5, 1));
        form->ChkDetail->setChecked(true);
        form->RadioPaper->setItemIndex(1);
        const QString file = KxnRptConditions::FileName(form);
        // The user's conditions folder does not exist yet; the first save creates it.
        QVERIFY(!QFileInfo::exists(QFileInfo(file).path())); // the user's folder is made
        form->ItemSaveAll->trigger();
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests.first().text, QStringLiteral("储存完成."));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The root element is ORDERSRPTFORM. Each control is an upper-case element with its value
        // on its own line, and every line ends in CRLF.
        QVERIFY2(text.startsWith(QStringLiteral("<ORDERSRPTFORM>\r\n<EDTCODEFROM>\r\nA&amp;B &lt;c&gt; &quot;q&quot; 'x'\r\n"
                                                "</EDTCODEFROM>\r\n")),
                 qPrintable(text));
        // Dates are saved as yyyy/MM/dd and a checked box as 1.
        QVERIFY(text.contains(QStringLiteral("<DATEFROM>\r\n2024/05/01\r\n</DATEFROM>")));
        QVERIFY(text.contains(QStringLiteral("<CHKDETAIL>\r\n1\r\n</CHKDETAIL>")));
        QVERIFY(text.endsWith(QStringLiteral("</ORDERSRPTFORM>\r\n")));

        // Every control is changed before loading, so each comparison below proves it was restored
        // from the file.
        form->EdtCodeFrom->setText(QStringLiteral("changed"));
        form->EdtNote->clear();
        form->DateFrom->setDate(QDate(2020, 1, 1));
        form->ChkDetail->setChecked(false);
        form->RadioPaper->setItemIndex(0);
        form->ItemLoadConditions->trigger();
        QCOMPARE(form->EdtCodeFrom->text(), special);
        QCOMPARE(form->EdtNote->text(), QStringLiteral("note"));
        QCOMPARE(form->DateFrom->date(), QDate(2024, 5, 1));
        QVERIFY(form->ChkDetail->isChecked());
        QCOMPARE(form->RadioPaper->itemIndex(), 1);

        // Selection boxes only: dates and texts are not saved, so loading keeps them.
        form->ItemSaveSelect->trigger();
        // Reopened so the file is read again after the second save.
        f.close();
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString selected = QString::fromUtf8(f.readAll());
        QVERIFY(!selected.contains(QStringLiteral("DATEFROM")));
        QVERIFY(!selected.contains(QStringLiteral("EDTNOTE")));
        QVERIFY(selected.contains(QStringLiteral("RADIOPAPER")));
        f.close();
        form->DateFrom->setDate(QDate(2021, 2, 3));
        form->EdtNote->setText(QStringLiteral("kept"));
        form->ChkDetail->setChecked(false);
        // The dates and note set just before survive, while the check box returns to checked from
        // the file.
        form->LoadConditions();
        QCOMPARE(form->DateFrom->date(), QDate(2021, 2, 3));
        QCOMPARE(form->EdtNote->text(), QStringLiteral("kept"));
        QVERIFY(form->ChkDetail->isChecked());
    }

    // A value an edit can hold is saved so that it reads back as it is: halves of
    // surrogate pairs, U+FFFF, control characters, blanks only, line ends and long texts
    // are written escaped. Should the text not read back, the save is refused with its
    // cause and the previous file stays byte for byte.
    void hostileConditionValues_data()
    {
        QTest::addColumn<QString>("value");
        // A high surrogate with no low half after it, inside ordinary text.
        QTest::newRow("half of a pair inside") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        QTest::newRow("a lone second half") << QStringLiteral("a") + QChar(0xDC00);
        QTest::newRow("U+FFFF") << QStringLiteral("x") + QChar(0xFFFF);
        QTest::newRow("U+FFFE and a control character") << QChar(0xFFFE) + QStringLiteral("a\x01b");
        QTest::newRow("a blank") << QStringLiteral(" ");
        QTest::newRow("a tab") << QStringLiteral("\t");
        QTest::newRow("an ideographic space") << QString(QChar(0x3000));
        QTest::newRow("blanks of every kind") << QStringLiteral(" \t") + QChar(0x3000) + QChar(0xA0);
        // A long text of 5000 copies of one CJK character.
        QTest::newRow("5000 characters") << QString(5000, QChar(0x6D41));
        // Text that already looks like escapes. Escaping must keep it apart from real escapes on
        // reading.
        QTest::newRow("what an escape looks like") << QStringLiteral("\\u0041 \\\\ \\");
        QTest::newRow("a line end inside") << QStringLiteral("a\r\nb");
        QTest::newRow("line ends around") << QStringLiteral("\r\nA\n");
        // Text that looks like the file's own markup and an entity.
        QTest::newRow("markup") << QStringLiteral("<EDTNOTE>&amp;</EDTNOTE>");
        QTest::newRow("a whole emoji") << QString::fromUcs4(U"\U0001F600 x");
    }
    void hostileConditionValues()
    {
        QFETCH(QString, value);
        TOrdersRptForm *form = open();
        const QString file = KxnRptConditions::FileName(form);
        // A first good save, so a refused save can be checked against known bytes.
        form->EdtNote->setText(QStringLiteral("good"));
        form->EdtCodeFrom->setText(QStringLiteral("A1"));
        form->ChkDetail->setChecked(true);
        form->ItemSaveAll->trigger();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        // Cleared so the next save's box is the only one counted.
        m_boxes->requests.clear();
        form->EdtNote->setText(value);
        // The edit keeps the value unchanged, so any loss would come from saving or loading.
        QCOMPARE(form->EdtNote->text(), value);
        form->ItemSaveAll->trigger();
        QCOMPARE(m_boxes->requests.size(), 1);
        const QString said = m_boxes->requests.first().text;
        // Either outcome passes. A reported success must read back exactly; a refusal must say the
        // file is unchanged and leave it byte for byte.
        if (said == QStringLiteral("储存完成.")) {
            form->EdtNote->setText(QStringLiteral("changed"));
            form->EdtCodeFrom->clear();
            form->ChkDetail->setChecked(false);
            // Loads the file directly, without the menu.
            QVERIFY(KxnRptConditions::Load(form, file));
            QCOMPARE(form->EdtNote->text(), value);
            QCOMPARE(form->EdtCodeFrom->text(), QStringLiteral("A1"));
            QVERIFY(form->ChkDetail->isChecked());
        } else {
            QVERIFY2(said.contains(QStringLiteral("原档案未变更")), qPrintable(said));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
    }

    // Random texts (from a fixed seed) in every condition edit, with dates, a check box
    // and a radio group: what is saved loads, and loads equal.
    void generatedConditionsReadBack()
    {
        // A fixed seed makes all 150 rounds repeat exactly from run to run.
        QRandomGenerator rng(5301);
        // Character pools: ASCII including markup characters, CJK and accented letters, blanks and
        // line ends, surrogate halves with noncharacters and controls including NUL, and
        // escape-like characters.
        const QList<QList<char16_t>> kinds{
            {u'a', u'Z', u'0', u'9', u'<', u'>', u'&', u'"', u'\'', u';', u'=', u'/', u'-'},
            {0x6D41, 0x7A0B, 0x56FE, 0x9F99, 0x00E9, 0x20AC, 0xAC00},
            {u' ', u'\t', 0x3000, 0x00A0, u'\r', u'\n'},
            {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFE, 0xFFFF, 0x0001, 0x001F, 0x0000},
            {u'\\', u'u', u'0', u'A'},
        };
        const auto randomText = [&]() {
            QString text;
            // bounded(0, 41) excludes 41, so lengths run from 0 to 40, including empty texts.
            const int length = int(rng.bounded(0, 41));
            // About one text in six is built only from the blank pool (index 2).
            const bool blanksOnly = rng.bounded(6) == 0;
            for (int i = 0; i < length; ++i) {
                // Outside blank-only texts, about one character in eight is replaced by a whole
                // emoji surrogate pair.
                if (!blanksOnly && rng.bounded(8) == 0) {
                    text += QString::fromUcs4(U"\U0001F600");   // a whole pair
                    continue;
                }
                const QList<char16_t> &kind = kinds.at(blanksOnly ? 2 : int(rng.bounded(int(kinds.size()))));
                text += QChar(kind.at(int(rng.bounded(int(kind.size())))));
            }
            return text;
        };
        TOrdersRptForm *form = open();
        const QString file = KxnRptConditions::FileName(form);
        for (int round = 0; round < 150; ++round) {
            const QString code = randomText(), codeTo = randomText(), note = randomText();
            // Dates from 2000-01-01 up to 19999 days later.
            const QDate date = QDate(2000, 1, 1).addDays(rng.bounded(20000));
            const bool detail = rng.bounded(2) == 1;
            const int paper = int(rng.bounded(2));
            form->EdtCodeFrom->setText(code);
            form->EdtCodeTo->setText(codeTo);
            form->EdtNote->setText(note);
            form->DateFrom->setDate(date);
            form->ChkDetail->setChecked(detail);
            form->RadioPaper->setItemIndex(paper);
            m_boxes->requests.clear();
            form->ItemSaveAll->trigger();
            QCOMPARE(m_boxes->requests.size(), 1);
            QCOMPARE(m_boxes->requests.first().text, QStringLiteral("储存完成."));
            // Every control is set away from the saved value; the radio takes the other of its two
            // indexes.
            form->EdtCodeFrom->setText(QStringLiteral("x"));
            form->EdtCodeTo->clear();
            form->EdtNote->setText(QStringLiteral("y"));
            form->DateFrom->setDate(QDate(1999, 9, 9));
            form->ChkDetail->setChecked(!detail);
            form->RadioPaper->setItemIndex(1 - paper);
            QVERIFY(KxnRptConditions::Load(form, file));
            QCOMPARE(form->EdtCodeFrom->text(), code);
            QCOMPARE(form->EdtCodeTo->text(), codeTo);
            QCOMPARE(form->EdtNote->text(), note);
            QCOMPARE(form->DateFrom->date(), date);
            QCOMPARE(form->ChkDetail->isChecked(), detail);
            QCOMPARE(form->RadioPaper->itemIndex(), paper);
        }
    }

    void unreadableConditions_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The bare '&' makes this text malformed XML.
        QTest::newRow("broken") << QByteArray("<ORDERSRPTFORM>\r\n<EDTNOTE>\r\nA&B\r\n</EDTNOTE>\r\n</ORDERSRPTFORM>");
        QTest::newRow("no root") << QByteArray("<?xml version=\"1.0\"?>\r\n");
        QTest::newRow("empty") << QByteArray();
    }
    void unreadableConditions()
    {
        QFETCH(QByteArray, content);
        TOrdersRptForm *form = open();
        const QString file = KxnRptConditions::FileName(form);
        // Created here because no save ran to create the folder.
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        form->EdtNote->setText(QStringLiteral("as it was"));
        // Loading fails, and the edit still holds its earlier text, so no value is applied from an
        // unreadable file.
        QVERIFY(!KxnRptConditions::Load(form, file));
        QCOMPARE(form->EdtNote->text(), QStringLiteral("as it was"));
    }

    // A conditions file larger than the most that is read is refused before reading;
    // at that size it is read.
    void oversizedConditions_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        // A file of exactly kMaxFileBytes is still read.
        QTest::newRow("at the limit") << KxnRptConditions::kMaxFileBytes << true;
        QTest::newRow("one byte more") << KxnRptConditions::kMaxFileBytes + 1 << false;
        QTest::newRow("8 MiB") << qint64(8) * 1024 * 1024 << false;
    }
    void oversizedConditions()
    {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        TOrdersRptForm *form = open();
        const QString file = KxnRptConditions::FileName(form);
        QDir().mkpath(QFileInfo(file).path());
        const QByteArray head = "<ORDERSRPTFORM>\r\n<EDTNOTE>\r\nfrom the file\r\n</EDTNOTE>\r\n";
        const QByteArray tail = "</ORDERSRPTFORM>\r\n";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Spaces pad the root so the file stays well formed and exactly size bytes. head is 55
        // bytes and tail 18, so padding is size - 73.
        f.write(head + QByteArray(size - head.size() - tail.size(), ' ') + tail);
        f.close();
        // Confirms the file really has the size under test.
        QCOMPARE(QFileInfo(file).size(), size);
        form->EdtNote->setText(QStringLiteral("typed"));
        QCOMPARE(KxnRptConditions::Load(form, file), read);
        // A refused file leaves the typed text; a read one replaces it.
        QCOMPARE(form->EdtNote->text(), read ? QStringLiteral("from the file") : QStringLiteral("typed"));
    }

    // A conditions file nested deeper than the framework's XML readers allow is not
    // read, also when automatic loading reads it as the form opens; at the limit it is.
    void deeplyNestedConditions_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("read");
        // At the reader's depth limit the file is still read.
        QTest::newRow("at the limit") << KxXMLMaxDepth << true;
        QTest::newRow("one level more") << KxXMLMaxDepth + 1 << false;
        QTest::newRow("100000 levels") << 100000 << false;
    }
    void deeplyNestedConditions()
    {
        QFETCH(int, depth);
        QFETCH(bool, read);
        // Declared outside the block so the path outlives the first form.
        QString file;
        {
            TOrdersRptForm *form = open();
            file = KxnRptConditions::FileName(form);
            // Turns automatic loading on, so the next form reads the file as it opens.
            form->ItemSetAutoLoad->trigger();
            // Closing all forms and running the deferred deletes makes the next open() build a
            // fresh form, which then loads automatically.
            m_fx->launcher()->CloseAll();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QDir().mkpath(QFileInfo(file).path());
        // The root is level 1 and EDTNOTE sits at level 2. depth - 1 nested N elements bring the
        // deepest level to depth; depth 3 gives ORDERSRPTFORM, N, N.
        QByteArray xml = "<ORDERSRPTFORM>\r\n<EDTNOTE>\r\nfrom the file\r\n</EDTNOTE>\r\n";
        for (int i = 1; i < depth; ++i)
            xml += "<N>";
        for (int i = 1; i < depth; ++i)
            xml += "</N>";
        xml += "\r\n</ORDERSRPTFORM>\r\n";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(xml);
        f.close();
        TOrdersRptForm *form = open();
        QVERIFY(form);
        // The automatic load at opening follows the same limit: a file that is too deep leaves the
        // note empty.
        QCOMPARE(form->EdtNote->text(), read ? QStringLiteral("from the file") : QString());
        form->EdtNote->setText(QStringLiteral("typed"));
        QCOMPARE(KxnRptConditions::Load(form, file), read);
        QCOMPARE(form->EdtNote->text(), read ? QStringLiteral("from the file") : QStringLiteral("typed"));
    }

    // A value its control cannot take leaves that control as it was; the others read.
    void unreadableConditionValues_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("value");
        // Month 13 and day 45 are not a valid date.
        QTest::newRow("date") << "DATEFROM" << "2024/13/45";
        QTest::newRow("date text") << "DATEFROM" << "yesterday";
        // A check box reads only the saved form; "yes" is not taken.
        QTest::newRow("check box") << "CHKDETAIL" << "yes";
        // Index 7 is beyond the radio group's items.
        QTest::newRow("radio index") << "RADIOPAPER" << "7";
        QTest::newRow("radio text") << "RADIOPAPER" << "A4";
    }
    void unreadableConditionValues()
    {
        QFETCH(QString, element);
        QFETCH(QString, value);
        TOrdersRptForm *form = open();
        // Known values, so untouched controls can be told apart from changed ones.
        form->DateFrom->setDate(QDate(2023, 3, 4));
        form->ChkDetail->setChecked(true);
        form->RadioPaper->setItemIndex(1);
        form->EdtNote->clear();
        const QString file = KxnRptConditions::FileName(form);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One bad element, then a good EDTNOTE, so the test shows reading continues after a value
        // is rejected.
        f.write(QStringLiteral("<ORDERSRPTFORM>\r\n<%1>\r\n%2\r\n</%1>\r\n<EDTNOTE>\r\nread\r\n</EDTNOTE>\r\n"
                               "</ORDERSRPTFORM>\r\n")
                    .arg(element, value)
                    .toUtf8());
        f.close();
        // A rejected value does not fail the load as a whole.
        QVERIFY(KxnRptConditions::Load(form, file));
        QCOMPARE(form->EdtNote->text(), QStringLiteral("read"));
        QCOMPARE(form->DateFrom->date(), QDate(2023, 3, 4));
        QVERIFY(form->ChkDetail->isChecked());
        QCOMPARE(form->RadioPaper->itemIndex(), 1);
    }

    // Cancelling while a shared row (the role's or the default one) loads the
    // conditions says so, and leaves the shared row as it is; cancelling one's own
    // setting says nothing.
    void cancelAutomaticLoading_data()
    {
        QTest::addColumn<QString>("rows"); // "own", "default", "role": rows with LOADPARAM 1
        QTest::addColumn<bool>("said");
        // Cancelling one's own row shows no box.
        QTest::newRow("own row") << "own" << false;
        // A default row has an empty STAFF. Cancelling while it loads shows the shared-row text.
        QTest::newRow("default row") << "default" << true;
        QTest::newRow("own and default rows") << "own,default" << true;
    }
    void cancelAutomaticLoading()
    {
        QFETCH(QString, rows);
        QFETCH(bool, said);
        const QString code = QString::number(m_rpt->prcNr());
        int n = 0;
        // Each listed kind becomes a row with LOADPARAM 1. Only "own" rows carry tom as STAFF.
        for (const QString &row : rows.split(u','))
            m_fx->exec(QStringLiteral("INSERT INTO RPTCTRL (ERI,CODE,LOADPARAM,STAFF) VALUES (?,?,1,?)"),
                       {QStringLiteral("RPTAUTO00000000%1").arg(++n), code,
                        row == QLatin1String("own") ? QStringLiteral("tom") : QString()});
        TOrdersRptForm *form = open();
        // Cleared so any box from opening is not counted.
        m_boxes->requests.clear();
        form->ItemCancelAutoLoad->trigger();
        QCOMPARE(m_boxes->requests.size(), said ? 1 : 0);
        if (said)
            QCOMPARE(m_boxes->requests[0].text, KxnRptAutoLoad::SharedRowText());
        // The default row is still there with LOADPARAM 1 afterwards, so cancelling never edits a
        // shared row.
        QCOMPARE(m_fx->value(QStringLiteral("SELECT COUNT(*) FROM RPTCTRL WHERE CODE=? AND (STAFF IS NULL OR STAFF='') "
                                            "AND LOADPARAM=1"),
                             {code})
                     .toInt(),
                 rows.contains(QStringLiteral("default")) ? 1 : 0);
    }

    // With automatic loading on, binding the form to its process loads the saved
    // conditions; the menu switches it for the user.
    void automaticLoading()
    {
        {
            TOrdersRptForm *form = open();
            form->EdtNote->setText(QStringLiteral("saved"));
            // Saved first, then automatic loading turned on, so the next form has a file to load.
            form->SaveConditions();
            form->ItemSetAutoLoad->trigger();
            // The form is closed and deleted before the next open, so loading happens while the
            // new form binds to its process.
            m_fx->launcher()->CloseAll();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        TOrdersRptForm *form = open();
        QCOMPARE(form->EdtNote->text(), QStringLiteral("saved"));
        // Cancelling in the second form turns loading off again, so the third form opens with an
        // empty note.
        form->ItemCancelAutoLoad->trigger();
        m_fx->launcher()->CloseAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(open()->EdtNote->text(), QString());
    }

    // Ctrl+E switches design mode and back; it needs the layout right, and a form
    // without a process cannot design at all.
    // The keys that switch design mode: Ctrl+E and Ctrl with key code 101 (the
    // keypad's 5); others do not.
    void designModeKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("switches");
        QTest::newRow("Ctrl+E") << int(Qt::Key_E) << int(Qt::ControlModifier) << true;
        QTest::newRow("Ctrl+Shift+E") << int(Qt::Key_E) << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+keypad 5 (101)") << int(Qt::Key_5) << int(Qt::ControlModifier | Qt::KeypadModifier) << true;
        QTest::newRow("Ctrl+5") << int(Qt::Key_5) << int(Qt::ControlModifier) << false;
        QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier) << false;
        QTest::newRow("E") << int(Qt::Key_E) << int(Qt::NoModifier) << false;
    }
    void designModeKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, switches);
        TOrdersRptForm *form = open();
        // The keys go to a child edit; the form still sees them and switches design mode.
        QTest::keyClick(form->EdtNote, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(form->isDesignMode, switches);
    }

    void designMode()
    {
        TOrdersRptForm *form = open();
        // The caption is kept to check the suffix added in design mode and its removal.
        const QString caption = form->windowTitle();
        QTest::keyClick(form->EdtNote, Qt::Key_E, Qt::ControlModifier);
        QVERIFY(form->isDesignMode);
        QCOMPARE(form->windowTitle(), caption + QStringLiteral(" (-> 编辑报表格式)"));
        QTest::keyClick(form->EdtNote, Qt::Key_E, Qt::ControlModifier);
        QVERIFY(!form->isDesignMode);
        QCOMPARE(form->windowTitle(), caption);

        // Rights are activated only after the first round trip, so Ctrl+E worked without them.
        KxnPrcRights rights;
        rights.SetActive(true);
        // Denying "L" takes the layout right away. Ctrl+E then shows a box and stays out of design
        // mode.
        rights.SetDenied(QString::number(m_rpt->prcNr()), QStringLiteral("L"));
        KxMsgBoxRecorder &boxes = *m_boxes;
        QTest::keyClick(form->EdtNote, Qt::Key_E, Qt::ControlModifier);
        QVERIFY(!form->isDesignMode);
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests.first().text, QStringLiteral("您无修改报表格式之权限，请洽系统管理者！"));

        // A form built on the stack without a process. It cannot design, and it throws with the
        // same text instead of showing a box.
        TOrdersRptForm loose; // no process
        try {
            loose.ToggleDesignMode();
            QFAIL("design mode without a process");
        } catch (const KxnRuntimeError &e) {
            QCOMPARE(e.text(), QStringLiteral("您无修改报表格式之权限，请洽系统管理者！"));
        }
    }

    // In design mode PREVIEW opens the designer on the loaded template; afterwards
    // design mode is off and the caption back.
    void designReport()
    {
        // Every designer the form asks for is a RecordingDesigner.
        KxnRptDesigner::SetFactory([] { return std::make_unique<RecordingDesigner>(); });
        RecordingDesigner::seen.clear();
        TOrdersRptForm *form = open();
        const QString caption = form->windowTitle();
        // In design mode PREVIEW goes to the designer instead of the preview window.
        form->ToggleDesignMode();
        form->DoCommand(QStringLiteral("PREVIEW"));
        // During the call the template is ORDERSRPT.frf, the caption has the design suffix, design
        // mode is on and KxnPrcId is already defined.
        QCOMPARE(RecordingDesigner::seen,
                 QStringList{QStringLiteral("ORDERSRPT.frf|%1 (-> 编辑报表格式)|1|1").arg(caption)});
        // Afterwards design mode is off, the caption is restored and no preview window was opened.
        QVERIFY(!form->isDesignMode);
        QCOMPARE(form->windowTitle(), caption);
        QVERIFY(!form->PreviewForm);

        // With no factory DesignReport throws, and design mode is still switched off.
        KxnRptDesigner::SetFactory({});
        form->ToggleDesignMode();
        QVERIFY_THROWS_EXCEPTION(KxnRuntimeError, form->DesignReport());
        QVERIFY(!form->isDesignMode);
    }

    // Printing: the right "P", all pages once on the settings' printer, not collated.
    void printReport()
    {
        TOrdersRptForm *form = open();
        form->PrintReport();
        // Printed once on HP-1: no explicit page list for the one-page report, one copy, not
        // collated.
        QCOMPARE(m_printers->printed, QStringList{QStringLiteral("HP-1 0/1 1 0")});
        KxnPrcRights rights;
        rights.SetActive(true);
        // Denying "P" makes further printing throw.
        rights.SetDenied(QString::number(m_rpt->prcNr()), QStringLiteral("P"));
        try {
            form->PrintReport();
            QFAIL("printed without the right");
        } catch (const KxnRuntimeError &e) {
            QCOMPARE(e.text(), QStringLiteral("您无打印报表之权限，请洽系统管理者！"));
        }
        // The refused call added no entry.
        QCOMPARE(m_printers->printed.size(), 1);
        // The preview's print button follows the right too.
        form->PreviewReport();
        // The preview's print button is disabled for the same missing right.
        QVERIFY(!form->PreviewForm->PrintEnabled());
    }

    // The preview: its caption, the form hidden meanwhile and back when it closes;
    // for the process named by PRNIMMEDPRCNA the preview is modal and the entry goes.
    void previewFlow()
    {
        TOrdersRptForm *form = open();
        int afterPreview = 0;
        // Counts calls to AfterPreview, which must run once when the preview closes.
        form->Report()->AfterPreview = [&](KxnReport *) { ++afterPreview; };
        form->PreviewReport();
        QVERIFY(form->PreviewForm);
        // The form hides while its preview is shown.
        QVERIFY(form->isHidden());
        const QString caption = form->PreviewForm->windowTitle();
        // The caption holds the process caption and name, the company number, the user and the
        // time. It ends with the full path of the template in use.
        QVERIFY2(caption.startsWith(QStringLiteral("报表预览 - 订单报表 (ORDERSRPT)   帐别:01  使用者:tom  时间:")), qPrintable(caption));
        QVERIFY(caption.endsWith(QStringLiteral("使用模板:%1").arg(QDir(m_rpt->reportsFolder()).filePath(QStringLiteral("ORDERSRPT.frf")))));
        form->PreviewForm->close();
        // QTRY because PreviewForm is cleared after the close is handled.
        QTRY_VERIFY(!form->PreviewForm);
        QCOMPARE(afterPreview, 1);
        QVERIFY(form->isVisible());

        // Naming this process under PRNIMMEDPRCNA makes the next preview modal.
        m_fx->sys()->Registry()->SetVar(QLatin1String(KxReg::PRNIMMEDPRCNA), QStringLiteral("ORDERSRPT"));
        bool wasModal = false;
        // A modal preview blocks PreviewReport. This check runs from its event loop, records
        // whether the window is modal and closes it so the call returns.
        QTimer::singleShot(0, form, [&] {
            wasModal = form->PreviewForm && form->PreviewForm->isModal();
            form->PreviewForm->close();
        });
        form->PreviewReport();
        QVERIFY(wasModal);
        // The registry entry is removed once used, so only one preview is affected.
        QVERIFY(!m_fx->sys()->Registry()->HasVar(QLatin1String(KxReg::PRNIMMEDPRCNA)));
    }

    // The preview's page setup fills the report again on the chosen paper.
    void pageSetup()
    {
        TOrdersRptForm *form = open();
        form->PreviewReport();
        QCOMPARE(form->PreviewForm->actPageSetup->text(), QStringLiteral("页面设置"));
        QVERIFY(form->PreviewForm->Preview()->toolBar()->actions().contains(form->PreviewForm->actPageSetup));
        QVERIFY(form->PreviewForm->OnPageSetup);
        // Letter, landscape, with 20 mm side margins and 15 mm top and bottom margins.
        form->PreviewForm->OnPageSetup(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                                   QMarginsF(20, 15, 20, 15), QPageLayout::Millimeter));
        const kx::PreparedPage &page = form->PreviewForm->Preview()->report().pages.value(0);
        // Letter is paper number 1 and landscape is orientation 1.
        QCOMPARE(page.paperNumber, 1);
        QCOMPARE(page.orientation, 1);
        // Margins are stored in tenths of a millimetre: 20 mm gives 200 and 15 mm gives 150.
        QCOMPARE(page.marginLeft, 200);
        QCOMPARE(page.marginTop, 150);
        // The filled report still starts with the first seeded order after the refill.
        QCOMPARE(objectText(form->PreviewForm->Preview()->report(), QStringLiteral("MemoCode")), QStringLiteral("O001"));
    }

    // A template that fails to fill leaves the form as it was, with no preview.
    void failingPreview()
    {
        // A memo that uses a variable no one defines, so filling fails.
        useTemplate(QStringLiteral("BAD"), {QStringLiteral("MemoBad=[NoSuchVariable]")});
        TOrdersRptForm *form = open();
        // The failure comes out as KxnRuntimeError, with no window opened and the form left
        // visible.
        QVERIFY_THROWS_EXCEPTION(KxnRuntimeError, form->PreviewReport());
        QVERIFY(!form->PreviewForm);
        QVERIFY(form->isVisible());
    }

    // Drill-down: the master's code links to its record; clicking it opens the orders
    // process on that order, and the report form does not close while it is open.
    void drillDown()
    {
        TOrdersRptForm *form = open();
        form->PreviewReport();
        const kx::PreparedObject *code = preparedObject(form->PreviewForm->Preview()->report(), QStringLiteral("MemoCode"));
        QVERIFY(code);
        QCOMPARE(code->text, QStringLiteral("O001"));
        // Only the code memo is marked as a drill-down link; the date memo is not.
        QVERIFY(form->ForeignerOf(*code));
        kx::PreviewCanvas *canvas = form->PreviewForm->Preview()->canvas();
        QString hint;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        // Hovering the link sets the hint text and the pointing-hand cursor.
        canvas->OnMouseOverObject(*code, hint, cursor);
        QCOMPARE(hint, QStringLiteral("开启资料"));
        QCOMPARE(cursor, Qt::PointingHandCursor);
        const kx::PreparedObject *date = preparedObject(form->PreviewForm->Preview()->report(), QStringLiteral("MemoDate"));
        QVERIFY(!form->ForeignerOf(*date));

        // Clicking opens the ORDERS process, kept in OpenedProcess.
        canvas->OnObjectClick(*code);
        QVERIFY(form->OpenedProcess);
        QCOMPARE(form->OpenedProcess->Name(), QStringLiteral("ORDERS"));
        auto *orders = qobject_cast<TOrdersForm *>(form->OpenedProcess->Form());
        QVERIFY(orders);
        // QTRY because the orders form moves to the record after opening.
        QTRY_COMPARE(orders->QryOrders->findField(QStringLiteral("CODE"))->asString(), QStringLiteral("O001"));
        // While the opened process lives the report form refuses to close.
        QVERIFY(!form->close());
        orders->close();
        // Closing the orders form clears OpenedProcess. After the preview closes too, the report
        // form can close.
        QTRY_VERIFY(!form->OpenedProcess);
        form->PreviewForm->close();
        QTRY_VERIFY(!form->PreviewForm);
        QVERIFY(form->close());
    }

    // Two report forms: filling one sets its own variables and links only.
    void twoForms()
    {
        TOrdersRptForm *first = open();
        // A second form not opened through the launcher. It only tells whether filling the first
        // touches shared state.
        TOrdersRptForm second;
        // A marker value that the first form's fill must not overwrite.
        second.RptOrders->SetDictVar(QStringLiteral("KxnPrcId"), QStringLiteral("0"));
        first->PreviewReport();
        QCOMPARE(first->Report()->variable(QStringLiteral("KxnPrcId")), QString::number(m_rpt->prcNr()));
        QVERIFY(first->Report()->Foreigner(QStringLiteral("MemoCode")));
        // The second form keeps its marker and has no drill-down links after the first form is
        // filled.
        QCOMPARE(second.RptOrders->variable(QStringLiteral("KxnPrcId")), QStringLiteral("0"));
        QCOMPARE(second.RptOrders->ForeignerCount(), 0);
    }

    // Commands the form does not know go to the report settings component, which
    // sees and changes the report's marking of drill-down fields.
    void settingsComponentCommands()
    {
        // Registered by class name, so the form creates this component when it opens.
        KxClassRegistry::RegisterClass(QStringLiteral("KxnRptDialogInfo"),
                                       [](QObject *owner) -> QObject * { return new KxnRptDialogInfo(owner); });
        TOrdersRptForm *form = open();
        auto *info = qobject_cast<KxnRptDialogInfo *>(form->DialogInfo.data());
        QVERIFY(info);
        // The form calls Prepare on the component while opening and sets its Navigator to the
        // function bar.
        QVERIFY(info->prepared);
        QCOMPARE(info->navigator, form->FuncBar);
        // Starts from false so the flag the component receives can be seen in the record.
        form->Report()->isHyperForeigner = false;
        // SETTING is not a command the form handles, so it is passed to the component.
        Q_EMIT form->FuncBar->OnBtnClick(form->FuncBar, QStringLiteral("SETTING"));
        // The component saw the report's flag as false and flipped it. The report then holds true,
        // so the value is copied back after the click.
        QCOMPARE(info->clicks, QStringList{QStringLiteral("SETTING 0")});
        QVERIFY(form->Report()->isHyperForeigner);
        // Unregistered so later tests do not get this component.
        KxClassRegistry::UnregisterClass(QStringLiteral("KxnRptDialogInfo"));
    }

    // "ALLRANGE" sets range edits to the whole range of their columns.
    void allRange()
    {
        TOrdersRptForm *form = open();
        form->EdtCodeFrom->setText(QStringLiteral("x"));
        form->EdtCodeTo->clear();
        form->DoCommand(QStringLiteral("ALLRANGE"));
        // The range edits take the lowest and highest seeded codes, O001 and O003. The old texts
        // are ignored.
        QCOMPARE(form->EdtCodeFrom->text(), QStringLiteral("O001"));
        QCOMPARE(form->EdtCodeTo->text(), QStringLiteral("O003"));
        // The date range becomes valid and ordered.
        QVERIFY(form->DateFrom->date().isValid());
        QVERIFY(form->DateFrom->date() <= form->DateTo->date());
    }

    // The machine's page size picks the radio item that names it; "半页" keeps the
    // form's own choice. Fields listed for the process are widened.
    void pageSizeAndFieldSizes()
    {
        // Letter as this machine's page size, with no printer code.
        m_fx->exec(QStringLiteral("INSERT INTO RPTPRNCTRL (CODE,MACHINE,PAGESIZE,PRNCODE) VALUES (?,?,?,'')"),
                   {QString::number(m_rpt->prcNr()), GetClientComputerName(), QStringLiteral("Letter")});
        // A field size row for the NOTE field of QryOrders in ORDERSRPT, with size 300.
        m_fx->execRepository(QStringLiteral("INSERT INTO P_PFLC VALUES ('QryOrders','NOTE',300,1,'ORDERSRPT')"));
        TOrdersRptForm *form = open();
        // Index 1 is the radio item that names Letter.
        QCOMPARE(form->RadioPaper->itemIndex(), 1);
        // The query is opened before AdjustFieldSizes, which then widens NOTE to 300.
        form->QryOrders->open();
        form->AdjustFieldSizes();
        QCOMPARE(form->QryOrders->findField(QStringLiteral("NOTE"))->size(), 300);

        m_fx->exec(QStringLiteral("UPDATE RPTPRNCTRL SET PAGESIZE='半页'"));
        // Index 0 is set first, so keeping 0 after LoadPaperSize shows the form kept its own
        // choice.
        form->RadioPaper->setItemIndex(0);
        form->LoadPaperSize();
        QCOMPARE(form->RadioPaper->itemIndex(), 0);
    }
};

// Builds the test executable's main function around TestKxRptForm.
QTEST_MAIN(TestKxRptForm)
#include "tst_kxrptform.moc"
