// The report settings component and window on the sample orders process
// (ORDERSRPT): the settings button, the template list of a folder, the missing
// folder, and the choices a later template load takes.
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/report/component/KxReport.h"
#include "framework/report/form/KXRptDlgInfo.h"
#include "framework/report/form/fmRptDlgInfo.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXSpinEdt.h"
#include "framework/ui/edits/KxImgEdt.h"
#include "framework/ui/controls/KXLbl.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/report/OrdersReport.h"
#include "tests/support/process/report/TOrdersRptForm.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList listed(const TKxnRptDlgInfo &window)
{
    QStringList out;
    for (const KxnSelectValue &v : window.KxnImgEditRptList->Items())
        out << v.value + QLatin1Char('=') + v.description;
    return out;
}

// A folder of templates: the orders list under three names, and one of another report.
void writeTemplates(const QString &folder, const QString &from)
{
    QDir().mkpath(folder);
    for (const char *name : {"ORDERSRPT02.frf", "ORDERSRPT.v2.frf", "OTHER.frf", "ORDERSRPT01.frf"})
        QVERIFY(QFile::copy(from, QDir(folder).filePath(QString::fromLatin1(name))));
}

// The settings window as a user meets it: opened with the form's "设定" button, shown,
// changed by `change` and closed with its own OK button.
void settingsThroughTheWindow(TOrdersRptForm *form, const std::function<void(TKxnRptDlgInfo &)> &change)
{
    auto *info = qobject_cast<KxnRptDialogInfo *>(form->DialogInfo.data());
    QVERIFY(info);
    bool shown = false;
    info->OnExecWindow = [&](TKxnRptDlgInfo &window) {
        window.show();
        shown = QTest::qWaitForWindowExposed(&window);
        if (change)
            change(window);
        window.KxnNavigator1->FindButton(QStringLiteral("OK"))->click();
        return window.result();
    };
    form->FuncBar->FindButton(QStringLiteral("SETTING"))->click();
    info->OnExecWindow = nullptr;
    QVERIFY(shown);
}

} // namespace

class TestRptDlgInfo : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { KxnRptDialogInfo::Register(); }

    // The form makes the component; its toolbar gets the button before "CLOSE".
    void settingsButton()
    {
        OrdersProcess fx;
        OrdersReport rpt(fx);
        TOrdersRptForm *form = rpt.openForm();
        QVERIFY(form);
        auto *info = qobject_cast<KxnRptDialogInfo *>(form->DialogInfo.data());
        QVERIFY(info);
        QCOMPARE(info->Form(), form);
        const QStringList buttons = form->FuncBar->useButtons();
        const int close = int(buttons.indexOf(QRegularExpression(QStringLiteral("^CLOSE=.*"))));
        QVERIFY(close >= 2);
        QCOMPARE(buttons[close - 2], QStringLiteral("SETTING=设定"));
        QCOMPARE(buttons[close - 1], QStringLiteral("SEPARATER=-"));
        QVERIFY(form->FuncBar->FindButton(QStringLiteral("SETTING")));
        QVERIFY(form->OnRptSettingsLoaded);
    }

    // Without a toolbar there is no button and the form's settings loads stay as they are.
    void withoutToolbar()
    {
        TKxnRptForm form;
        KxnRptDialogInfo info(&form);
        const int width = form.width();
        info.Prepare();
        QVERIFY(!form.OnRptSettingsLoaded);
        QCOMPARE(form.width(), width);
    }

    // Templates whose names hold the process name, sorted, dotted names whole.
    void templateList()
    {
        OrdersProcess fx;
        OrdersReport rpt(fx);
        const QString folder = m_dir.filePath(QStringLiteral("list"));
        writeTemplates(folder, QDir(rpt.reportsFolder()).filePath(QStringLiteral("ORDERSRPT.frf")));
        TKxnRptDlgInfo window;
        window.InitDialog(rpt.prcNr(), QString::fromLatin1(OrdersReport::ProcessName), false, folder,
                          QStringLiteral("ORDERSRPT.v2.frf"));
        QCOMPARE(listed(window), QStringList({QStringLiteral("0=ORDERSRPT.v2"), QStringLiteral("1=ORDERSRPT01"),
                                              QStringLiteral("2=ORDERSRPT02")}));
        QCOMPARE(window.SelectedTemplate(), QStringLiteral("ORDERSRPT.v2"));
        QCOMPARE(window.Folder(), folder + QLatin1Char('/'));
        QCOMPARE(window.KxnBtnEditDir->text(), folder + QLatin1Char('/'));
        // Without footer articles their fields are hidden.
        QVERIFY(window.KxnBtnEditBtnArt->isHidden());
        QVERIFY(window.KxnSpinEditBtnLineCount->isHidden());
        QVERIFY(window.KxnLabel1->isHidden());
    }

    void missingFolder()
    {
        OrdersProcess fx;
        OrdersReport rpt(fx);
        TKxnRptDlgInfo window;
        try {
            window.InitDialog(rpt.prcNr(), QString::fromLatin1(OrdersReport::ProcessName), false,
                              m_dir.filePath(QStringLiteral("nowhere")), QString());
            QFAIL("a missing folder was listed");
        } catch (const KxnRuntimeError &e) {
            QCOMPARE(e.text(), QStringLiteral("路径不存在!"));
        }
        // Typed in the window: the message, and the list stays as it was.
        window.InitDialog(rpt.prcNr(), QString::fromLatin1(OrdersReport::ProcessName), false, rpt.reportsFolder(),
                          QString());
        const QStringList before = listed(window);
        QCOMPARE(before, QStringList{QStringLiteral("0=ORDERSRPT")});
        // The fixture runs without boxes; here a person would see this one.
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.KxnBtnEditDir->setText(m_dir.filePath(QStringLiteral("nowhere")));
        QTest::keyClick(window.KxnBtnEditDir, Qt::Key_Return);
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests[0].text, QStringLiteral("路径不存在!"));
        QCOMPARE(listed(window), before);
        QCOMPARE(window.Folder(), rpt.reportsFolder());
        // The folder button chooses another folder and lists it.
        const QString folder = m_dir.filePath(QStringLiteral("picked"));
        writeTemplates(folder, QDir(rpt.reportsFolder()).filePath(QStringLiteral("ORDERSRPT.frf")));
        window.OnBrowseFolder = [&](const QString &) { return folder; };
        window.KxnBtnEditDirButtonClick();
        QCOMPARE(listed(window).size(), 3);
    }

    // A template chosen in the window is the one the next load takes, even when the
    // settings in the database name another; its dotted name is kept whole.
    void choiceOverridesTheSettings()
    {
        OrdersProcess fx;
        OrdersReport rpt(fx);
        fx.seedOrders(2, 1);
        fx.exec(QStringLiteral("INSERT INTO RPTCTRL (ERI,CODE,USERNAME,TEMPFILE,STAFF,ARTCODE,ARTMODE) VALUES (?,?,?,?,?,?,?)"),
                {QStringLiteral("0000000000000001"), QString::number(rpt.prcNr()), QStringLiteral("订货单"),
                 QStringLiteral("ORDERDOC"), QStringLiteral("tom"), QStringLiteral("A'1"), 3});
        const QString folder = m_dir.filePath(QStringLiteral("chosen"));
        writeTemplates(folder, QDir(rpt.reportsFolder()).filePath(QStringLiteral("ORDERSRPT.frf")));
        TOrdersRptForm *form = rpt.openForm();
        QVERIFY(form);
        auto *info = qobject_cast<KxnRptDialogInfo *>(form->DialogInfo.data());
        QVERIFY(info);
        info->isUseRptArticle = true;
        QVERIFY(form->LoadReport());
        QVERIFY(form->Report()->TemplateFileName().endsWith(QStringLiteral("ORDERDOC.frf")));

        info->OnExecWindow = [&](TKxnRptDlgInfo &window) {
            // The stored article fields are shown.
            if (window.KxnBtnEditBtnArt->text() != QStringLiteral("A'1") || window.KxnSpinEditBtnLineCount->value() != 3)
                return int(QDialog::Rejected);
            window.KxnBtnEditDir->setText(folder);
            window.KxnBtnEditDirReturn();
            window.KxnImgEditRptList->setCurrentIndex(0); // ORDERSRPT.v2
            window.KxnBtnEditBtnArt->setText(QStringLiteral("B'2"));
            window.KxnSpinEditBtnLineCount->setValue(4);
            window.KxnChkboxHyperForeigner->setChecked(true);
            return int(QDialog::Accepted);
        };
        form->DoCommand(QStringLiteral("SETTING"));
        QCOMPARE(info->ChosenTemplate(), folder + QStringLiteral("/ORDERSRPT.v2.frf"));
        QVERIFY(info->isHyperForeigner);
        QVERIFY(form->LoadReport());
        QCOMPARE(form->Report()->TemplateFileName(), folder + QStringLiteral("/ORDERSRPT.v2.frf"));
        QCOMPARE(form->Settings.Value(QStringLiteral("ARTCODE")), QStringLiteral("B'2"));
        QCOMPARE(form->Settings.Value(QStringLiteral("ARTMODE")), QStringLiteral("4"));

        // A cancelled window changes nothing.
        info->OnExecWindow = [&](TKxnRptDlgInfo &window) {
            window.KxnImgEditRptList->setCurrentIndex(1);
            return int(QDialog::Rejected);
        };
        info->ShowSettings();
        QCOMPARE(info->ChosenTemplate(), folder + QStringLiteral("/ORDERSRPT.v2.frf"));
    }

    // OK without a change keeps the footer article and its line count as the report
    // has them (shown or hidden); a value the user changed is taken.
    void okWithoutChange_data()
    {
        QTest::addColumn<bool>("useArticle");
        QTest::addColumn<QString>("artCode");
        QTest::addColumn<int>("lineCount"); // what the user sets, -1: nothing
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("mode");
        QTest::newRow("article fields hidden") << false << "A1" << -1 << "A1" << "3";
        QTest::newRow("article fields shown") << true << "A1" << -1 << "A1" << "3";
        QTest::newRow("no article code, a line count") << true << "" << -1 << "" << "3";
        QTest::newRow("line count changed") << true << "A1" << 5 << "A1" << "5";
        QTest::newRow("line count changed to 0") << true << "A1" << 0 << "A1" << "0";
    }
    void okWithoutChange()
    {
        QFETCH(bool, useArticle);
        QFETCH(QString, artCode);
        QFETCH(int, lineCount);
        OrdersProcess fx;
        OrdersReport rpt(fx);
        fx.exec(QStringLiteral("INSERT INTO RPTCTRL (ERI,CODE,USERNAME,STAFF,ARTCODE,ARTMODE) VALUES (?,?,?,?,?,?)"),
                {QStringLiteral("0000000000000001"), QString::number(rpt.prcNr()), QStringLiteral("订单"),
                 QStringLiteral("tom"), artCode, 3});
        TOrdersRptForm *form = rpt.openForm();
        QVERIFY(form);
        qobject_cast<KxnRptDialogInfo *>(form->DialogInfo.data())->isUseRptArticle = useArticle;
        QVERIFY(form->LoadReport());
        QCOMPARE(form->Settings.Value(QStringLiteral("ARTMODE")), QStringLiteral("3"));
        settingsThroughTheWindow(form, [&](TKxnRptDlgInfo &window) {
            if (lineCount >= 0)
                window.KxnSpinEditBtnLineCount->setValue(lineCount);
        });
        QVERIFY(form->LoadReport());
        QTEST(form->Settings.Value(QStringLiteral("ARTCODE")), "code");
        QTEST(form->Settings.Value(QStringLiteral("ARTMODE")), "mode");
        // Opened and confirmed once more, the values stay.
        settingsThroughTheWindow(form, {});
        QVERIFY(form->LoadReport());
        QTEST(form->Settings.Value(QStringLiteral("ARTMODE")), "mode");
    }

    // A template whose extension is written ".FRF" is listed, chosen and loaded, and
    // so is one the settings name without its extension.
    void upperCaseExtension()
    {
        OrdersProcess fx;
        OrdersReport rpt(fx);
        const QString own = QDir(rpt.reportsFolder()).filePath(QStringLiteral("ORDERSRPT.frf"));
        const QString folder = m_dir.filePath(QStringLiteral("upper"));
        QDir().mkpath(folder);
        QVERIFY(QFile::copy(own, QDir(folder).filePath(QStringLiteral("ORDERSRPT02.FRF"))));
        QVERIFY(QFile::copy(own, QDir(rpt.reportsFolder()).filePath(QStringLiteral("ORDERSRPT03.FRF"))));
        fx.exec(QStringLiteral("INSERT INTO RPTCTRL (ERI,CODE,USERNAME,STAFF,TEMPFILE) VALUES (?,?,?,?,?)"),
                {QStringLiteral("0000000000000001"), QString::number(rpt.prcNr()), QStringLiteral("订单"),
                 QStringLiteral("tom"), QStringLiteral("ORDERSRPT03")});
        TOrdersRptForm *form = rpt.openForm();
        QVERIFY(form);
        QVERIFY(form->LoadReport());
        QCOMPARE(form->Report()->TemplateFileName(), QDir(rpt.reportsFolder()).filePath(QStringLiteral("ORDERSRPT03.FRF")));
        QStringList shown;
        settingsThroughTheWindow(form, [&](TKxnRptDlgInfo &window) {
            window.KxnBtnEditDir->setText(folder);
            window.KxnBtnEditDirReturn();
            shown = listed(window);
            window.KxnImgEditRptList->setCurrentIndex(0);
        });
        QCOMPARE(shown, QStringList{QStringLiteral("0=ORDERSRPT02")});
        QVERIFY(form->LoadReport());
        QCOMPARE(form->Report()->TemplateFileName(), QDir(folder).filePath(QStringLiteral("ORDERSRPT02.FRF")));
    }

    // A host's own handling replaces the window and the transfer of the choices.
    void hostEvents()
    {
        TKxnRptForm form;
        KxnRptDialogInfo info(&form);
        int created = 0, applied = 0;
        info.OnCreateForm = [&](KxnRptDialogInfo *) { ++created; };
        info.OnInitRptInfo = [&](TKxnRptForm *f) {
            ++applied;
            f->Settings.Set(QStringLiteral("TEMPFILE"), QStringLiteral("HOST"));
        };
        info.HandleBtnClick(nullptr, QStringLiteral("setting"));
        info.HandleBtnClick(nullptr, QStringLiteral("PREVIEW"));
        QCOMPARE(created, 1);
        info.ApplyChoices(&form);
        QCOMPARE(applied, 1);
        QCOMPARE(form.Settings.Value(QStringLiteral("TEMPFILE")), QStringLiteral("HOST"));
    }
};

QTEST_MAIN(TestRptDlgInfo)
#include "tst_rptdlginfo.moc"
