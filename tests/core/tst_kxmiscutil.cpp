/*
 * Checks the label routines, ExtractBetween, IntPower and the helpers that free KxStringObjectList
 * entries. labels_data builds rows from a table of routine name, function pointer, first code and
 * texts in code order. It adds one row just below and one just past each range, both expecting an
 * empty string. labels then finds the routine by name in a hash and compares its text. The extract
 * rows call both overloads, the one that writes into an out parameter and the one that returns the
 * result.
 */
#include <QtTest>

#include "framework/core/text/KxLabelText.h"
#include "framework/core/text/KxMiscUtil.h"

#include <climits>

class TestKxMiscUtil : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void labels_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // Each entry lists texts for consecutive codes from first, so GetChkTrnTypeText starts at
        // 1 and its ninth text belongs to code 9.
        const struct { const char *name; QString (*fn)(int); int first; QStringList texts; } tables[] = {
            {"GetTaxCateText", GetTaxCateText, 0, {"应税", "免税", "零税"}},
            {"GetInvCateText", GetInvCateText, 0, {"三联式", "二联式"}},
            {"GetChkStateRText", GetChkStateRText, 0, {"未兑", "兑现", "托收", "贴现", "撤票", "退票", "转付", "作废"}},
            {"GetChkStatePText", GetChkStatePText, 0, {"未兑", "作废", "兑现", "退票"}},
            {"GetChkTrnTypeText", GetChkTrnTypeText, 1,
             {"存入", "转入", "应收兑现", "贴现拨款", "应付退票", "提出", "转出", "应收退票", "应付兑现"}},
            {"GetPriceTypeText", GetPriceTypeText, 0, {"售价一", "售价二", "售价三", "", "售价四", "售价五"}},
        };
        for (const auto &t : tables) {
            for (int i = 0; i < t.texts.size(); ++i)
                QTest::addRow("%s(%d)", t.name, t.first + i) << QString(t.name) << t.first + i << t.texts[i];
            // The rows for first-1 and first+size check that codes outside each table give an
            // empty string, for example GetChkTrnTypeText(0) and GetChkTrnTypeText(10).
            QTest::addRow("%s below", t.name) << QString(t.name) << t.first - 1 << QString();
            QTest::addRow("%s beyond", t.name) << QString(t.name) << t.first + int(t.texts.size()) << QString();
        }
        // GetDCText knows only 1 and -1, and any other value, 0 and 2 included, gives an empty
        // string.
        QTest::newRow("GetDCText debit") << "GetDCText" << 1 << "借";
        QTest::newRow("GetDCText credit") << "GetDCText" << -1 << "贷";
        QTest::newRow("GetDCText other is empty") << "GetDCText" << 0 << "";
        QTest::newRow("GetDCText 2 is empty") << "GetDCText" << 2 << "";
        // GetAccTypeText maps 0 and 1 to texts of their own, and every other code, negatives
        // included, to one shared text.
        QTest::newRow("GetAccTypeText 0") << "GetAccTypeText" << 0 << "现金收入凭证";
        QTest::newRow("GetAccTypeText 1") << "GetAccTypeText" << 1 << "现金支出凭证";
        QTest::newRow("GetAccTypeText other") << "GetAccTypeText" << 7 << "转帐凭证";
        QTest::newRow("GetAccTypeText negative") << "GetAccTypeText" << -1 << "转帐凭证";
    }
    void labels()
    {
        QFETCH(QString, routine);
        QFETCH(int, value);
        QFETCH(QString, text);
        static const QHash<QString, QString (*)(int)> routines = {
            {"GetTaxCateText", GetTaxCateText},       {"GetInvCateText", GetInvCateText},
            {"GetChkStateRText", GetChkStateRText},   {"GetChkStatePText", GetChkStatePText},
            {"GetChkTrnTypeText", GetChkTrnTypeText}, {"GetPriceTypeText", GetPriceTypeText},
            {"GetDCText", GetDCText},                 {"GetAccTypeText", GetAccTypeText},
        };
        // value() gives a null function pointer for an unknown name, so every routine named in the
        // data must be in this hash.
        QCOMPARE(routines.value(routine)(value), text);
    }

    void extractBetween_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("toEnd");
        QTest::addColumn<QString>("expected");
        // Columns are the text, the begin mark, the end mark, whether a missing end mark means
        // taking the rest of the text, and the expected result.
        QTest::newRow("between marks") << "(abc:def" << "(" << ":" << false << "abc";
        QTest::newRow("no end, to end") << "(abc:def" << "(" << ")" << true << "abc:def";
        QTest::newRow("no end") << "(abc:def" << "(" << ")" << false << "";
        // The whole begin mark is skipped, not just its first character, so after [[ the text
        // abc]] is cut at ]].
        QTest::newRow("long begin mark skipped whole") << "x[[abc]]" << "[[" << "]]" << false << "abc";
        // When both marks are the same, the text between the first and the second occurrence comes
        // back: FIELD.
        QTest::newRow("same mark both ends") << "RULE:FIELD:rest" << ":" << ":" << false << "FIELD";
        QTest::newRow("trimmed") << "  (a)  " << "(" << ")" << false << "a";
        QTest::newRow("empty text") << "" << "(" << ")" << true << "";
        QTest::newRow("no begin") << "abc)" << "(" << ")" << true << "";
        // When the first end mark lies before the begin mark the result is empty, even though
        // another end mark follows the begin mark.
        QTest::newRow("end before begin") << "a:b(c:d" << "(" << ":" << false << "";
        // An empty begin mark yields an empty result, not the whole text.
        QTest::newRow("empty begin mark") << "(a)" << "" << ")" << false << "";
        QTest::newRow("adjacent marks") << "()" << "(" << ")" << false << "";
    }
    void extractBetween()
    {
        QFETCH(QString, text);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(bool, toEnd);
        QFETCH(QString, expected);
        // result starts non-empty, so the rows that expect empty prove the out parameter is
        // overwritten rather than left alone.
        QString result = QStringLiteral("previous");
        ExtractBetween(text, begin, end, result, toEnd);
        QCOMPARE(result, expected);
        QCOMPARE(ExtractBetween(text, begin, end, toEnd), expected);
    }

    void intPower_data()
    {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("exponent");
        QTest::addColumn<int>("expected");
        QTest::newRow("2^10") << 2 << 10 << 1024;
        QTest::newRow("10^9") << 10 << 9 << 1000000000;
        QTest::newRow("x^0") << 3 << 0 << 1;
        // A negative exponent gives 1, the same as exponent 0, not a fraction.
        QTest::newRow("negative exponent") << 5 << -1 << 1;
        QTest::newRow("negative base") << -2 << 3 << -8;
        // 2^31 does not fit an int and wraps to INT_MIN.
        QTest::newRow("wraps at 32 bits") << 2 << 31 << INT_MIN;
    }
    void intPower()
    {
        QFETCH(int, base);
        QFETCH(int, exponent);
        QFETCH(int, expected);
        QCOMPARE(IntPower(base, exponent), expected);
    }

    void freeStringsObjects()
    {
        int destroyed = 0;
        auto *parent = new QObject;
        auto *child = new QObject(parent);
        auto *single = new QObject;
        // Each object's destroyed signal bumps the counter, so the total shows how many objects
        // were deleted.
        for (QObject *o : {parent, child, single})
            connect(o, &QObject::destroyed, this, [&destroyed] { ++destroyed; });
        // The list holds single twice, a child owned by parent, and a null entry, and exactly
        // three destroyed signals show each object goes once while the null entry is skipped.
        KxStringObjectList list{{"p", parent}, {"c", child}, {"s", single}, {"s again", single}, {"none", nullptr}};
        FreeStringsObjects(list);
        QVERIFY(list.isEmpty());
        QCOMPARE(destroyed, 3);

        auto *owned = new QObject;
        bool gone = false;
        connect(owned, &QObject::destroyed, this, [&gone] { gone = true; });
        auto *heap = new KxStringObjectList{{"o", owned}};
        // heap is passed by reference, so the objects and the list are deleted and heap is set to
        // null, which makes the later second call harmless.
        FreeStringsAndObjects(heap);
        QCOMPARE(heap, nullptr);
        QVERIFY(gone);
        FreeStringsAndObjects(heap); // null: nothing happens
    }
};

QTEST_GUILESS_MAIN(TestKxMiscUtil)
#include "tst_kxmiscutil.moc"
