// The engine's print-table component as the orders report form offers it: the orders
// query printed as a table, checked against the orders in the database and in the PDF.
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/render/PdfOutput.h"
#include "platform/report/render/PrintTable.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "tests/support/PopplerTools.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/report/OrdersReport.h"
#include "tests/support/process/report/TOrdersRptForm.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The texts of the objects of that name on each page, page by page.
QList<QStringList> textsOf(const kx::PreparedReport &report, const QString &name)
{
    // Adds one list per page even when a page has no matching object, so index p always lines up
    // with page p; each text is trimmed.
    QList<QStringList> pages;
    for (const kx::PreparedPage &p : report.pages) {
        QStringList texts;
        for (const kx::PreparedObject &o : p.objects)
            if (o.name == name)
                texts << o.text.trimmed();
        pages << texts;
    }
    return pages;
}

} // namespace

class TestPrintTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every order once, in the query's order, over several pages; the captions and the
    // title on every page; the page count in the footer; the PDF holds them.
    void ordersAsATable()
    {
        OrdersProcess fx;
        OrdersReport rpt(fx);
        // Seeds 90 orders, enough for the table to need more than one page.
        fx.seedOrders(90, 1);
        TOrdersRptForm *form = rpt.openForm();
        QVERIFY(form);
        kx::PrintTable *table = form->PrintTable();
        QVERIFY(table);
        // The table belongs to the form.
        QCOMPARE(table->parent(), form);
        // ApplyRange leaves QryOrders open; the closed row of nothingToPrint closes the query only
        // after this call.
        form->ApplyRange();
        // With ERI hidden, the test expects the CODE values in MemoField1 and CODE's display label
        // in MemoHeader1.
        form->QryOrders->findField(QStringLiteral("ERI"))->setVisible(false);
        form->QryOrders->findField(QStringLiteral("CODE"))->setDisplayLabel(QStringLiteral("单号"));
        form->QryOrders->findField(QStringLiteral("AMOUNT"))->setDisplayLabel(QStringLiteral("金额"));
        table->setDataSet(form->QryOrders);
        table->Title = QStringLiteral("订单一览");
        const kx::PreparedReport pages = table->Prepare();
        QVERIFY(pages.pageCount() > 1);

        QStringList expected;
        // The codes are read through the same TOVIN connection and sorted by CODE, so the
        // comparison checks both that each order is printed once and the printed order.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("TOVIN")));
        QVERIFY(q.exec(QStringLiteral("SELECT CODE FROM ORDERS ORDER BY CODE")));
        while (q.next())
            expected << q.value(0).toString();
        QCOMPARE(expected.size(), 90);
        QStringList printed;
        for (const QStringList &page : textsOf(pages, QStringLiteral("MemoField1")))
            printed += page;
        QCOMPARE(printed, expected);
        const int count = pages.pageCount();
        const QList<QStringList> titles = textsOf(pages, QStringLiteral("MemoTitle"));
        const QList<QStringList> captions = textsOf(pages, QStringLiteral("MemoHeader1"));
        const QList<QStringList> footers = textsOf(pages, QStringLiteral("MemoPage"));
        // Every page carries one title and one caption, and a footer built from p + 1 and the page
        // count; with three pages, the second page's footer gets 2 and 3.
        for (int p = 0; p < count; ++p) {
            QCOMPARE(titles[p], QStringList{QStringLiteral("订单一览")});
            QCOMPARE(captions[p], QStringList{QStringLiteral("单号")});
            QCOMPARE(footers[p], QStringList{QStringLiteral("第 %1 页，共 %2 页").arg(p + 1).arg(count)});
        }

        // Everything checked above has already run when the PDF part is skipped.
        if (!popplerInstalled())
            QSKIP("poppler-utils are not installed");
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("table.pdf"));
        kx::PdfOutput::write(pages, pdf);
        QCOMPARE(pdfPageCount(pdf), count);
        const QString text = pdfText(pdf);
        // The footer is formatted with the page count in both places, which matches the last
        // page's footer.
        for (const QString &e : {QStringLiteral("订单一览"), QStringLiteral("单号"), QStringLiteral("金额"), expected.first(),
                                 expected.last(), QStringLiteral("第 %1 页，共 %1 页").arg(count)})
            QVERIFY2(text.contains(e), qPrintable(e));
    }

    // Nothing to print is said with the cause.
    void nothingToPrint_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("says");
        // how picks the fault: none assigns no data set, closed closes the query, hidden hides
        // every field; Prepare must throw a ReportError whose message contains the says text.
        QTest::newRow("no data set") << "none" << "no data set";
        QTest::newRow("closed") << "closed" << "is not open";
        QTest::newRow("no visible field") << "hidden" << "no visible field";
    }
    void nothingToPrint()
    {
        QFETCH(QString, how);
        QFETCH(QString, says);
        OrdersProcess fx;
        OrdersReport rpt(fx);
        fx.seedOrders(2, 1);
        TOrdersRptForm *form = rpt.openForm();
        QVERIFY(form);
        form->ApplyRange();
        if (how == QLatin1String("closed"))
            form->QryOrders->close();
        if (how == QLatin1String("hidden"))
            for (kx::Field *f : form->QryOrders->fields())
                f->setVisible(false);
        // In the none row setDataSet is never called, so the table keeps whatever data set a new
        // form gives it.
        if (how != QLatin1String("none"))
            form->PrintTable()->setDataSet(form->QryOrders);
        try {
            form->PrintTable()->Prepare();
            QFAIL("printed nothing");
        } catch (const kx::ReportError &e) {
            QVERIFY2(e.message().contains(says), qPrintable(e.message()));
        }
    }
};

QTEST_MAIN(TestPrintTable)
#include "tst_printtable.moc"
