/*
 * Runs the report expression parser, memo templates, script runner and function library registry
 * through table-driven Qt tests. Context stands in for the report. It answers plain names and
 * Object.Member lookups from two hash tables keyed in upper case, writes assignments back into
 * them and records calls on Picture1, so tests read results straight from its tables. ShoutLibrary
 * supplies SHOUT, which the value rows call after registering it. Each data function lists inputs
 * with an expected value or message, and its paired slot parses, evaluates and compares them.
 */
#include "platform/report/expr/ExprContext.h"
#include "platform/report/expr/ExprParser.h"
#include "platform/report/expr/FunctionLibrary.h"
#include "platform/report/expr/MemoTemplate.h"
#include "platform/report/expr/ReportScript.h"
#include "platform/report/model/ReportError.h"

#include <QtTest>

using namespace kx;

namespace {
// Lookups upper-case the asked name before searching, so 'a' and 'A' both find 41; every key in
// both tables must therefore be stored in upper case.
class Context : public ScriptContext
{
public:
    // The script tests read and overwrite HEIGHT through a bare Height, and TEXT feeds UPPERCASE
    // and string concatenation rows.
    QHash<QString, QVariant> names{{QStringLiteral("A"), 41}, {QStringLiteral("TEXT"), QStringLiteral("abc")},
                                   {QStringLiteral("HEIGHT"), 10}};
    // Member keys are 'OWNER.MEMBER' with both parts upper-cased, the same form member() and
    // assign() build, so QryMain."CODE" finds X1.
    QHash<QString, QVariant> members{{QStringLiteral("QRYMAIN.CODE"), QStringLiteral("X1")},
                                     {QStringLiteral("MEMO1.HEIGHT"), 5}};
    bool name(const QString &n, QVariant &v) override
    {
        auto it = names.constFind(n.toUpper());
        if (it == names.constEnd())
            return false;
        v = *it;
        return true;
    }
    bool member(const QString &o, const QString &m, QVariant &v) override
    {
        auto it = members.constFind(o.toUpper() + u'.' + m.toUpper());
        if (it == members.constEnd())
            return false;
        v = *it;
        return true;
    }
    // An empty owner means a plain name; otherwise the value lands under 'OWNER.NAME', which is
    // where a script line such as MemoRptArticle.Height := Height ends up.
    void assign(const QString &owner, const QString &n, const QVariant &v) override
    {
        if (owner.isEmpty())
            names.insert(n.toUpper(), v);
        else
            members.insert(owner.toUpper() + u'.' + n.toUpper(), v);
    }
    // Each recorded call reads 'Owner.Method(arg,arg)' with the arguments as text, compared whole
    // in scriptCalls.
    QStringList methodCalls;
    void callMethod(const QString &owner, const QString &method, const QVariantList &args) override
    {
        // Owners other than Picture1 go to the base class; scriptCalls expects 'Memo9.Clear()' to
        // end in a 'has no method' error.
        if (owner.compare(QLatin1String("Picture1"), Qt::CaseInsensitive) != 0)
            ScriptContext::callMethod(owner, method, args);
        QStringList texts;
        for (const QVariant &a : args)
            texts << a.toString();
        methodCalls << QStringLiteral("%1.%2(%3)").arg(owner, method, texts.join(u','));
    }
};

// A one-function library; libraryRegistry shows that registering a second instance with the same
// className leaves a single entry.
class ShoutLibrary : public FunctionLibrary
{
public:
    ShoutLibrary() { add(QStringLiteral("SHOUT"), QStringLiteral("Test"), QStringLiteral("SHOUT(<Text>)")); }
    QString className() const override { return QStringLiteral("ShoutLibrary"); }
    // The index is unused because the library holds only SHOUT; a missing argument reads as empty
    // text, giving just '!'.
    void doFunction(int, const QVariantList &args, QVariant &result) override
    {
        result = args.value(0).toString().toUpper() + u'!';
    }
};
} // namespace

class TestReportExpr : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Expected values carry their type: integer results are qint64, '/' yields a double even for
    // integers (10 / 4 = 2.5) while div and mod stay integer, and '+' with a text operand
    // concatenates ('a' + 1 = 'a1').
    void values_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("precedence") << "1 + 2 * 3" << QVariant(qint64(7));
        QTest::newRow("parentheses") << "(1 + 2) * 3" << QVariant(qint64(9));
        QTest::newRow("division is float") << "10 / 4" << QVariant(2.5);
        QTest::newRow("div") << "10 div 4" << QVariant(qint64(2));
        QTest::newRow("mod") << "10 MOD 4" << QVariant(qint64(2));
        QTest::newRow("unary minus") << "-2 * 3" << QVariant(qint64(-6));
        QTest::newRow("left to right") << "10 - 4 - 3" << QVariant(qint64(3));
        QTest::newRow("float literal") << "1.5 + 1" << QVariant(2.5);
        QTest::newRow("quote in text") << "'It''s' + ' ok'" << QVariant(QStringLiteral("It's ok"));
        QTest::newRow("text plus number") << "'a' + 1" << QVariant(QStringLiteral("a1"));
        QTest::newRow("and over comparisons") << "1 < 2 and 2 < 3" << QVariant(true);
        QTest::newRow("not over comparison") << "not 1 > 2" << QVariant(true);
        // 1 / 0 on its own raises 'division by zero' (see errors_data), so a true result shows the
        // right side of or is not evaluated once the left is true.
        QTest::newRow("or short-circuits") << "1 = 1 or 1 / 0 = 1" << QVariant(true);
        // Read as (1 = 2 and 1 = 1) or 2 = 2 it is true; if or bound tighter it would be 1 = 2 and
        // (...), which is false.
        QTest::newRow("and binds tighter than or") << "1 = 2 and 1 = 1 or 2 = 2" << QVariant(true);
        QTest::newRow("text comparison") << "'abc' < 'abd'" << QVariant(true);
        QTest::newRow("not equal") << "A <> 41" << QVariant(false);
        QTest::newRow("variable") << "A + 1" << QVariant(qint64(42));
        QTest::newRow("bracketed variable") << "[A] * 2" << QVariant(qint64(82));
        // A field is written Dataset."FIELD"; Context finds it under QRYMAIN.CODE.
        QTest::newRow("field") << "QryMain.\"CODE\"" << QVariant(QStringLiteral("X1"));
        QTest::newRow("object property") << "Memo1.Height + 1" << QVariant(qint64(6));
        QTest::newRow("UPPERCASE") << "UPPERCASE(TEXT)" << QVariant(QStringLiteral("ABC"));
        QTest::newRow("COPY") << "copy('abcdef', 2, 3)" << QVariant(QStringLiteral("bcd"));
        QTest::newRow("POS") << "POS('c', 'abc')" << QVariant(qint64(3));
        QTest::newRow("POS absent") << "POS('x', 'abc')" << QVariant(qint64(0));
        // POS returns the 1-based position of the first text in the second, and 0 whenever either
        // text is empty.
        QTest::newRow("POS of an empty text") << "POS('', 'abc')" << QVariant(qint64(0));
        QTest::newRow("POS in an empty text") << "POS('a', '')" << QVariant(qint64(0));
        QTest::newRow("POS of both empty") << "POS('', '')" << QVariant(qint64(0));
        QTest::newRow("IF") << "IF(1 > 2, 'y', 'n')" << QVariant(QStringLiteral("n"));
        // The leading comma in the format turns on thousands grouping, so 1234.5 prints as
        // 1,234.50.
        QTest::newRow("FORMATFLOAT") << "FORMATFLOAT(',0.00', 1234.5)" << QVariant(QStringLiteral("1,234.50"));
        QTest::newRow("ROUND") << "ROUND(2.5)" << QVariant(qint64(3));
        QTest::newRow("registered library") << "SHOUT('hi')" << QVariant(QStringLiteral("HI!"));
        QTest::newRow("true literal") << "True and not False" << QVariant(true);
        // 64-bit integer arithmetic: a result past the range becomes a float.
        QTest::newRow("add overflows to float") << "9223372036854775807 + 1" << QVariant(9223372036854775808.0);
        // -9223372036854775807 - 2 is -2^63 - 1, one below the qint64 range, so the result is a
        // double.
        QTest::newRow("subtract overflows to float") << "-9223372036854775807 - 2" << QVariant(-9223372036854775809.0);
        // 2^62 * 4 is 2^64, beyond qint64, so a double.
        QTest::newRow("multiply overflows to float") << "4611686018427387904 * 4" << QVariant(18446744073709551616.0);
        // -(-2^63) is 2^63, one past the top, so negation also falls back to a double.
        QTest::newRow("negating the lowest integer") << "-(-9223372036854775807 - 1)" << QVariant(9223372036854775808.0);
        // -2^63 div -1 would be 2^63 and becomes a double, while mod -1 stays the integer 0
        // because the remainder fits.
        QTest::newRow("lowest integer div -1") << "(-9223372036854775807 - 1) div -1" << QVariant(9223372036854775808.0);
        QTest::newRow("lowest integer mod -1") << "(-9223372036854775807 - 1) mod -1" << QVariant(qint64(0));
        // A float operand beyond qint64 keeps div and mod in floating point: the quotient is
        // truncated (-1e19) and mod matches std::fmod.
        QTest::newRow("div past 64 bits") << "1e19 div -1" << QVariant(-1e19);
        QTest::newRow("mod past 64 bits") << "1e19 mod 7" << QVariant(std::fmod(1e19, 7.0));
        // A float inside the range gives an integer quotient: 10.5 div 4 truncates to qint64 2.
        QTest::newRow("float div in range") << "10.5 div 4" << QVariant(qint64(2));
        // An integer literal too long for 64 bits is read as the nearest double.
        QTest::newRow("literal past 64 bits") << "99999999999999999999" << QVariant(1e20);
        // COPY clamps its start and count: a start far past the end yields empty text, and a huge
        // count takes the rest ('bc').
        QTest::newRow("COPY from far away") << "COPY('abc', 1e10, 2)" << QVariant(QString());
        QTest::newRow("COPY with a huge count") << "COPY('abc', 2, 1e300)" << QVariant(QStringLiteral("bc"));
        // INT and ROUND return an integer only when the result fits in 64 bits, otherwise the
        // double unchanged; INT(-2.7) truncates toward zero to -2.
        QTest::newRow("INT past 64 bits") << "INT(1e300)" << QVariant(1e300);
        QTest::newRow("INT in range") << "INT(-2.7)" << QVariant(qint64(-2));
        QTest::newRow("ROUND past 64 bits") << "ROUND(-1e300)" << QVariant(-1e300);
        // 200 nested parentheses stay under the 256-level limit that nestingLimit checks.
        QTest::newRow("deep but allowed") << QString(200, u'(') + u'1' + QString(200, u')') << QVariant(qint64(1));
    }
    // Registering on every row leaves one ShoutLibrary, as libraryRegistry shows. Comparing
    // metaType first catches a right number in the wrong type, such as double 7.0 for qint64 7.
    void values()
    {
        QFETCH(QString, expr);
        QFETCH(QVariant, value);
        FunctionLibrary::registerLibrary(std::make_shared<ShoutLibrary>());
        Context ctx;
        const QVariant v = ExprParser::parse(expr)->evaluate(ctx);
        QCOMPARE(v.metaType(), value.metaType());
        QCOMPARE(v, value);
    }

    // Parse errors give a 1-based position and quote the whole expression: in '1 +' the end is at
    // position 4, one past the last character, and in '1 2' the stray '2' is at 3. Errors found
    // while evaluating, such as unknown names, carry no position.
    void errors_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing operand") << "1 +" << "unexpected end at position 4 of '1 +'";
        QTest::newRow("unterminated text") << "'abc" << "unterminated text at position 1 of ''abc'";
        QTest::newRow("missing parenthesis") << "(1" << "missing ')' at position 3 of '(1'";
        QTest::newRow("unknown variable") << "B + 1" << "unknown variable 'B'";
        QTest::newRow("unknown function") << "NOSUCH(1)" << "unknown function 'NOSUCH'";
        QTest::newRow("unknown field") << "QryMain.\"NAME\"" << "unknown field or property QryMain.NAME";
        QTest::newRow("division by zero") << "1 / 0" << "division by zero";
        QTest::newRow("text is no number") << "'x' * 2" << "'x' is not a number";
        QTest::newRow("wrong argument count") << "COPY('a')" << "COPY takes 3 argument(s)";
        QTest::newRow("trailing token") << "1 2" << "unexpected '2' at position 3 of '1 2'";
        // Only ASCII digits are digits: full-width and Arabic-Indic digits are rejected at their
        // own position instead of being read as numbers.
        QTest::newRow("full-width digits") << "[１２ + 1]" << "'１' is not a number at position 2 of '[１２ + 1]'";
        QTest::newRow("Arabic-Indic digit") << "1 + ٣" << "'٣' is not a number at position 5 of '1 + ٣'";
        // 1e400 overflows a double, so the literal itself is rejected.
        QTest::newRow("literal past the float range") << "1e400" << "'1e400' is not a number at position 1 of '1e400'";
        // 1e308 * 10 overflows to a value that is not finite, which div and mod refuse.
        QTest::newRow("div of infinity") << "1e308 * 10 div 1" << "div of a value that is not a finite number";
        QTest::newRow("mod of infinity") << "2 mod (1e308 * 10)" << "mod of a value that is not a finite number";
    }
    // Parsing and evaluating share one try block, so a row passes whichever stage throws, provided
    // the message matches exactly.
    void errors()
    {
        QFETCH(QString, expr);
        QFETCH(QString, message);
        Context ctx;
        try {
            ExprParser::parse(expr)->evaluate(ctx);
            QFAIL("no error");
        } catch (const ReportError &e) {
            QCOMPARE(e.message(), message);
        }
    }

    // Nesting past the limit is an error naming the limit, in expressions, memo
    // texts and scripts, whether it comes from recursion or from a long chain.
    void nestingLimit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("source");
        // 20000 levels is far beyond the 256 limit; each row nests through a different construct.
        const int n = 20000;
        QTest::newRow("parentheses") << "expr" << QString(n, u'(') + u'1' + QString(n, u')');
        QTest::newRow("unary minus") << "expr" << QString(n, u'-') + u'1';
        QTest::newRow("not") << "expr" << QStringLiteral("not ").repeated(n) + QStringLiteral("True");
        // Even a flat chain of 100000 additions must end in the nesting error.
        QTest::newRow("operator chain") << "expr" << u'1' + QStringLiteral("+1").repeated(100000);
        QTest::newRow("function arguments") << "expr" << QStringLiteral("IF(True,").repeated(n) + u'1';
        QTest::newRow("memo brackets") << "memo" << QString(n, u'[') + u'1' + QString(n, u']');
        QTest::newRow("script blocks") << "script" << QStringLiteral("begin ").repeated(n) + QStringLiteral("end ").repeated(n);
        QTest::newRow("script ifs") << "script" << QStringLiteral("if 1 = 1 then ").repeated(n) + QStringLiteral("X := 1");
    }
    // Only parsing runs, so no context is needed. The message must start with the limit and stay
    // under 300 characters, so it cannot quote the whole source the way shorter syntax errors
    // quote theirs.
    void nestingLimit()
    {
        QFETCH(QString, kind);
        QFETCH(QString, source);
        try {
            if (kind == QLatin1String("expr"))
                ExprParser::parse(source);
            else if (kind == QLatin1String("memo"))
                MemoTemplate::parse(source);
            else
                ReportScript::parse({source});
            QFAIL("no error");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("nested deeper than 256 levels at position")),
                     qPrintable(e.message().left(200)));
            QVERIFY(e.message().size() < 300);
        }
    }

    // Text outside brackets is copied and each [..] is replaced by its value; the format column
    // applies to that value, so 41 * 100 with ',0.00' prints as 4,100.00.
    void memoText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("result");
        QTest::newRow("literal and field") << "Code: [QryMain.\"CODE\"]" << "" << "Code: X1";
        QTest::newRow("two expressions") << "[A]/[A + 1]" << "" << "41/42";
        QTest::newRow("formatted number") << "[A * 100]" << ",0.00" << "4,100.00";
        // A bracket with no closing bracket is kept as literal text.
        QTest::newRow("bracket without end") << "a [b" << "" << "a [b";
        // A ']' inside a quoted text does not end the expression.
        QTest::newRow("brackets in quotes") << "[']' + 'x']" << "" << "]x";
        // Inner brackets are allowed: [[A] + 1] evaluates [A] + 1 to 42.
        QTest::newRow("nested brackets") << "[[A] + 1]" << "" << "42";
        QTest::newRow("no expression") << "plain" << "" << "plain";
    }
    void memoText()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, result);
        Context ctx;
        QCOMPARE(MemoTemplate::parse(text).evaluate(ctx, format), result);
    }

    // Two registrations leave one entry per className, and indexOf ignores case ('shout' finds
    // SHOUT). After unregistering, find returns null while BuiltinFunctions stays registered;
    // because ShoutLibrary is removed here, values registers it again on each row.
    void libraryRegistry()
    {
        FunctionLibrary::registerLibrary(std::make_shared<ShoutLibrary>());
        FunctionLibrary::registerLibrary(std::make_shared<ShoutLibrary>());
        int count = 0;
        for (const auto &l : FunctionLibrary::libraries())
            count += l->className() == QStringLiteral("ShoutLibrary");
        QCOMPARE(count, 1);
        auto lib = FunctionLibrary::find(QStringLiteral("ShoutLibrary"));
        QCOMPARE(lib->category(lib->indexOf(QStringLiteral("shout"))), QStringLiteral("Test"));
        FunctionLibrary::unregisterLibrary(QStringLiteral("ShoutLibrary"));
        QVERIFY(!FunctionLibrary::find(QStringLiteral("ShoutLibrary")));
        QVERIFY(FunctionLibrary::find(QStringLiteral("BuiltinFunctions")));
    }

    // FREESPACE 100 exceeds 2 * 15 = 30, so Height and MemoRptArticle.Height become 30 and CURY
    // becomes PageHeight - Height = 1000 - 30 = 970.
    void script()
    {
        Context ctx;
        ctx.names.insert(QStringLiteral("FREESPACE"), 100);
        ctx.names.insert(QStringLiteral("PAGEHEIGHT"), 1000);
        ctx.names.insert(QStringLiteral("MEMORPTARTLINE"), 2);
        ctx.names.insert(QStringLiteral("MEMORPTARTHEIGHT"), 15);
        const QStringList lines = {
            QStringLiteral("begin"),
            QStringLiteral("  Height                := [MemoRptArtLine * MemoRptArtHeight]"),
            QStringLiteral("  MemoRptArticle.Height := Height"),
            QStringLiteral("  if [FREESPACE] > [MemoRptArtLine * MemoRptArtHeight] then"),
            QStringLiteral("    CURY := PageHeight - Height;"),
            QStringLiteral("end"),
        };
        // The generated script has no ";" after its first two statements: each
        // statement ends where the next begins.
        ReportScript::parse(lines).run(ctx);
        QCOMPARE(ctx.names.value(QStringLiteral("HEIGHT")).toInt(), 30);
        QCOMPARE(ctx.members.value(QStringLiteral("MEMORPTARTICLE.HEIGHT")).toInt(), 30);
        QCOMPARE(ctx.names.value(QStringLiteral("CURY")).toInt(), 970);

        // With FREESPACE 10 the test 10 > 30 fails, so CURY is not assigned at all.
        Context small;
        small.names.insert(QStringLiteral("FREESPACE"), 10);
        small.names.insert(QStringLiteral("MEMORPTARTLINE"), 2);
        small.names.insert(QStringLiteral("MEMORPTARTHEIGHT"), 15);
        small.names.insert(QStringLiteral("PAGEHEIGHT"), 1000);
        ReportScript::parse(lines).run(small);
        QVERIFY(!small.names.contains(QStringLiteral("CURY")));
    }

    // A is 41, not over 50, so the else block runs both of its statements.
    void scriptIfElse()
    {
        Context ctx;
        ReportScript::parse({QStringLiteral("if A > 50 then X := 'big' else begin X := 'small'; Y := 1 end")}).run(ctx);
        QCOMPARE(ctx.names.value(QStringLiteral("X")).toString(), QStringLiteral("small"));
        QCOMPARE(ctx.names.value(QStringLiteral("Y")).toInt(), 1);
        // An empty list of lines parses to an empty script.
        QVERIFY(ReportScript::parse({}).isEmpty());
    }

    // Calls as statements: a function for what it does (its result dropped), and a
    // method of an object with its evaluated arguments.
    void scriptCalls()
    {
        // Static because a local class cannot refer to the enclosing function's automatic
        // variables; NOTE appends its argument here.
        static QStringList shouted;
        class RecordingLibrary : public FunctionLibrary
        {
        public:
            RecordingLibrary() { add(QStringLiteral("NOTE"), QStringLiteral("Test"), QStringLiteral("NOTE(<Text>)")); }
            QString className() const override { return QStringLiteral("RecordingLibrary"); }
            void doFunction(int, const QVariantList &args, QVariant &result) override
            {
                shouted << args.value(0).toString();
                result = 1;
            }
        };
        // Registered before the run so NOTE is found, and unregistered right after so later tests
        // do not see it.
        FunctionLibrary::registerLibrary(std::make_shared<RecordingLibrary>());
        Context ctx;
        // Arguments are evaluated before each call: 'a' + TEXT gives 'aabc', 'x' + 'y.png' gives
        // 'xy.png' and A + 1 gives 42.
        ReportScript::parse({QStringLiteral("begin note('a' + TEXT); Picture1.LoadFromFile('x' + 'y.png', A + 1) end")})
            .run(ctx);
        FunctionLibrary::unregisterLibrary(QStringLiteral("RecordingLibrary"));
        QCOMPARE(shouted, QStringList{QStringLiteral("aabc")});
        QCOMPARE(ctx.methodCalls, QStringList{QStringLiteral("Picture1.LoadFromFile(xy.png,42)")});
        // An unregistered function and a method the context does not know must both throw; either
        // expected message is accepted for either script.
        for (const QString &bad : {QStringLiteral("Nothing(1)"), QStringLiteral("Memo9.Clear()")}) {
            try {
                ReportScript::parse({bad}).run(ctx);
                QFAIL(qPrintable(bad));
            } catch (const ReportError &e) {
                QVERIFY2(e.message().contains(QLatin1String("unknown function 'Nothing'"))
                             || e.message().contains(QLatin1String("Memo9 has no method Clear")),
                         qPrintable(e.message()));
            }
        }
    }

    void scriptErrors_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing end") << "begin X := 1;" << "missing 'end'";
        QTest::newRow("missing then") << "if 1 = 1 X := 2" << "'then' expected instead of 'X'";
        QTest::newRow("missing assignment") << "X 1" << "':=' expected instead of '1'";
    }
    // Only parsing runs, and each message is matched by its start alone.
    void scriptErrors()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        try {
            ReportScript::parse({script});
            QFAIL("no error");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestReportExpr)
#include "tst_reportexpr.moc"
