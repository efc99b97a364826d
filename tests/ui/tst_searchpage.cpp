// The search page's text work: the process description put into the page (escaped; a
// page without "</tr>" after the marker, a page without the marker), the links of the
// inquiry keys, and the range condition of an input window.

#include "framework/ui/panels/KxSearchPage.h"

#include <QtTest>

// Registers the list of range values with the meta-type system, so QTest::addColumn and QFETCH can
// carry such lists as row data in ranges_data.
Q_DECLARE_METATYPE(QList<KxRangeValue>)

class TestSearchPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the page's lines, the description and the lines expected back. The first line
    // holding "PrcDesc" is the marker. The lines after it, up to but not including the next
    // "</tr>", become one line with the escaped description. With no "</tr>" after the marker,
    // every line after it is replaced. A page without the marker, or an empty description, comes
    // back unchanged.
    void description_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("result");
        QTest::newRow("marker and row end")
            << QStringList{"<tr>", "<td id=\"PrcDesc\">", "old 1", "old 2", "</tr>", "end"} << "订单 <b>&"
            << QStringList{"<tr>", "<td id=\"PrcDesc\">", "订单 &lt;b&gt;&amp;", "</tr>", "end"};
        QTest::newRow("no row end after the marker")
            << QStringList{"<td id=\"PrcDesc\">", "old 1", "old 2"} << "说明"
            << QStringList{"<td id=\"PrcDesc\">", "说明"};
        QTest::newRow("marker last") << QStringList{"x", "\"PrcDesc\""} << "说明"
                                     << QStringList{"x", "\"PrcDesc\"", "说明"};
        QTest::newRow("no marker") << QStringList{"<p>", "</tr>"} << "说明" << QStringList{"<p>", "</tr>"};
        QTest::newRow("empty description") << QStringList{"\"PrcDesc\"", "old", "</tr>"} << ""
                                           << QStringList{"\"PrcDesc\"", "old", "</tr>"};
        // A CR LF pair becomes one "<br>", so "a\r\nb" is put in as the single line "a<br>b".
        QTest::newRow("line breaks") << QStringList{"\"PrcDesc\"", "old", "</tr>"} << "a\r\nb"
                                     << QStringList{"\"PrcDesc\"", "a<br>b", "</tr>"};
        // In both rows the text from the first "#" to the end is left out, whether a second "#"
        // closes it or not: "订单#客户=订货客户" gives "订单".
        QTest::newRow("relabelling directive left out") << QStringList{"\"PrcDesc\"", "old", "</tr>"}
                                                        << "订单作业#客户=订货客户#"
                                                        << QStringList{"\"PrcDesc\"", "订单作业", "</tr>"};
        QTest::newRow("directive without its end") << QStringList{"\"PrcDesc\"", "old", "</tr>"} << "订单#客户=订货客户"
                                                   << QStringList{"\"PrcDesc\"", "订单", "</tr>"};
    }

    void description()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, description);
        QTEST(KxSearchPage::insertDescription(lines, description), "result");
    }

    // Only "IQR:" followed by a non-negative decimal number gives that number as the key index,
    // with the prefix read in any letter case. Letters, an empty number, a minus sign or another
    // prefix give -1.
    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("index");
        QTest::newRow("key 0") << "IQR:0" << 0;
        QTest::newRow("key 12") << "iqr:12" << 12;
        QTest::newRow("not a number") << "IQR:x1" << -1;
        QTest::newRow("empty") << "IQR:" << -1;
        QTest::newRow("negative") << "IQR:-1" << -1;
        QTest::newRow("other link") << "PRC:ORDERS" << -1;
    }

    void links()
    {
        QFETCH(QString, link);
        QTEST(KxSearchPage::linkKeyIndex(link), "index");
    }

    void ranges_data()
    {
        QTest::addColumn<QList<KxRangeValue>>("lower");
        QTest::addColumn<QList<KxRangeValue>>("upper");
        QTest::addColumn<QString>("text");
        // t builds a text bound and d a date bound; the bool says which of the two values is read.
        const auto t = [](const QString &f, const QString &v) { return KxRangeValue{f, false, v, {}}; };
        const auto d = [](const QString &f, const QDate &v) { return KxRangeValue{f, true, {}, v}; };
        // A bound adds "(FIELD>=value)" or "(FIELD<=value)", joined by AND. A blank text or an
        // invalid date adds nothing, so the last two rows give an empty string. A single quote is
        // doubled: "O'1" becomes 'O''1'.
        QTest::newRow("lower only") << QList<KxRangeValue>{t("CODE", "O1")} << QList<KxRangeValue>{t("CODE", "")}
                                    << "(CODE>='O1')";
        QTest::newRow("both bounds") << QList<KxRangeValue>{t("CODE", "O1")} << QList<KxRangeValue>{t("CODE", "O5")}
                                     << "(CODE>='O1') AND (CODE<='O5')";
        QTest::newRow("two fields, quote")
            << QList<KxRangeValue>{t("CODE", "O'1"), d("ORDDATE", QDate(2024, 5, 1))}
            << QList<KxRangeValue>{t("CODE", ""), d("ORDDATE", QDate())}
            << "(CODE>='O''1') AND (ORDDATE>='2024-05-01 00:00:00')";
        // An upper date is written as "<" the next day at midnight, so an upper bound of
        // 2024-05-02 keeps every time on the 2nd.
        QTest::newRow("date range holds its last day")
            << QList<KxRangeValue>{d("ORDDATE", QDate(2024, 5, 1))} << QList<KxRangeValue>{d("ORDDATE", QDate(2024, 5, 2))}
            << "(ORDDATE>='2024-05-01 00:00:00') AND (ORDDATE<'2024-05-03 00:00:00')";
        QTest::newRow("empty date") << QList<KxRangeValue>{d("ORDDATE", QDate())} << QList<KxRangeValue>{} << "";
        QTest::newRow("all empty") << QList<KxRangeValue>{t("CODE", " ")} << QList<KxRangeValue>{t("CODE", "")} << "";
    }

    void ranges()
    {
        QFETCH(QList<KxRangeValue>, lower);
        QFETCH(QList<KxRangeValue>, upper);
        // The expected texts are the forms built for SQLite.
        QTEST(KxSearchPage::rangeText(lower, upper, SqlEngine::SQLite), "text");
    }

    // A field name that is not a plain name, here one with a comparison and OR in it, makes
    // rangeText throw instead of returning text.
    void badFieldNamesAreRefused()
    {
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 KxSearchPage::rangeText({KxRangeValue{"CODE>'' OR 1", false, "x", {}}}, {}, SqlEngine::SQLite));
    }

    // A NUL typed into a range value is refused with a message, never put into a statement.
    void nulInAValueIsRefused()
    {
        // The value is "O0" followed by a NUL; the exception's message must name "NUL".
        const KxRangeValue v{"CODE", false, QString("O0") + QChar(u'\0'), {}};
        try {
            KxSearchPage::rangeText({v}, {}, SqlEngine::SQLite);
            QFAIL("a NUL was put into the range");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("NUL"), e.what());
        }
    }
};

// Only a core application is created; these tests open no widget.
QTEST_GUILESS_MAIN(TestSearchPage)
#include "tst_searchpage.moc"
