/*
 * Tests the KxnPrint printer component and the engine's printer list against a fake printer
 * backend, so no real printer is needed. Each test builds a backend of named queues, each with its
 * papers (name, Windows paper number, size in millimetres), an online flag and a default paper,
 * and hands it to a KxnPrint. It then checks what the component reports: the printer list with one
 * extra name appended, the default printer and paper, paper lists and sizes, how a name from the
 * settings is matched to a queue, and how SetPaper saves and restores a QPrinter's paper. The fake
 * also counts queries and records which queue was selected, so the tests can see caching and
 * selection.
 */
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/report/print/KXPrinter.h"
#include "framework/report/print/KxPrinterName.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/render/ReportPrinter.h"
#include "tests/support/FakePrinterBackend.h"

#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Two printers and an empty one; the second is the system default.
std::shared_ptr<FakePrinterBackend> officePrinters()
{
    auto fake = std::make_shared<FakePrinterBackend>();
    // Front_Desk is online with A4 and Letter, which the paper list reports as numbers 9 and 1.
    fake->add(QStringLiteral("Front_Desk"), {FakePrinterBackend::a4(), FakePrinterBackend::letter()});
    // Warehouse is off line and its default paper is 11; its label paper carries number 0, which
    // the paper list reports as "0".
    fake->add(QStringLiteral("Warehouse"),
              {FakePrinterBackend::a5(), FakePrinterBackend::a4(), {QStringLiteral("Label 4x6"), 0, QSizeF(101.6, 152.4)}},
              false, 11);
    // A printer with no papers still counts as online and still appears in the list.
    fake->add(QStringLiteral("NoPaper"), {});
    fake->defaultName = QStringLiteral("Warehouse");
    return fake;
}

} // namespace

class TestKxPrinter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultPrinterAndList()
    {
        // The component is given no parent but builds its own QPrinter, which OwnPrinter returns.
        KxnPrint print(nullptr, officePrinters());
        const QStringList list = print.PrinterList();
        // Backend order is kept and the extra name is always appended last.
        QCOMPARE(list, QStringList({QStringLiteral("Front_Desk"), QStringLiteral("Warehouse"),
                                    QStringLiteral("NoPaper"), QStringLiteral("虚拟打印机")}));
        // DefPrinterIndex is the default's position in the list (Warehouse is second, so 1),
        // DefPaper is that printer's default paper, and SavedPaper -1 means no paper is held for a
        // restore.
        QCOMPARE(print.DefPrinterIndex, 1);
        QCOMPARE(print.DefPaper, 11);
        QCOMPARE(print.SavedPaper, -1);
        QVERIFY(print.OwnPrinter());

        auto none = officePrinters();
        none->defaultName.clear();
        KxnPrint noDefault(nullptr, none);
        // -2 marks "no default", both when the backend names none and, below, when it names a
        // printer that is not in the list.
        QCOMPARE(noDefault.DefPrinterIndex, -2);
        QCOMPARE(noDefault.DefPaper, -2);

        auto gone = officePrinters();
        gone->defaultName = QStringLiteral("Removed");
        KxnPrint missingDefault(nullptr, gone);
        QCOMPARE(missingDefault.DefPrinterIndex, -2);
    }

    // The engine's own printer list comes from the same backend.
    void engineListFromTheInstalledBackend()
    {
        // The backend is installed process-wide for the engine, so it is reset to nullptr straight
        // after the call to keep it out of the other tests.
        kx::PrinterBackend::install(officePrinters());
        const QStringList names = kx::ReportPrinter::printerNames();
        kx::PrinterBackend::install(nullptr);
        // Three backend printers plus the appended extra name.
        QCOMPARE(names.size(), 4);
        QCOMPARE(names.last(), QStringLiteral("虚拟打印机"));
    }

    // The one rule by which a name from the settings meets the system's printers.
    void printerNameMatching_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("printer");
        QTest::newRow("exact") << "HP_LaserJet_P2035" << "HP_LaserJet_P2035";
        QTest::newRow("Windows spelling") << "HP LaserJet P2035" << "HP_LaserJet_P2035";
        QTest::newRow("case") << "hp laserjet p2035" << "HP_LaserJet_P2035";
        QTest::newRow("leading and trailing blanks") << "  HP LaserJet P2035 " << "HP_LaserJet_P2035";
        QTest::newRow("doubled blanks") << "HP  LaserJet   P2035" << "HP_LaserJet_P2035";
        QTest::newRow("network printer") << "\\\\SERVER\\HP LaserJet P2035" << "HP_LaserJet_P2035";
        QTest::newRow("network printer, queue named after it") << "\\\\PRINTSRV\\Front Desk" << "Front_Desk";
        // The exact rule keeps the backslashes when a queue is literally named that way.
        QTest::newRow("a queue that holds the whole name") << "\\\\OFFICE\\Label" << "\\\\OFFICE\\Label";
        // Both "Warehouse" and "warehouse" are in the list, so an exact hit must be preferred to a
        // loose one.
        QTest::newRow("exact before loose") << "warehouse" << "warehouse";
        // With no exact hit, the first loose match in list order wins: "Warehouse" comes before
        // "warehouse".
        QTest::newRow("first loose match") << "WAREHOUSE" << "Warehouse";
        QTest::newRow("another printer") << "HP LaserJet P2055" << "";
        // With the queue part missing, nothing is left to match.
        QTest::newRow("server only") << "\\\\SERVER" << "";
        QTest::newRow("blank") << "   " << "";
        QTest::newRow("empty") << "" << "";
    }
    void printerNameMatching()
    {
        QFETCH(QString, name);
        QFETCH(QString, printer);
        // The list holds two names that differ only in case so that the exact-before-loose order
        // can be seen.
        const QStringList printers{QStringLiteral("Front_Desk"), QStringLiteral("Warehouse"), QStringLiteral("warehouse"),
                                   QStringLiteral("HP_LaserJet_P2035"), QStringLiteral("\\\\OFFICE\\Label")};
        QCOMPARE(KxnPrinterName::Match(name, printers), printer);
        // The printer component answers by the same rule.
        auto fake = std::make_shared<FakePrinterBackend>();
        for (const QString &p : printers)
            fake->add(p, {FakePrinterBackend::a4()});
        // Each fake queue is added without an online flag and comes out online, so IsPrinterOnline
        // is true exactly when the name resolves.
        KxnPrint print(nullptr, fake);
        QCOMPARE(print.ResolvePrinterName(name), printer);
        QCOMPARE(print.IsPrinterOnline(name), !printer.isEmpty());
    }

    void papers_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<bool>("online");
        QTest::newRow("two papers") << "Front_Desk" << 2 << QStringList{"9", "1"} << true;
        QTest::newRow("off line, a paper without a number") << "Warehouse" << 3 << QStringList{"11", "9", "0"} << false;
        QTest::newRow("no papers") << "NoPaper" << 0 << QStringList() << true;
        QTest::newRow("missing printer") << "Accounts" << 0 << QStringList() << false;
        QTest::newRow("virtual printer") << "虚拟打印机" << 0 << QStringList() << false;
        QTest::newRow("empty name") << "" << 0 << QStringList() << false;
        // A loose spelling finds the same queue and so the same papers.
        QTest::newRow("Windows spelling of a queue") << "front desk" << 2 << QStringList{"9", "1"} << true;
    }
    void papers()
    {
        QFETCH(QString, printer);
        QFETCH(int, count);
        QFETCH(QStringList, numbers);
        QFETCH(bool, online);
        KxnPrint print(nullptr, officePrinters());
        // The lists start with leftovers; the exact comparisons below show that GetPaperList
        // replaces them rather than appending, and returns the count.
        QStringList names{QStringLiteral("left over")}, nrs{QStringLiteral("1")};
        QCOMPARE(print.GetPaperList(names, nrs, printer), count);
        QCOMPARE(nrs, numbers);
        QCOMPARE(names.size(), numbers.size());
        QCOMPARE(print.IsPrinterOnline(printer), online);
    }

    void paperSizes_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // Sizes come back in tenths of a millimetre: A4 at 210 x 297 mm gives 2100 x 2970.
        QTest::newRow("A4") << "Front_Desk" << 9 << 2100 << 2970;
        QTest::newRow("Letter") << "Front_Desk" << 1 << 2159 << 2794;
        // Paper 11 is not on Front_Desk's list, yet its standard size is still returned: 148 x 210
        // mm gives 1480 x 2100.
        QTest::newRow("standard paper not listed") << "Front_Desk" << 11 << 1480 << 2100;
        // A missing printer, an unknown number and number 0 all give 0 x 0. Starting w and h at -1
        // shows that they are written even then.
        QTest::newRow("missing printer") << "Accounts" << 9 << 0 << 0;
        QTest::newRow("unknown number") << "Front_Desk" << 9999 << 0 << 0;
        QTest::newRow("no number") << "Front_Desk" << 0 << 0 << 0;
    }
    void paperSizes()
    {
        QFETCH(QString, printer);
        QFETCH(int, paper);
        KxnPrint print(nullptr, officePrinters());
        int w = -1, h = -1;
        print.GetPaperSize(printer, paper, w, h);
        QTEST(w, "width");
        QTEST(h, "height");
    }

    // A printer with more papers than a fixed buffer would hold lists them all.
    void manyPapers()
    {
        auto fake = std::make_shared<FakePrinterBackend>();
        QList<kx::PrinterPaper> papers;
        // Papers numbered 1000 to 1299, with heights from 100 to 399 mm.
        for (int i = 0; i < 300; ++i)
            papers.append({QStringLiteral("Paper %1").arg(i), 1000 + i, QSizeF(100, 100 + i)});
        fake->add(QStringLiteral("Plotter"), papers);
        KxnPrint print(nullptr, fake);
        QStringList names, numbers;
        QCOMPARE(print.GetPaperList(names, numbers, QStringLiteral("Plotter")), 300);
        QCOMPARE(numbers.last(), QStringLiteral("1299"));
        int w = 0, h = 0;
        print.GetPaperSize(QStringLiteral("Plotter"), 1299, w, h);
        // The last paper is 100 + 299 = 399 mm high, which is 3990 tenths.
        QCOMPARE(h, 3990);
    }

    void setPaperAndRestore()
    {
        auto fake = officePrinters();
        KxnPrint print(nullptr, fake);
        QPrinter printer;
        printer.setPageSize(QPageSize(QPageSize::A4));

        // Each of these four calls fails before anything is saved, so SavedPaper stays -1: no
        // QPrinter, paper 0, a restore with nothing saved, and an unknown printer.
        QVERIFY(!print.SetPaper(nullptr, QStringLiteral("Front_Desk"), false, 1));
        QVERIFY(!print.SetPaper(&printer, QStringLiteral("Front_Desk"), false, 0));
        QVERIFY(!print.SetPaper(&printer, QStringLiteral("Front_Desk"), true, 1)); // nothing to restore
        QVERIFY(!print.SetPaper(&printer, QStringLiteral("Accounts"), false, 1));
        QCOMPARE(print.SavedPaper, -1);

        // The loose spelling resolves to Front_Desk, and that queue is the one selected on the
        // backend.
        QVERIFY(print.SetPaper(&printer, QStringLiteral("front desk"), false, 1));
        QCOMPARE(fake->selected.last(), QStringLiteral("Front_Desk"));
        QCOMPARE(printer.pageLayout().pageSize().windowsId(), 1);
        // The page's previous paper (A4, 9) is held for the restore.
        QCOMPARE(print.SavedPaper, 9);

        // A restore ignores the paper argument and puts the saved paper back.
        QVERIFY(print.SetPaper(&printer, QStringLiteral("Front_Desk"), true, 1));
        QCOMPARE(printer.pageLayout().pageSize().windowsId(), 9);
        QCOMPARE(print.SavedPaper, -1);
        // The saved paper went with the restore: a second restore does nothing.
        QVERIFY(!print.SetPaper(&printer, QStringLiteral("Front_Desk"), true, 1));
        QCOMPARE(printer.pageLayout().pageSize().windowsId(), 9);
    }

    // A SetPaper that fails keeps the paper saved for the restore; a custom paper
    // comes back with its size.
    void restoreAfterFailureAndCustomPaper()
    {
        KxnPrint print(nullptr, officePrinters());
        QPrinter printer;
        printer.setPageSize(QPageSize(QPageSize::A4));
        QVERIFY(print.SetPaper(&printer, QStringLiteral("Front_Desk"), false, 1));
        QCOMPARE(print.SavedPaper, 9);
        // Paper 9999 does not exist; the call fails, the page stays on Letter and the saved A4 is
        // kept.
        QVERIFY(!print.SetPaper(&printer, QStringLiteral("Front_Desk"), false, 9999)); // no such paper
        QCOMPARE(print.SavedPaper, 9);
        QCOMPARE(printer.pageLayout().pageSize().windowsId(), 1);
        QVERIFY(print.SetPaper(&printer, QStringLiteral("Front_Desk"), true, 1));
        QCOMPARE(printer.pageLayout().pageSize().windowsId(), 9);

        // A custom page size that has no paper number of its own.
        const QPageSize label(QSizeF(101.6, 152.4), QPageSize::Millimeter, QStringLiteral("Label 4x6"));
        printer.setPageSize(label);
        QVERIFY(print.SetPaper(&printer, QStringLiteral("Front_Desk"), false, 9));
        QCOMPARE(printer.pageLayout().pageSize().windowsId(), 9);
        // The restore brings back the custom size itself, checked to within half a millimetre.
        QVERIFY(print.SetPaper(&printer, QStringLiteral("Front_Desk"), true, 9));
        const QSizeF back = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
        QVERIFY2(qAbs(back.width() - 101.6) < 0.5 && qAbs(back.height() - 152.4) < 0.5,
                 qPrintable(QStringLiteral("%1 x %2").arg(back.width()).arg(back.height())));
    }

    // As the report form's printer: the paper and the pages go to its own printer.
    void formPrinter()
    {
        QTemporaryDir dir;
        auto fake = officePrinters();
        fake->outputFile = dir.filePath(QStringLiteral("printed.pdf"));
        KxnPrint print(nullptr, fake);
        // The same object also serves as the report engine's printer backend.
        KxnRptPrinterBackend &backend = print;
        // This interface leaves out the extra name that PrinterList appends.
        QCOMPARE(backend.PrinterNames(), QStringList({QStringLiteral("Front_Desk"), QStringLiteral("Warehouse"),
                                                      QStringLiteral("NoPaper")}));
        QCOMPARE(backend.DefaultPrinterName(), QStringLiteral("Warehouse"));
        // The current printer starts as the default and then follows the queue that SetPaper
        // selects.
        QCOMPARE(backend.CurrentPrinterName(), QStringLiteral("Warehouse"));
        QVERIFY(backend.SetPaper(QStringLiteral("Front_Desk"), false, 1));
        QCOMPARE(print.OwnPrinter()->pageLayout().pageSize().windowsId(), 1);
        QCOMPARE(backend.CurrentPrinterName(), QStringLiteral("Front_Desk"));
        QVERIFY(backend.SetPaper(QStringLiteral("Front_Desk"), true, 1));
        QCOMPARE(print.SavedPaper, -1);

        kx::PreparedReport report;
        report.pages.resize(3);
        // Prints part of a three-page prepared report to the fake's output file; the test only
        // checks that the file is not empty.
        backend.Print(report, QStringLiteral("Front_Desk"), {0, 2}, 1, true);
        QVERIFY(QFileInfo(fake->outputFile).size() > 0);
        // A missing queue, the appended extra name and an empty name each throw KxnRuntimeError,
        // whose text carries that name.
        for (const QString &gone : {QStringLiteral("Accounts"), QStringLiteral("虚拟打印机"), QString()}) {
            try {
                backend.Print(report, gone, {}, 1, true);
                QFAIL("printed on a printer that is not there");
            } catch (const KxnRuntimeError &e) {
                QCOMPARE(e.text(), QStringLiteral("印表机 %1 无法连线！").arg(gone));
            }
        }
    }

    // The printers are asked once per object; Refresh asks again.
    void answersAreKept()
    {
        auto fake = officePrinters();
        KxnPrint print(nullptr, fake);
        QStringList names, numbers;
        int w = 0, h = 0;
        auto ask = [&] {
            print.GetPaperList(names, numbers, QStringLiteral("Front_Desk"));
            print.IsPrinterOnline(QStringLiteral("Front_Desk"));
            print.GetPaperSize(QStringLiteral("Front_Desk"), 9, w, h);
            print.PrinterList();
        };
        ask();
        // The count after the first round is the baseline; five more rounds must not raise it.
        const int first = fake->queries;
        for (int i = 0; i < 5; ++i)
            ask();
        QCOMPARE(fake->queries, first);
        // The fake now reports the queue off line, but the kept answer stays true until Refresh
        // asks again.
        fake->printers[QStringLiteral("Front_Desk")].online = false;
        QVERIFY(print.IsPrinterOnline(QStringLiteral("Front_Desk")));
        print.Refresh();
        QVERIFY(!print.IsPrinterOnline(QStringLiteral("Front_Desk")));
        QVERIFY(fake->queries > first);
    }
};

QTEST_MAIN(TestKxPrinter)
#include "tst_kxprinter.moc"
