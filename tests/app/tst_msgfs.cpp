/*
 * Exercises the SMS sending form TMsgFSFrm against a temporary catalogue opened as con1, with the
 * EVENTS table made afresh before each test. init runs before every test and installs a KxnERI
 * generator as the default; cleanup runs after every test and removes it. The tests drive the form
 * through its navigator buttons, the same path a user takes, and read queued rows back with SQL.
 * Message boxes are caught by a KxMsgBoxRecorder rather than shown, so their text, kind, buttons
 * and time-out can be compared.
 */
#include <QtTest>

#include "app/EventsQueue.h"
#include "app/MsgFS.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/boxes/fmMsgBox.h"
#include "framework/ui/controls/KXMemo.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "tests/app/SmsCatalogues.h"
#include "tests/support/FixedClock.h"
#include "tests/support/RenderedContrast.h"
#include "tests/support/TempCatalogue.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <memory>

using namespace SmsCatalogues;

namespace {

// Text of the box each successful send shows; nothingQueued also checks that no failure box shows
// it.
const QString kQueued = QStringLiteral("数据将发送短信服务器发送！");

// Reads back every EVENTS row through the con1 connection opened in init, in ERI order, as seven
// strings in the column order of the SELECT, so index 0 is the identifier and mid(1) is the rest.
QList<QStringList> queuedRows()
{
    QList<QStringList> rows;
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("con1")));
    q.exec(QStringLiteral("SELECT ERI,MSGPHONE,CONTENT,SNDDB,DESCRIPTION,SENDMSG,NEEDSHTMSG FROM EVENTS ORDER BY ERI"));
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < 7; ++i)
            row << q.value(i).toString();
        rows << row;
    }
    return rows;
}

// Presses a navigator button found by its name. If the button is missing, QVERIFY records the
// failure and returns from this helper only, so the calling test carries on.
void click(TMsgFSFrm *form, const char *name)
{
    KxnNavigatorBtn *button = form->KxnNavigator1->FindButton(QString::fromLatin1(name));
    QVERIFY(button);
    button->click();
}

} // namespace

class TestMsgFS : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempCatalogue> m_cat;
    // Installed as the default generator in init and removed in cleanup, so each test works on a
    // fresh generator.
    std::unique_ptr<KxnERI> m_eri;
    // Lives as long as the test object, so every test's generator points at the same control file
    // path in one folder.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void init()
    {
        m_cat = std::make_unique<TempCatalogue>();
        m_cat->open(QStringLiteral("TOVIN"), QStringLiteral("con1"));
        // Each test starts from an empty EVENTS table, which eventCount and queuedRows count on.
        exec(QStringLiteral("con1"), eventsDdl);
        // The framework's generator on a control file of its own.
        m_eri = std::make_unique<KxnERI>();
        m_eri->SetShareMode(0);
        m_eri->SetCtlFileName(m_dir.filePath(QStringLiteral("TOVIN.seq")));
        SetDefaultERI(m_eri.get());
    }

    void cleanup()
    {
        // The default is cleared before the generator is freed, so no default points at a deleted
        // object; the connection is then closed before the catalogue it uses is freed.
        SetDefaultERI(nullptr);
        m_eri.reset();
        close();
        m_cat.reset();
    }

    void look()
    {
        TMsgFSFrm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("短信发送"));
        QCOMPARE(form.lbl1->text(), QStringLiteral("手机号"));
        QVERIFY(form.edt1->text().isEmpty());
        QVERIFY(form.M1->toPlainText().isEmpty());
        // Entries are NAME=caption; FindButton below looks buttons up by the part before the sign.
        QCOMPARE(form.KxnNavigator1->useButtons(), QStringList({"SEND=发送", "CLOSE=退出"}));
        QVERIFY(!form.KxnNavigator1->isVertical());
        KxnNavigatorBtn *send = form.KxnNavigator1->FindButton("SEND");
        QVERIFY(send);
        QCOMPARE(send->text(), QStringLiteral("发送"));
        QCOMPARE(send->size(), QSize(54, 32));
        QCOMPARE(send->fontColor(), QColor(Qt::white));
        QCOMPARE(form.KxnNavigator1->FindButton("CLOSE")->text(), QStringLiteral("退出"));
        QCOMPARE(form.KxnNavigator1->color(), QColor(0xD4, 0xD0, 0xC8));   // 13160660
        QVERIFY(form.M1->styleSheet().contains(QColor(0x00, 0x28, 0x40).name()));   // 4204544
    }

    // White captions on the light grey tool bar would not be read: they are drawn in the
    // scheme's dark caption colour, measured on the rendered buttons.
    void toolbarCaptionsAreReadable()
    {
        TMsgFSFrm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (const char *name : {"SEND", "CLOSE"}) {
            KxnNavigatorBtn *b = form.KxnNavigator1->FindButton(QString::fromLatin1(name));
            QVERIFY(b);
            QVERIFY2(RenderedCaptionContrast(b) >= kMinCaptionContrast, name);
        }
    }

    // Two sends queue two rows with different framework identifiers; the window
    // stays open with its text and says each time that the message was queued.
    void sendTwice()
    {
        KxMsgBoxRecorder boxes;
        TMsgFSFrm form;
        form.show();
        // The blanks round the number and the trailing line end of the text are gone from the
        // queued row (see the expected MSGPHONE and CONTENT below) but stay in the widgets.
        form.edt1->setText(QStringLiteral(" 13900000001 "));
        form.M1->setPlainText(QStringLiteral("你好 a&b\r\n"));
        click(&form, "SEND");
        click(&form, "SEND");

        const QList<QStringList> rows = queuedRows();
        QCOMPARE(rows.size(), 2);
        // Two sends in a row must draw two distinct identifiers from the generator.
        QVERIFY(rows[0][0] != rows[1][0]);
        for (const QStringList &row : rows) {
            QVERIFY2(row[0].startsWith(QLatin1String("7PR0000")), qPrintable(row[0]));
            QVERIFY(EventsQueue::isValidEri(row[0]));
            QCOMPARE(row.mid(1), QStringList({"13900000001", "你好 a&b", "", "系统短信", "0", "1"}));
        }
        QCOMPARE(boxes.requests.size(), 2);
        for (const KxMsgBoxRequest &r : boxes.requests) {
            QCOMPARE(r.text, kQueued);
            QCOMPARE(r.kind, int(kxmkMessage));
            QCOMPARE(r.buttons, 0);
            QCOMPARE(r.timeoutMs, 0);
        }
        QVERIFY(form.isVisible());
        QCOMPARE(form.edt1->text(), QStringLiteral(" 13900000001 "));
        // M1 gives line ends back as \n, so the expected text is normalised the same way.
        QCOMPARE(form.M1->toPlainText(), QStringLiteral("你好 a&b\r\n").replace("\r\n", "\n"));
    }

    // Input that could never be sent queues nothing and says what is missing.
    void nothingQueued_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("says");
        QTest::newRow("empty number") << "" << "hello" << int(TMsgFSFrm::QueueResult::NoNumber) << "请输入手机号";
        QTest::newRow("blank number") << " \t" << "hello" << int(TMsgFSFrm::QueueResult::NoNumber) << "请输入手机号";
        QTest::newRow("10 digits") << "1390000000" << "hello" << int(TMsgFSFrm::QueueResult::BadNumber) << "11位";
        QTest::newRow("12 digits") << "139000000012" << "hello" << int(TMsgFSFrm::QueueResult::BadNumber) << "11位";
        QTest::newRow("not digits") << "1390000000a" << "hello" << int(TMsgFSFrm::QueueResult::BadNumber) << "11位";
        QTest::newRow("empty text") << "13900000001" << "" << int(TMsgFSFrm::QueueResult::NoText) << "请输入短信内容";
        QTest::newRow("blank text") << "13900000001" << " \r\n " << int(TMsgFSFrm::QueueResult::NoText) << "请输入短信内容";
    }
    void nothingQueued()
    {
        QFETCH(QString, number);
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(QString, says);
        KxMsgBoxRecorder boxes;
        TMsgFSFrm form;
        form.edt1->setText(number);
        form.M1->setPlainText(text);
        // The direct call returns its result without showing a box: the single box recorded below
        // comes from the SEND click.
        QCOMPARE(int(form.QueueMessage()), result);
        click(&form, "SEND");
        QCOMPARE(eventCount(), 0);
        QCOMPARE(boxes.requests.size(), 1);
        QVERIFY2(boxes.requests[0].text.contains(says), qPrintable(boxes.requests[0].text));
        QVERIFY(!boxes.requests[0].text.contains(kQueued));
        QCOMPARE(boxes.requests[0].kind, int(kxmkWarning));
    }

    // A database error queues nothing and is shown as an error with its cause.
    void databaseError()
    {
        KxMsgBoxRecorder boxes;
        TMsgFSFrm form;
        form.edt1->setText(QStringLiteral("13900000001"));
        form.M1->setPlainText(QStringLiteral("hello"));
        // The table is dropped after the form is built, so only the insert made by the send fails.
        exec(QStringLiteral("con1"), QStringLiteral("DROP TABLE EVENTS"));
        click(&form, "SEND");
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests[0].kind, int(kxmkError));
        QVERIFY2(boxes.requests[0].text.contains("EVENTS"), qPrintable(boxes.requests[0].text));
        QVERIFY(!form.lastError().isEmpty());
    }

    // "退出" closes the window, the owner frees it, and the next one starts empty.
    void closeFreesAndReopensEmpty()
    {
        KxMsgBoxRecorder boxes;
        QWidget owner;
        QStringList seen;
        // Schedules, before ShowModal starts its loop, a zero-delay timer that runs inside that
        // loop: it records what the open form shows, optionally types into it, then presses CLOSE.
        // type is copied into the timer's lambda because operate's parameter is gone when the
        // timer fires.
        auto operate = [&](bool type) {
            QTimer::singleShot(0, [&, type] {
                auto *form = qobject_cast<TMsgFSFrm *>(QApplication::activeModalWidget());
                if (!form)
                    form = owner.findChild<TMsgFSFrm *>();
                QVERIFY(form);
                seen << form->edt1->text() + QLatin1Char('|') + form->M1->toPlainText();
                if (type) {
                    form->edt1->setText(QStringLiteral("13900000001"));
                    form->M1->setPlainText(QStringLiteral("typed"));
                }
                click(form, "CLOSE");
            });
        };
        operate(true);
        QCOMPARE(TMsgFSFrm::ShowModal(&owner), int(QDialog::Rejected));
        QVERIFY(owner.findChildren<TMsgFSFrm *>().isEmpty());
        operate(false);
        TMsgFSFrm::ShowModal(&owner);
        QVERIFY(owner.findChildren<TMsgFSFrm *>().isEmpty());
        // Both windows showed "|", an empty number and text, although the first was typed into
        // before it closed.
        QCOMPARE(seen, QStringList({"|", "|"}));
        QCOMPARE(eventCount(), 0);
        QVERIFY(boxes.requests.isEmpty());
    }

    // The owner going away while the window is open (the program ending) frees it once.
    void ownerFreedWhileOpen()
    {
        auto *owner = new QWidget;
        QPointer<TMsgFSFrm> seen;
        bool found = false;
        // Runs inside ShowModal's loop and deletes the owner while the form is open; the QPointer
        // turns null once the form is freed with it.
        QTimer::singleShot(0, [&] {
            seen = owner->findChild<TMsgFSFrm *>();
            found = !seen.isNull();
            delete owner;
        });
        QCOMPARE(TMsgFSFrm::ShowModal(owner), int(QDialog::Rejected));
        QVERIFY(found);
        QVERIFY(seen.isNull());
    }

    // Share modes 1 and 2 without a repository: the counter runs on the events connection.
    void identifiersOnSeqCount()
    {
        m_eri->SetShareMode(1);
        EventsQueue::prepareIdentifiers(QSqlDatabase::database(QStringLiteral("con1")));
        // Preparing twice must leave a single counter row in SeqCount.
        EventsQueue::prepareIdentifiers(QSqlDatabase::database(QStringLiteral("con1")));   // twice: one row
        QCOMPARE(scalar("con1", "SELECT COUNT(*) FROM SeqCount").toInt(), 1);
        FixedClock clock(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5)));
        const QString a = EventsQueue::newEri();
        const QString b = EventsQueue::newEri();
        QVERIFY(a.startsWith(QLatin1String("7PR0000")));
        QVERIFY(a != b);
        // 1 for the first of the second; the second takes a block of two (2 and 3).
        QCOMPARE(a.right(3), QString("001"));
        QCOMPARE(b.right(3), QString("002"));
        QCOMPARE(scalar("con1", "SELECT SeqCount FROM SeqCount").toInt(), 3);
        // Called through the class, so the setting outlives m_eri; it is reset here so that it
        // does not carry into later tests.
        KxnERI::SetDefaultSeqConnectionName(QString());
    }
};

// QTEST_MAIN builds a QApplication, which the widgets here need.
QTEST_MAIN(TestMsgFS)
#include "tst_msgfs.moc"
