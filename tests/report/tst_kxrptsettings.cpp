// Report settings: which RPTCTRL row applies to a user (personal, role, default),
// whether saved conditions load by themselves and how a user switches that for
// himself, and which template file a setting names.
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/report/form/KxRptAutoLoad.h"
#include "framework/report/form/KxRptSettings.h"
#include "framework/report/form/KxRptTemplate.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/report/OrdersReport.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Report code given to every row that seed writes without a fifth field; rows() reads only this
// code, so rows seeded with another code (such as 78) never show there.
constexpr int kCode = 77;

} // namespace

// Test fixture that owns one OrdersProcess and one OrdersReport for all test functions; each data
// row reseeds the tables it reads, so rows do not leak between cases.
class TestKxRptSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<OrdersProcess> m_fx;
    // Built from *m_fx in initTestCase, so it must be released before m_fx, as cleanupTestCase
    // does.
    std::unique_ptr<OrdersReport> m_rpt;

    // Rows "P:<staff>:<loadparam>:<username>", "R:<role>:..." and "D::..." of the
    // report kCode; the user tom belongs to the roles listed.
    void seed(const QStringList &rows, const QStringList &roles)
    {
        // Each call empties RPTCTRL, RLEMBR and RLE, so a case sees only the rows and roles it
        // passes.
        m_fx->exec(QStringLiteral("DELETE FROM RPTCTRL"));
        m_fx->exec(QStringLiteral("DELETE FROM RLEMBR"));
        m_fx->exec(QStringLiteral("DELETE FROM RLE"));
        // One counter numbers both roles and rows, so every ERI in a seed is distinct: with one
        // role, the role gets RLE0000000000001 and the first row RPT0000000000002 (13 zero-padded
        // digits).
        int n = 0;
        for (const QString &role : roles) {
            const QString eri = QStringLiteral("RLE%1").arg(++n, 13, 10, QLatin1Char('0'));
            m_fx->exec(QStringLiteral("INSERT INTO RLE (ERI,CODE) VALUES (?,?)"), {eri, role});
            // Every role listed is given to tom; no other user is made a member of any role.
            m_fx->exec(QStringLiteral("INSERT INTO RLEMBR (STAFF,ROLEERI) VALUES (?,?)"), {QStringLiteral("tom"), eri});
        }
        for (const QString &row : rows) {
            // Fields are kind, staff or role, LOADPARAM, title and optional code: "D::0:Default"
            // splits to four parts, so p.value(4) is empty and kCode is used; "P:tom:0:Other:78"
            // stores code 78.
            const QStringList p = row.split(u':');
            // Any kind other than P or R seeds a default row.
            const bool personal = p[0] == QLatin1String("P"), role = p[0] == QLatin1String("R");
            // TEMPFILE is the title plus ".frf", SERATE 90 and ARTMODE 3, which is why the
            // expected rows end in "/90/3"; the unused STAFF is bound as an empty QString, the
            // unused ROLECODE as a null QString variant.
            m_fx->exec(QStringLiteral("INSERT INTO RPTCTRL (ERI,PRCSYS,CODE,USERNAME,SERATE,ARTMODE,TEMPFILE,LOADPARAM,STAFF,"
                                      "ROLECODE) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                       {QStringLiteral("RPT%1").arg(++n, 13, 10, QLatin1Char('0')), QStringLiteral("OR"),
                        QString::number(p.value(4).isEmpty() ? kCode : p.value(4).toInt()), p.value(3), 90, 3,
                        p.value(3) + QStringLiteral(".frf"), p.value(2).toInt(),
                        personal ? QVariant(p.value(1)) : QVariant(QString()),
                        role ? QVariant(p.value(1)) : QVariant(QMetaType::fromType<QString>())});
        }
    }

    // The rows of the report as "staff/role/loadparam/title/template".
    QStringList rows()
    {
        // Reads through the connection named "TOVIN".
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("TOVIN")));
        // Ordering by STAFF then ROLECODE fixes the order the expected lists in
        // autoLoadSetAndCancel are written in; a null column prints as an empty field, e.g.
        // "tom//1/Own/Own.frf/90/3".
        q.prepare(QStringLiteral("SELECT STAFF,ROLECODE,LOADPARAM,USERNAME,TEMPFILE,SERATE,ARTMODE FROM RPTCTRL "
                                 "WHERE CODE=? ORDER BY STAFF,ROLECODE"));
        // CODE is bound as text, matching how seed stores it with QString::number.
        q.addBindValue(QString::number(kCode));
        // The result is not checked; a failing query yields an empty list, which compares as no
        // rows.
        q.exec();
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1/%2/%3/%4/%5/%6/%7")
                       .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                            q.value(4).toString(), q.value(5).toString(), q.value(6).toString());
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<OrdersProcess>();
        m_rpt = std::make_unique<OrdersReport>(*m_fx);
    }
    void cleanupTestCase()
    {
        m_rpt.reset();
        m_fx.reset();
    }

    // Keys match without regard to case: "tempfile" replaces the TEMPFILE line in place instead of
    // adding one, an empty value still leaves "PRNINDEX=", and Has matches the whole key, so "PRN"
    // is not found.
    void settingsLines()
    {
        KxnRptSettings s;
        s.Set(QStringLiteral("TEMPFILE"), QStringLiteral("a=b"));
        s.Set(QStringLiteral("tempfile"), QStringLiteral("c"));
        s.Set(QStringLiteral("PRNINDEX"), QString());
        QCOMPARE(s.Lines, (QStringList{QStringLiteral("TEMPFILE=c"), QStringLiteral("PRNINDEX=")}));
        QVERIFY(s.Has(QStringLiteral("prnindex")));
        QVERIFY(!s.Has(QStringLiteral("PRN")));
        QCOMPARE(s.Value(QStringLiteral("TempFile")), QStringLiteral("c"));
    }

    // The row that applies: the user's own beats his role's; a user in two roles
    // skips role rows; rows of other reports and other users never apply.
    void reportRow_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QString>("title");
        QTest::newRow("personal over role") << QStringList{"P:tom:0:Own", "R:R1:0:Role", "D::0:Default"}
                                            << QStringList{"R1"} << "Own";
        QTest::newRow("role over default") << QStringList{"R:R1:0:Role", "D::0:Default"} << QStringList{"R1"} << "Role";
        // tom is in R1 and R2, so the R1 row is skipped and the default row applies.
        QTest::newRow("two roles to the default row") << QStringList{"R:R1:0:Role", "D::0:Default"}
                                                      << QStringList{"R1", "R2"} << "Default";
        QTest::newRow("another role's row") << QStringList{"R:R9:0:Role", "D::0:Default"} << QStringList{"R1"}
                                            << "Default";
        QTest::newRow("default only") << QStringList{"D::0:Default"} << QStringList{} << "Default";
        QTest::newRow("another user's row") << QStringList{"P:ann:0:Ann", "D::0:Default"} << QStringList{} << "Default";
        // Both rows carry code 78, so nothing exists for kCode and the lookup reports no row.
        QTest::newRow("another report's rows") << QStringList{"P:tom:0:Other:78", "D::0:Other:78"} << QStringList{}
                                               << "<none>";
        QTest::newRow("none") << QStringList{} << QStringList{"R1"} << "<none>";
    }
    void reportRow()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, roles);
        seed(rows, roles);
        const KxnRptSettings::ReportRow row = KxnRptSettings::FindReportRow(kCode, QStringLiteral("tom"));
        QTEST(row.found ? row.UserName : QStringLiteral("<none>"), "title");
        // seed names each row's template after its title, so this checks TempFile came from the
        // same row as UserName.
        if (row.found)
            QCOMPARE(row.TempFile, row.UserName + QStringLiteral(".frf"));
    }

    // Saved conditions load by themselves when the first row that says so (personal,
    // role with at most one role, default) has LOADPARAM 1; a personal 0 does not stop
    // the search.
    void autoLoadFlag_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<int>("flag");
        QTest::newRow("none") << QStringList{} << QStringList{} << 0;
        QTest::newRow("personal") << QStringList{"P:tom:1:Own"} << QStringList{} << 1;
        QTest::newRow("personal 0, role 1") << QStringList{"P:tom:0:Own", "R:R1:1:Role"} << QStringList{"R1"} << 1;
        QTest::newRow("personal 0, default 1") << QStringList{"P:tom:0:Own", "D::1:Default"} << QStringList{} << 1;
        // The role row's 1 is ignored because tom has two roles, and the default row's 0 decides.
        QTest::newRow("two roles skip the role row") << QStringList{"R:R1:1:Role", "D::0:Default"}
                                                     << QStringList{"R1", "R2"} << 0;
        QTest::newRow("all 0") << QStringList{"P:tom:0:Own", "R:R1:0:Role", "D::0:Default"} << QStringList{"R1"} << 0;
    }
    void autoLoadFlag()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, roles);
        seed(rows, roles);
        QTEST(KxnRptSettings::AutoLoadFlag(kCode, QStringLiteral("tom")), "flag");
    }

    // Setting and cancelling change the user's own row only: a new own row copies the
    // row the user gets now, so nothing but the loading changes for him; role and
    // default rows stay as they were.
    void autoLoadSetAndCancel_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<bool>("set");
        QTest::addColumn<QStringList>("after");
        const QStringList none;
        // With no row to copy, tom's new row takes its title from the Target's caption and has an
        // empty template, SERATE 100 and ARTMODE 2; seed always writes 90 and 3, so these values
        // come from Set.
        QTest::newRow("none, set") << none << none << true
                                   << QStringList{"tom//1/订单报表//100/2"};
        // Cancelling with no own row creates nothing.
        QTest::newRow("none, cancel") << none << none << false << QStringList{};
        QTest::newRow("personal, set") << QStringList{"P:tom:0:Own"} << none << true
                                       << QStringList{"tom//1/Own/Own.frf/90/3"};
        QTest::newRow("personal, cancel") << QStringList{"P:tom:1:Own"} << none << false
                                          << QStringList{"tom//0/Own/Own.frf/90/3"};
        // The role row stays as it was; tom's new row copies it with LOADPARAM 1.
        QTest::newRow("role row, one role, set") << QStringList{"R:R1:0:Role"} << QStringList{"R1"} << true
                                                 << QStringList{"/R1/0/Role/Role.frf/90/3", "tom//1/Role/Role.frf/90/3"};
        QTest::newRow("role row, one role, cancel") << QStringList{"R:R1:1:Role"} << QStringList{"R1"} << false
                                                    << QStringList{"/R1/1/Role/Role.frf/90/3"};
        // With two roles the row tom gets now is the default one, so his new row copies Default,
        // not Role.
        QTest::newRow("role row, two roles, set") << QStringList{"R:R1:0:Role", "D::0:Default"} << QStringList{"R1", "R2"}
                                                  << true
                                                  << QStringList{"//0/Default/Default.frf/90/3", "/R1/0/Role/Role.frf/90/3",
                                                                 "tom//1/Default/Default.frf/90/3"};
        QTest::newRow("default row, set") << QStringList{"D::0:Default"} << none << true
                                          << QStringList{"//0/Default/Default.frf/90/3", "tom//1/Default/Default.frf/90/3"};
        QTest::newRow("default row, cancel") << QStringList{"D::1:Default"} << none << false
                                             << QStringList{"//1/Default/Default.frf/90/3"};
        // ann's row is left as it was, and tom's new row is built as in "none, set".
        QTest::newRow("another user's row, set") << QStringList{"P:ann:0:Ann"} << none << true
                                                 << QStringList{"ann//0/Ann/Ann.frf/90/3", "tom//1/订单报表//100/2"};
    }
    void autoLoadSetAndCancel()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, roles);
        QFETCH(bool, set);
        seed(before, roles);
        // Aggregate initialised in field order: the report code, "ORDERSRPT", the caption and the
        // user.
        const KxnRptAutoLoad::Target target{kCode, QStringLiteral("ORDERSRPT"), QStringLiteral("订单报表"),
                                            QStringLiteral("tom")};
        if (set)
            KxnRptAutoLoad::Set(target);
        else
            KxnRptAutoLoad::Cancel(target);
        // Compares every RPTCTRL row of the report, so a change to any role or default row also
        // fails the case.
        QTEST(rows(), "after");
        // After Set the flag must read 1 whatever rows existed before.
        if (set)
            QCOMPARE(KxnRptSettings::AutoLoadFlag(kCode, QStringLiteral("tom")), 1);
    }

    // The second setting updates the row the first made; a user id longer than four
    // characters and a caption with a quote are kept whole.
    void autoLoadTwiceAndLongIds()
    {
        seed({}, {});
        const KxnRptAutoLoad::Target target{kCode, QStringLiteral("ORDERSRPT"), QStringLiteral("O'Brien 的报表"),
                                            QStringLiteral("bartholomew")};
        KxnRptAutoLoad::Set(target);
        // The second Set must update the row the first one made, leaving a single row.
        KxnRptAutoLoad::Set(target);
        QCOMPARE(rows(), QStringList{QStringLiteral("bartholomew//1/O'Brien 的报表//100/2")});
        QCOMPARE(KxnRptSettings::AutoLoadFlag(kCode, QStringLiteral("bartholomew")), 1);
        // "bart" is the first four characters of the stored id and must not match it.
        QCOMPARE(KxnRptSettings::AutoLoadFlag(kCode, QStringLiteral("bart")), 0);
        KxnRptAutoLoad::Cancel(target);
        QCOMPARE(KxnRptSettings::AutoLoadFlag(kCode, QStringLiteral("bartholomew")), 0);
    }

    // Which template a TEMPFILE setting names.
    void templateFile_data()
    {
        QTest::addColumn<QString>("tempFile");
        QTest::addColumn<QString>("loaded");  // relative to the report folder; "!" + name: outside, refused
        QTest::newRow("plain name") << "doc" << "doc.frf";
        QTest::newRow("name with extension") << "doc.frf" << "doc.frf";
        QTest::newRow("folder below") << "sales/a" << "sales/a.frf";
        // "<folder>" and "<outside>" are replaced by real paths in templateFile once the files
        // exist.
        QTest::newRow("full path") << "<folder>sales/a.frf" << "sales/a.frf";
        // As these rows expect, backslashes act as separators: the part after a Reports folder is
        // kept relative, and a path with no such folder keeps only its file name.
        QTest::newRow("windows path") << "C:\\TOVIN\\Reports\\sales\\a.frf" << "sales/a.frf";
        QTest::newRow("windows relative path") << "sales\\a" << "sales/a.frf";
        QTest::newRow("unc path") << "\\\\server\\share\\REPORTS\\doc.frf" << "doc.frf";
        QTest::newRow("windows path elsewhere") << "D:\\old\\doc.frf" << "doc.frf";
        // A name that resolves to no file falls back to the report's own template, named by the
        // second argument of Resolve.
        QTest::newRow("missing file") << "nothere" << "ORDERSRPT.frf";
        QTest::newRow("empty") << "" << "ORDERSRPT.frf";
        QTest::newRow("outside the folder") << "<outside>evil.frf" << "!evil.frf";
        QTest::newRow("climbing out") << "../outside/evil" << "!evil.frf";
        // linked.frf is a symbolic link, made in templateFile, to outside/evil.frf.
        QTest::newRow("link to outside") << "linked" << "!linked.frf";
    }
    void templateFile()
    {
        QFETCH(QString, tempFile);
        QFETCH(QString, loaded);
        // A fresh folder for each data row, removed when it goes out of scope.
        QTemporaryDir root;
        // The trailing slash lets folder + name form a path.
        const QString folder = root.filePath(QStringLiteral("Reports/"));
        const QString outside = root.filePath(QStringLiteral("outside/"));
        QDir().mkpath(folder + QStringLiteral("sales"));
        QDir().mkpath(outside);
        // The files are left empty; only which path Resolve returns is checked.
        for (const QString &f : {folder + "ORDERSRPT.frf", folder + "doc.frf", folder + "sales/a.frf", outside + "evil.frf"}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::link(outside + QStringLiteral("evil.frf"), folder + QStringLiteral("linked.frf")));
        tempFile.replace(QLatin1String("<folder>"), folder).replace(QLatin1String("<outside>"), outside);
        QString refused;
        // The fourth argument lists no extra allowed folders; the fifth receives the refusal
        // message.
        const QString file = KxnRptTemplate::Resolve(tempFile, QStringLiteral("ORDERSRPT"), folder, {}, &refused);
        if (loaded.startsWith(u'!')) {
            // A refused file falls back to the report's own template, and the message must start
            // with the prefix, name the refused file and carry the phrase checked below.
            QCOMPARE(file, folder + QStringLiteral("ORDERSRPT.frf"));
            QVERIFY2(refused.startsWith(QStringLiteral("报表格式: ")) && refused.contains(loaded.mid(1))
                         && refused.contains(QStringLiteral("不在报表路径")),
                     qPrintable(refused));
        } else {
            QCOMPARE(file, folder + loaded);
            // An accepted file leaves the refusal message empty.
            QVERIFY(refused.isEmpty());
        }
    }

    // A folder the report settings chose is allowed besides the report folder; with
    // neither the setting's file nor the report's own, loading fails with the message
    // naming the report's file.
    void chosenFolderAndNoTemplate()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Reports/"));
        const QString chosen = root.filePath(QStringLiteral("Mine/"));
        QDir().mkpath(folder);
        QDir().mkpath(chosen);
        QFile mine(chosen + QStringLiteral("x.frf"));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.close();
        // chosen is passed as an extra allowed folder, so its x.frf is accepted after ".frf" is
        // added to the name.
        QCOMPARE(KxnRptTemplate::Resolve(chosen + QStringLiteral("x"), QStringLiteral("NOPE"), folder, {chosen}),
                 chosen + QStringLiteral("x.frf"));
        try {
            // Neither missing.frf nor the fallback NOPE.frf exists, so Resolve must throw
            // KxnRuntimeError.
            KxnRptTemplate::Resolve(QStringLiteral("missing"), QStringLiteral("NOPE"), folder, {});
            QFAIL("no error");
        } catch (const KxnRuntimeError &e) {
            // The message names the full path of the report's own file, folder + "NOPE.frf".
            QCOMPARE(e.text(), QStringLiteral("报表格式: ") + folder + QStringLiteral("NOPE.frf 不存在 !"));
        }
    }
};

// Generates main, which runs each private slot in turn, calling each _data slot before its test.
QTEST_MAIN(TestKxRptSettings)
#include "tst_kxrptsettings.moc"
