// Saving an order through the orders form (opened by the launcher inside the main
// window's MDI area) when the database says no: a refused save (a unique index, a
// trigger's RAISE, another user holding the write lock past the busy time-out) shows its
// reason and keeps the form editing; another user's short save makes the save wait; only
// a connection really gone (closed, or its file removed) closes the main window. A record another user changed is told
// apart from one another user deleted. A value the column cannot hold as typed (an
// amount beyond its precision or not finite, a date beyond the year 9999) is refused
// before anything is saved.

#include "support_navfixture.h"

#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/boxes/KxnApplication.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/edits/KXDbDateEdt.h"
#include "platform/sql/SqlConnection.h"
#include "platform/vcl/Database.h"
#include "tests/support/MdiHost.h"
#include "tests/support/AnotherWriter.h"

#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>


namespace {

const QString kOther = QStringLiteral("otheruser");

// The orders form in the MDI area of a main window, as a user meets it.
struct MainWindowOrders
{
    MdiHost host{true, QSize(900, 700)};
    QMainWindow &main = host.window;
    NavOrdersFixture f{2, false};

    MainWindowOrders()
    {
        f.fx.launcher()->SetMdiArea(host.area);
        f.openForm();
        main.activateWindow();
        if (f.form && QTest::qWaitForWindowActive(&main))
            f.form->EdtCode->setFocus();
    }
    bool ready() const { return f.form && QApplication::focusWidget() == f.form->EdtCode; }
    ~MainWindowOrders()
    {
        SqlConnection::close(kOther);
    }

    // Another program's connection on the catalogue file.
    QSqlDatabase other()
    {
        if (!SqlConnection::isOpen(kOther))
            SqlConnection::openBeside(kOther, QStringLiteral("TOVIN"));
        return QSqlDatabase::database(kOther, false);
    }
    void otherRuns(const QString &sql)
    {
        QSqlQuery q(other());
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    }

    // ORDERS made again with a named CHECK constraint refusing the code, its rows kept.
    void addCodeCheck(const QString &name, const QString &refused)
    {
        QString sql = f.fx.value("SELECT sql FROM sqlite_master WHERE type='table' AND name='ORDERS'").toString();
        const int columns = sql.indexOf(u'(');
        const int end = sql.lastIndexOf(u')');
        QVERIFY2(columns > 0 && end > columns, qPrintable(sql));
        sql.insert(end, QStringLiteral(", CONSTRAINT %1 CHECK (CODE <> '%2')").arg(name, refused));
        sql.replace(0, columns, QStringLiteral("CREATE TABLE ORDERS_CHECKED "));
        f.fx.exec(sql);
        f.fx.exec("INSERT INTO ORDERS_CHECKED SELECT * FROM ORDERS");
        f.fx.exec("DROP TABLE ORDERS");
        f.fx.exec("ALTER TABLE ORDERS_CHECKED RENAME TO ORDERS");
    }
    // F3 on the current order, then its code typed over.
    void editCode(const QString &code)
    {
        f.key(Qt::Key_F3);
        QCOMPARE(f.state(), 2);
        f.form->EdtCode->setFocus();
        f.form->EdtCode->selectAll();
        f.type(code);
    }
    // F7, and the order is saved with that code: no box, the form browses.
    void savesAs(const QString &code)
    {
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList());
        QCOMPARE(f.state(), 1);
        QCOMPARE(storedCode(1), code);
    }
    QString storedCode(int order)
    {
        return f.fx.value(QStringLiteral("SELECT CODE FROM ORDERS WHERE ERI=?"), {OrdersProcess::orderERI(order)})
            .toString();
    }
};

} // namespace

class TestOrderSaveFailures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aRefusedSaveShowsItsReasonAndKeepsEditing_data()
    {
        QTest::addColumn<QString>("rule");     // "busy": another user holds the write lock
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("reason");
        // A constraint reads in Chinese; the engine's words go to the log.
        QTest::newRow("unique index") << "CREATE UNIQUE INDEX ORDERS_CODE ON ORDERS (CODE)"
                                      << "O002" << "资料违反数据库的限制，未能储存";
        // A real CHECK constraint: the table made again with it, its rows kept.
        QTest::newRow("check constraint") << "check" << "C9" << "资料违反数据库的限制，未能储存";
        QTest::newRow("trigger raise")
            << "CREATE TRIGGER ORDERS_CLOSED BEFORE UPDATE ON ORDERS WHEN NEW.CODE = 'X9' "
               "BEGIN SELECT RAISE(ABORT, '单据已结案，不可修改'); END"
            << "X9" << "单据已结案，不可修改";
        // Past the busy time-out the user hears that another user is saving.
        QTest::newRow("another user saving past the time-out") << "busy" << "M100" << "其他使用者正在存档，请稍后再试 !";
    }
    void aRefusedSaveShowsItsReasonAndKeepsEditing()
    {
        QFETCH(QString, rule);
        QFETCH(QString, code);
        QFETCH(QString, reason);
        MainWindowOrders w;
        NavOrdersFixture &f = w.f;
        QVERIFY(w.ready());
        const bool busy = rule == "busy";
        if (rule == "check")
            w.addCodeCheck("ORDERS_CODE_NOT_C9", "C9");
        else  // a short wait for the busy case: the connection's own busy time-out
            f.fx.exec(busy ? "PRAGMA busy_timeout=150" : rule);
        w.editCode(code);
        if (busy) {
            w.otherRuns("BEGIN IMMEDIATE");
            w.otherRuns("UPDATE ORDERS SET NOTE='另一张' WHERE CODE='O002'");
        }
        f.key(Qt::Key_F7);
        const QStringList boxes = f.takeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(reason), qPrintable(boxes.first()));
        // The database's own words, without the driver's "Unable to fetch row" after them.
        QVERIFY2(!boxes.first().contains("Unable to"), qPrintable(boxes.first()));
        // Nothing was saved; the form goes on editing what the user typed.
        QVERIFY(w.main.isVisible());
        QVERIFY(f.form->isVisible());
        QCOMPARE(f.state(), 2);
        QVERIFY(f.nav->isEditing());
        QCOMPARE(f.form->EdtCode->text(), code);
        QCOMPARE(w.storedCode(1), QString("O001"));
        // Put right (or the other user done), the same edit saves.
        if (busy) {
            w.otherRuns("COMMIT");
            w.savesAs(code);
            return;
        }
        f.form->EdtCode->setFocus();
        f.form->EdtCode->selectAll();
        f.type("N100");
        w.savesAs("N100");
    }

    // Whatever the database refuses a save for, the box reads in Chinese and carries none
    // of the engine's or the driver's words (those go to the log): a constraint, a table or
    // a column another program dropped, a connection really closed (which ends the program).
    void aDatabaseRefusalReadsInChinese_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("ends");       // the program ends: the main window closes
        QTest::addColumn<bool>("keepsEdit");  // refused by the save's own statement: still editing
        QTest::newRow("constraint violated") << "constraint" << "资料违反数据库的限制，未能储存" << false << true;
        QTest::newRow("table dropped by another program")
            << "DROP TABLE ORDERS" << "数据库结构不符（缺少资料表或栏位），未能完成，请联系管理员" << false << true;
        // The save's statement does not name the column: the read after it meets the change.
        QTest::newRow("column dropped by another program")
            << "ALTER TABLE ORDERS DROP COLUMN NOTE" << "数据库结构不符（缺少资料表或栏位），未能完成，请联系管理员" << false
            << false;
        QTest::newRow("connection closed") << "closed" << "连接服务器失败！程序将关闭，请联系管理员或稍后再试。" << true
                                           << false;
    }
    void aDatabaseRefusalReadsInChinese()
    {
        QFETCH(QString, failure);
        QFETCH(QString, box);
        QFETCH(bool, ends);
        QFETCH(bool, keepsEdit);
        MainWindowOrders w;
        NavOrdersFixture &f = w.f;
        QVERIFY(w.ready());
        w.editCode(failure == "constraint" ? "O002" : "R100");
        if (failure == "constraint")
            w.otherRuns("CREATE UNIQUE INDEX ORDERS_CODE ON ORDERS (CODE)");
        else if (failure == "closed")
            QSqlDatabase::database(QStringLiteral("TOVIN"), false).close();
        else
            w.otherRuns(failure);
        f.key(Qt::Key_F7);
        const QStringList boxes = f.takeBoxes();
        QVERIFY2(boxes.size() == 1 && boxes.first().contains(box), qPrintable(boxes.join(" | ")));
        static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{3,}"));
        QVERIFY2(!boxes.first().contains(latinWord), qPrintable(boxes.first()));
        if (ends) {
            QTRY_VERIFY(!w.main.isVisible());
            return;
        }
        QVERIFY(w.main.isVisible());
        if (keepsEdit) {
            QCOMPARE(f.state(), 2);
            QVERIFY(f.nav->isEditing());
        }
    }

    // Another user's save holds the write lock for a moment: the save waits for it and
    // then saves, on the rows as that user left them.
    void aSaveWaitsForAnotherUsersSave()
    {
        MainWindowOrders w;
        NavOrdersFixture &f = w.f;
        QVERIFY(w.ready());
        w.editCode("W100");
        AnotherWriter other(f.fx.database()->connection().databaseName(),
                            "UPDATE ORDERS SET NOTE='另一张' WHERE CODE='O002'");
        other.commitAfter(200);
        w.savesAs("W100");
        QVERIFY(other.finish());
        QCOMPARE(f.fx.value("SELECT NOTE FROM ORDERS WHERE CODE='O002'").toString(), QString("另一张"));
        QVERIFY(w.main.isVisible());
    }

    // The connection really closes under the form, the catalogue file is removed while
    // the program runs (SQLite, in WAL mode, would go on writing into the unlinked file
    // without an error), or the file and its WAL are overwritten with garbage: the program
    // ends, and says so once however often the user tries again before the main window
    // has closed.
    void aLostConnectionClosesTheMainWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("connection closed") << "closed";
        QTest::newRow("file removed") << "removed";
        QTest::newRow("file, wal and shm removed") << "removed all";
        // The clause grids read the document's clauses again after the save: they meet the
        // broken file first, and leave the telling to the one box that ends the program.
        QTest::newRow("file and wal overwritten with garbage") << "garbage";
    }
    void aLostConnectionClosesTheMainWindow()
    {
        QFETCH(QString, how);
        MainWindowOrders w;
        NavOrdersFixture &f = w.f;
        QVERIFY(w.ready());
        w.editCode("G100");
        const QString file = f.fx.database()->connection().databaseName();
        if (how == "closed") {
            QSqlDatabase::database(QStringLiteral("TOVIN"), false).close();
        } else if (how == "garbage") {
            for (const QString &name : {file, file + "-wal"}) {
                QFile g(name);
                QVERIFY(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
                QCOMPARE(g.write(QByteArray(65536, 'G')), qint64(65536));
            }
        } else {
            QCOMPARE(f.fx.value("PRAGMA journal_mode").toString().toLower(), QString("wal"));
            QVERIFY(QFile::remove(file));
            if (how == "removed all") {
                QVERIFY(QFile::remove(file + "-wal"));
                QVERIFY(QFile::remove(file + "-shm"));
            }
        }
        f.key(Qt::Key_F7);
        f.key(Qt::Key_F7);
        const QStringList boxes = f.takeBoxes();
        QVERIFY2(boxes == QStringList{"连接服务器失败！程序将关闭，请联系管理员或稍后再试。"}, qPrintable(boxes.join(" | ")));
        QTRY_VERIFY(!w.main.isVisible());
    }

    // A value the column cannot hold as typed is refused by its edit as invalid input (or,
    // for a date, as an invalid date) before anything is saved; the form goes on editing.
    // (Set by code instead, the field refuses it naming itself.)
    void aValueTheColumnCannotHoldIsRefused_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("box");   // a part of the box's text
        QTest::newRow("amount beyond a double") << "amount" << "1e400" << "输入值不合法，请按 Esc 键重新输入!";
        QTest::newRow("amount beyond its precision") << "amount" << "12345678901234567" << "输入值不合法，请按 Esc 键重新输入!";
        QTest::newRow("amount infinite") << "amount" << "inf" << "输入值不合法，请按 Esc 键重新输入!";
        QTest::newRow("five-digit year") << "date" << "99999/1/1" << "无效的日期!";
        QTest::newRow("a fifth digit slipped in") << "date" << "20245/1/1" << "无效的日期!";
    }
    void aValueTheColumnCannotHoldIsRefused()
    {
        QFETCH(QString, editor);
        QFETCH(QString, typed);
        QFETCH(QString, box);
        MainWindowOrders w;
        NavOrdersFixture &f = w.f;
        QVERIFY(w.ready());
        const QString before = f.fx.value("SELECT AMOUNT || '|' || ORDDATE FROM ORDERS WHERE ERI=?",
                                          {OrdersProcess::orderERI(1)}).toString();
        f.key(Qt::Key_F3);
        QCOMPARE(f.state(), 2);
        QWidget *edit = editor == "amount" ? static_cast<QWidget *>(f.form->EdtAmount)
                                           : static_cast<QWidget *>(f.form->EdtDate);
        edit->setFocus();
        f.key(Qt::Key_A, Qt::ControlModifier);
        f.type(typed);
        QCOMPARE(static_cast<QLineEdit *>(edit)->text(), typed);
        f.key(Qt::Key_F7);
        // The editor refuses the value as the focus leaves it.
        QTRY_VERIFY(!f.boxes.requests.isEmpty());
        const QStringList boxes = f.takeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(box), qPrintable(boxes.first()));
        QCOMPARE(f.state(), 2);
        QVERIFY(w.main.isVisible());
        QCOMPARE(f.fx.value("SELECT AMOUNT || '|' || ORDDATE FROM ORDERS WHERE ERI=?", {OrdersProcess::orderERI(1)})
                     .toString(),
                 before);
    }

    // The delete check's definition blanked while the program runs, after a delete that
    // read it: the next delete reads it again and, the definition being unreadable,
    // refuses as it does when the program starts with a blank file.
    void aDeleteCheckDefinitionBlankedWhileRunningRefusesDeletes_data()
    {
        QTest::addColumn<QByteArray>("first"); // the file at the first delete; null: none
        QTest::newRow("no file at first") << QByteArray();
        QTest::newRow("a definition at first") << QByteArray("<P_CHKRI><CUSTOMER/></P_CHKRI>");
    }
    void aDeleteCheckDefinitionBlankedWhileRunningRefusesDeletes()
    {
        QFETCH(QByteArray, first);
        MainWindowOrders w;
        NavOrdersFixture &f = w.f;
        QVERIFY(w.ready());
        DBUtil()->SetActiveRI(true);
        QFile definition(f.fx.home() + "/Repository/P_CHKRI.xml");
        const auto write = [&definition](const QByteArray &text) {
            QVERIFY(definition.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(definition.write(text), text.size());
            definition.close();
        };
        if (!first.isNull())
            write(first);
        f.key(Qt::Key_F4);
        QCOMPARE(f.takeBoxes(), QStringList{"删除这笔资料吗 ?"});
        QCOMPARE(f.orderCount(), 1);
        write(" \n");
        f.form->EdtCode->setFocus();
        f.key(Qt::Key_F4);
        const QStringList boxes = f.takeBoxes();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.first(), QString("删除这笔资料吗 ?"));
        QVERIFY2(boxes.last().contains("P_CHKRI") && boxes.last().contains("不得删除"), qPrintable(boxes.last()));
        QCOMPARE(f.orderCount(), 1);
        QCOMPARE(f.state(), 1);
        QVERIFY(w.main.isVisible());
    }

    void aChangedRecordIsToldApartFromADeletedOne_data()
    {
        QTest::addColumn<QString>("behind");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("orders");
        QTest::newRow("changed") << "UPDATE ORDERS SET NOTE='别人改的',LASTUPD='250101000000' WHERE CODE='O001'"
                                 << "资料已被其他使用者修改 !" << 2;
        QTest::newRow("changed in the same second") << "UPDATE ORDERS SET CODE='B001' WHERE CODE='O001'"
                                                    << "资料已被其他使用者修改 !" << 2;
        QTest::newRow("deleted") << "DELETE FROM ORDERS WHERE CODE='O001'" << "资料已被删除 !" << 1;
    }
    void aChangedRecordIsToldApartFromADeletedOne()
    {
        QFETCH(QString, behind);
        MainWindowOrders w;
        NavOrdersFixture &f = w.f;
        QVERIFY(w.ready());
        w.editCode("M100");
        w.otherRuns(behind);
        f.key(Qt::Key_F7);
        QFETCH(QString, box);
        QCOMPARE(f.takeBoxes(), QStringList{box});
        QTEST(f.orderCount(), "orders");
        // Nothing of the edit was written; the form shows what the database holds.
        QCOMPARE(f.fx.value("SELECT COUNT(*) FROM ORDERS WHERE CODE='M100'").toInt(), 0);
        QCOMPARE(f.state(), 1);
        QVERIFY(w.main.isVisible());
    }
};

int main(int argc, char **argv)
{
    KxnApplication app(argc, argv);
    TestOrderSaveFailures test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ordersavefailures.moc"
