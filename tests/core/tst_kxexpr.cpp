/*
 * Runs KxnExpression through data-driven Qt Test cases. Each row sets an expression text and then
 * checks Answer, RawAnswer or Evaluate against a number or an expected KxnRuntimeError. The rows
 * pin down precedence and associativity, names and functions in any case, comparisons that yield 1
 * or 0, and variables bound by address that are read again at each answer. They also fix which
 * inputs raise and which return a non-finite raw value. Each test builds its own evaluator, so
 * rows share no state, and badExpressionsRaise also checks that an evaluator still works after it
 * has raised.
 */
#include "framework/core/runtime/KxExpr.h"
#include "framework/core/runtime/KxnRuntimeError.h"

#include <QtTest>

#include <cmath>

class TestKxExpr : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        // Columns are the expression text and the expected Answer; * binds tighter than +, so
        // 1+2*3 is 1+6 = 7.
        QTest::newRow("precedence") << "1+2*3" << 7.0;
        QTest::newRow("parentheses") << "(1+2)*3" << 9.0;
        QTest::newRow("left to right") << "10-4-3" << 3.0;
        QTest::newRow("division") << "10/4" << 2.5;
        QTest::newRow("power") << "2^10" << 1024.0;
        // Power is right-associative: 2^(3^2) = 2^9 = 512, whereas left association would give 8^2
        // = 64.
        QTest::newRow("power right assoc") << "2^3^2" << 512.0;
        QTest::newRow("power before product") << "3*2^2" << 12.0;
        QTest::newRow("unary minus") << "-3+5" << 2.0;
        // Unary minus binds looser than ^, so -2^2 is -(2^2) = -4, not 4.
        QTest::newRow("unary minus and power") << "-2^2" << -4.0;
        QTest::newRow("minus minus") << "5--3" << 8.0;
        QTest::newRow("minus in parentheses") << "2*(-3)" << -6.0;
        QTest::newRow("unary plus") << "+4" << 4.0;
        QTest::newRow("decimals") << "1.005*1" << 1.005;
        QTest::newRow("leading dot") << ".5*4" << 2.0;
        QTest::newRow("exponent") << "1.5E-3*1000" << 1.5;
        QTest::newRow("divide by a fraction") << "10/0.5" << 20.0;
        QTest::newRow("divide by (fraction)") << "10/(0.5)" << 20.0;
        QTest::newRow("spaces") << " 1 + 2 " << 3.0;
        QTest::newRow("abs") << "abs(-2.5)" << 2.5;
        QTest::newRow("sqrt") << "sqrt(16)" << 4.0;
        QTest::newRow("sqr") << "sqr(3)" << 9.0;
        QTest::newRow("exp ln") << "ln(exp(2))" << 2.0;
        QTest::newRow("sin") << "sin(0)" << 0.0;
        QTest::newRow("cos") << "cos(0)" << 1.0;
        // arctan(1) is pi/4, so times 4 lands on pi within the 1e-12 tolerance used in answers.
        QTest::newRow("arctan") << "arctan(1)*4" << M_PI;
        QTest::newRow("pi") << "pi" << M_PI;
        QTest::newRow("pi()") << "pi()" << M_PI;
        QTest::newRow("frac") << "frac(-2.75)" << -0.75;
        QTest::newRow("int") << "int(-2.75)" << -2.0;
        QTest::newRow("trunc") << "trunc(2.75)" << 2.0;
        // round breaks ties to the even neighbour: 2.5 goes down to 2 and 3.5 up to 4, while -2.6
        // is no tie and goes to -3.
        QTest::newRow("round half even down") << "round(2.5)" << 2.0;
        QTest::newRow("round half even up") << "round(3.5)" << 4.0;
        QTest::newRow("round") << "round(-2.6)" << -3.0;
        // ABS(-1)+Sqrt(4)+PI-pI is 1+2+pi-pi = 3, so every spelling of each name resolves to the
        // same thing.
        QTest::newRow("names any case") << "ABS(-1)+Sqrt(4)+PI-pI" << 3.0;
        QTest::newRow("nested") << "sqrt(sqr(3)+sqr(4))*(2-1)" << 5.0;
        // A single = compares and never assigns, giving 1.0 for true and 0.0 for false; ==, <=, >=
        // and != give the same kind of result.
        QTest::newRow("= compares, true") << "3=3" << 1.0;
        QTest::newRow("= compares, false") << "3=4" << 0.0;
        QTest::newRow("= with blanks") << "2 = 1+1" << 1.0;
        QTest::newRow("== compares") << "2==2" << 1.0;
        QTest::newRow("<= stays") << "2<=1" << 0.0;
        QTest::newRow(">= stays") << "2>=1" << 1.0;
        QTest::newRow("!= stays") << "2!=1" << 1.0;
        // (1=1) yields 1, so a comparison can feed arithmetic: 1*5 = 5.
        QTest::newRow("comparison in a product") << "(1=1)*5" << 5.0;
    }
    void answers()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        KxnExpression e;
        e.SetExpression(text);
        // An absolute tolerance of 1e-12 absorbs floating rounding in rows such as ln(exp(2)),
        // 1.005*1 and arctan(1)*4.
        QVERIFY(std::abs(e.Answer() - value) < 1e-12);
    }

    void variablesIgnoreCase()
    {
        KxnExpression e;
        double qty = 3;
        // AddVariable binds the caller's double by address, while SetVariable and AddConstant
        // store values; all three names are then found whatever their case.
        QVERIFY(e.AddVariable("QTY", &qty));
        QVERIFY(e.SetVariable("Price", 2.5));
        QVERIFY(e.AddConstant("Rate", 0.1));
        e.SetExpression("qty*PRICE*(1+rate)");
        // 3*2.5*(1+0.1) = 8.25.
        QCOMPARE(e.Answer(), 8.25);
        qty = 4;   // a bound variable is read at each answer, no new parse
        // With qty now 4: 4*2.5*1.1 = 11.
        QCOMPARE(e.Answer(), 11.0);
        QVERIFY(e.SetVariable("PRICE", 1));
        // SetVariable on an existing name, given in another case, replaces its value: 4*1*1.1 =
        // 4.4, and the text form prints no trailing zeros.
        QCOMPARE(e.Answer(), 4.4);
        QCOMPARE(e.AnswerAsString(), QString("4.4"));
        // A name that starts with a digit or holds a blank is refused, and SetVariable returns
        // false.
        QVERIFY(!e.SetVariable("1x", 1));
        QVERIFY(!e.SetVariable("a b", 1));
    }

    // A condition on a bound variable compares; the caller's variable keeps its value.
    void equalsNeverAssigns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        // qty is 3 in every row, so qty=0 and 0=qty yield 0 and qty=3 yields 1, in either operand
        // order and any case.
        QTest::newRow("qty=0, qty is 3") << "qty=0" << 0.0;
        QTest::newRow("qty=3") << "qty=3" << 1.0;
        QTest::newRow("0=qty") << "0=qty" << 0.0;
        QTest::newRow("any case") << "QTY = 3" << 1.0;
    }
    void equalsNeverAssigns()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        KxnExpression e;
        double qty = 3;
        QVERIFY(e.AddVariable("qty", &qty));
        e.SetExpression(text);
        QCOMPARE(e.Answer(), value);
        QCOMPARE(e.Answer(), value); // the second answer sees the same variable
        QCOMPARE(qty, 3.0);
        e.SetExpression("qty+=1"); // no compound assignment either
        // qty+=1 is not a valid expression, so Answer raises, and qty must still be 3 afterwards.
        QVERIFY_THROWS_EXCEPTION(KxnRuntimeError, e.Answer());
        QCOMPARE(qty, 3.0);
    }

    void ownFunctions()
    {
        KxnExpression e;
        // The lambda is registered under Half and called as HALF, so user functions also match in
        // any case: 9/2 = 4.5.
        QVERIFY(e.AddFunction("Half", [](double x) { return x / 2; }));
        QCOMPARE(e.Evaluate("HALF(9)"), 4.5);
    }

    void badExpressionsRaise_data()
    {
        QTest::addColumn<QString>("text");
        // Every row must make Answer throw KxnRuntimeError, whether the text fails to parse or the
        // evaluation fails, as with a zero divisor or sqrt(-1).
        QTest::newRow("empty") << "";
        QTest::newRow("dangling operator") << "1+";
        QTest::newRow("unbalanced") << "(1+2";
        QTest::newRow("unknown name") << "1+nosuchfield";
        QTest::newRow("unknown function") << "foo(1)";
        QTest::newRow("comma as decimal") << "1,5*2";
        QTest::newRow("field text left over") << "12.5*单价";
        // Answer raises on division by zero, whereas rawAnswer shows that RawAnswer returns an
        // infinity for the same texts.
        QTest::newRow("division by zero") << "10/0";
        QTest::newRow("division by (zero)") << "10/(2-2)";
        QTest::newRow("root of negative") << "sqrt(-1)";
    }
    void badExpressionsRaise()
    {
        QFETCH(QString, text);
        KxnExpression e;
        e.SetExpression(text);
        QVERIFY_THROWS_EXCEPTION(KxnRuntimeError, e.Answer());
        // the evaluator stays usable
        QCOMPARE(e.Evaluate("1+1"), 2.0);
    }

    // The raw answer keeps what the evaluation gives: a division by zero is not finite,
    // and only a text that cannot be evaluated raises.
    void rawAnswer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind"); // finite, inf, nan, raises
        // kind names which of std::isfinite, isinf and isnan must hold, or says that RawAnswer
        // throws.
        QTest::newRow("finite") << "10/4" << "finite";
        // 05 is taken as a nonzero divisor, so the result stays finite.
        QTest::newRow("leading zero divisor") << "10/05" << "finite";
        QTest::newRow("division by zero") << "10/0" << "inf";
        QTest::newRow("division by (zero)") << "10/(2-2)" << "inf";
        // Dividing by negative zero still gives an infinity, which isinf accepts whatever its
        // sign.
        QTest::newRow("negative zero") << "10/-0" << "inf";
        QTest::newRow("zero by zero") << "0/0" << "nan";
        QTest::newRow("dangling operator") << "1+" << "raises";
        QTest::newRow("unknown name") << "1+nosuchfield" << "raises";
    }
    void rawAnswer()
    {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        KxnExpression e;
        e.SetExpression(text);
        if (kind == "raises") {
            QVERIFY_THROWS_EXCEPTION(KxnRuntimeError, e.RawAnswer());
            return;
        }
        const double v = e.RawAnswer();
        // The three checks together require exactly one classification to match kind.
        QCOMPARE(kind == "finite", std::isfinite(v));
        QCOMPARE(kind == "inf", std::isinf(v));
        QCOMPARE(kind == "nan", std::isnan(v));
    }

    void errorCarriesTheText()
    {
        KxnExpression e;
        try {
            e.Evaluate("2*(3");
            QFAIL("no error");
        } catch (const KxnRuntimeError &err) {
            // The error's text() must contain the failing expression, so a caller can report which
            // input was wrong.
            QVERIFY(err.text().contains("2*(3"));
        }
    }
};

QTEST_MAIN(TestKxExpr)
#include "tst_kxexpr.moc"
