// The type-ahead code lookup: its statements, its order, its safety with any typed
// text, the popup's size and place, and the keys in a grid cell.
#include "support_grid.h"

#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridDelegate.h"
#include "framework/ui/grid/KxTypeAhead.h"
#include "framework/ui/grid/KxTypeAheadPopup.h"
#include "framework/ui/grid/KxTypeAheadQuery.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/Query.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

using gridfx::GridFixture;

// Checks the code lookup that lists matching records while a grid cell is typed in. The grid
// fixture is filled in init with products, customers, a user-group table and production steps; the
// lookup level is 1, and user tom belongs to group G1 only. The statement tests read what
// KxTypeAheadQuery builds per domain and engine: typed text and user are bound values, and rows
// are ordered by exact code, the place of the text, then length. The other tests run statements
// through a popup's model, check the popup's size, placement and column-width functions, and type
// into a cell editor to check listing, storing on Enter, refusals, Esc and focus loss.
class TestKxTypeAhead : public QObject
{
    Q_OBJECT

    std::unique_ptr<GridFixture> fx;

    KxnDBGrid *grid() const { return fx->grid; }
    // Builds the statement as user tom on SQLite and runs it in a popup on the fixture form.
    // QAbstractItemModelTester reports any model inconsistency as a test failure. The codes of
    // column 0 are returned in row order.
    QStringList codes(const QString &domain, const QString &typed, const QString &where = {})
    {
        KxTypeAheadPopup popup(fx->form.get(), domain);
        QAbstractItemModelTester tester(popup.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        popup.run(KxTypeAheadQuery::build(domain, typed, "tom", where, SqlEngine::SQLite));
        QStringList out;
        for (int r = 0; r < popup.model()->rowCount(); ++r)
            out << popup.model()->index(r, 0).data().toString();
        return out;
    }
    // Returns null if the view's delegate is not a KxGridDelegate or its editor is not a
    // QLineEdit.
    QLineEdit *openEditorOn(const char *field)
    {
        grid()->setFocusedColumn(grid()->columnByFieldName(field));
        grid()->editCurrent();
        auto *delegate = qobject_cast<KxGridDelegate *>(grid()->view()->itemDelegate());
        return delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<GridFixture>();
        fx->exec("CREATE TABLE PRODUCT (CODE VARCHAR(20), CNAME VARCHAR(40), SPEC VARCHAR(40), BARCODE VARCHAR(20), "
                 "NSDATE DATETIME, GCODE VARCHAR(10), ZJM VARCHAR(20))");
        // XA1's date lies in the future, G2A1 belongs to group G2, which tom is not in, and A1 has
        // a NULL group, which counts as no group.
        fx->exec("INSERT INTO PRODUCT VALUES ('A10','螺丝长','M4x20','222',NULL,'','LSC'),('BA1','垫片','','333',NULL,'G1','DP'),"
                 "('XA1','新件','','444','2999-01-01','','JJ'),('G2A1','别组','','555',NULL,'G2','BZ'),"
                 "('A1','螺丝','M4','111',NULL,NULL,'LS')");
        fx->exec("CREATE TABLE CUSTOMER (CODE VARCHAR(10), CNAME VARCHAR(40), GCODE VARCHAR(10), ZJM VARCHAR(10))");
        // C01 holds a quote, C03 is in group G2 and so hidden from tom, and C04 holds a literal
        // percent sign.
        fx->exec("INSERT INTO CUSTOMER VALUES ('C01','O''Neil','','ON'),('C02','Smith','G1','SM'),('C03','Secret','G2','SE'),"
                 "('C04','50% off','','WS')");
        fx->exec("CREATE TABLE EMPGROUP2 (GCODE VARCHAR(10), CODE VARCHAR(20))");
        // tom is a member of G1 only, so records of G1 or of no group are visible to him.
        fx->exec("INSERT INTO EMPGROUP2 VALUES ('G1','tom')");
        // This table has no group column, and its statement has no group condition (the
        // "production steps" row below).
        fx->exec("CREATE TABLE BOMMPRS (CODE VARCHAR(10), NAME VARCHAR(40), ZJM VARCHAR(10))");
        fx->exec("INSERT INTO BOMMPRS VALUES ('S1','切割','QG'),('S2','焊接','HJ')");
        // Gives the grid's PRODCODE field the PRODCODE domain, which the cell tests look up by.
        fx->query->SetDomains(fx->query->Domains() << "PRODCODE=PRODCODE");
        // Level 1 turns the lookup on with a 400x250 popup (see sizeByLevel); level 0 turns it off
        // (see levelZeroLooksNothingUp).
        fx->sys->TypeAheadLevel = 1;
    }
    void cleanup() { fx.reset(); }

    // --- statements ---------------------------------------------------------------------------

    void statementPerDomain_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("head"); // the statement up to its search condition
        QTest::addColumn<int>("values");
        // A record is visible if its group is empty or null, or if it is a group the user belongs
        // to; the user id is bound as :USERID.
        const QString groups = "(LEN(ISNULL(GCODE,''))=0 OR GCODE IN (SELECT GCODE FROM EMPGROUP2 WHERE CODE=:USERID)) AND ";
        QTest::newRow("customers") << "CUSTCODE" << "" << "SELECT TOP 100 CODE, CNAME FROM CUSTOMER WHERE " + groups << 7;
        QTest::newRow("suppliers, extra condition")
            << "SUPPCODE" << "AREA='N' AND" << "SELECT TOP 100 CODE, CNAME FROM SUPPLIER WHERE AREA='N' AND " + groups << 7;
        QTest::newRow("products") << "prodcode" << ""
                                  << "SELECT TOP 100 CODE, CNAME, SPEC, BARCODE FROM PRODUCT WHERE "
                                     "(NSDATE IS NULL OR NSDATE<GETDATE()) AND " + groups
                                  << 9;
        QTest::newRow("staff") << "STAFFCODE" << "" << "SELECT TOP 100 CODE, CNAME FROM STAFFER WHERE " + groups << 7;
        QTest::newRow("workers") << "WKERCODE" << "" << "SELECT TOP 100 CODE, CNAME FROM HRMWKER WHERE " + groups << 7;
        QTest::newRow("production steps") << "PRSNO" << "" << "SELECT TOP 100 CODE, NAME FROM BOMMPRS WHERE " << 6;
        QTest::newRow("no code domain") << "AMOUNT" << "" << "" << 0;
    }
    void statementPerDomain()
    {
        QFETCH(QString, domain);
        QFETCH(QString, where);
        QFETCH(QString, head);
        QFETCH(int, values);
        // The typed text holds a quote, and neither it nor the user id may appear in the SQL; both
        // must travel as bound values.
        const KxTypeAheadStatement st = KxTypeAheadQuery::build(domain, "ab'c", "tom", where, SqlEngine::SQLite);
        QVERIFY(head.isEmpty() ? st.sql.isEmpty() : st.sql.startsWith(head));
        QCOMPARE(st.values.size(), values);
        QVERIFY(!st.sql.contains("ab'c"));
        QVERIFY(!st.sql.contains("tom"));
        if (values)
            QVERIFY(st.sql.endsWith("ORDER BY CASE WHEN UPPER(CODE)=:EXACT THEN 0 ELSE 1 END, CASE WHEN "
                                    "CHARINDEX(:FIND1,UPPER(CODE))=0 THEN 999 ELSE CHARINDEX(:FIND2,UPPER(CODE)) END, "
                                    "LEN(CODE), CODE"));
    }

    void upperCaseComparisonPerEngine()
    {
        // SQL Server upper-cases each compared column; SQLite compares the column as it is.
        const QString server = KxTypeAheadQuery::build("PRODCODE", "a", "tom", {}, SqlEngine::SqlServer).sql;
        const QString sqlite = KxTypeAheadQuery::build("PRODCODE", "a", "tom", {}, SqlEngine::SQLite).sql;
        for (const char *column : {"ZJM", "BARCODE", "CODE"}) {
            QVERIFY(server.contains(QString(" UPPER(%1) LIKE").arg(column)));
            QVERIFY(sqlite.contains(QString(" OR %1 LIKE").arg(column))); // SQLite's LIKE ignores the case itself
        }
    }

    void likePatterns_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("pattern");
        // The text is wrapped in %. A typed % or _ gets a backslash, and a backslash is doubled. A
        // bracket is escaped only for SQL Server, and a quote is left alone because the value is
        // bound.
        QTest::newRow("plain") << "a1" << int(SqlEngine::SQLite) << "%a1%";
        QTest::newRow("wildcards") << "50%_x" << int(SqlEngine::SQLite) << "%50\\%\\_x%";
        QTest::newRow("escape character") << "a\\b" << int(SqlEngine::SQLite) << "%a\\\\b%";
        QTest::newRow("bracket on SQLite") << "a[b" << int(SqlEngine::SQLite) << "%a[b%";
        QTest::newRow("bracket on SQL Server") << "a[b" << int(SqlEngine::SqlServer) << "%a\\[b%";
        QTest::newRow("a quote stays a quote") << "O'N" << int(SqlEngine::SqlServer) << "%O'N%";
    }
    void likePatterns()
    {
        QFETCH(QString, typed);
        QFETCH(int, engine);
        QFETCH(QString, pattern);
        QCOMPARE(KxTypeAheadQuery::containsPattern(typed, SqlEngine(engine)), pattern);
    }

    // --- what the lookup finds ---------------------------------------------------------------------

    void lookupFinds_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        // A1 matches exactly; A10 and BA1 hold "A1" at positions 1 and 2. G2A1 is hidden by its
        // group, and XA1 by its date.
        QTest::newRow("the exact code first, then by place and length")
            << "PRODCODE" << "a1" << QStringList{"A1", "A10", "BA1"};
        // Neither code contains M4, so both sort 999 and then by length: A1 (2) before A10 (3).
        QTest::newRow("by size/model") << "PRODCODE" << "m4" << QStringList{"A1", "A10"};
        // Found through the mnemonics LS and LSC, ordered by code length as above.
        QTest::newRow("by mnemonic") << "PRODCODE" << "ls" << QStringList{"A1", "A10"};
        QTest::newRow("by barcode") << "PRODCODE" << "333" << QStringList{"BA1"};
        // XA1's date is in the future, so the date condition drops it; no other visible code holds
        // "XA".
        QTest::newRow("not on sale yet") << "PRODCODE" << "xa" << QStringList{};
        QTest::newRow("a quote typed") << "CUSTCODE" << "o'n" << QStringList{"C01"};
        QTest::newRow("a percent sign is a percent sign") << "CUSTCODE" << "%" << QStringList{"C04"};
        // The escaped underscore matches only a literal underscore, and no customer has one.
        QTest::newRow("an underscore is no wildcard") << "CUSTCODE" << "_" << QStringList{};
        // Bound as one value, the injection text is searched for literally and matches nothing.
        QTest::newRow("injection into the name") << "CUSTCODE" << "x' OR '1'='1" << QStringList{};
        QTest::newRow("injection past the groups") << "CUSTCODE" << "%') OR GCODE='G2' OR ('" << QStringList{};
        // C03 matches by name but belongs to G2, which tom is not in.
        QTest::newRow("another group's customer") << "CUSTCODE" << "secret" << QStringList{};
        QTest::newRow("production steps") << "PRSNO" << "hj" << QStringList{"S2"};
    }
    void lookupFinds()
    {
        QFETCH(QString, domain);
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        QCOMPARE(codes(domain, typed), found);
    }

    void prefixStatementOnlyForShortAsciiTexts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("ranges"); // code ranges read on SQLite; -1: no prefix statement
        // On SQLite, each ASCII letter in either case needs its own code range. Digits give 1
        // range, one letter gives 2, and four letters give 2^4 = 16. Five letters, non-ASCII text
        // or no text give no prefix statement. SQL Server uses one UPPER(CODE) LIKE :PREFIX and no
        // ranges.
        QTest::newRow("digits") << "123" << int(SqlEngine::SQLite) << 1;
        QTest::newRow("a letter in either case") << "a1" << int(SqlEngine::SQLite) << 2;
        QTest::newRow("four letters") << "abcd" << int(SqlEngine::SQLite) << 16;
        QTest::newRow("five letters") << "abcde" << int(SqlEngine::SQLite) << -1;
        QTest::newRow("Chinese") << "螺" << int(SqlEngine::SQLite) << -1;
        QTest::newRow("nothing typed") << "" << int(SqlEngine::SQLite) << -1;
        QTest::newRow("SQL Server: one LIKE") << "abcde" << int(SqlEngine::SqlServer) << 0;
    }
    void prefixStatementOnlyForShortAsciiTexts()
    {
        QFETCH(QString, typed);
        QFETCH(int, engine);
        QFETCH(int, ranges);
        const KxTypeAheadStatement st = KxTypeAheadQuery::build("PRODCODE", typed, "tom", {}, SqlEngine(engine));
        QCOMPARE(st.prefixSql.isEmpty(), ranges < 0);
        if (ranges < 0)
            return;
        QCOMPARE(int(st.prefixSql.count("CODE>=:LO")), ranges);
        QCOMPARE(st.prefixSql.contains("UPPER(CODE) LIKE :PREFIX"), ranges == 0);
        // The bounds are bound values, so the typed text never appears in the prefix statement
        // either.
        QVERIFY(!st.prefixSql.contains(typed));
        QVERIFY(st.prefixSql.startsWith("SELECT TOP 100 CODE, CNAME, SPEC, BARCODE FROM PRODUCT WHERE "
                                        "(NSDATE IS NULL OR NSDATE<GETDATE()) AND (LEN(ISNULL(GCODE,''))=0 OR "));
    }

    // The codes that begin with the text are read first (through the index of the code): the
    // list is the one the statement over every record gives, in its order.
    void codesBeginningWithTheTextFirstChangeNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("shortcut"); // the codes beginning with the text made the whole list
        QTest::newRow("one letter, many codes") << "q" << true;
        QTest::newRow("an exact code among them") << "Q0" << true;
        QTest::newRow("lower case typed") << "q0" << true;
        QTest::newRow("too few codes begin with it") << "q19" << false;
        QTest::newRow("a wildcard typed") << "Q1%" << false;
        QTest::newRow("in names only") << "批" << false;
    }
    void codesBeginningWithTheTextFirstChangeNothing()
    {
        QFETCH(QString, typed);
        QFETCH(bool, shortcut);
        // A unique index on CODE lets the code ranges of the prefix statement be read through it.
        fx->exec("CREATE UNIQUE INDEX PRODUCT_CODE ON PRODUCT (CODE)");
        for (int i = 0; i < 260; ++i) {
            // Upper and lower case codes of two lengths, some of another group, names that
            // hold the text as well.
            const QString code = (i % 3 ? QString("Q%1") : QString("q%1")).arg(i, i % 7 ? 3 : 4, 10, QChar('0'));
            fx->exec("INSERT INTO PRODUCT VALUES (?,?,'','',NULL,?,'PL')",
                     {code, QString("批量 Q1 %1").arg(i), i % 11 ? QString() : QString("G2")});
        }
        // Edge rows: q0 is an exact code in lower case, "Q0 " has a trailing space, XQ0 contains
        // Q0 without beginning with it, and Q1%A holds a literal percent.
        fx->exec("INSERT INTO PRODUCT VALUES ('q0','甲','','',NULL,'','J'),('Q0 ','乙','','',NULL,'','Y'),"
                 "('XQ0','丙','','',NULL,'','B'),('Q1%A','丁','','',NULL,'','D')");
        KxTypeAheadStatement st = KxTypeAheadQuery::build("PRODCODE", typed, "tom", {}, SqlEngine::SQLite);
        const auto listed = [this](const KxTypeAheadStatement &statement) {
            KxTypeAheadPopup popup(fx->form.get(), "PRODCODE");
            popup.run(statement);
            QStringList out;
            for (int r = 0; r < popup.model()->rowCount(); ++r)
                out << popup.model()->index(r, 0).data().toString();
            return out;
        };
        // The list as the popup gives it, possibly taken from the prefix statement alone.
        const QStringList quick = listed(st);
        int prefixRows = 0;
        if (!st.prefixSql.isEmpty()) {
            kx::Query q;
            q.setDatabaseName("TOVIN");
            q.setSqlText(st.prefixSql);
            BindQueryValues(q, st.prefixValues);
            q.open();
            prefixRows = q.rowCount();
        }
        // The shortcut applies only when the prefix statement alone fills kRowLimit rows; this is
        // compared with the expectation of each data row.
        QCOMPARE(prefixRows == KxTypeAheadQuery::kRowLimit, shortcut);
        // With no prefix statement, the popup runs only the statement over every record; both
        // lists must be equal.
        st.prefixSql.clear();
        QCOMPARE(quick, listed(st));
        QVERIFY(!quick.isEmpty());
    }

    void extraConditionNarrows()
    {
        QCOMPARE(codes("PRODCODE", "a1", "SPEC<>'' AND"), QStringList({"A1", "A10"}));
    }

    void atMostAHundredRows()
    {
        for (int i = 0; i < 150; ++i)
            fx->exec("INSERT INTO PRODUCT VALUES (?,'批量','','',NULL,'','PL')", {QString("Q%1").arg(i, 3, 10, QChar('0'))});
        // The 150 codes Q000 to Q149 all hold "Q", so the list stops at kRowLimit rows.
        QCOMPARE(codes("PRODCODE", "q").size(), KxTypeAheadQuery::kRowLimit);
    }

    // --- the popup -----------------------------------------------------------------------------------

    void placement_data()
    {
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<QPoint>("at");
        // The popup is 400x250. Placed below, its top is the cell's bottom (40+20=60). Placed
        // above, it ends 3 pixels over the cell (300-250-3=47).
        QTest::newRow("below") << QRect(10, 40, 80, 20) << QPoint(10, 60);
        QTest::newRow("above when below does not fit") << QRect(10, 300, 80, 20) << QPoint(10, 300 - 250 - 3);
        QTest::newRow("the last pixel below that fits") << QRect(10, 93, 80, 20) << QPoint(10, 113);
        QTest::newRow("the first pixel that does not") << QRect(10, 253, 80, 20) << QPoint(10, 0);
        QTest::newRow("neither way, more room below") << QRect(10, 100, 80, 20) << QPoint(10, 120);
        QTest::newRow("neither way, more room above") << QRect(10, 220, 80, 20) << QPoint(10, 0);
    }
    void placement()
    {
        QFETCH(QRect, cell);
        QFETCH(QPoint, at);
        QCOMPARE(KxTypeAheadPopup::placement(cell, QSize(400, 250), 400), at);
    }

    void columnWidths_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<int>>("widths");
        // Widths are percentages of 400: 30% is 120, 40% is 160. With two columns the second takes
        // the rest (280), and columns past the fourth reuse the fourth percentage, 0 here.
        QTest::newRow("two") << 2 << QList<int>{120, 280};
        QTest::newRow("three") << 3 << QList<int>{120, 160, 120};
        QTest::newRow("four") << 4 << QList<int>{120, 160, 120, 0};
        QTest::newRow("five: the last like the fourth") << 5 << QList<int>{120, 160, 120, 0, 0};
    }
    void columnWidths()
    {
        QFETCH(int, columns);
        QFETCH(QList<int>, widths);
        QCOMPARE(KxTypeAheadPopup::columnWidths(400, columns, {30, 40, 30, 0}), widths);
    }

    void sizeByLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QSize>("size");
        // Each level above 1 adds 40x25: level 6 adds 5x40=200 and 5x25=125, giving 600x375.
        QTest::newRow("level 1") << 1 << QSize(400, 250);
        QTest::newRow("level 6") << 6 << QSize(600, 375);
        QTest::newRow("level 11") << 11 << QSize(800, 500);
    }
    void sizeByLevel()
    {
        QFETCH(int, level);
        QFETCH(QSize, size);
        QCOMPARE(KxTypeAheadPopup::defaultSize(level), size);
    }

    // --- in a grid cell ----------------------------------------------------------------------------

    void typingListsAndLeavingStoresTheFirstCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Enter stores the first listed code. For "a", A1 comes first: the text is at position 1,
        // and A1 is shorter than A10.
        QTest::newRow("an exact code") << "a1" << "A1";
        QTest::newRow("part of a code") << "a" << "A1";
        // Matched by name; BA1 is the product whose name holds the typed character.
        QTest::newRow("a name") << "垫" << "BA1";
        QTest::newRow("nothing matches: refused") << "zz" << "";
    }
    void typingListsAndLeavingStoresTheFirstCode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        fx->startEditing();
        fx->form->show();
        QLineEdit *editor = openEditorOn("PRODCODE");
        QVERIFY(editor);
        editor->clear();
        // Each character is sent as a key event with its own text, so non-ASCII input reaches the
        // editor too.
        for (const QChar c : typed) // typed one by one, as a person types (not only ASCII)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        KxTypeAheadPopup *popup = grid()->typeAhead()->popup();
        QTRY_VERIFY(popup && popup->isVisible()); // the list shows when its rows arrive
        const QString before = fx->code();
        // Enter closes the list and, when something matched, stores its first code.
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!popup->isVisible());
        if (stored.isEmpty()) {
            // A text that matches nothing is refused, naming it, and stays in the cell.
            QCOMPARE(fx->boxes.requests.size(), 1);
            QCOMPARE(fx->boxes.requests.first().text,
                     QStringLiteral("输入的代号不存在:%1，请修正或按 Esc 键放弃!").arg(typed));
            QCOMPARE(fx->code(), before);
            QCOMPARE(editor->text(), typed);
            QCOMPARE(grid()->focusedColumn()->fieldName(), QString("PRODCODE"));
            return;
        }
        QCOMPARE(fx->code(), stored);
        // On success, focus moves on from PRODCODE to the NAME column.
        QCOMPARE(grid()->focusedColumn()->fieldName(), QString("NAME"));
    }

    // Typing never waits for the database: keystrokes come back before their list, which
    // shows once its rows arrive; a text typed over is never listed (its statement is
    // dropped or interrupted), and the list of the text typed last is the one the statement
    // gives for it. Enter while it is still coming takes its first code.
    void typingNeverWaitsForItsList()
    {
        fx->exec("CREATE UNIQUE INDEX PRODUCT_CODE ON PRODUCT (CODE)");
        // The codes A1000 to A1299 make the lookup of "a10" large enough to still be running after
        // the keystrokes return.
        for (int i = 0; i < 300; ++i)
            fx->exec("INSERT INTO PRODUCT VALUES (?,'批量','','',NULL,'','PL')", {QString("A1%1").arg(i, 3, 10, QChar('0'))});
        fx->startEditing();
        fx->form->show();
        QLineEdit *editor = openEditorOn("PRODCODE");
        QVERIFY(editor);
        editor->clear();
        QTest::keyClicks(editor, "a10"); // three keystrokes in one go, each looked up
        KxTypeAheadPopup *popup = grid()->typeAhead()->popup();
        QVERIFY(popup);
        QVERIFY(!popup->isVisible()); // the keystrokes came back before any list
        QVERIFY(popup->pending());
        // The spy starts only now, so it counts the lists that arrive after typing.
        QSignalSpy listed(popup, &KxTypeAheadPopup::listed);
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(!popup->pending());
        QCOMPARE(listed.count(), 1); // "a" and "a1" were typed over: never listed
        QStringList shown;
        for (int r = 0; r < popup->model()->rowCount(); ++r)
            shown << popup->model()->index(r, 0).data().toString();
        QCOMPARE(shown, codes("PRODCODE", "a10"));
        QCOMPARE(shown.first(), QString("A10"));
        // Typed on and left at once: the code is that of the list of the text typed last.
        QTest::keyClick(editor, Qt::Key_0);
        // Typing "0" starts a new lookup for "a100" that has not delivered rows yet.
        QVERIFY(popup->pending());
        // Of A1000 to A1009, all hold A100 at position 1 and have length 5, so A1000 is first by
        // code.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(fx->code(), QString("A1000")); // the first of the codes that begin with A100
    }

    void downEnterAndEscInThePopup()
    {
        fx->startEditing();
        fx->form->show();
        QLineEdit *editor = openEditorOn("PRODCODE");
        editor->clear();
        QTest::keyClicks(editor, "a1");
        KxTypeAheadPopup *popup = grid()->typeAhead()->popup();
        // Down moves from the editor into the list at its first row; the list for "a1" is A1, A10,
        // BA1.
        QTest::keyClick(editor, Qt::Key_Down);
        QTableView *table = popup->table();
        QCOMPARE(table->currentIndex().row(), 0);
        QTest::keyClick(table, Qt::Key_Down);
        QCOMPARE(popup->currentCode(), QString("A10"));
        // Enter in the list stores the current code, closes the list and ends the editing.
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(fx->code(), QString("A10"));
        QVERIFY(!popup->isVisible());
        QVERIFY(!grid()->view()->isEditing());
        // Esc closes the list and leaves the cell as it was.
        editor = openEditorOn("PRODCODE");
        QTest::keyClicks(editor, "b");
        QTRY_VERIFY(grid()->typeAhead()->popup()->isVisible());
        // Esc closes the list and leaves the stored code A10 as it was.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!grid()->typeAhead()->popup()->isVisible());
        QCOMPARE(fx->code(), QString("A10"));
    }

    void levelZeroLooksNothingUp()
    {
        // At level 0 no popup is made, and the text is checked as typed.
        fx->sys->TypeAheadLevel = 0;
        fx->startEditing();
        fx->form->show();
        const QString before = fx->code();
        QLineEdit *editor = openEditorOn("PRODCODE");
        editor->clear();
        QTest::keyClicks(editor, "a1");
        QVERIFY(!grid()->typeAhead()->popup());
        // Not looked up (it would give A1): as typed it is no product's code.
        QTest::keyClick(editor, Qt::Key_Return);
        // The text is compared as typed, and "a1" is not a code, so a box is requested and the
        // value stays unchanged.
        QCOMPARE(fx->boxes.requests.size(), 1);
        QCOMPARE(fx->boxes.requests.first().text, QStringLiteral("输入的代号不存在:a1，请修正或按 Esc 键放弃!"));
        fx->boxes.requests.clear();
        QCOMPARE(fx->code(), before);
        editor->selectAll();
        // With the text selected, typing replaces it with the exact code A1, which is stored
        // without any lookup.
        QTest::keyClicks(editor, "A1");
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!grid()->typeAhead()->popup());
        QCOMPARE(fx->code(), QString("A1"));
    }

    void popupGoesWithTheFocus()
    {
        fx->startEditing();
        QLineEdit other(fx->form.get());
        // A second editor below the grid takes the focus away from the cell.
        other.move(0, 310);
        fx->form->show();
        // The window must be active for the focus changes below to take effect.
        QApplication::setActiveWindow(fx->form.get());
        QVERIFY(QTest::qWaitForWindowActive(fx->form.get()));
        QLineEdit *editor = openEditorOn("PRODCODE");
        editor->setFocus();
        QTest::keyClicks(editor, "a");
        QPointer<KxTypeAheadPopup> popup = grid()->typeAhead()->popup();
        QVERIFY(popup);
        other.setFocus();
        // The popup is destroyed, not just hidden, so the QPointer becomes null.
        QVERIFY(!popup);
    }
};

QTEST_MAIN(TestKxTypeAhead)
#include "tst_kxtypeahead.moc"
