/*
 * Exercises how print styles are saved and read back. It covers per-title grid link styles kept in
 * an ini file under the profile's option folder, the print style manager's ".style" file, the
 * dialogs that edit both, and a browse panel's print command from start to finish. init points the
 * fallback profile path at a temporary folder and empties its option subfolder before each test,
 * so every test starts with no saved files and may redirect the profile path freely. twoStyles
 * builds the shared data, FakeLink is a report link whose answers each row sets, and firstPdfPage
 * with pixelsOf judge a printed page by its colours.
 */
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/env/KxOptionFolder.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KxComponentPrinter.h"
#include "framework/ui/panels/KxGridLinkDesigner.h"
#include "framework/ui/panels/KxGridReportLink.h"
#include "framework/ui/panels/KxDefinePrintStyles.h"
#include "framework/ui/panels/KxPrintStyleManager.h"
#include "framework/ui/panels/KxPrintStyles.h"
#include "platform/vcl/IniFile.h"
#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/support/process/TOrdersFormPages.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Only Content and Header are assigned, and Content is inserted first, so the tests can tell table
// order from insertion order. The font name is not ASCII, to prove it survives the round trip.
KxnGridLinkStyles twoStyles()
{
    KxnGridLinkStyles link;
    KxnPrintStyle content;
    content.Color = 0xF0F0F0;
    content.FontName = QStringLiteral("楷体_GB2312");
    content.FontSize = 11;
    content.FontItalic = true;
    KxnPrintStyle header;
    header.Color = 0x00C0C0;
    header.FontColor = clNavy;
    header.FontBold = true;
    // Written and read back as "134", the value the GB2312 row of the character set test also
    // uses.
    header.FONTCharset = 134;
    link.Styles.insert(QStringLiteral("Content"), content);
    link.Styles.insert(QStringLiteral("Header"), header);
    link.OptionsOnEveryPage.FilterBar = false;
    link.OptionsView.ExpandButtons = true;
    link.UseNativeStyles = true;
    link.GridLineColor = clGray;
    return link;
}

// A report link whose designer answers as told; it may delete itself while designing.
class FakeLink : public KxnReportLink
{
public:
    // componentPrinter returns this; when it is null, designThenSave expects nothing to be saved.
    QObject *printer = nullptr;
    // gridStyles returns this; null makes the link count as a non-grid (tree-list) link, whose
    // styles are not saved.
    KxnGridLinkStyles *styles = nullptr;
    bool confirm = true;
    bool goAway = false;
    int designed = 0;
    QObject *componentPrinter() const override { return printer; }
    KxnGridLinkStyles *gridStyles() override { return styles; }
    // Counts its calls. When goAway is set the link frees itself, so the caller must not touch it
    // afterwards; the "link gone while designing" row expects no file.
    bool designReport() override
    {
        ++designed;
        // The answer is read before the link goes: nothing of it is touched afterwards.
        const bool answer = confirm;
        if (goAway)
            delete this;
        return answer;
    }
};

// The first page of a PDF as a picture (pdftoppm); null when it cannot be made.
QImage firstPdfPage(const QString &pdf)
{
    const QString base = pdf + QStringLiteral(".page");
    QProcess p;
    // -f 1 -l 1 limits output to the first page, -r 30 keeps the picture small, and -singlefile
    // makes pdftoppm write exactly base plus ".png".
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("30"),
                                          QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                          QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, base});
    // A run that times out after 30 s or exits non-zero yields a null QImage, which the caller
    // rejects with isNull.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QImage(base + QStringLiteral(".png"));
}

// Pixels of about that colour.
int pixelsOf(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Counts a pixel when the summed channel differences stay under 24. For example,
            // (250,5,0) against red differs by 10 and counts, while (200,0,0) differs by 55 and
            // does not.
            n += qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 24;
        }
    return n;
}

} // namespace

class TestPrintStyles : public QObject
{
    Q_OBJECT
    QTemporaryDir m_profile;

    // Lower-case with a trailing slash, the same spelling OptionFolderPath returns when it creates
    // the folder itself.
    QString optionFolder() const { return m_profile.filePath(QStringLiteral("option/")); }

private Q_SLOTS:
    void init()
    {
        // Runs before every test function, so the file listings below see only what the current
        // test wrote.
        QDir(optionFolder()).removeRecursively();
        KxEnv::fallback().profilePath = m_profile.path() + QLatin1Char('/');
    }

    void optionFolderIsCreated()
    {
        // Asking for the path also creates the folder, as the isDir check confirms.
        QCOMPARE(OptionFolderPath(), optionFolder());
        QVERIFY(QFileInfo(optionFolder()).isDir());
        // A folder written on Windows keeps its spelling.
        QDir(optionFolder()).removeRecursively();
        // An existing "Option" folder is used as spelled. It is removed afterwards because init
        // only clears "option", which differs on case-sensitive file systems.
        QDir(m_profile.path()).mkdir(QStringLiteral("Option"));
        QCOMPARE(OptionFolderPath(), m_profile.filePath(QStringLiteral("Option/")));
        QDir(m_profile.filePath(QStringLiteral("Option"))).removeRecursively();
    }

    void folderThatCannotBeCreated()
    {
        const QString blocker = m_profile.filePath(QStringLiteral("blocked"));
        // A plain file named "blocked" makes the profile path point at a file, so no option folder
        // can be made under it.
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        KxEnv::fallback().profilePath = blocker + QStringLiteral("/");
        try {
            SaveGridLinkStyles(QStringLiteral("Orders"), nullptr); // nothing to write: no error
            KxnGridLinkStyles link = twoStyles();
            SaveGridLinkStyles(QStringLiteral("Orders"), &link);
            QFAIL("saved into a folder that cannot exist");
        } catch (const KxnRuntimeError &e) {
            // The error text is a fixed prefix followed by the full option folder path that could
            // not be created.
            QCOMPARE(e.text(), QStringLiteral("创建ini配置文件保存目录失败：") + blocker + QStringLiteral("/option/"));
        }
    }

    // Two assigned styles: their two sections in table order, then the options.
    void writesAssignedStylesInOrder()
    {
        const KxnGridLinkStyles link = twoStyles();
        SaveGridLinkStyles(QStringLiteral("Orders"), &link);
        const QString file = optionFolder() + QStringLiteral("Orders_Styles.ini");
        IniFile ini(file);
        // KxPrintStyles comes first, then Header before Content although Content was inserted
        // first, and then the three option sections.
        QCOMPARE(ini.readSections(),
                 QStringList({QStringLiteral("KxPrintStyles"), QStringLiteral("Header"), QStringLiteral("Content"),
                              QStringLiteral("OptionsOnEveryPage"), QStringLiteral("OptionsView"),
                              QStringLiteral("OptionsFormatting")}));
        // Every style section gets the same ten keys in this order, including ones never set, such
        // as TextColor.
        QCOMPARE(ini.readSection(QStringLiteral("Header")),
                 QStringList({"Color", "TextColor", "FONTCharset", "FontColor", "FontSize", "FontName", "FontBold",
                              "FontItalic", "FontUnderline", "FontStrikeOut"}));
        QCOMPARE(ini.readString(QStringLiteral("Header"), QStringLiteral("FontBold")), QStringLiteral("1"));
        // Booleans are written as "1" and "0"; the Header never set FontItalic, so it gets "0".
        QCOMPARE(ini.readString(QStringLiteral("Header"), QStringLiteral("FontItalic")), QStringLiteral("0"));
        QCOMPARE(ini.readString(QStringLiteral("Header"), QStringLiteral("FONTCharset")), QStringLiteral("134"));
        QCOMPARE(ini.readString(QStringLiteral("Content"), QStringLiteral("FontName")), QStringLiteral("楷体_GB2312"));
        QCOMPARE(ini.readSection(QStringLiteral("OptionsView")),
                 QStringList({"Caption", "BandHeaders", "FilterBar", "Footers", "Headers", "ExpandButtons",
                              "GroupFooters"}));
        QCOMPARE(ini.readString(QStringLiteral("OptionsOnEveryPage"), QStringLiteral("FilterBar")), QStringLiteral("0"));
        QCOMPARE(ini.readInteger(QStringLiteral("OptionsFormatting"), QStringLiteral("GridLineColor")), int(clGray));
    }

    void readBack()
    {
        const KxnGridLinkStyles link = twoStyles();
        SaveGridLinkStyles(QStringLiteral("Orders"), &link);
        KxnGridLinkStyles read;
        QVERIFY(LoadGridLinkStyles(QStringLiteral("Orders"), read));
        // Equality of the whole structure covers styles, options, UseNativeStyles and the grid
        // line colour.
        QCOMPARE(read, link);
        // A style no longer assigned does not come back.
        KxnGridLinkStyles fewer = link;
        fewer.Styles.remove(QStringLiteral("Header"));
        // The padded title writes the same file as "Orders". The file is rewritten rather than
        // merged, so the dropped Header does not come back.
        SaveGridLinkStyles(QStringLiteral(" Orders "), &fewer);
        QVERIFY(LoadGridLinkStyles(QStringLiteral("Orders"), read));
        QCOMPARE(read, fewer);
        // A title with no file gives false rather than an error.
        QVERIFY(!LoadGridLinkStyles(QStringLiteral("Never saved"), read));
    }

    void laterVersionIsRefused()
    {
        const KxnGridLinkStyles link = twoStyles();
        SaveGridLinkStyles(QStringLiteral("Orders"), &link);
        // A version above the one the code writes makes loading throw instead of returning false.
        IniFile(GridLinkStylesFile(QStringLiteral("Orders"))).writeInteger(QStringLiteral("KxPrintStyles"), QStringLiteral("Version"), 2);
        KxnGridLinkStyles read;
        QVERIFY_THROWS_EXCEPTION(KxnRuntimeError, LoadGridLinkStyles(QStringLiteral("Orders"), read));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("file");
        QTest::newRow("blanks around") << " X " << "X_Styles.ini";
        QTest::newRow("Chinese") << "订单清单" << "订单清单_Styles.ini";
        QTest::newRow("slash") << "Sales/2024" << "Sales_2024_Styles.ini";
        // Whatever the title, exactly one file lands directly in the option folder. Blanks are
        // trimmed and slashes become underscores, so "../../etc/x" becomes
        // "_._.._etc_x_Styles.ini".
        QTest::newRow("climbing out") << "../../etc/x" << "_._.._etc_x_Styles.ini";
    }
    void fileNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, file);
        const KxnGridLinkStyles link = twoStyles();
        SaveGridLinkStyles(title, &link);
        QCOMPARE(QDir(optionFolder()).entryList(QDir::Files), QStringList{file});
    }

    void nothingToWrite_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("withLink");
        QTest::addColumn<bool>("withStyles");
        QTest::newRow("blank title") << "   " << true << true;
        QTest::newRow("no link") << "Orders" << false << true;
        QTest::newRow("no styles") << "Orders" << true << false;
    }
    void nothingToWrite()
    {
        QFETCH(QString, title);
        QFETCH(bool, withLink);
        QFETCH(bool, withStyles);
        KxnGridLinkStyles link = twoStyles();
        if (!withStyles)
            link.Styles.clear();
        // A blank title, a null link or an empty style table each write no file and raise no
        // error.
        SaveGridLinkStyles(title, withLink ? &link : nullptr);
        QVERIFY(QDir(optionFolder()).entryList(QDir::Files).isEmpty());
    }

    void designThenSave_data()
    {
        QTest::addColumn<bool>("gridLink");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("withPrinter");
        QTest::addColumn<bool>("goAway");
        QTest::addColumn<bool>("saved");
        // Only a grid link with a component printer, a confirmed designer, and a link still alive
        // afterwards leads to a saved file.
        QTest::newRow("grid link confirmed") << true << true << true << false << true;
        QTest::newRow("tree-list link") << false << true << true << false << false;
        QTest::newRow("designer cancelled") << true << false << true << false << false;
        QTest::newRow("no component printer") << true << true << false << false << false;
        QTest::newRow("link gone while designing") << true << true << true << true << false;
    }
    void designThenSave()
    {
        QFETCH(bool, gridLink);
        QFETCH(bool, confirm);
        QFETCH(bool, withPrinter);
        QFETCH(bool, goAway);
        QFETCH(bool, saved);
        QObject printer;
        // The file name comes from the printer's "PrintTitle" property, giving Orders_Styles.ini.
        printer.setProperty("PrintTitle", QStringLiteral("Orders"));
        KxnGridLinkStyles styles = twoStyles();
        auto *link = new FakeLink;
        link->printer = withPrinter ? &printer : nullptr;
        link->styles = gridLink ? &styles : nullptr;
        link->confirm = confirm;
        link->goAway = goAway;
        int refreshed = 0;
        QCOMPARE(DesignReportAndSaveStyles(link, [&] { ++refreshed; }), saved);
        // The refresh callback runs exactly once in every row, even when the designer is cancelled
        // or the link is gone.
        QCOMPARE(refreshed, 1);
        QCOMPARE(QFileInfo::exists(optionFolder() + QStringLiteral("Orders_Styles.ini")), saved);
        // Deleted here only when designReport did not already delete it.
        if (!goAway)
            delete link;
    }

    void managerRoundTrip()
    {
        KxnPrintStyleManager manager;
        manager.setStorageName(QStringLiteral("Grids"));
        manager.styles = {{QStringLiteral("Standard"), 9, false, QMarginsF(10, 12, 10, 12)},
                          {QStringLiteral("宽表"), 8, true, QMarginsF(5.5, 5, 5, 5)}};
        manager.setTag(1);
        manager.save();
        // The storage file is the option folder plus the storage name plus ".style".
        QCOMPARE(manager.storageFile(), optionFolder() + QStringLiteral("Grids.style"));
        KxnPrintStyleManager again;
        again.setStorageName(QStringLiteral("Grids"));
        QVERIFY(again.load());
        QCOMPARE(again.styles, manager.styles);
        QCOMPARE(again.tag(), 1);
        // After loading, the current index follows the saved tag.
        QCOMPARE(again.currentIndex(), 1);
        // Saved again with fewer styles, the file holds only those.
        again.styles.removeLast();
        again.setTag(0);
        // Saving with one style leaves only that style in the file, so the reader below finds one.
        again.save();
        KxnPrintStyleManager third;
        third.setStorageName(QStringLiteral("Grids"));
        QVERIFY(third.load());
        QCOMPARE(third.styles.size(), 1);
    }

    void defineStylesWindow()
    {
        KxnPrintStyleManager manager;
        manager.styles = {{QStringLiteral("Standard")}, {QStringLiteral("Wide"), 8, true}};
        TKxDefinePrintStyles dialog(&manager);
        QCOMPARE(dialog.lbxPrintStyles->count(), 2);
        QCOMPARE(dialog.btnSaveAndDefault->toolTip(), QStringLiteral("保存设置，并设置所选打印样式为默认样式"));
        // Without a storage name nothing is saved.
        dialog.btnSave->click();
        QVERIFY(QDir(optionFolder()).entryList(QDir::Files).isEmpty());
        manager.setStorageName(QStringLiteral("Grids"));
        // Without a selected style "保存并默认" does nothing.
        dialog.btnSaveAndDefault->click();
        // With no row selected, save-and-default leaves both the file and the tag untouched.
        QVERIFY(!QFileInfo::exists(optionFolder() + QStringLiteral("Grids.style")));
        QCOMPARE(manager.tag(), 0);
        dialog.lbxPrintStyles->setCurrentRow(1);
        // Choosing row 1 sets the tag and current index to 1 and saves the file, which the reader
        // below confirms.
        dialog.btnSaveAndDefault->click();
        QCOMPARE(manager.tag(), 1);
        QCOMPARE(manager.currentIndex(), 1);
        KxnPrintStyleManager read;
        read.setStorageName(QStringLiteral("Grids"));
        QVERIFY(read.load());
        QCOMPARE(read.tag(), 1);
    }

    // The grid's print command ("预览打印" of the browse panel): the preview's "报表设定"
    // designs the grid link in its window and saves its styles, "定义打印样式" saves the
    // print styles with the chosen default; a later printout of the same title prints
    // with both.
    void gridPrintCommandSavesAndUsesStyles()
    {
        // The later checks need the rendered PDF page, so the test cannot run without pdftoppm.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("pdftoppm is not installed");
        OrdersProcess fx;
        fx.seedOrders(30, 1);
        OrdersPanels::seed(fx);
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBBrwPanel *panel = form->Panels->Browse;
        KxnComponentPrinter *printer = panel->Reporter();
        const QColor red(255, 0, 0);
        QStringList done;
        // The hooks replace the modal runs: each one drives its window with clicks and returns
        // that window's result to the caller.
        printer->Link()->OnExecDesigner = [&](TKxGridLinkDesigner &window) {
            window.show();
            // The Header row is found by its index in StyleNames rather than by a fixed row
            // number.
            window.lbxStyles->setCurrentRow(int(KxnGridLinkStyles::StyleNames().indexOf(QStringLiteral("Header"))));
            // Supplying the colour through OnChooseColor avoids opening a colour dialog.
            window.OnChooseColor = [&](const QColor &) { return red; };
            window.btnColor->click();
            window.optionBox(QStringLiteral("OptionsOnEveryPage"), QStringLiteral("Headers"))->setChecked(false);
            window.btnOK->click();
            done << QStringLiteral("designed");
            return window.result();
        };
        printer->OnExecDefineStyles = [&](TKxDefinePrintStyles &dialog) {
            dialog.show();
            dialog.lbxPrintStyles->setCurrentRow(1); // portrait
            dialog.btnSaveAndDefault->click();
            dialog.btnClose->click();
            done << QStringLiteral("styles");
            return dialog.result();
        };
        printer->OnExecPreview = [&](QPrintPreviewDialog &dialog) {
            dialog.show();
            dialog.findChild<QAction *>(QStringLiteral("actDesignReport"))->trigger();
            dialog.findChild<QAction *>(QStringLiteral("actDefinePrintStyles"))->trigger();
            dialog.reject();
            return dialog.result();
        };
        panel->PreviewButton()->click();
        QCOMPARE(done, QStringList({QStringLiteral("designed"), QStringLiteral("styles")}));
        const QString title = printer->PrintTitle;
        QVERIFY(!title.isEmpty());
        IniFile styles(GridLinkStylesFile(title));
        // The colour is stored as the TColor value of red, not as a QColor.
        QCOMPARE(styles.readInteger(QStringLiteral("Header"), QStringLiteral("Color")), int(QColorToTColor(red)));
        QCOMPARE(styles.readString(QStringLiteral("OptionsOnEveryPage"), QStringLiteral("Headers")), QStringLiteral("0"));
        IniFile manager(OptionFolderPath() + KxnComponentPrinter::StyleStorageName() + QStringLiteral(".style"));
        // The default style is kept as Tag in the shared storage file, not per title, so both
        // later printouts are portrait.
        QCOMPARE(manager.readInteger(QStringLiteral("KxPrintStyles"), QStringLiteral("Tag")), 1);

        // Another printer of the same title prints portrait with the red captions; one of
        // a title without saved styles keeps the printer's own look.
        for (const QString &t : {title, QStringLiteral("未设定")}) {
            KxnComponentPrinter later;
            later.SetGrid(panel->MasterGrid());
            later.PrintTitle = t;
            QPrinter pdf(QPrinter::HighResolution);
            pdf.setOutputFormat(QPrinter::PdfFormat);
            // Each pass overwrites the same PDF before rendering it.
            pdf.setOutputFileName(QDir(fx.home()).filePath(QStringLiteral("styled.pdf")));
            QVERIFY(later.Print(&pdf) >= 1);
            const QImage page = firstPdfPage(pdf.outputFileName());
            QVERIFY(!page.isNull());
            QCOMPARE(page.height() > page.width(), true); // portrait: the default print style
            // More than 20 near-red pixels counts as red captions; only the title with saved
            // styles should show them.
            QCOMPARE(pixelsOf(page, red) > 20, t == title);
        }
    }

    // A character set reads back as it is written: within one byte.
    void fontCharsetReadsAsWritten_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("read");
        QTest::newRow("GB2312") << "134" << 134;
        // Values outside 0 to 255 are clamped on reading: 300 and 2147483647 give 255, and -5
        // gives 0.
        QTest::newRow("above a byte") << "300" << 255;
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("huge") << "2147483647" << 255;
    }
    void fontCharsetReadsAsWritten()
    {
        QFETCH(QString, stored);
        QFETCH(int, read);
        const KxnGridLinkStyles link = twoStyles();
        SaveGridLinkStyles(QStringLiteral("Orders"), &link);
        IniFile(GridLinkStylesFile(QStringLiteral("Orders"))).writeString(QStringLiteral("Header"), QStringLiteral("FONTCharset"), stored);
        KxnGridLinkStyles first;
        QVERIFY(LoadGridLinkStyles(QStringLiteral("Orders"), first));
        QCOMPARE(first.Styles.value(QStringLiteral("Header")).FONTCharset, read);
        // Saving the clamped value and reading it again must give the same structure, so the clamp
        // holds across rounds.
        SaveGridLinkStyles(QStringLiteral("Orders"), &first);
        KxnGridLinkStyles second;
        QVERIFY(LoadGridLinkStyles(QStringLiteral("Orders"), second));
        QCOMPARE(second, first);
    }

    // The styles a manager file holds are read, whatever count it claims.
    void styleCountBoundedByTheFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("styles");
        // The claimed Count does not set how many styles exist; styles are taken only from the
        // StyleN sections in the file.
        QTest::newRow("two billion, none there") << QByteArray("[KxPrintStyles]\r\nVersion=1\r\nTag=0\r\nCount=2000000000\r\n")
                                                 << 0;
        QTest::newRow("a hundred thousand, one there")
            << QByteArray("[KxPrintStyles]\r\nVersion=1\r\nCount=100000\r\n[Style0]\r\nName=A\r\n") << 1;
        // With Style0 missing, the Style1 that is present is not read, so reading stops at the
        // first missing section.
        QTest::newRow("two, a gap") << QByteArray("[KxPrintStyles]\r\nVersion=1\r\nCount=2\r\n[Style1]\r\nName=B\r\n") << 0;
    }
    void styleCountBoundedByTheFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, styles);
        // OptionFolderPath creates the folder that init removed, so the open can succeed.
        QFile f(OptionFolderPath() + QStringLiteral("Claims.style"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        KxnPrintStyleManager manager;
        manager.setStorageName(QStringLiteral("Claims"));
        QVERIFY(manager.load());
        QCOMPARE(manager.styles.size(), styles);
    }

    void saveErrorIsShown()
    {
        // Captures message boxes instead of showing them, so the test can count them.
        KxMsgBoxRecorder boxes;
        KxnPrintStyleManager manager;
        manager.setStorageName(QStringLiteral("Grids"));
        const QString blocker = m_profile.filePath(QStringLiteral("blocked2"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        KxEnv::fallback().profilePath = blocker + QStringLiteral("/");
        TKxDefinePrintStyles dialog(&manager);
        // The folder error from Save comes out as one message box with the same prefix the save
        // function throws, not as an exception from the click.
        dialog.btnSave->click();
        QCOMPARE(boxes.requests.size(), 1);
        QVERIFY(boxes.requests[0].text.startsWith(QStringLiteral("创建ini配置文件保存目录失败：")));
    }
};

QTEST_MAIN(TestPrintStyles)
#include "tst_printstyles.moc"
