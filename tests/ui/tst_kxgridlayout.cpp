// Grid layouts: the per-user files, the Default layout, the sizes per form and grid,
// the share server's copy, and what a layout keeps.
#include "support_grid.h"

#include "framework/core/env/KxShareChannel.h"
#include "framework/ui/grid/KxGridGroupModel.h"
#include "framework/ui/grid/KxGridLayout.h"
#include "framework/ui/grid/KxGridLayoutFiles.h"
#include "framework/ui/grid/KxLookupGridSettings.h"
#include "platform/vcl/IniFile.h"
#include "tests/support/FakeShareServer.h"

#include <QFile>
#include <QHeaderView>
#include <QScreen>
#include <QtTest>

using gridfx::GridFixture;

namespace {

// Reads the whole file as UTF-8 text; a file that cannot be opened reads as an empty string, so a
// contains() check on a missing file simply fails.
QString readAll(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Encodes each visible column as field:width:band in display order, so one comparison pins order,
// widths and band placement at once; hidden columns do not appear.
QStringList shownColumns(KxnDBGrid *grid)
{
    QStringList out;
    for (KxnDBGridColumn *c : grid->visibleColumns())
        out << QStringLiteral("%1:%2:%3").arg(c->fieldName()).arg(c->width()).arg(c->bandIndex());
    return out;
}

// A layout of the detail grid that differs from its design everywhere.
KxGridLayout changedLayout()
{
    KxGridLayout l;
    // Each entry is field, width, shown flag and band: the first two sit on band 0, SERIAL is
    // hidden, and the rest move to band 1, which the frozen-view checks below depend on.
    l.columns = {{"PRODCODE", 90, true, 0}, {"NAME", 150, true, 0}, {"QTY", 55, true, 1},
                 {"SERIAL", 40, false, 1}, {"PRICE", 65, true, 1}};
    // Grouping by GWNCODE, a descending sort on QTY, two bands and the group panel all differ from
    // the design, so any part the loader skips shows up as a mismatch.
    l.groups = {"GWNCODE"};
    l.sortField = "QTY";
    l.sortDescending = true;
    l.inputEdgeField = "QTY";
    l.bandCount = 2;
    l.groupPanel = true;
    return l;
}

} // namespace

// Each test gets a fresh GridFixture from init and drops it in cleanup, so grids and recorded
// message boxes do not carry over; the tests assume the profile folder starts empty.
class TestKxGridLayout : public QObject
{
    Q_OBJECT

    std::unique_ptr<GridFixture> fx;

    // The user and Default folder names are appended straight to this path, so it is used with its
    // trailing separator already in place.
    QString profile() const { return fx->sys->GetProfilePath(); }
    // The user folder name is the login id the fixture sets; userIdThatCannotNameAFolder changes
    // that id and expects no folder at all.
    QString userFile(const char *name) const { return profile() + "tom/" + name; }
    QString defaultFile(const char *name) const { return profile() + "Default/" + name; }
    // Creates the target's folder before writing, so a layout can be planted in a user or Default
    // folder that no save has made yet.
    void writeLayout(const QString &file, const QString &section, const KxGridLayout &layout)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        KxGridLayoutFiles::writeSection(file, section, layout.entries());
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<GridFixture>();
    }
    void cleanup() { fx.reset(); }

    // Writes the sample under section F.G and reads it back; the comparison covers the whole
    // record, so a field the writer drops or the reader misparses fails here.
    void layoutRecordRoundTrip()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("DBGrid.ini");
        writeLayout(file, "F.G", changedLayout());
        KxGridLayout back;
        QVERIFY(back.read(IniFile(file), "F.G"));
        QCOMPARE(back, changedLayout());
    }

    // Each row leaves section F.G unreadable: absent entirely, marked Version 2, or lacking a
    // Version key although its column lines are well formed.
    void unreadableSections_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("missing") << "[Other.G]\nVersion=1\n";
        QTest::newRow("a later version") << "[F.G]\nVersion=2\nColumns=1\nColumn1=CODE,10,1,0\n";
        QTest::newRow("no version") << "[F.G]\nColumns=1\nColumn1=CODE,10,1,0\n";
    }
    void unreadableSections()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        QFile f(dir.filePath("DBGrid.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        KxGridLayout layout;
        // read reports false and the record stays empty, with no columns taken from the lines it
        // did see.
        QVERIFY(!layout.read(IniFile(f.fileName()), "F.G"));
        QVERIFY(layout.isEmpty());
    }

    void savedLayoutComesBackInTheNextRun()
    {
        fx->grid->applyLayout(changedLayout());
        fx->grid->SetFontSize(11);
        fx->grid->SetHeaderFontSize(12);
        const QStringList before = shownColumns(fx->grid);
        // The four shown layout columns come first with their stored widths and bands; the columns
        // the layout does not name follow on band 1, and the hidden SERIAL is absent, giving eight
        // of the design's nine.
        QCOMPARE(before, QStringList({"PRODCODE:90:0", "NAME:150:0", "QTY:55:1", "PRICE:65:1", "AMOUNT:70:1",
                                      "GWNCODE:60:1", "REMARK:120:1", "KIND:60:1"}));
        fx->grid->DoLayoutCommand(KxnDBGrid::cmdSaveLayout);
        // Saving through the layout command raises no message box when the user folder can be
        // named.
        QVERIFY(fx->boxes.requests.isEmpty());
        // The layout lands in DBGrid.ini under Form.Grid with a dot, while font sizes go to
        // DBGridProp.ini under Form_Grid with an underscore.
        QVERIFY(readAll(userFile("DBGrid.ini")).contains("[OrderForm.GridDetail]"));
        QCOMPARE(IniFile(userFile("DBGridProp.ini")).readInteger("OrderForm_GridDetail", "FontSize"), 11);

        // A rebuilt grid shows its design until the form-activated message arrives; only then is
        // the saved layout applied.
        fx->rebuildGrid();
        QCOMPARE(fx->grid->visibleColumns().size(), 9); // the design: SERIAL shows again
        SendKxnMsg(nullptr, fx->grid, "FORMACTIVED");
        QCOMPARE(shownColumns(fx->grid), before);
        QCOMPARE(fx->grid->groupFields(), QStringList({"GWNCODE"}));
        // Grouping by GWNCODE over the fixture's rows gives two group rows in the group model.
        QCOMPARE(fx->grid->groupModel()->rowCount(), 2);
        QCOMPARE(fx->grid->sortField(), QString("QTY"));
        QCOMPARE(fx->grid->sortOrder(), Qt::DescendingOrder);
        QCOMPARE(fx->grid->inputEdgeColumn()->fieldName(), QString("QTY"));
        QCOMPARE(fx->grid->BandCount(), 2);
        QVERIFY(fx->grid->ShowGroupPanel());
        QCOMPARE(fx->grid->FontSize(), 11);
        QCOMPARE(fx->grid->HeaderFontSize(), 12);
        QVERIFY(!fx->field("SERIAL")->visible());
        // The fixed band: the two first columns in the second view.
        fx->form->show();
        QVERIFY(fx->grid->frozenView()->isVisible());
        KxDBGridView *fixed = fx->grid->frozenView();
        // Band 0 columns show in the frozen view and band 1 columns are hidden there; its width is
        // the band 0 widths summed, 90 + 150 = 240.
        QVERIFY(!fixed->isColumnHidden(fx->grid->sectionOf(fx->grid->columnByFieldName("NAME"))));
        QVERIFY(fixed->isColumnHidden(fx->grid->sectionOf(fx->grid->columnByFieldName("QTY"))));
        QCOMPARE(fixed->width(), 240);
    }

    // A width stored in the layout file comes back no wider than the screen.
    void aStoredWidthIsBoundedByTheScreen_data()
    {
        // The largest int and 9000 must both be brought within the screen width; 90 is ordinary
        // and must stay exactly.
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("largest integer") << 2147483647 << false;
        QTest::newRow("wider than the screen") << 9000 << false;
        QTest::newRow("an ordinary width") << 90 << true;
    }
    void aStoredWidthIsBoundedByTheScreen()
    {
        QFETCH(int, stored);
        QFETCH(bool, kept);
        KxGridLayout layout = changedLayout();
        layout.columns.first().width = stored;
        writeLayout(userFile("DBGrid.ini"), "OrderForm.GridDetail", layout);
        // Confirms the oversized value really reached the file, so the bound is shown to apply
        // when the layout is read, not when it is written.
        QVERIFY(readAll(userFile("DBGrid.ini")).contains(QStringLiteral("PRODCODE,%1,").arg(stored)));
        fx->form->show();
        SendKxnMsg(nullptr, fx->grid, "FORMACTIVED");
        // The bound is the available width of the grid's own screen, read after the form is shown.
        const int screenWidth = fx->grid->screen()->availableGeometry().width();
        KxnDBGridColumn *code = fx->grid->columnByFieldName("PRODCODE");
        const int shown = fx->grid->view()->header()->sectionSize(fx->grid->sectionOf(code));
        if (kept) {
            QCOMPARE(code->width(), stored);
        } else {
            // For oversized values only the range is pinned, from 1 up to the screen width, not an
            // exact result.
            QVERIFY(code->width() > 0);
            QVERIFY2(code->width() <= screenWidth, qPrintable(QString::number(code->width())));
        }
        // The header section must match the column's width, so the view follows the bounded value
        // rather than the stored one.
        QCOMPARE(shown, code->width());
        QCOMPARE(fx->grid->columnByFieldName("NAME")->width(), 150); // the rest as stored
    }

    void inputEdgeSurvivesAColumnPick()
    {
        // The edge is set on QTY in the design layout before saving.
        fx->grid->setInputEdgeColumn(fx->grid->columnByFieldName("QTY"));
        fx->grid->SaveLayout();
        // InputEdge is stored in DBGridProp.ini as a column position, 3 here, not as a field name.
        QCOMPARE(IniFile(userFile("DBGridProp.ini")).readInteger("OrderForm_GridDetail", "InputEdge"), 3);
        fx->rebuildGrid();
        // Hiding PRODCODE before reloading shifts positions, yet the edge must still come back on
        // QTY.
        fx->grid->columnByFieldName("PRODCODE")->setVisible(false); // picked away meanwhile
        fx->grid->ReloadLayout();
        QCOMPARE(fx->grid->inputEdgeColumn()->fieldName(), QString("QTY"));
        // The saved layout shows PRODCODE again; hiding NAME leaves the edge on QTY.
        fx->grid->columnByFieldName("NAME")->setVisible(false);
        QCOMPARE(fx->grid->inputEdgeColumn()->fieldName(), QString("QTY"));
        // The position now reads 2 against the 3 saved while the edge is still QTY: the number
        // follows the column.
        QCOMPARE(fx->grid->InputEdge(), 2);
    }

    void userWithoutLayoutGetsDefaultAndFirstSaveCopiesIt()
    {
        KxGridLayout shipped;
        shipped.columns = {{"NAME", 200, true, 0}, {"PRODCODE", 70, true, 0}};
        // The Default folder holds this grid's layout, another grid's section and a font size for
        // this grid.
        writeLayout(defaultFile("DBGrid.ini"), "OrderForm.GridDetail", shipped);
        writeLayout(defaultFile("DBGrid.ini"), "OtherForm.GridOther", changedLayout());
        KxGridLayoutFiles::writeSection(defaultFile("DBGridProp.ini"), "OrderForm_GridDetail",
                                        {{"FontSize", "13"}});
        SendKxnMsg(nullptr, fx->grid, "FORMACTIVED");
        // With no user file, both the Default columns and the Default font size 13 are applied.
        QCOMPARE(shownColumns(fx->grid).mid(0, 2), QStringList({"NAME:200:0", "PRODCODE:70:0"}));
        QCOMPARE(fx->grid->FontSize(), 13);
        // Loading from Default writes nothing into the user folder; the copy happens only on the
        // first save.
        QVERIFY(!QFile::exists(userFile("DBGrid.ini")));
        fx->grid->columnByFieldName("NAME")->setWidth(111);
        fx->grid->SaveLayout();
        // The user's file starts as the Default one: the other grid's section came along.
        const IniFile user(userFile("DBGrid.ini"));
        QVERIFY(user.sectionExists("OtherForm.GridOther"));
        KxGridLayout mine;
        QVERIFY(mine.read(user, "OrderForm.GridDetail"));
        // The user's own section now holds the changed width 111 rather than the Default 200.
        QCOMPARE(mine.columns.first(), (KxGridLayout::Column{"NAME", 111, true, 0}));
        // Default stays as shipped.
        KxGridLayout still;
        QVERIFY(still.read(IniFile(defaultFile("DBGrid.ini")), "OrderForm.GridDetail"));
        QCOMPARE(still, shipped);
    }

    void sizesAreKeptPerFormAndGrid()
    {
        fx->grid->SetFontSize(10);
        fx->grid->SaveLayout();
        StubProcessForm other("InvoiceForm");
        KxnDBGrid *second = fx->buildGrid(&other); // a grid of the same name on another form
        second->SetFontSize(14);
        second->SaveLayout();
        const IniFile props(userFile("DBGridProp.ini"));
        // Prop sections are keyed form_grid, so two grids named GridDetail on OrderForm and
        // InvoiceForm keep 10 and 14 apart.
        QCOMPARE(props.readInteger("OrderForm_GridDetail", "FontSize"), 10);
        QCOMPARE(props.readInteger("InvoiceForm_GridDetail", "FontSize"), 14);
        fx->rebuildGrid();
        // Reload picks OrderForm's 10, not the 14 saved last by the other form's grid.
        fx->grid->ReloadLayout();
        QCOMPARE(fx->grid->FontSize(), 10);
    }

    void noLayoutLeavesTheDesign()
    {
        SendKxnMsg(nullptr, fx->grid, "FORMACTIVED");
        // With no layout file anywhere the nine design columns stay, and field rights are still
        // applied on activation.
        QCOMPARE(fx->grid->visibleColumns().size(), 9);
        QVERIFY(fx->grid->fieldRightsApplied());
    }

    void layoutIsLoadedOnceAndOnlyWhenSwitchedOn()
    {
        KxGridLayout saved;
        saved.columns = {{"NAME", 222, true, 0}};
        writeLayout(userFile("DBGrid.ini"), "OrderForm.GridDetail", saved);
        // With loading switched off, activation keeps NAME's design width of 120 and leaves the
        // stored 222 unused; switching it on lets the next activation load it.
        fx->sys->IsLoadGridLayout = false;
        SendKxnMsg(nullptr, fx->grid, "FORMACTIVED");
        QCOMPARE(fx->grid->columnByFieldName("NAME")->width(), 120);
        fx->sys->IsLoadGridLayout = true;
        SendKxnMsg(nullptr, fx->grid, "FORMACTIVED");
        QCOMPARE(fx->grid->columnByFieldName("NAME")->width(), 222);
        fx->grid->columnByFieldName("NAME")->setWidth(50);
        // A further activation does not load again, so the user's change to 50 survives.
        SendKxnMsg(nullptr, fx->grid, "FORMACTIVED");
        QCOMPARE(fx->grid->columnByFieldName("NAME")->width(), 50);
        // The design snapshot was taken before the load: the picker starts from it.
        QCOMPARE(fx->grid->designOrder().first(), QString("SERIAL"));
    }

    void userIdThatCannotNameAFolder_data()
    {
        // Rows: parent reference, path separator, trailing dot, a colon and empty; none may become
        // the user's folder name.
        QTest::addColumn<QString>("user");
        QTest::newRow("parent folder") << "..";
        QTest::newRow("a path") << "a/b";
        QTest::newRow("a trailing dot") << "tom.";
        QTest::newRow("a character no file name holds") << "to:m";
        QTest::newRow("empty") << "";
    }
    void userIdThatCannotNameAFolder()
    {
        QFETCH(QString, user);
        fx->sys->LoginUserId = user;
        fx->grid->DoLayoutCommand(KxnDBGrid::cmdSaveLayout);
        // The save refuses with exactly one error box, creates nothing under the profile, and
        // folderToLoad gives an empty path so no folder is read either.
        QCOMPARE(fx->boxes.requests.size(), 1);
        QCOMPARE(fx->boxes.requests.first().kind, int(kxmkError));
        QVERIFY(QDir(profile()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        QVERIFY(KxGridLayoutFiles::folderToLoad(KxGridLayoutFiles::grid()).isEmpty());
    }

    void shareModeFetchesTheUsersLayoutOncePerRun()
    {
        FakeShareServer server;
        QTemporaryDir scratch;
        // The server's copy is made by writing a layout to a scratch file and queuing its bytes as
        // the download, so it has the format a save produces.
        const QString sample = scratch.filePath("DBGrid.ini");
        KxGridLayout fromServer;
        fromServer.columns = {{"REMARK", 180, true, 0}, {"NAME", 90, true, 0}};
        writeLayout(sample, "OrderForm.GridDetail", fromServer);
        server.prepareDownload(readAll(sample).toUtf8());
        // The old fixture is dropped before the new one is made with ShareMode on and the fake
        // server's port, so the share channel connects at start-up.
        fx.reset();
        fx = std::make_unique<GridFixture>(1, QList<QPair<QString, QString>>{
                                                  {"ShareMode", "1"}, {"SharePort", QString::number(server.port())}});
        QVERIFY(fx->sys->ShareChannel() && fx->sys->ShareChannel()->isConnected());
        // A Default layout exists on this machine; the user's own copy on the server comes first.
        KxGridLayout shipped;
        shipped.columns = {{"NAME", 200, true, 0}};
        writeLayout(defaultFile("DBGrid.ini"), "OrderForm.GridDetail", shipped);
        SendKxnMsg(nullptr, fx->grid, "FORMACTIVED");
        // The server's columns win over the Default file's NAME at 200.
        QCOMPARE(shownColumns(fx->grid).mid(0, 2), QStringList({"REMARK:180:0", "NAME:90:0"}));
        // One ReadFileinfo request naming the user's DBGrid.ini with backslash separators, plus
        // the loaded flag, record that the fetch happened for this run.
        QCOMPARE(server.requests().filter("ReadFileinfo").size(), 1);
        QVERIFY(server.requests().first().endsWith("Profile\\tom\\DBGrid.ini;000"));
        QVERIFY(fx->sys->IsGridLayoutLoaded);
        // Not fetched again in this run: without the user's file the Default layout is used.
        QFile::remove(userFile("DBGrid.ini"));
        fx->rebuildGrid();
        SendKxnMsg(nullptr, fx->grid, "FORMACTIVED");
        QCOMPARE(server.requests().filter("ReadFileinfo").size(), 1);
        // Without a second fetch and with the local user file gone, the grid falls back to
        // Default's NAME at 200.
        QCOMPARE(shownColumns(fx->grid).first(), QString("NAME:200:0"));
        // A save sends the user's file to the server.
        fx->grid->SaveLayout();
        // A save issues one SendFileinfo, and the uploaded bytes must equal the local file.
        QCOMPARE(server.requests().filter("SendFileinfo").size(), 1);
        QFile saved(userFile("DBGrid.ini"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(server.uploaded(), saved.readAll()); // byte for byte, the UTF-8 mark included
    }
    // --- the type-ahead popup's settings ---------------------------------------------------------

    void lookupPopupSettings_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<int>>("percents");
        // Returned whenever the saved percents are missing or rejected: 30, 40, 30 and 0, which
        // sum to 100.
        const QList<int> defaults{30, 40, 30, 0};
        QTest::newRow("nothing saved") << "" << QSize() << defaults;
        // The four saved percents 20 + 50 + 20 + 10 sum to 100 and the size 520 by 300 is kept.
        QTest::newRow("saved") << "总宽度(像素)=520\n总高度(像素)=300\n第一列宽(百分比)=20\n第二列宽(百分比)=50\n"
                                  "第三列宽(百分比)=20\n第四列宽(百分比)=10"
                               << QSize(520, 300) << QList<int>{20, 50, 20, 10};
        // Width 50 rejects the size, and 60 + 50 = 110 percent rejects the percents, so both fall
        // back.
        QTest::newRow("too narrow, too many percent") << "总宽度(像素)=50\n总高度(像素)=300\n第一列宽(百分比)=60\n"
                                                         "第二列宽(百分比)=50"
                                                      << QSize() << defaults;
        // Two INT_MAX percents would overflow an int sum; the row expects defaults, not a wrapped
        // total that could pass.
        QTest::newRow("percents whose sum overflows") << "第一列宽(百分比)=2147483647\n第二列宽(百分比)=2147483647\n"
                                                         "第三列宽(百分比)=10"
                                                      << QSize() << defaults;
        // Height 20 is too low; with the next row, width 51 and height 21 are the smallest sizes
        // kept, so 50 wide or 20 high is rejected.
        QTest::newRow("too low") << "总宽度(像素)=300\n总高度(像素)=20" << QSize() << defaults;
        QTest::newRow("smallest usable") << "总宽度(像素)=51\n总高度(像素)=21" << QSize(51, 21) << defaults;
    }
    void lookupPopupSettings()
    {
        QFETCH(QString, lines);
        QFETCH(QSize, size);
        QFETCH(QList<int>, percents);
        const QString file = KxLookupGridSettings::fileName();
        // The settings live in lookupGrid.ini inside an option folder.
        QVERIFY(file.endsWith("/option/lookupGrid.ini"));
        if (!lines.isEmpty()) {
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The section is written in upper case while size is asked for custcode, so the domain
            // lookup ignores case.
            f.write(("[CUSTCODE]\n" + lines + "\n").toUtf8());
        }
        QCOMPARE(KxLookupGridSettings::size("custcode"), size);
        const auto got = KxLookupGridSettings::percents("CUSTCODE");
        // percents returns a container that is copied into a QList for the comparison.
        QCOMPARE(QList<int>(got.begin(), got.end()), percents);
    }

    void lookupPopupSizeIsSavedPerDomain()
    {
        // No settings folder exists at first, so saveSize must create it.
        QVERIFY(!QDir(QFileInfo(KxLookupGridSettings::fileName()).absolutePath()).exists());
        // Sizes saved under a lower-case and an upper-case domain read back by either case and
        // stay apart per domain.
        KxLookupGridSettings::saveSize("prodcode", QSize(610, 330));
        KxLookupGridSettings::saveSize("CUSTCODE", QSize(450, 260));
        QCOMPARE(KxLookupGridSettings::size("PRODCODE"), QSize(610, 330));
        QCOMPARE(KxLookupGridSettings::size("CUSTCODE"), QSize(450, 260));
    }
};

QTEST_MAIN(TestKxGridLayout)
#include "tst_kxgridlayout.moc"
