/*
 * Checks how grid print styles and print-style sets are written to and read from ini files in the
 * profile's option folder. Qt runs init before each test: it deletes the option folder and points
 * the environment's fallback profile path at a temporary directory, so no test sees another test's
 * files. Tests that need a failing folder point the profile path at a plain file, so the option
 * folder under it cannot be created. twoStyles supplies the grid link that the save, load,
 * file-name and design tests store. FakeLink stands in for a report link, and each data row sets
 * its designer's answer. The last three tests drive the style manager and its define window
 * directly.
 */
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/env/KxOptionFolder.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/report/print/KxDefinePrintStyles.h"
#include "framework/report/print/KxPrintStyleManager.h"
#include "framework/report/print/KxPrintStyles.h"
#include "platform/vcl/IniFile.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a grid link with two assigned styles, Content and Header, each with several font fields
// set, plus one changed option in each options group and a grid line colour, so that a save
// followed by a load can be compared field by field.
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
    header.FONTCharset = 134;
    // Content is inserted before Header, yet writesAssignedStylesInOrder expects the Header
    // section to be written first, so the written order does not follow insertion order.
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
    // Returned by componentPrinter; null stands for a link without a component printer, and
    // designThenSave then expects nothing to be saved.
    QObject *printer = nullptr;
    // Null stands for a link without grid styles, which is the tree-list row of designThenSave.
    KxnGridLinkStyles *styles = nullptr;
    bool confirm = true;
    // When set, designReport deletes the link itself, so the test must not delete it afterwards.
    bool goAway = false;
    int designed = 0;
    QObject *componentPrinter() const override { return printer; }
    KxnGridLinkStyles *gridStyles() override { return styles; }
    // Counts the call, deletes the link itself when goAway is set, and returns confirm as the
    // designer's answer.
    bool designReport() override
    {
        ++designed;
        if (goAway)
            delete this;
        return confirm;
    }
};

} // namespace

class TestPrintStyles : public QObject
{
    Q_OBJECT
    QTemporaryDir m_profile;

    // Ends with a slash so a file name can be appended directly; the lowercase spelling is the one
    // OptionFolderPath creates.
    QString optionFolder() const { return m_profile.filePath(QStringLiteral("option/")); }

private Q_SLOTS:
    // Also restores the profile path, because folderThatCannotBeCreated and saveErrorIsShown point
    // it at a plain file.
    void init()
    {
        QDir(optionFolder()).removeRecursively();
        KxEnv::fallback().profilePath = m_profile.path() + QLatin1Char('/');
    }

    void optionFolderIsCreated()
    {
        // OptionFolderPath creates the folder as well as returning it, which the isDir check
        // confirms.
        QCOMPARE(OptionFolderPath(), optionFolder());
        QVERIFY(QFileInfo(optionFolder()).isDir());
        // A folder written on Windows keeps its spelling.
        QDir(optionFolder()).removeRecursively();
        QDir(m_profile.path()).mkdir(QStringLiteral("Option"));
        QCOMPARE(OptionFolderPath(), m_profile.filePath(QStringLiteral("Option/")));
        // init removes only the lowercase folder, so the capitalised one is removed here, and
        // later tests see the lowercase spelling again.
        QDir(m_profile.filePath(QStringLiteral("Option"))).removeRecursively();
    }

    void folderThatCannotBeCreated()
    {
        // A plain file at this path takes the place of the profile folder, so the option folder
        // beneath it cannot be made.
        const QString blocker = m_profile.filePath(QStringLiteral("blocked"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        KxEnv::fallback().profilePath = blocker + QStringLiteral("/");
        try {
            // A null link returns before the folder is touched, so no exception is thrown here;
            // only the second save reaches the folder and throws.
            SaveGridLinkStyles(QStringLiteral("Orders"), nullptr); // nothing to write: no error
            KxnGridLinkStyles link = twoStyles();
            SaveGridLinkStyles(QStringLiteral("Orders"), &link);
            QFAIL("saved into a folder that cannot exist");
        } catch (const KxnRuntimeError &e) {
            // The error text is a fixed prefix followed by the full path of the option folder that
            // could not be created.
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
        // The KxPrintStyles header section comes first, then one section per assigned style, then
        // the three options sections, with GridLineColor kept in OptionsFormatting.
        QCOMPARE(ini.readSections(),
                 QStringList({QStringLiteral("KxPrintStyles"), QStringLiteral("Header"), QStringLiteral("Content"),
                              QStringLiteral("OptionsOnEveryPage"), QStringLiteral("OptionsView"),
                              QStringLiteral("OptionsFormatting")}));
        // Every style section writes all ten keys in this fixed order, including fields that
        // twoStyles leaves unset.
        QCOMPARE(ini.readSection(QStringLiteral("Header")),
                 QStringList({"Color", "TextColor", "FONTCharset", "FontColor", "FontSize", "FontName", "FontBold",
                              "FontItalic", "FontUnderline", "FontStrikeOut"}));
        // Booleans are written as 1 and 0, not as words.
        QCOMPARE(ini.readString(QStringLiteral("Header"), QStringLiteral("FontBold")), QStringLiteral("1"));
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
        // The loaded link must equal the saved one in every field, styles and options alike.
        QCOMPARE(read, link);
        // A style no longer assigned does not come back.
        KxnGridLinkStyles fewer = link;
        fewer.Styles.remove(QStringLiteral("Header"));
        // The blanks are trimmed, so this save replaces Orders_Styles.ini, and loading it gives
        // back only the Content style.
        SaveGridLinkStyles(QStringLiteral(" Orders "), &fewer);
        QVERIFY(LoadGridLinkStyles(QStringLiteral("Orders"), read));
        QCOMPARE(read, fewer);
        // Load returns false for a title that has no file, rather than throwing.
        QVERIFY(!LoadGridLinkStyles(QStringLiteral("Never saved"), read));
    }

    void laterVersionIsRefused()
    {
        const KxnGridLinkStyles link = twoStyles();
        SaveGridLinkStyles(QStringLiteral("Orders"), &link);
        // GridLinkStylesFile yields the same path that Save writes to; raising the Version key to
        // 2 makes Load throw rather than return false.
        IniFile(GridLinkStylesFile(QStringLiteral("Orders"))).writeInteger(QStringLiteral("KxPrintStyles"), QStringLiteral("Version"), 2);
        KxnGridLinkStyles read;
        QVERIFY_THROWS_EXCEPTION(KxnRuntimeError, LoadGridLinkStyles(QStringLiteral("Orders"), read));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("file");
        // The title is trimmed before the file name is formed.
        QTest::newRow("blanks around") << " X " << "X_Styles.ini";
        QTest::newRow("Chinese") << "订单清单" << "订单清单_Styles.ini";
        // A slash in the title becomes an underscore, so no subfolder is made.
        QTest::newRow("slash") << "Sales/2024" << "Sales_2024_Styles.ini";
        // A title made of dots and slashes still yields one file directly in the option folder,
        // with its slashes turned into underscores.
        QTest::newRow("climbing out") << "../../etc/x" << "_._.._etc_x_Styles.ini";
    }
    void fileNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, file);
        const KxnGridLinkStyles link = twoStyles();
        SaveGridLinkStyles(title, &link);
        // Exactly one file must be in the option folder, so each title maps to a single name there
        // and nothing is written elsewhere.
        QCOMPARE(QDir(optionFolder()).entryList(QDir::Files), QStringList{file});
    }

    void nothingToWrite_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("withLink");
        QTest::addColumn<bool>("withStyles");
        // Each row lacks one thing that a save needs: a title that is blank after trimming, a
        // link, or any assigned style.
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
        SaveGridLinkStyles(title, withLink ? &link : nullptr);
        // With no file written, entryList is empty, whether or not the folder itself exists.
        QVERIFY(QDir(optionFolder()).entryList(QDir::Files).isEmpty());
    }

    void designThenSave_data()
    {
        QTest::addColumn<bool>("gridLink");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("withPrinter");
        QTest::addColumn<bool>("goAway");
        QTest::addColumn<bool>("saved");
        // Styles are saved only when the link has grid styles, the designer confirms, a component
        // printer exists and the link survives the design.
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
        // The file name is taken from the component printer's PrintTitle property, so Orders gives
        // Orders_Styles.ini.
        printer.setProperty("PrintTitle", QStringLiteral("Orders"));
        KxnGridLinkStyles styles = twoStyles();
        auto *link = new FakeLink;
        link->printer = withPrinter ? &printer : nullptr;
        link->styles = gridLink ? &styles : nullptr;
        link->confirm = confirm;
        link->goAway = goAway;
        int refreshed = 0;
        QCOMPARE(DesignReportAndSaveStyles(link, [&] { ++refreshed; }), saved);
        // The refresh callback runs exactly once in every row, including a cancelled design and a
        // link that deleted itself.
        QCOMPARE(refreshed, 1);
        QCOMPARE(QFileInfo::exists(optionFolder() + QStringLiteral("Orders_Styles.ini")), saved);
        // When goAway is set, designReport has already deleted the link.
        if (!goAway)
            delete link;
    }

    void managerRoundTrip()
    {
        KxnPrintStyleManager manager;
        manager.setStorageName(QStringLiteral("Grids"));
        // The second style's margin of 5.5 checks that fractional margins survive the round trip.
        manager.styles = {{QStringLiteral("Standard"), 9, false, QMarginsF(10, 12, 10, 12)},
                          {QStringLiteral("宽表"), 8, true, QMarginsF(5.5, 5, 5, 5)}};
        manager.setTag(1);
        manager.save();
        // The file is the storage name with a .style extension, placed in the option folder.
        QCOMPARE(manager.storageFile(), optionFolder() + QStringLiteral("Grids.style"));
        KxnPrintStyleManager again;
        again.setStorageName(QStringLiteral("Grids"));
        QVERIFY(again.load());
        QCOMPARE(again.styles, manager.styles);
        QCOMPARE(again.tag(), 1);
        // After loading, the current index equals the saved tag of 1.
        QCOMPARE(again.currentIndex(), 1);
        // Saved again with fewer styles, the file holds only those.
        again.styles.removeLast();
        again.setTag(0);
        // Saving again rewrites the file with only the remaining style, rather than merging it
        // with the old contents.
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
        // The list shows one row per style in the manager.
        QCOMPARE(dialog.lbxPrintStyles->count(), 2);
        QCOMPARE(dialog.btnSaveAndDefault->toolTip(), QStringLiteral("保存设置，并设置所选打印样式为默认样式"));
        // Without a storage name nothing is saved.
        dialog.btnSave->click();
        QVERIFY(QDir(optionFolder()).entryList(QDir::Files).isEmpty());
        manager.setStorageName(QStringLiteral("Grids"));
        // Without a selected style "保存并默认" does nothing.
        dialog.btnSaveAndDefault->click();
        QVERIFY(!QFileInfo::exists(optionFolder() + QStringLiteral("Grids.style")));
        QCOMPARE(manager.tag(), 0);
        dialog.lbxPrintStyles->setCurrentRow(1);
        // With row 1 selected, the button sets both the tag and the current index to 1 and saves
        // them; a new manager then reads the tag back.
        dialog.btnSaveAndDefault->click();
        QCOMPARE(manager.tag(), 1);
        QCOMPARE(manager.currentIndex(), 1);
        KxnPrintStyleManager read;
        read.setStorageName(QStringLiteral("Grids"));
        QVERIFY(read.load());
        QCOMPARE(read.tag(), 1);
    }

    void saveErrorIsShown()
    {
        KxMsgBoxRecorder boxes;
        KxnPrintStyleManager manager;
        manager.setStorageName(QStringLiteral("Grids"));
        const QString blocker = m_profile.filePath(QStringLiteral("blocked2"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Set after the manager is built, so the folder failure happens only when Save is clicked.
        KxEnv::fallback().profilePath = blocker + QStringLiteral("/");
        TKxDefinePrintStyles dialog(&manager);
        dialog.btnSave->click();
        // The dialog catches the folder error and shows exactly one message box, recorded by
        // KxMsgBoxRecorder; if the exception escaped, the test would fail.
        QCOMPARE(boxes.requests.size(), 1);
        QVERIFY(boxes.requests[0].text.startsWith(QStringLiteral("创建ini配置文件保存目录失败：")));
    }
};

QTEST_MAIN(TestPrintStyles)
#include "tst_printstyles.moc"
