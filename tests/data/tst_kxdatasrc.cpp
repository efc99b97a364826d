/*
 * Tests the data source that runs field rules on a document record: formulas that fill target
 * fields when a source field changes, lookups that copy a value from another table, and checks
 * that accept or reject a field's value. Each test builds a DocumentFixture and a CalcDoc over it,
 * attaches rules to a field with rule(), then sets fields and reads back the stored results, the
 * collected failure texts and the thrown EDatabaseError messages. Because a rule fires when its
 * source field is set, every test sets the inputs first and the source field last. The tests that
 * touch the database finish by counting PRODUCT rows, to show that no lookup or check changed the
 * table.
 */
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/text/KxNumKind.h"
#include "framework/data/controller/KXDataSrc.h"
#include "framework/data/controller/KxDBController.h"
#include "platform/vcl/DelphiFormat.h"
#include "platform/vcl/Field.h"
#include "tests/data/support_document.h"

#include <QtTest>

using namespace kx;

namespace {

// A document with computed fields on the fixture's catalogue, a product table to look
// up, and SYSCTRL with its one row.
struct CalcDoc {
    // Builds the tables in the fixture's catalogue, registers CALCDOC under number 12, and leaves
    // one appended record in data state 3, the insert state the formula tests need. R2 gets the
    // QUANTITY domain, so formulas without a rounding marker round it by that kind.
    explicit CalcDoc(DocumentFixture &fx)
    {
        // LASTUPD and the ERI key are not used by any rule here; the other columns are the inputs
        // and targets the tests fill.
        fx.cat.exec("TOVIN", "CREATE TABLE CALCDOC (ERI VARCHAR(16) PRIMARY KEY, A FLOAT, B FLOAT, C FLOAT, "
                             "R FLOAT, R2 FLOAT, FUNCTION_CODE FLOAT, QTY INTEGER, PROD VARCHAR(20), "
                             "PRODUCT VARCHAR(40), NOTE VARCHAR(40), LASTUPD VARCHAR(12))");
        fx.cat.exec("TOVIN", "CREATE TABLE PRODUCT (ERI VARCHAR(16), CODE VARCHAR(20), NAME VARCHAR(40), PRICE FLOAT)");
        fx.cat.exec("TOVIN", "INSERT INTO PRODUCT VALUES ('0120000000000001','P1','Bolt',2.5)");
        // The doubled quote stores the code O'1, which the lookup tests use to show that a key
        // with a quote still matches.
        fx.cat.exec("TOVIN", "INSERT INTO PRODUCT VALUES ('0120000000000002','O''1','Quote',7)");
        fx.cat.exec("TOVIN", "CREATE TABLE SYSCTRL (ERI VARCHAR(16))");
        // SYSCTRL needs its single row; validationDatabaseFailure shows that checks fail once the
        // table is dropped.
        fx.cat.exec("TOVIN", "INSERT INTO SYSCTRL VALUES ('0010000000000001')");
        fx.dict.names.insert(12, "CALCDOC");
        query = fx.query("ERI,A,B,C,R,R2,FUNCTION_CODE,QTY,PROD,PRODUCT,NOTE,LASTUPD", "CALCDOC", "ERI", 12, true);
        query->SetDomains({"R2=QUANTITY"});
        src = new KxnDataSrc(&module);
        src->setObjectName("src");
        src->setDataSet(query.get());
        // Keeps every failure text so tests can count them; failureReport clears this handler to
        // see what happens without one.
        src->OnRuleFailed = [this](KxnDataSrc *, const QString &, const QString &text) { failures << text; };
        query->open();
        query->append();
        // Data state 3 marks insert; the tests use 2 for edit and 1 for browse, and rules run only
        // in the first two.
        query->SetDataState(3);
    }
    ~CalcDoc()
    {
        // The source is deleted before the query it was given is released, so it never outlives
        // its dataset.
        delete src;
        query.reset();
    }
    Field *f(const char *name) const { return query->fieldByName(name); }
    // Returns the rule record of the named field, with an empty second argument, so tests can set
    // its targets, formulas, lookup or check.
    KxnExpressRec *rule(const QString &field) { return query->Express().Add(field, {}); }

    QObject module;
    std::unique_ptr<KxnQuery> query;
    KxnDataSrc *src = nullptr;
    QStringList failures;
};

int productRows()
{
    // Every database test expects 2 here, to show that lookups and checks only read PRODUCT.
    return GetDBSQLInt("SELECT COUNT(*) FROM PRODUCT");
}

} // namespace

class TestKxnDataSrc : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a text, what it reads after ExtractCalls replaces each call with its first
    // component, and the calls that were found.
    void extractCalls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rewritten");
        QTest::addColumn<QStringList>("calls");
        // The call's first component, A, takes its place, so "FUNCTION(A:T:W:R)*2" becomes "A*2".
        QTest::newRow("one") << "FUNCTION(A:T:W:R)*2" << "A*2" << QStringList{"FUNCTION(A:T:W:R)"};
        QTest::newRow("two") << "FUNCTION(A:T:W:R)+FUNCTION( B :T:W:R)" << "A+ B "
                             << QStringList{"FUNCTION(A:T:W:R)", "FUNCTION( B :T:W:R)"};
        QTest::newRow("blank before (") << "FUNCTION (A:T:W:R)" << "A" << QStringList{"FUNCTION (A:T:W:R)"};
        // The replacement text FUNCTION_CODE is not seen as a new call, and the bare field name
        // after it is left alone.
        QTest::newRow("component holds the name") << "FUNCTION(FUNCTION_CODE:T:W:R)+FUNCTION_CODE"
                                                  << "FUNCTION_CODE+FUNCTION_CODE"
                                                  << QStringList{"FUNCTION(FUNCTION_CODE:T:W:R)"};
        // The call stops at the first ":", so its first component is "FUNCTION(X" and that text
        // replaces the whole call.
        QTest::newRow("component is a call") << "FUNCTION(FUNCTION(X:T:W:R)" << "FUNCTION(X"
                                             << QStringList{"FUNCTION(FUNCTION(X:T:W:R)"};
        QTest::newRow("field name only") << "FUNCTION_CODE*2" << "FUNCTION_CODE*2" << QStringList{};
        // A longer word that ends in FUNCTION is not a call, and neither is a call with no ")" in
        // the row below it.
        QTest::newRow("longer word") << "MYFUNCTION(A:T)" << "MYFUNCTION(A:T)" << QStringList{};
        QTest::newRow("no closing") << "FUNCTION(A:T:W:R" << "FUNCTION(A:T:W:R" << QStringList{};
        // Without a colon the first component runs up to the closing ")".
        QTest::newRow("no colon") << "FUNCTION(A)+1" << "A+1" << QStringList{"FUNCTION(A)"};
    }
    void extractCalls()
    {
        QFETCH(QString, text);
        QFETCH(QString, rewritten);
        QFETCH(QStringList, calls);
        QList<QPair<qsizetype, qsizetype>> spans;
        const QStringList found = ExtractCalls("FUNCTION", text, &spans);
        QCOMPARE(found, calls);
        QCOMPARE(text, rewritten);
        QCOMPARE(spans.size(), calls.size());
        for (qsizetype i = 0; i < calls.size(); ++i) {
            const QString call = calls.at(i);
            // Takes the expected first component from between "(" and the first ":", or the final
            // ")" when there is no colon; for "FUNCTION(A:T:W:R)" that is A.
            const qsizetype open = call.indexOf('(');
            const qsizetype colon = call.indexOf(':');
            const QString first = call.mid(open + 1, (colon < 0 ? call.size() - 1 : colon) - open - 1);
            // Each span is a start and a length in the rewritten text, so it must cover exactly
            // the component that replaced the call.
            QCOMPARE(text.mid(spans.at(i).first, spans.at(i).second), first);
        }
    }

    // The formula is a rule on A with target R; a, b and c fill A, B and C, FUNCTION_CODE is
    // always 2.5, and prod fills PROD when it is not empty.
    void formulas_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("c");
        QTest::addColumn<QString>("prod");
        QTest::addColumn<QString>("expected"); // the stored R; "99" is the value before

        QTest::newRow("precedence") << "A+B*C" << 1.0 << 2.0 << 3.0 << "" << "7";
        QTest::newRow("parentheses") << "(A+B)*C" << 1.0 << 2.0 << 3.0 << "" << "9";
        QTest::newRow("minus chain") << "A-B-C" << 1.0 << 2.0 << 3.0 << "" << "-4";
        QTest::newRow("negative to a power") << "A^2" << -2.0 << 0.0 << 0.0 << "" << "4";
        QTest::newRow("minus a negative") << "B-A" << -2.0 << 1.0 << 0.0 << "" << "3";
        // The exponent number is read whole: 1.5E-3 * 2 = 0.003.
        QTest::newRow("exponent number") << "1.5E-3*A" << 2.0 << 0.0 << 0.0 << "" << "0.003";
        QTest::newRow("tiny field value") << "A*1E20" << 1.5e-17 << 0.0 << 0.0 << "" << "1500";
        QTest::newRow("functions") << "sqrt(A)+abs(B)" << 16.0 << -3.0 << 0.0 << "" << "7";
        QTest::newRow("blanks around names") << "( A + B ) * C" << 1.0 << 1.0 << 2.0 << "" << "4";
        QTest::newRow("plain number") << "12" << 1.0 << 0.0 << 0.0 << "" << "12";
        // Division by zero stores 0 rather than failing, whether the zero is a literal or
        // computed, as in the rows that follow.
        QTest::newRow("10/0") << "10/0" << 1.0 << 0.0 << 0.0 << "" << "0";
        QTest::newRow("10/(0)") << "10/(0)" << 1.0 << 0.0 << 0.0 << "" << "0";
        QTest::newRow("10/0.5") << "10/0.5" << 1.0 << 0.0 << 0.0 << "" << "20";
        QTest::newRow("10/(0.5)") << "10/(0.5)" << 1.0 << 0.0 << 0.0 << "" << "20";
        // The leading zero reads as 5, so 10/05 gives 2.
        QTest::newRow("10/05") << "10/05" << 1.0 << 0.0 << 0.0 << "" << "2";
        QTest::newRow("A/(B-C), B=C") << "A/(B-C)" << 1.0 << 2.0 << 2.0 << "" << "0";
        QTest::newRow("A/(0+0)") << "A/(0+0)" << 1.0 << 0.0 << 0.0 << "" << "0";
        QTest::newRow("0/0") << "(A-A)/(B-B)" << 1.0 << 1.0 << 0.0 << "" << "0";
        // A marker after the formula rounds the result: R#2 takes 1.005 to 1.01, D#2 takes it to
        // 1, E#1 takes 1.01 to 1.1 and R#0 takes -2.5 to -3. The marker may follow a comma, a
        // blank or a semicolon.
        QTest::newRow("R#2") << "A*B,R#2" << 1.005 << 1.0 << 0.0 << "" << "1.01";
        QTest::newRow("D#2") << "A*B,D#2" << 1.005 << 1.0 << 0.0 << "" << "1";
        QTest::newRow("E#1") << "A*B E#1" << 1.01 << 1.0 << 0.0 << "" << "1.1";
        QTest::newRow("R#0 negative half") << "A*B;R#0" << -2.5 << 1.0 << 0.0 << "" << "-3";
        // The P1 row's PRICE is 2.5, so 2.5 * 2 = 5; O'1 gives 7 * 2 = 14, and a key with no row
        // counts as 0, giving 0 + 2 = 2.
        QTest::newRow("lookup") << "FUNCTION(PROD:PRODUCT:CODE:PRICE)*A" << 2.0 << 0.0 << 0.0 << "P1" << "5";
        QTest::newRow("lookup, quote in the key") << "FUNCTION(PROD:PRODUCT:CODE:PRICE)*A" << 2.0 << 0.0 << 0.0
                                                  << "O'1" << "14";
        QTest::newRow("lookup miss is 0") << "FUNCTION(PROD:PRODUCT:CODE:PRICE)+A" << 2.0 << 0.0 << 0.0 << "NONE"
                                          << "2";
        // With RUNSQL the third component is a query whose %s takes the PROD value; O'1 finds
        // price 7, and 7 * 2 = 14.
        QTest::newRow("runsql") << "FUNCTION(PROD:RUNSQL:SELECT PRICE FROM PRODUCT WHERE CODE='%s' AND PRICE IN （2.5,7）)*A"
                                << 2.0 << 0.0 << 0.0 << "O'1" << "14";
        QTest::newRow("FUNCTION_CODE field") << "FUNCTION_CODE*A" << 2.0 << 0.0 << 0.0 << "" << "5";
        // The lookup finds the PRODUCT row whose PRICE equals FUNCTION_CODE, 2.5, and returns its
        // price: 2.5 * 2 + 2.5 = 7.5.
        QTest::newRow("FUNCTION_CODE key") << "FUNCTION(FUNCTION_CODE:PRODUCT:PRICE:PRICE)*A+FUNCTION_CODE" << 2.0
                                           << 0.0 << 0.0 << "" << "7.5";
        // These formulas cannot be computed, so R keeps its 99 and one failure is reported; a
        // lookup that returns text counts as one too.
        QTest::newRow("bad expression") << "A**B" << 1.0 << 2.0 << 0.0 << "" << "99";
        QTest::newRow("unfinished") << "A+" << 1.0 << 2.0 << 0.0 << "" << "99";
        QTest::newRow("unknown name") << "A+NOSUCH" << 1.0 << 2.0 << 0.0 << "" << "99";
        QTest::newRow("text from a lookup") << "FUNCTION(PROD:PRODUCT:CODE:NAME)+A" << 1.0 << 0.0 << 0.0 << "P1"
                                            << "99";
    }
    void formulas()
    {
        QFETCH(QString, formula);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, c);
        QFETCH(QString, prod);
        QFETCH(QString, expected);
        DocumentFixture fx;
        CalcDoc doc(fx);
        KxnExpressRec *rec = doc.rule("A");
        rec->TargetFields = {"R"};
        rec->Formulas = {formula};
        // R starts at 99, so a failed formula shows up as R left unchanged.
        doc.f("R")->setAsFloat(99);
        doc.f("B")->setAsFloat(b);
        doc.f("C")->setAsFloat(c);
        doc.f("FUNCTION_CODE")->setAsFloat(2.5);
        if (!prod.isEmpty())
            doc.f("PROD")->setAsString(prod);
        // A is set last because setting A runs its rule; every input must already be in place.
        doc.f("A")->setAsFloat(a);
        QCOMPARE(FloatToStr(doc.f("R")->asFloat()), expected);
        // A formula that cannot be computed is reported; every other one is not.
        QCOMPARE(doc.failures.size(), expected == "99" ? 1 : 0);
        if (expected == "99") {
            // The failure text begins with a prefix naming the field A and quotes the formula, and
            // the source keeps the same text as its last rule error.
            QVERIFY(doc.failures.first().startsWith("字段【A】"));
            QVERIFY(doc.failures.first().contains(formula));
            QCOMPARE(doc.src->LastRuleError(), doc.failures.first());
        }
        QCOMPARE(productRows(), 2);
    }

    // A rounding marker stays for the later formulas of the field; without one, a target
    // with a numeric domain is rounded by that kind.
    void roundingCarriesOverAndFollowsTheDomain_data()
    {
        // formulas fill R and then R2 from a rule on A, with B = 1 and C = 1.01.
        QTest::addColumn<QStringList>("formulas");
        QTest::addColumn<double>("a");
        QTest::addColumn<QString>("r");
        QTest::addColumn<double>("r2");
        // E#1 on the first formula carries over to the second: R2 = 1.01 * 1.01 = 1.0201, which
        // E#1 makes 1.1.
        QTest::newRow("carry-over E#1") << QStringList{"A*B,E#1", "A*C"} << 1.01 << "1.1" << 1.1;
        // D#0 carried to the second formula takes 3.03 to 3.
        QTest::newRow("carry-over D#0") << QStringList{"A,D#0", "A*3"} << 1.01 << "1.01" << 3.0;
        // R2's domain is QUANTITY, so 1/3 is rounded with that kind's decimals and mode.
        QTest::newRow("domain") << QStringList{"A*B", "A/3"} << 1.0 << "1" << RoundValue(
            NumKindDecimals(KxNumKind::Quantity), NumKindRoundMode(KxNumKind::Quantity), 1.0 / 3);
        // The carried R#1 wins over the domain, giving 0.3.
        QTest::newRow("marker before the domain") << QStringList{"A*B,R#1", "A/3"} << 1.0 << "1" << 0.3;
    }
    void roundingCarriesOverAndFollowsTheDomain()
    {
        QFETCH(QStringList, formulas);
        QFETCH(double, a);
        QFETCH(QString, r);
        QFETCH(double, r2);
        DocumentFixture fx;
        CalcDoc doc(fx);
        KxnExpressRec *rec = doc.rule("A");
        rec->TargetFields = {"R", "R2"};
        rec->Formulas = formulas;
        doc.f("B")->setAsFloat(1);
        doc.f("C")->setAsFloat(1.01);
        doc.f("A")->setAsFloat(a);
        QCOMPARE(FloatToStr(doc.f("R")->asFloat()), r);
        QCOMPARE(FloatToStr(doc.f("R2")->asFloat()), FloatToStr(r2));
        QVERIFY(doc.failures.isEmpty());
    }

    // No rule runs in browse state, for a blank value, for a field without rules, or a
    // second time for a field whose rules are running.
    void formulasThatDoNotRun_data()
    {
        QTest::addColumn<int>("dataState");
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QString>("expected");
        // In insert or edit state A = 2 gives R = 4; in browse state, or when A is set to a blank
        // value, R keeps 99.
        QTest::newRow("insert") << 3 << QVariant(2.0) << "4";
        QTest::newRow("edit") << 2 << QVariant(2.0) << "4";
        QTest::newRow("browse") << 1 << QVariant(2.0) << "99";
        QTest::newRow("blank value") << 3 << QVariant() << "99";
    }
    void formulasThatDoNotRun()
    {
        QFETCH(int, dataState);
        QFETCH(QVariant, a);
        QFETCH(QString, expected);
        DocumentFixture fx;
        CalcDoc doc(fx);
        doc.f("R")->setAsFloat(99);
        KxnExpressRec *rec = doc.rule("A");
        rec->TargetFields = {"R"};
        rec->Formulas = {"A*2"};
        // R fills A again: a cycle that ends after one round.
        KxnExpressRec *back = doc.rule("R");
        back->TargetFields = {"A", "R2"};
        back->Formulas = {"R+1", "R*10"};
        doc.query->SetDataState(dataState);
        doc.f("A")->setValue(a);
        QCOMPARE(FloatToStr(doc.f("R")->asFloat()), expected);
        if (expected != "99") {
            QCOMPARE(doc.f("A")->asFloat(), 5.0);   // R+1, A's rules not run again
            QCOMPARE(doc.f("R2")->asFloat(), 40.0); // R's second formula ran
        }
        QVERIFY(doc.failures.isEmpty());
    }

    // A failure goes to the form's handler; without one a person at the screen sees it in a
    // warning box, and an unattended program only logs it.
    void failureReport_data()
    {
        // Each row sets the daemon and unattended flags and whether the handler stays, and gives
        // the number of warning boxes expected.
        QTest::addColumn<bool>("daemon");
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<bool>("handler");
        QTest::addColumn<int>("boxes");
        QTest::newRow("person") << false << false << false << 1;
        QTest::newRow("handler") << false << false << true << 0;
        QTest::newRow("unattended") << false << true << false << 0;
        QTest::newRow("daemon") << true << false << false << 0;
    }
    void failureReport()
    {
        QFETCH(bool, daemon);
        QFETCH(bool, unattended);
        QFETCH(bool, handler);
        QFETCH(int, boxes);
        DocumentFixture fx;
        CalcDoc doc(fx);
        // These two flags, together with the handler, decide whether the failure reaches a person
        // as a warning box.
        fx.sys->RunAsDaemon = daemon;
        fx.sys->IsUnattended = unattended;
        KxMsgBoxRecorder recorder;
        if (!handler)
            doc.src->OnRuleFailed = nullptr;
        KxnExpressRec *rec = doc.rule("A");
        rec->TargetFields = {"R"};
        rec->Formulas = {"A+"};
        doc.f("A")->setAsFloat(1);
        QCOMPARE(recorder.requests.size(), boxes);
        QCOMPARE(doc.failures.size(), handler ? 1 : 0);
        // The last rule error is kept in every case, with the target and formula written as "R :=
        // A+".
        QVERIFY(doc.src->LastRuleError().startsWith("字段【A】的公式无法计算: R := A+"));
        if (boxes) {
            QCOMPARE(recorder.requests.first().kind, int(kxmkWarning));
            QVERIFY(recorder.requests.first().text.contains("R := A+"));
        }
        // RunAsDaemon is set back to true before the fixture is destroyed.
        fx.sys->RunAsDaemon = true;
    }

    void fieldChangedEvent()
    {
        DocumentFixture fx;
        CalcDoc doc(fx);
        QList<QPair<int, QString>> seen;
        // Records each change event as its kind and field=value text, with an empty text when no
        // field is given.
        doc.src->OnFieldChanged = [&](int info, Field *field) {
            seen.append({info, field ? field->fieldName() + "=" + field->asString() : QString()});
        };
        KxnExpressRec *rec = doc.rule("A");
        rec->TargetFields = {"R"};
        rec->Formulas = {"A+1"};
        doc.f("A")->setAsFloat(1);
        // A fires, R (set by the formula) fires twice, then A's second firing.
        const int change = int(DataEvent::FieldChange);
        // With A = 1 the formula gives R = 2; R's event comes twice between A's two events.
        const QList<QPair<int, QString>> want{{change, "A=1"}, {change, "R=2"}, {change, "R=2"}, {change, "A=1"}};
        QCOMPARE(seen, want);
        seen.clear();
        // Cancelling the appended record raises a change for the whole record, so the first event
        // carries no field.
        doc.query->cancel();
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.first().second, QString()); // a whole-record change has no field
    }

    void lookupRule_data()
    {
        // The lookup rule on PROD fills the field named by its second component, PRODUCT, with the
        // column named last, taken from the PRODUCT row whose CODE equals PROD.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("prod");
        QTest::addColumn<QString>("product");
        QTest::newRow("hit") << "FUNCTION(PROD:PRODUCT:CODE:NAME)" << "P1" << "Bolt";
        QTest::newRow("quote in the value") << "FUNCTION(PROD:PRODUCT:CODE:NAME)" << "O'1" << "Quote";
        // A missing code writes "0". A value with quotes and an OR clause is matched as text,
        // finds no row and also writes "0".
        QTest::newRow("miss") << "FUNCTION(PROD:PRODUCT:CODE:NAME)" << "X" << "0";
        QTest::newRow("injection") << "FUNCTION(PROD:PRODUCT:CODE:NAME)" << "x' OR '1'='1" << "0";
        // When the second component names no field, PRODUCT is left empty and no failure is
        // reported.
        QTest::newRow("target not a field") << "FUNCTION(PROD:NOFIELD:CODE:NAME)" << "P1" << "";
    }
    void lookupRule()
    {
        QFETCH(QString, rule);
        QFETCH(QString, prod);
        QFETCH(QString, product);
        DocumentFixture fx;
        CalcDoc doc(fx);
        doc.rule("PROD")->LookupRule = rule;
        doc.f("PROD")->setAsString(prod);
        QCOMPARE(doc.f("PRODUCT")->asString(), product);
        QVERIFY(doc.failures.isEmpty());
        QCOMPARE(productRows(), 2);
    }

    void evalFunctionCall_data()
    {
        // Calls EvalFunctionCall directly with PROD set; expected is the returned text, or "!"
        // when an EDatabaseError must be thrown.
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("prod");
        QTest::addColumn<QString>("expected"); // "!": raises
        const QString runsql = "FUNCTION(PROD:RUNSQL:SELECT NAME FROM PRODUCT WHERE CODE='%s' AND PRICE IN （2.5, 7）)";
        QTest::newRow("hit") << "FUNCTION(PROD:PRODUCT:CODE:NAME)" << "P1" << "Bolt";
        // Blanks around the components are ignored.
        QTest::newRow("blanks") << "FUNCTION( PROD : PRODUCT : CODE : NAME )" << "P1" << "Bolt";
        QTest::newRow("quote") << "FUNCTION(PROD:PRODUCT:CODE:NAME)" << "O'1" << "Quote";
        // An empty PROD, a first component that is not a field, or a call with only three
        // components all return "0".
        QTest::newRow("no value") << "FUNCTION(PROD:PRODUCT:CODE:NAME)" << "" << "0";
        QTest::newRow("not a field") << "FUNCTION(NOPE:PRODUCT:CODE:NAME)" << "P1" << "0";
        QTest::newRow("three components") << "FUNCTION(PROD:PRODUCT:CODE)" << "P1" << "0";
        QTest::newRow("runsql") << runsql << "P1" << "Bolt";
        QTest::newRow("runsql, quote") << runsql << "O'1" << "Quote";
        QTest::newRow("runsql, injection") << runsql << "x' OR '1'='1" << "0";
        // The value is quoted when it is put in place of %s, with or without quotes around the
        // placeholder.
        QTest::newRow("runsql, bare placeholder") << "FUNCTION(PROD:RUNSQL:SELECT NAME FROM PRODUCT WHERE CODE=%s)"
                                                  << "O'1" << "Quote";
        // "%%" stays in the query as a single % for LIKE, so 'B%' matches Bolt.
        QTest::newRow("runsql, %% kept") << "FUNCTION(PROD:RUNSQL:SELECT NAME FROM PRODUCT WHERE CODE=%s AND NAME LIKE 'B%%')"
                                         << "P1" << "Bolt";
        // A placeholder inside a literal that goes on with %% is rejected with an error rather
        // than run.
        QTest::newRow("runsql, placeholder inside a literal") << "FUNCTION(PROD:RUNSQL:SELECT NAME FROM PRODUCT WHERE CODE LIKE '%s%%')"
                                                              << "P1" << "!";
        // A table or result component that is not a plain name raises an error, and PRODUCT still
        // has its two rows.
        QTest::newRow("table not an identifier") << "FUNCTION(PROD:PRODUCT;DELETE FROM PRODUCT:CODE:NAME)" << "P1"
                                                 << "!";
        QTest::newRow("result not an identifier") << "FUNCTION(PROD:PRODUCT:CODE:NAME FROM PRODUCT--)" << "P1"
                                                  << "!";
    }
    void evalFunctionCall()
    {
        QFETCH(QString, call);
        QFETCH(QString, prod);
        QFETCH(QString, expected);
        DocumentFixture fx;
        CalcDoc doc(fx);
        doc.f("PROD")->setAsString(prod);
        if (expected == "!")
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, doc.src->EvalFunctionCall(call));
        else
            QCOMPARE(doc.src->EvalFunctionCall(call), expected);
        QCOMPARE(productRows(), 2);
    }

    void validate_data()
    {
        // The check is QTY's ValidateRule; the outcome is ok when no error is thrown, invalid for
        // the value-rejected message, or failure when the rule cannot be checked.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("qty");
        QTest::addColumn<QString>("prod");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("outcome"); // ok, invalid, failure

        QTest::newRow("number ok") << "QTY > 0" << 5 << "" << "" << "ok";
        QTest::newRow("number invalid") << "QTY > 0" << -1 << "" << "" << "invalid";
        // A field name with blanks around it, as in "(QTY )", is still replaced by the field's
        // value.
        QTest::newRow("token with blanks") << "(QTY )>0 AND QTY<10" << 5 << "" << "" << "ok";
        QTest::newRow("token with blanks, invalid") << "(QTY )>0 AND QTY<10" << 12 << "" << "" << "invalid";
        QTest::newRow("or") << "QTY < 0 OR QTY > 10" << 12 << "" << "" << "ok";
        // VALIDATE(field:table:column:condition) accepts the value when the table has a row whose
        // column equals the field; an empty condition adds nothing.
        QTest::newRow("validate hit") << "VALIDATE(PROD:PRODUCT:CODE:)" << 1 << "P1" << "" << "ok";
        QTest::newRow("validate miss") << "VALIDATE(PROD:PRODUCT:CODE:)" << 1 << "X" << "" << "invalid";
        QTest::newRow("validate, quote") << "VALIDATE(PROD:PRODUCT:CODE:)" << 1 << "O'1" << "" << "ok";
        QTest::newRow("validate, injection") << "VALIDATE(PROD:PRODUCT:CODE:)" << 1 << "1' OR '1'='1" << ""
                                             << "invalid";
        // The condition is checked on the matched row: P1 costs 2.5 and fails PRICE > 5, O'1 costs
        // 7 and passes.
        QTest::newRow("validate condition, invalid") << "VALIDATE(PROD:PRODUCT:CODE:PRICE > 5)" << 1 << "P1" << ""
                                                     << "invalid";
        QTest::newRow("validate condition, ok") << "VALIDATE(PROD:PRODUCT:CODE:PRICE > 5)" << 1 << "O'1" << ""
                                                << "ok";
        // X matches no row, so an OR in the condition does not turn the result valid.
        QTest::newRow("validate condition with OR") << "VALIDATE(PROD:PRODUCT:CODE:PRICE > 5 OR 1=1)" << 1 << "X"
                                                    << "" << "invalid";
        // With only three components the call becomes 1=1, so even the missing code X passes.
        QTest::newRow("three components stay (1=1)") << "VALIDATE(PROD:PRODUCT:CODE)" << 1 << "X" << "" << "ok";
        QTest::newRow("validate and a number") << "VALIDATE(PROD:PRODUCT:CODE:) AND QTY>0" << 0 << "P1" << ""
                                               << "invalid";
        QTest::newRow("text value") << "NOTE = 'OK'" << 1 << "" << "OK" << "ok";
        // NOTE's value is compared as quoted text, so "1 OR 1=1" is just a value that differs from
        // 'OK'.
        QTest::newRow("text value, injection") << "NOTE = 'OK'" << 1 << "" << "1 OR 1=1" << "invalid";
        QTest::newRow("text value, quote") << "NOTE <> 'OK'" << 1 << "" << "it's" << "ok";
        // The lookup gives P1's price 2.5, so QTY 2 passes and QTY 3 fails.
        QTest::newRow("lookup value, ok") << "QTY <= FUNCTION(PROD:PRODUCT:CODE:PRICE)" << 2 << "P1" << "" << "ok";
        QTest::newRow("lookup value, invalid") << "QTY <= FUNCTION(PROD:PRODUCT:CODE:PRICE)" << 3 << "P1" << ""
                                               << "invalid";
        QTest::newRow("quoted lookup value") << "PROD = 'FUNCTION(PROD:PRODUCT:CODE:CODE)'" << 1 << "O'1" << ""
                                             << "ok";
        // An unknown column or table, a table component that is not a plain name, a field followed
        // by "(" , a NUL character or a name with $, :, @ or ? makes the rule uncheckable, not
        // invalid.
        QTest::newRow("unknown column") << "NOSUCHCOL > 0" << 1 << "" << "" << "failure";
        QTest::newRow("unknown lookup table") << "VALIDATE(PROD:NOSUCHTABLE:CODE:)" << 1 << "P1" << ""
                                              << "failure";
        QTest::newRow("table not an identifier") << "VALIDATE(PROD:PRODUCT WHERE 1=1 --:CODE:)" << 1 << "P1" << ""
                                                 << "failure";
        QTest::newRow("field called like a function") << "A > B(C)" << 1 << "" << "" << "failure";
        QTest::newRow("field called, no blanks") << "QTY>A(B)AND(C)" << 1 << "" << "" << "failure";
        QTest::newRow("NUL in the rule") << QString("QTY > 0 AND QTY < A") + QChar(0) + " OR B = C" << 1 << "" << ""
                                         << "failure";
        QTest::newRow("NUL before the fields") << QString("1=1") + QChar(0) + " AND QTY > A" << 1 << "" << ""
                                               << "failure";
        QTest::newRow("variable of the engine") << "QTY > $A(QTY)" << 1 << "" << "" << "failure";
        QTest::newRow("engine's colon variable") << "QTY > :X(QTY)" << 1 << "" << "" << "failure";
        QTest::newRow("engine's at variable") << "QTY > @X(QTY) OR QTY > ?" << 1 << "" << "" << "failure";
    }
    void validate()
    {
        QFETCH(QString, rule);
        QFETCH(int, qty);
        QFETCH(QString, prod);
        QFETCH(QString, note);
        QFETCH(QString, outcome);
        DocumentFixture fx;
        CalcDoc doc(fx);
        doc.rule("QTY")->ValidateRule = rule;
        doc.f("QTY")->setAsInteger(qty);
        if (!prod.isEmpty())
            doc.f("PROD")->setAsString(prod);
        if (!note.isEmpty())
            doc.f("NOTE")->setAsString(note);
        QString error;
        try {
            // DoValidateField throws EDatabaseError on both bad values and rules that cannot be
            // checked; the text tells them apart.
            doc.src->DoValidateField(doc.f("QTY"));
        } catch (const EDatabaseError &e) {
            error = e.message();
        }
        if (outcome == "ok")
            QCOMPARE(error, QString());
        else if (outcome == "invalid")
            QCOMPARE(error, QString("字段【QTY】的值不合法"));
        else {
            // A rule that cannot be checked gets its own prefix and never the value-rejected
            // wording.
            QVERIFY2(error.startsWith("字段【QTY】的值无法校验: "), qPrintable(error));
            QVERIFY(!error.contains("值不合法"));
        }
        // A failed check leaves the field's value in place.
        QCOMPARE(doc.f("QTY")->asInteger(), qty); // the field keeps the value
        QCOMPARE(productRows(), 2);
    }

    // The database failing under the rule (here SYSCTRL is gone) is reported as such.
    void validationDatabaseFailure()
    {
        DocumentFixture fx;
        CalcDoc doc(fx);
        doc.rule("QTY")->ValidateRule = "QTY > 0";
        doc.f("QTY")->setAsInteger(1);
        // The name is given with blanks and the check passes with QTY = 1, so nothing is thrown.
        doc.src->ValidateField(" QTY ");
        fx.cat.exec("TOVIN", "DROP TABLE SYSCTRL");
        try {
            doc.src->ValidateField("QTY");
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().startsWith("字段【QTY】的值无法校验: "), qPrintable(e.message()));
            // The database's own error follows the prefix, so the text names the missing SYSCTRL
            // table.
            QVERIFY2(e.message().contains("SYSCTRL", Qt::CaseInsensitive), qPrintable(e.message()));
        }
        // Without a rule or a field there is nothing to do.
        doc.src->ValidateField("NOTE");
        // A field without a rule and a null field both return without throwing.
        doc.src->DoValidateField(nullptr);
    }

    // Through the controller: an appended record computes while it is edited and is saved
    // with the computed values.
    void throughTheController()
    {
        DocumentFixture fx;
        CalcDoc doc(fx);
        // The record CalcDoc appended is dropped and the query is put in browse state, so the
        // append below comes from the controller.
        doc.query->cancel();
        doc.query->SetDataState(1);
        KxnExpressRec *rec = doc.rule("A");
        rec->TargetFields = {"R", "R2"};
        // R = A * B rounded by R#2, and R2 = A/0, which computes to 0.
        rec->Formulas = {"A*B,R#2", "A/0"};
        doc.rule("PROD")->LookupRule = "FUNCTION(PROD:PRODUCT:CODE:NAME)";
        KxnDBController ctl(&doc.module);
        // The data source is attached between beginLoading and Loaded, before any client is added
        // or data is opened.
        ctl.beginLoading();
        ctl.SetDataSource(doc.src);
        ctl.Loaded();
        DocRecorder client(&doc.module);
        SendKxnMsg(&client, &ctl, "AddClient", QVariant::fromValue<QObject *>(&client));
        ctl.OpenData(true);
        // APPEND through the controller puts the query in insert state 3, so the rules run on the
        // fields set next.
        SendKxnMsg(&client, &ctl, "APPEND");
        QCOMPARE(doc.query->DataState(), 3);
        doc.f("B")->setAsFloat(2);
        doc.f("PROD")->setAsString("O'1");
        // A is set last: 1.005 * 2 = 2.01 after R#2, while PROD's lookup has already written
        // Quote.
        doc.f("A")->setAsFloat(1.005);
        QCOMPARE(doc.f("R")->asFloat(), 2.01);
        QCOMPARE(doc.f("R2")->asFloat(), 0.0);
        QCOMPARE(doc.f("PRODUCT")->asString(), QString("Quote"));
        // POST returns the query to browse state and writes the computed values, so the saved row
        // is found by R = 2.01.
        SendKxnMsg(&client, &ctl, "POST");
        QCOMPARE(doc.query->DataState(), 1);
        QCOMPARE(GetDBSQLStr("SELECT PRODUCT FROM CALCDOC WHERE R = 2.01"), QString("Quote"));
        QVERIFY(doc.failures.isEmpty());
    }
};

QTEST_MAIN(TestKxnDataSrc)
#include "tst_kxdatasrc.moc"
