// The orders form's layout files as the user's grid and tree list save and read them:
// saving one section never changes how the other sections of the file read, and font
// sizes read from the files (or stepped by "font larger") stay within bounds.
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KXTreeList.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/grid/KxGridLayoutFiles.h"
#include "platform/vcl/IniFile.h"
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QtTest>

#include <climits>

namespace {

void writeAll(const QString &fileName, const QByteArray &bytes)
{
    QFile f(fileName);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestOrdersLayoutFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<OrdersProcess> fx;
    TOrdersForm *form = nullptr;

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<OrdersProcess>();
        fx->seedOrders(1, 2);
        form = fx->openForm();
        QVERIFY(form);
    }
    void cleanup()
    {
        fx.reset();
        form = nullptr;
    }

    // Another form's section holds text whose GBK bytes also pass as UTF-8 ("模" is C4 A3);
    // the grid's own section holds GBK that does not ("中文"), so the file reads as GBK.
    // Saving the grid's section takes those bytes away: the other section still reads "模".
    void savingOneSectionKeepsHowTheOthersRead_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("GBK file") << "GBK";
        QTest::newRow("UTF-8 file") << "UTF-8";
    }
    void savingOneSectionKeepsHowTheOthersRead()
    {
        QFETCH(QString, encoding);
        const KxGridLayoutFiles::Kind kind = KxGridLayoutFiles::grid();
        const QString file = KxGridLayoutFiles::folderToSave(kind) + kind.layoutFile;
        QStringEncoder enc(encoding.toLatin1().constData());
        QVERIFY(enc.isValid());
        const QString text = QStringLiteral("[%1]\r\nNote=中文\r\n[OtherForm.GridLines]\r\nCaption=模\r\n")
                                 .arg(form->GridLines->layoutSection());
        writeAll(file, enc(text));
        QCOMPARE(IniFile(file).readString("OtherForm.GridLines", "Caption"), QString("模"));

        form->GridLines->SaveLayout();

        const IniFile after(file);
        QCOMPARE(after.readString("OtherForm.GridLines", "Caption"), QString("模"));
        QVERIFY(after.sectionExists(form->GridLines->layoutSection()));
        QVERIFY(!after.valueExists(form->GridLines->layoutSection(), "Note"));
        // Saved again, nothing changes how it reads.
        form->GridLines->SaveLayout();
        QCOMPARE(IniFile(file).readString("OtherForm.GridLines", "Caption"), QString("模"));
    }

    // A layout file still in GBK is saved in marked UTF-8, so a value GBK lacks (an emoji,
    // Hangul) is saved and reads back; a value no layout file can hold as it is (half of a
    // surrogate pair, a line break, blanks the reader drops) is refused with the file's
    // name, and the file stays byte for byte.
    void layoutValuesReadBackOrAreRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("saved");
        QTest::newRow("an emoji") << QString::fromUcs4(U"\U0001F600 栏") << true;
        QTest::newRow("Hangul") << QStringLiteral("한국어") << true;
        QTest::newRow("the euro sign") << QStringLiteral("€5") << true;
        QTest::newRow("5000 characters") << QString(5000, QChar(0x6D41)) << true;
        QTest::newRow("half of a pair inside") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") << false;
        QTest::newRow("a lone second half") << QStringLiteral("a") + QChar(0xDC00) << false;
        QTest::newRow("U+FFFF") << QStringLiteral("x") + QChar(0xFFFF) << true;
        QTest::newRow("a blank") << QStringLiteral(" ") << false;
        QTest::newRow("an ideographic space") << QString(QChar(0x3000)) << false;
        QTest::newRow("a formula after a line feed") << QStringLiteral("\n=1+1") << false;
        QTest::newRow("a name after a line break") << QStringLiteral("\r\n@x") << false;
    }
    void layoutValuesReadBackOrAreRefused()
    {
        QFETCH(QString, value);
        QFETCH(bool, saved);
        const KxGridLayoutFiles::Kind kind = KxGridLayoutFiles::grid();
        const QString file = KxGridLayoutFiles::folderToSave(kind) + kind.layoutFile;
        QStringEncoder gbk("GBK");
        writeAll(file, gbk(QStringLiteral("[OtherForm.GridLines]\r\nCaption=中文模\r\n")));
        QVERIFY(!gbk.hasError());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        QString refused;
        try {
            KxGridLayoutFiles::writeSection(file, QStringLiteral("Form.GridLines"),
                                            {{QStringLiteral("Version"), QStringLiteral("3")},
                                             {QStringLiteral("Caption"), value}});
        } catch (const std::exception &e) {
            refused = QString::fromUtf8(e.what());
        }
        if (saved) {
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
            const IniFile after(file);
            QCOMPARE(after.readString("Form.GridLines", "Caption"), value);
            QCOMPARE(after.readString("Form.GridLines", "Version"), QStringLiteral("3"));
            QCOMPARE(after.readString("OtherForm.GridLines", "Caption"), QStringLiteral("中文模"));
            return;
        }
        QVERIFY2(refused.startsWith(QStringLiteral("栏位排列设定储存失败")), qPrintable(refused));
        QVERIFY2(refused.contains(kind.layoutFile), qPrintable(refused));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // A stored column count far beyond the keys present reads the columns that are there, at once.
    void hugeColumnCountReadsTheColumnsPresent()
    {
        form->GridLines->SaveLayout();
        const KxGridLayoutFiles::Kind kind = KxGridLayoutFiles::grid();
        const QString file = KxGridLayoutFiles::folderToSave(kind) + kind.layoutFile;
        const QString section = form->GridLines->layoutSection();
        const IniFile saved(file);
        const int columns = saved.readInteger(section, "Columns", 0);
        QVERIFY(columns >= 2);
        const QString lastField = saved.readString(section, QStringLiteral("Column%1").arg(columns)).section(u',', 0, 0);
        IniFile edited(file);
        edited.setMarkedUtf8(true);
        edited.writeInteger(section, "Columns", INT_MAX);
        QCOMPARE(IniFile(file).readInteger(section, "Columns", 0), INT_MAX);

        form->GridLines->ReloadLayout();

        QVERIFY(form->isVisible());
        QCOMPARE(form->GridLines->columnCount(), columns);
        QVERIFY(form->GridLines->columnByFieldName(lastField));
    }

    // A layout file that shows no column (edited by hand, or saved with every column hidden)
    // is not read: the form opens with the grid and its columns in sight, and a layout read
    // again later still applies.
    void aLayoutShowingNoColumnIsNotRead_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("form opened again") << true;
        QTest::newRow("layout read again") << false;
    }
    void aLayoutShowingNoColumnIsNotRead()
    {
        QFETCH(bool, reopen);
        KxnDBGrid *grid = form->GridLines;
        const int shownBefore = int(grid->visibleColumns().size());
        QVERIFY(shownBefore >= 2);
        grid->SaveLayout();
        const KxGridLayoutFiles::Kind kind = KxGridLayoutFiles::grid();
        const QString file = KxGridLayoutFiles::folderToSave(kind) + kind.layoutFile;
        const QString section = grid->layoutSection();
        {
            IniFile edited(file);
            edited.setMarkedUtf8(true);
            const int columns = edited.readInteger(section, "Columns", 0);
            QVERIFY(columns >= 2);
            for (int i = 1; i <= columns; ++i) {
                const QString key = QStringLiteral("Column%1").arg(i);
                QStringList parts = edited.readString(section, key).split(u',');
                parts[2] = "0";
                edited.writeString(section, key, parts.join(u','));
            }
        }
        if (reopen) {
            QVERIFY(form->close());
            QTRY_COMPARE(fx->launcher()->ProcessCount(), 0);
            form = fx->openForm();
            QVERIFY(form);
            grid = form->GridLines;
        } else {
            grid->ReloadLayout();
        }
        QVERIFY(!grid->isHidden());
        QCOMPARE(int(grid->visibleColumns().size()), shownBefore);
        // A sound layout is read again: the grid follows it.
        {
            IniFile edited(file);
            edited.setMarkedUtf8(true);
            QStringList parts = edited.readString(section, "Column1").split(u',');
            parts[2] = "1";
            edited.writeString(section, "Column1", parts.join(u','));
        }
        grid->ReloadLayout();
        QVERIFY(!grid->isHidden());
        QCOMPARE(int(grid->visibleColumns().size()), 1);
    }

    // A save that fails says so in Chinese, naming the file but not the user's folder.
    void aFailedSaveSaysWhichFileInChinese_data()
    {
        QTest::addColumn<bool>("tree");
        QTest::newRow("grid") << false;
        QTest::newRow("tree list") << true;
    }
    void aFailedSaveSaysWhichFileInChinese()
    {
        QFETCH(bool, tree);
        const KxGridLayoutFiles::Kind kind = tree ? KxGridLayoutFiles::treeList() : KxGridLayoutFiles::grid();
        const QString folder = KxGridLayoutFiles::folderToSave(kind);
        QFile::remove(folder + kind.layoutFile);
        QVERIFY(QDir().mkpath(folder + kind.layoutFile));   // a folder where the file belongs: no file can be written
        KxMsgBoxRecorder boxes;
        fx->sys()->RunAsDaemon = false;   // boxes reach the recorder
        if (tree)
            form->TreeLines->DoLayoutCommand(KxnTreeList::cmdSaveLayout);
        else
            form->GridLines->DoLayoutCommand(KxnDBGrid::cmdSaveLayout);
        QCOMPARE(boxes.requests.size(), 1);
        const QString text = boxes.requests.first().text;
        QVERIFY2(text.startsWith("栏位排列设定储存失败"), qPrintable(text));
        QVERIFY2(text.contains(kind.layoutFile), qPrintable(text));
        QVERIFY2(!text.contains(QDir::cleanPath(folder)), qPrintable(text));
        QVERIFY2(!text.contains("cannot", Qt::CaseInsensitive), qPrintable(text));
    }

    void storedFontSizesAreBounded_data()
    {
        QTest::addColumn<bool>("tree");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("size");
        const int max = KxGridLayoutFiles::MaxFontSize;
        QTest::newRow("grid, INT_MAX") << false << QString::number(INT_MAX) << max;
        QTest::newRow("grid, negative") << false << QString("-7") << 1;
        QTest::newRow("grid, 12") << false << QString("12") << 12;
        QTest::newRow("tree list, INT_MAX") << true << QString::number(INT_MAX) << max;
        QTest::newRow("tree list, 0") << true << QString("0") << 1;
    }
    void storedFontSizesAreBounded()
    {
        QFETCH(bool, tree);
        QFETCH(QString, stored);
        QFETCH(int, size);
        const KxGridLayoutFiles::Kind kind = tree ? KxGridLayoutFiles::treeList() : KxGridLayoutFiles::grid();
        if (tree) // the user has saved a layout, whose sizes were then changed in the file
            form->TreeLines->SaveLayout();
        else
            form->GridLines->SaveLayout();
        const QString folder = KxGridLayoutFiles::folderToSave(kind);
        // "<form>_<control>", the form being a top-level window here
        const QString section = form->objectName() + '_' + (tree ? static_cast<QWidget *>(form->TreeLines) : form->GridLines)->objectName();
        KxGridLayoutFiles::writeSection(folder + kind.propFile, section,
                                        {{"FontSize", stored}, {"BandFontSize", stored}, {"HeaderFontSize", stored}});
        int font = 0, band = 0, header = 0;
        auto read = [&] {
            if (tree) {
                font = form->TreeLines->FontSize();
                band = form->TreeLines->BandFontSize();
                header = form->TreeLines->HeaderFontSize();
            } else {
                font = form->GridLines->FontSize();
                band = form->GridLines->BandFontSize();
                header = form->GridLines->HeaderFontSize();
            }
        };
        if (tree)
            form->TreeLines->LoadLayout();
        else
            form->GridLines->ReloadLayout();
        read();
        QCOMPARE(font, size);
        QCOMPARE(band, size);
        QCOMPARE(header, size);
        // "Font larger" from there stays within the bounds and never shrinks the font.
        if (tree)
            form->TreeLines->DoLayoutCommand(KxnTreeList::cmdFontLarger);
        else
            form->GridLines->DoLayoutCommand(KxnDBGrid::cmdFontLarger);
        read();
        QVERIFY(font >= size && font <= KxGridLayoutFiles::MaxFontSize);
        QVERIFY(band >= size && band <= KxGridLayoutFiles::MaxFontSize);
        QVERIFY(header >= size && header <= KxGridLayoutFiles::MaxFontSize);
    }
};

QTEST_MAIN(TestOrdersLayoutFiles)
#include "tst_orderslayoutfiles.moc"
