// The framework's report functions as templates call them: every one of the 34 by
// name in mixed case, with arguments, through a filled report; their categories and
// descriptions; and the SQL functions, which run single SELECT statements only.
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/data/util/KxDbParaInfo.h"
#include "framework/data/util/TFrFucUtil.h"
#include "framework/report/component/KxReport.h"
#include "framework/report/component/KxRptFunctionLibrary.h"
#include "framework/report/component/KxRptSqlReader.h"
#include "framework/report/component/fmRptFillProgress.h"
#include "framework/report/component/frAdvPicture.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"
#include "platform/sql/SqlConnection.h"
#include "platform/vcl/Query.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/report/RptTemplateBuilder.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Connection name used only while the account set's table is created and filled; it is closed
// again before the SQL functions' own connection opens the same catalogue.
const QString kAccConnection = QStringLiteral("rpt_functions_acc");

} // namespace

// Every slot shares fixtures made once in initTestCase: the orders environment, the parameter
// reader, the SQL helper connected to the account set, and three queries under m_form that
// templates reach by object name.
class TestKxRptFunctions : public QObject
{
    Q_OBJECT

    std::unique_ptr<OrdersProcess> m_fx;
    // Created after SYSCTRL holds its row and released in cleanupTestCase before the queries and
    // the environment.
    std::unique_ptr<KxnDbParaInfo> m_para;
    // Connection of the SQL functions to the account set; sqlFunctionsWithoutConnection drops and
    // restores it, and accItemCount reads through its connection name.
    std::unique_ptr<TFrFucUtil> m_sqlUtil;
    // Parent of every report and query made here, so templates can name QryText, QryItems and
    // QryClosed; cleanupTestCase deletes its remaining children.
    QObject m_form;

    // A report of the form with one memo of the text, filled.
    QString filled(const QString &text, const QStringList &vars = {})
    {
        // A new local report each call, so dictionary variables and foreigners set in one call are
        // gone by the next.
        KxnReport report(&m_form);
        RptTemplateBuilder t(report);
        // The memo sits in a report title band, which is why only page 0 of the prepared report is
        // searched.
        t.band(kx::BandType::ReportTitle, 0, 20, QStringLiteral("Title"));
        t.memo(QStringLiteral("Shown"), 0, 0, 600, 20, text);
        // Each entry is split at its first '=' only; the value is kept as expression text, so
        // "Preset='ab''c'" gives the string ab'c and "Twelve=12" the number 12, as the
        // KxnCompareStr rows show.
        for (const QString &v : vars)
            report.SetDictVar(v.section(u'=', 0, 0), v.section(u'=', 1));
        // Any kx::ReportError thrown while filling leaves this helper uncaught; the refusal,
        // cancel and time-limit tests rely on that.
        const kx::PreparedReport &r = report.PrepareReport();
        // value(0) yields an empty page if nothing was prepared, so the loop runs zero times
        // instead of indexing past the end.
        for (const kx::PreparedObject &o : r.pages.value(0).objects)
            if (o.name == QLatin1String("Shown"))
                return o.text;
        // Distinct from the empty text many rows expect, so a memo that never printed cannot pass
        // as an empty result.
        return QStringLiteral("<none>");
    }

    // A catalogue of the account set in the environment's data folder, reached by
    // the report functions' connection.
    void makeAccountSet()
    {
        {
            // The inner block destroys the database and query handles before the connection is
            // closed below.
            QSqlDatabase db = SqlConnection::open(kAccConnection, m_fx->sys()->DbSettings(QStringLiteral("ACC01")));
            QSqlQuery q(db);
            // Three rows priced 1.5, 2.5 and 3.5 with one SOLD day each; dispatch rows count on
            // them: COUNT gives 3, SUM(PRICE) 7.5, two prices above 2, and the latest SOLD day.
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE ACCITEMS (CODE VARCHAR(10), NAME VARCHAR(40), PRICE FLOAT, SOLD DATETIME)")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO ACCITEMS VALUES ('A1','First',1.5,'2024-05-01 00:00:00'),"
                                          "('A2','Second',2.5,'2024-05-02 00:00:00'),('A3','Third',3.5,'2024-05-03 00:00:00')")));
        }
        SqlConnection::close(kAccConnection);
        // Set before TFrFucUtil is made; sqlFunctionsWithoutConnection hands the same string to
        // Connect to reconnect.
        m_fx->sys()->AccConnectionString = QStringLiteral("Provider=SQLOLEDB.1;Initial Catalog=ACC01;Data Source=local");
        m_sqlUtil = std::make_unique<TFrFucUtil>();
        // QVERIFY here returns only from this helper, so initTestCase carries on after a failed
        // connection.
        QVERIFY(m_sqlUtil->Connected());
    }

    // Row count of ACCITEMS through the SQL functions' own connection, or -1 when the query yields
    // no row; 3 afterwards shows a refused, cancelled or timed-out statement left the table whole.
    int accItemCount()
    {
        QSqlQuery q(QSqlDatabase::database(m_sqlUtil->ConnectionName()));
        q.exec(QStringLiteral("SELECT COUNT(*) FROM ACCITEMS"));
        return q.next() ? q.value(0).toInt() : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Done once, before any report of the class is built, so templates can call the library's
        // functions and place TfrAdvPictureView objects.
        KxnRptFunctionLibrary::Register();
        TfrAdvPictureObject::Register();
        m_fx = std::make_unique<OrdersProcess>();
        // The KxnNumFormat, KxnNumStr and KxnValue rows' expected texts rest on these two
        // settings.
        m_fx->sys()->SetNumFormat(3, 2, 0, true);
        m_fx->sys()->SetNumFormat(5, 3, 0, false);
        // Read back by KxnSysVar('rptvar') as abc, so that lookup ignores case; an unset name
        // gives empty text.
        m_fx->sys()->Registry()->SetVar(QStringLiteral("RPTVAR"), QStringLiteral("abc"));
        m_fx->exec(QStringLiteral("CREATE TABLE SYSCTRL (CNAME VARCHAR(60), RPTISLOGO INTEGER)"));
        // The single row's CNAME is what KxnParaRead('SYSCTRL', 'CNAME') prints.
        m_fx->exec(QStringLiteral("INSERT INTO SYSCTRL VALUES ('拓文贸易', 0)"));
        m_para = std::make_unique<KxnDbParaInfo>();
        makeAccountSet();
        auto *text = new kx::Query(&m_form);
        text->setObjectName(QStringLiteral("QryText"));
        text->setDatabaseName(QStringLiteral("TOVIN"));
        text->setSql({QStringLiteral("SELECT 'a' || char(13) || char(10) || 'b' || char(13) || char(10) || 'c' AS T")});
        text->open();
        // Opened with three rows, so KxnRecordCount('QryItems') gives 3.
        auto *items = new kx::Query(&m_form);
        items->setObjectName(QStringLiteral("QryItems"));
        items->setDatabaseName(QStringLiteral("TOVIN"));
        items->setSql({QStringLiteral("SELECT 1 AS N UNION SELECT 2 UNION SELECT 3")});
        items->open();
        // Never opened, so KxnRecordCount gives 0 for it, the same as for QryNone, which does not
        // exist.
        auto *closed = new kx::Query(&m_form);
        closed->setObjectName(QStringLiteral("QryClosed"));
        closed->setDatabaseName(QStringLiteral("TOVIN"));
        closed->setSql({QStringLiteral("SELECT 1 AS N")});
    }

    void cleanupTestCase()
    {
        // Released in the reverse of creation order, the environment last.
        m_sqlUtil.reset();
        m_para.reset();
        // Deletes the three queries; reports parented to m_form were locals and are already gone.
        qDeleteAll(m_form.children());
        m_fx.reset();
    }

    void library()
    {
        // Found by its registered name, which needs Register() from initTestCase.
        const auto lib = kx::FunctionLibrary::find(QStringLiteral("KxnRptFunctionLibrary"));
        QVERIFY(lib);
        // The list order is the dispatch index.
        const QStringList names = QStringLiteral(
            "KXNCHNUM KXNENNUM KXNNUMFORMAT KXNNUMSTR KXNSTRACCTYPE KXNSTRCHKSTATEP KXNSTRCHKSTATER KXNSTRCHKTRNTYPE "
            "KXNSTRDATE KXNSTRDC KXNSTRINVCATE KXNSTRPRICETYPE KXNSTRSRCTBLCAP KXNSTRTAXCATE KXNPROCESSQUOTE KXNSYSVAR "
            "KXNVALUE KXNRECORDCOUNT KXNPARAREAD KXNLOADPICTURE KXNGETMEMOLINE KXNEROUND ENGSAYTOTAL KXNGETMEMOLINENR "
            "KXNGETMEMOLINECOMB KXNQRSTRFLD KXNQRINTFLD KXNQRFLOATFLD KXNQRDATEFLD KXNADDFOREIGNER KXNDELFOREIGNER "
            "KXNCLEARFOREIGNERS KXNASSIGNSTR KXNCOMPARESTR").split(u' ');
        QCOMPARE(lib->names(), names);
        // Lookup ignores case: engSayTotal finds ENGSAYTOTAL at index 22, its place in the list
        // above.
        QCOMPARE(lib->indexOf(QStringLiteral("engSayTotal")), 22);
        QCOMPARE(lib->category(lib->indexOf(QStringLiteral("KXNQRDATEFLD"))), QStringLiteral("KXN-DB"));
        QCOMPARE(lib->category(lib->indexOf(QStringLiteral("KXNADDFOREIGNER"))), QStringLiteral("KXN-For"));
        QCOMPARE(lib->description(lib->indexOf(QStringLiteral("KXNSTRSRCTBLCAP"))),
                 QStringLiteral("KxnSrcTblCaption(<ERI>)/来源 table 显示名称字串"));
        QCOMPARE(lib->description(lib->indexOf(QStringLiteral("KXNCLEARFOREIGNERS"))),
                 QStringLiteral("KxnClearForeigners/清除所有外键查询定义"));
        // Distinct categories over all 34 indices in order of first use; six are expected, two of
        // them KXN-DB and KXN-For.
        QStringList categories;
        for (int i = 0; i < 34; ++i)
            if (!categories.contains(lib->category(i)))
                categories << lib->category(i);
        QCOMPARE(categories.size(), 6);
    }

    // Expressions as typed in a memo, names in mixed case to prove case-insensitive dispatch;
    // calls that print nothing carry their own brackets and a trailing x, so the result is just x
    // when they print nothing and raise no error.
    void dispatch_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        QTest::newRow("KXNCHNUM") << "KxnChNum(1234.56)" << "壹仟贰佰叁拾肆元伍角陆分";
        QTest::newRow("KXNENNUM") << "kxnennum(42)" << "Forty-Two";
        QTest::newRow("KXNNUMFORMAT A") << "KxnNumFormat('A')" << ",0.00";
        QTest::newRow("KXNNUMFORMAT X") << "KXNNUMFORMAT('X')" << "0.000";
        QTest::newRow("KXNNUMSTR") << "KxnNumStr('A', 1234.567)" << "1,234.57";
        QTest::newRow("KXNSTRACCTYPE") << "KxnStrAccType(1)" << "现金支出凭证";
        QTest::newRow("KXNSTRCHKSTATEP") << "KxnStrChkStateP(1)" << "作废";
        QTest::newRow("KXNSTRCHKSTATER") << "KxnStrChkStateR(1)" << "兑现";
        QTest::newRow("KXNSTRCHKTRNTYPE") << "KxnStrChkTrnType(2)" << "转入";
        // A day number of 0 prints as empty text, not as a base day.
        QTest::newRow("KXNSTRDATE 0") << "KxnStrDate(0)" << "";
        QTest::newRow("KXNSTRDATE day") << "KxnStrDate(45413)" << "2024/05/01";
        QTest::newRow("KXNSTRDC") << "KxnStrDC(-1)" << "贷";
        QTest::newRow("KXNSTRINVCATE") << "KxnStrInvCate(0)" << "三联式";
        QTest::newRow("KXNSTRPRICETYPE") << "KxnStrPriceType(4)" << "售价四";
        QTest::newRow("KXNSTRSRCTBLCAP") << "KxnStrSrcTblCap('02T0000000000001')" << "订单";
        QTest::newRow("KXNSTRTAXCATE") << "KxnStrTaxCate(2)" << "零税";
        // The template's doubled quote passes O'Brien to the function, which returns it with the
        // quote doubled again.
        QTest::newRow("KXNPROCESSQUOTE") << "KxnProcessQuote('O''Brien')" << "O''Brien";
        QTest::newRow("KXNSYSVAR") << "KxnSysVar('rptvar')" << "abc";
        QTest::newRow("KXNSYSVAR absent") << "KxnSysVar('NOPE')" << "";
        QTest::newRow("KXNVALUE") << "KxnValue('A', 2.345)" << "2.35";
        QTest::newRow("KXNRECORDCOUNT") << "KxnRecordCount('QryItems')" << "3";
        QTest::newRow("KXNRECORDCOUNT closed") << "KxnRecordCount('QryClosed')" << "0";
        QTest::newRow("KXNRECORDCOUNT missing") << "KxnRecordCount('QryNone')" << "0";
        QTest::newRow("KXNPARAREAD") << "KxnParaRead('SYSCTRL', 'CNAME')" << "拓文贸易";
        QTest::newRow("KXNLOADPICTURE no file") << "[KxnLoadPicture('', 'Pic')]x" << "x";
        QTest::newRow("KXNGETMEMOLINE") << "KxnGetMemoLine(QryText.\"T\")" << "3";
        // Modes as these rows pin them: 0 rounds half away from zero (-2.345 to -2.35), 1 rounds
        // toward positive infinity (2.341 to 2.35, -2.349 to -2.34), 2 rounds down (2.349 to
        // 2.34), and mode 9 at one place gives 2.3.
        QTest::newRow("KXNEROUND mode 0") << "KxnERound(2.345, 2, 0)" << "2.35";
        QTest::newRow("KXNEROUND mode 0 negative") << "KxnERound(-2.345, 2, 0)" << "-2.35";
        QTest::newRow("KXNEROUND mode 1") << "KxnERound(2.341, 2, 1)" << "2.35";
        QTest::newRow("KXNEROUND mode 1 negative") << "KxnERound(-2.349, 2, 1)" << "-2.34";
        QTest::newRow("KXNEROUND mode 2") << "KxnERound(2.349, 2, 2)" << "2.34";
        QTest::newRow("KXNEROUND mode 9") << "KxnERound(2.349, 1, 9)" << "2.3";
        // The second argument places the unit word: 1 puts Cents after the cents' amount, 0 before
        // it.
        QTest::newRow("ENGSAYTOTAL after") << "EngSayTotal(12.5, 1, 'Cents')" << "Twelve And Fifty Cents";
        QTest::newRow("ENGSAYTOTAL before") << "engsaytotal(12.5, 0, 'Cents')" << "Twelve And Cents Fifty";
        QTest::newRow("KXNGETMEMOLINENR") << "KxnGetMemoLineNr(QryText.\"T\", 1)" << "b";
        QTest::newRow("KXNGETMEMOLINECOMB") << "KxnGetMemoLineComb(QryText.\"T\")" << "abc";
        // Quotes inside the SQL are doubled for the template literal; a query with no row gives
        // empty text, as the next row shows.
        QTest::newRow("KXNQRSTRFLD") << "KxnQrStrFld('SELECT NAME FROM ACCITEMS WHERE CODE=''A2''')" << "Second";
        QTest::newRow("KXNQRSTRFLD no row") << "KxnQrStrFld('select NAME from ACCITEMS where CODE=''none''')" << "";
        QTest::newRow("KXNQRINTFLD") << "KxnQrIntFld('SELECT COUNT(*) FROM ACCITEMS')" << "3";
        // A WITH ending in a SELECT is accepted; prices above 2 are 2.5 and 3.5, hence 2.
        QTest::newRow("KXNQRINTFLD of a WITH") << "KxnQrIntFld('WITH P AS (SELECT PRICE FROM ACCITEMS WHERE PRICE > 2) SELECT COUNT(*) FROM P')" << "2";
        QTest::newRow("KXNQRFLOATFLD") << "KxnQrFloatFld('SELECT SUM(PRICE) FROM ACCITEMS')" << "7.5";
        // The value from KxnQrDateFld goes through KxnStrDate so the memo shows printable day
        // text.
        QTest::newRow("KXNQRDATEFLD") << "KxnStrDate(KxnQrDateFld('SELECT MAX(SOLD) FROM ACCITEMS'))" << "2024/05/03";
        // The foreigner functions print nothing; their effect on the report is checked in
        // scriptedEffects.
        QTest::newRow("KXNADDFOREIGNER") << "[KxnAddForeigner('Shown', 'T.F', '')]x" << "x";
        QTest::newRow("KXNDELFOREIGNER") << "[KxnDelForeigner('Shown')]x" << "x";
        QTest::newRow("KXNCLEARFOREIGNERS") << "[KxnClearForeigners()]x" << "x";
        QTest::newRow("KXNASSIGNSTR") << "[KxnAssignStr('Other', 'x''y')]x" << "x";
        // Variable names ignore case (Preset, PRESET): ab'c matches, abd does not, the number 12
        // matches the argument 12, and a never-set variable is False even against empty text.
        QTest::newRow("KXNCOMPARESTR same") << "KxnCompareStr('Preset', 'ab''c')" << "True";
        QTest::newRow("KXNCOMPARESTR other") << "KxnCompareStr('PRESET', 'abd')" << "False";
        QTest::newRow("KXNCOMPARESTR number") << "KxnCompareStr('Twelve', 12)" << "True";
        QTest::newRow("KXNCOMPARESTR missing") << "KxnCompareStr('Missing', '')" << "False";
    }
    void dispatch()
    {
        QFETCH(QString, expression);
        // Expressions already starting with '[' are used as written; the rest are wrapped so the
        // memo prints their value.
        const QString text = expression.startsWith(u'[') ? expression : u'[' + expression + u']';
        QTEST(filled(text, {QStringLiteral("Preset='ab''c'"), QStringLiteral("Twelve=12")}), "expected");
    }

    // Functions that change the report: a picture loaded from a script prints; links
    // added, removed and cleared by a template land on the report being filled.
    void scriptedEffects()
    {
        // The apostrophe in the file name is why the path reaches the dictionary through
        // QuotedLiteral: the script's string quoting must keep it intact.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("it's.png"));
        QImage img(8, 4, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(file));
        KxnReport report(&m_form);
        RptTemplateBuilder t(report);
        // The title band's script runs during the fill: it loads Pic by the function and Pic2 by
        // its own method, adds foreigners for MemoA and MemoB and then deletes MemoA's, leaving
        // only MemoB.
        kx::BandView *title = t.band(kx::BandType::ReportTitle, 0, 40, QStringLiteral("Title"));
        title->setScript({QStringLiteral("begin"), QStringLiteral("KxnLoadPicture(File, 'Pic')"),
                          QStringLiteral("KxnAddForeigner('MemoA', 'CUSTOMER.CODE', 'ISDEL=0')"),
                          QStringLiteral("KxnAddForeigner('MemoB', 'VENDOR.CODE', '')"),
                          QStringLiteral("KxnDelForeigner('MemoA')"), QStringLiteral("Pic2.LoadFromFile(File)"),
                          QStringLiteral("end")});
        t.memo(QStringLiteral("MemoA"), 0, 0, 100, 20, QStringLiteral("a"));
        t.memo(QStringLiteral("MemoB"), 100, 0, 100, 20, QStringLiteral("b"));
        // Both picture views join the page by parent, not through the builder.
        auto *pic = new TfrAdvPictureView(t.page());
        pic->setName(QStringLiteral("Pic"));
        pic->setGeometry(0, 20, 40, 20);
        auto *byMethod = new TfrAdvPictureView(t.page());
        byMethod->setName(QStringLiteral("Pic2"));
        byMethod->setGeometry(40, 20, 40, 20);
        report.SetDictVar(QStringLiteral("File"), KxnReport::QuotedLiteral(file));
        const kx::PreparedReport &r = report.PrepareReport();
        QByteArray printed, printedByMethod;
        for (const kx::PreparedObject &o : r.pages[0].objects) {
            if (o.name == QLatin1String("Pic"))
                printed = o.picture;
            if (o.name == QLatin1String("Pic2"))
                printedByMethod = o.picture;
        }
        // Decoded size matches the 8 by 4 image saved; equal bytes for Pic2 show the function and
        // LoadFromFile load alike.
        QCOMPARE(TfrAdvPictureView::Decode(printed).size(), QSize(8, 4));
        QCOMPARE(printedByMethod, printed);
        QVERIFY(pic->IsEmpty()); // the template is left as it was loaded
        QCOMPARE(report.ForeignerNames(), QStringList{QStringLiteral("MemoB")});
        // ForTable is the part of 'VENDOR.CODE' before the dot.
        QCOMPARE(report.Foreigner(QStringLiteral("MemoB"))->ForTable, QStringLiteral("VENDOR"));
    }

    // Rows pin the reader's rules: blanks and comments skipped, one trailing semicolon allowed,
    // quoted text and bracketed names not scanned for statement ends, WITH accepted only when its
    // parts close and a SELECT follows, whole words only, and empty or parenthesised text refused.
    void readOnlyStatement_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("select") << "select 1" << true;
        QTest::newRow("blanks and comment") << "  /* note */ SELECT x FROM T -- end" << true;
        QTest::newRow("quoted semicolon") << "SELECT ';DELETE' FROM T" << true;
        QTest::newRow("trailing semicolon") << "SELECT 1;  " << true;
        QTest::newRow("second statement") << "SELECT 1; DELETE FROM T" << false;
        // Inside brackets ]] stands for one ], so the name runs to the final ] and its semicolon
        // is part of it.
        QTest::newRow("bracketed name with ]] and a semicolon") << "SELECT [a]];b] FROM T" << true;
        // Here the quote belongs to the bracketed name, so the semicolon is outside any literal
        // and the trailing -- cannot hide the DELETE.
        QTest::newRow("second statement after a name with ]]") << "SELECT [a]]'] ; DELETE FROM T --'" << false;
        QTest::newRow("delete") << "DELETE FROM T" << false;
        QTest::newRow("update") << "UPDATE T SET A=1" << false;
        QTest::newRow("with") << "WITH X AS (SELECT 1) SELECT * FROM X" << true;
        QTest::newRow("with recursive, columns, two tables") << "with recursive N(I) as (select 1 union all select I + 1 from N where I < 5),"
                                                                 " [M x] AS MATERIALIZED (VALUES (2)) SELECT SUM(I) FROM N;" << true;
        QTest::newRow("with a comment and a quoted ) ") << "WITH X AS (SELECT ')' A /* ) DELETE */) -- x\n SELECT A FROM X" << true;
        QTest::newRow("with then delete") << "WITH X AS (SELECT 1) DELETE FROM T" << false;
        QTest::newRow("with then insert") << "WITH X AS (SELECT 1 A) INSERT INTO T SELECT A FROM X" << false;
        QTest::newRow("with then update") << "WITH X AS (SELECT 1) UPDATE T SET A=1" << false;
        QTest::newRow("with a delete inside") << "WITH X AS (DELETE FROM T RETURNING *) SELECT * FROM X" << false;
        QTest::newRow("with and a second statement") << "WITH X AS (SELECT 1) SELECT * FROM X; DELETE FROM T" << false;
        QTest::newRow("with, nothing after") << "WITH X AS (SELECT 1)" << false;
        QTest::newRow("with, unclosed") << "WITH X AS (SELECT 1 SELECT 2" << false;
        QTest::newRow("with xmlnamespaces") << "WITH XMLNAMESPACES ('uri' AS ns) SELECT 1" << false;
        QTest::newRow("word starting with select") << "SELECTED FROM T" << false;
        QTest::newRow("parenthesis") << "(SELECT 1)" << false;
        QTest::newRow("empty") << "" << false;
    }
    void readOnlyStatement()
    {
        QFETCH(QString, sql);
        // The check alone, without a connection or a fill.
        QTEST(KxnRptSqlReader::IsReadOnlyStatement(sql), "accepted");
    }

    // A statement that could change data never runs: the report fails naming it and
    // the rows stay.
    void sqlFunctionsRefuseWrites_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::newRow("delete") << "KxnQrStrFld('DELETE FROM ACCITEMS')";
        QTest::newRow("select then delete") << "KxnQrIntFld('SELECT 1; DELETE FROM ACCITEMS')";
        QTest::newRow("typed text as expression") << "KXNQRSTRFLD('DROP TABLE ACCITEMS')";
        QTest::newRow("with then delete") << "KxnQrIntFld('WITH X AS (SELECT CODE FROM ACCITEMS) DELETE FROM ACCITEMS')";
    }
    void sqlFunctionsRefuseWrites()
    {
        QFETCH(QString, expression);
        // Only kx::ReportError is caught; any other exception ends the test as an error.
        try {
            filled(u'[' + expression + u']');
            QFAIL("the statement ran");
        } catch (const kx::ReportError &e) {
            QVERIFY2(e.message().contains(QLatin1String("only a single SELECT")), qPrintable(e.message()));
        }
        // Still three rows, so no part of a refused statement ran, not even a DELETE after a
        // SELECT.
        QCOMPARE(accItemCount(), 3);
    }

    // A template's SELECT that never ends: the fill shows its progress window, and
    // its "取消" stops the statement and the fill, which fails as cancelled; the
    // report's connection works on afterwards.
    void endlessSelectIsCancelled()
    {
        // A person at the screen: the window shows.
        struct Daemon
        {
            // Restores RunAsDaemon when the scope ends, also when QFAIL or a failed check returns
            // early.
            KxnSystemInfo *sys;
            bool was;
            ~Daemon() { sys->RunAsDaemon = was; }
        } daemon{m_fx->sys(), m_fx->sys()->RunAsDaemon};
        m_fx->sys()->RunAsDaemon = false;
        // Turns null once the window is deleted, which the check after the fill uses.
        QPointer<TFormRptFillProgress> shown;
        bool clicked = false;
        QTimer watch;
        watch.setInterval(20);
        // Polls the top-level widgets every 20 ms; its timeouts can fire only while the fill
        // processes events during the statement.
        connect(&watch, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<TFormRptFillProgress *>(w); form && form->isVisible() && !clicked) {
                    shown = form;
                    clicked = true;
                    QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
                }
        });
        watch.start();
        try {
            // The recursive query never ends on its own; wrapping it in a scalar subquery makes
            // the statement start with SELECT so it passes the read-only check and actually runs.
            filled(QStringLiteral("[KxnQrIntFld('SELECT (WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C) "
                                  "SELECT COUNT(*) FROM C)')]"));
            QFAIL("the fill went through");
        } catch (const kx::ReportError &e) {
            QVERIFY2(e.message().contains(kx::ReportFiller::cancelledMessage()), qPrintable(e.message()));
        }
        watch.stop();
        QVERIFY(clicked);
        QVERIFY(!shown); // the window went with the fill
        // The table intact and a normal query filling afterwards show the cancel left the
        // connection usable.
        QCOMPARE(accItemCount(), 3);
        QCOMPARE(filled(QStringLiteral("[KxnQrIntFld('SELECT COUNT(*) FROM ACCITEMS')]")), QStringLiteral("3"));
    }

    // A fill no one watches (daemon mode: no progress window, no one to press "取消")
    // ends a template's endless SELECT at the environment's time limit (300 s unless
    // configured) and fails naming the function and the limit; the report's connection
    // works on afterwards. With a window the user's cancel ends it: no limit.
    void endlessSelectEndsAtTheTimeLimitWhenUnattended_data()
    {
        QTest::addColumn<QString>("function");
        QTest::newRow("number") << "KxnQrIntFld";
        QTest::newRow("text") << "KxnQrStrFld";
    }
    void endlessSelectEndsAtTheTimeLimitWhenUnattended()
    {
        QFETCH(QString, function);
        KxnSystemInfo *sys = m_fx->sys();
        // Checked before the change; the guard below puts RunAsDaemon back and sets the limit to
        // kDefaultReportSqlTimeLimit at scope end.
        QCOMPARE(sys->ReportSqlTimeLimit, 300);
        struct Restore
        {
            KxnSystemInfo *sys;
            bool daemon;
            ~Restore()
            {
                sys->RunAsDaemon = daemon;
                sys->ReportSqlTimeLimit = KxnSystemInfo::kDefaultReportSqlTimeLimit;
            }
        } restore{sys, sys->RunAsDaemon};
        sys->RunAsDaemon = false;
        // With a window no limit applies (0); in daemon mode the configured 300 s applies.
        QCOMPARE(KxnRptSqlReader::TimeLimitSeconds(), 0);
        sys->RunAsDaemon = true;
        QCOMPARE(KxnRptSqlReader::TimeLimitSeconds(), 300);
        // One second keeps the unattended endless query short while still making it hit the limit.
        sys->ReportSqlTimeLimit = 1;
        try {
            filled(QStringLiteral("[%1('SELECT (WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C) "
                                  "SELECT COUNT(*) FROM C)')]").arg(function));
            QFAIL("the fill went through");
        } catch (const kx::ReportError &e) {
            // The message names the function upper-cased whatever case the template used, the
            // limit in seconds, and the ReportSqlTimeLimit setting.
            QVERIFY2(e.message().contains(function.toUpper() + QStringLiteral(": the statement ran longer than 1 s")),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("ReportSqlTimeLimit")), qPrintable(e.message()));
        }
        QCOMPARE(accItemCount(), 3);
        QCOMPARE(filled(QStringLiteral("[KxnQrIntFld('SELECT COUNT(*) FROM ACCITEMS')]")), QStringLiteral("3"));
    }

    // Without the account set's connection the SQL functions give empty values.
    void sqlFunctionsWithoutConnection()
    {
        // Connecting with empty text leaves the helper unconnected; each function then gives its
        // empty value, empty text and 0, joined by the literal '|'.
        m_sqlUtil->Connect(QString());
        QCOMPARE(filled(QStringLiteral("[KxnQrStrFld('SELECT NAME FROM ACCITEMS')]|[KxnQrIntFld('SELECT 1')]")),
                 QStringLiteral("|0"));
        // Reconnects with the stored string and checks it took, leaving the helper connected as
        // the other slots found it.
        m_sqlUtil->Connect(m_fx->sys()->AccConnectionString);
        QVERIFY(m_sqlUtil->Connected());
    }
};

// With QApplication included this gives a widget application, needed for the progress window the
// cancel test clicks.
QTEST_MAIN(TestKxRptFunctions)
#include "tst_kxrptfunctions.moc"
