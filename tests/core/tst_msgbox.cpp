// Framework message boxes: button sets, text rules, modes, countdown, slide and progress box.
#include "framework/core/boxes/Gradbtn.h"
#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/boxes/fmMsgBox.h"
#include "framework/core/boxes/KxColorUtil.h"
#include "tests/support/FixedClock.h"
#include "tests/support/RenderedContrast.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvMessage.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

namespace {

// Runs action on the message box once it is the active modal window.
void whenBoxShown(std::function<void(TFormMsgBox *)> action)
{
    // The box is shown by a modal call that blocks the test until it closes, so the action must
    // run from the event loop inside that call; a 5 ms poll finds the box.
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        // Other modal widgets are ignored; the timer stops and deletes itself on the first hit, so
        // the action runs once.
        if (auto *box = qobject_cast<TFormMsgBox *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            action(box);
        }
    });
    poll->start();
}

} // namespace

class TestMsgBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test and restores the shared globals: no auto-answer, answer 6, top-most
    // boxes and fast timing (5 ms ticks, 1 ms slide steps), so count-downs and slides finish
    // quickly; the text lookup is cleared so one test's lambda does not reach the next.
    void init()
    {
        KxEnv::resetFallback();
        MsgBoxAutoAnswer = false;
        MsgBoxAnswer = 6;
        MsgBoxErrorShot = false;
        MsgBoxTopMost = true;
        MsgBoxTiming().tickIntervalMs = 5;
        MsgBoxTiming().slideStepMs = 1;
        SetKxnTextLookup({});
    }

    void buttonTable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<int>>("results");
        // Each code maps to fixed captions and results: 0 OK (1), 1 OK/Cancel (1, 2), 2
        // Abort/Retry/Ignore (3, 4, 5), 3 Yes/No/Cancel (6, 7, 2), 4 Yes/No (6, 7), 5 Retry/Cancel
        // (4, 2), 256 Cancel alone (2); -1 and 6 give no buttons.
        QTest::newRow("0") << 0 << QStringList{"确 定"} << QList<int>{1};
        QTest::newRow("1") << 1 << QStringList{"确 定", "取 消"} << QList<int>{1, 2};
        QTest::newRow("2") << 2 << QStringList{"放 弃", "重 试", "忽 略"} << QList<int>{3, 4, 5};
        QTest::newRow("3") << 3 << QStringList{"是", "否", "取 消"} << QList<int>{6, 7, 2};
        QTest::newRow("4") << 4 << QStringList{"是", "否"} << QList<int>{6, 7};
        QTest::newRow("5") << 5 << QStringList{"重 试", "取 消"} << QList<int>{4, 2};
        QTest::newRow("256") << 256 << QStringList{"取 消"} << QList<int>{2};
        QTest::newRow("-1") << -1 << QStringList{} << QList<int>{};
        QTest::newRow("6") << 6 << QStringList{} << QList<int>{};
    }
    void buttonTable()
    {
        QFETCH(int, code);
        QFETCH(QStringList, captions);
        QFETCH(QList<int>, results);
        std::unique_ptr<KxnMsgBox> box(CreateMsgBox("x", "t", code, 0, 0));
        const auto buttons = box->form()->answerButtons();
        QCOMPARE(box->form()->answerCaptions(), captions);
        QList<int> got;
        int previousLeft = -1;
        for (TGradButton *b : buttons) {
            got << b->modalResult();
            // Every answer button is 62 by 20 at y 18, laid out left to right in result order.
            QCOMPARE(b->size(), QSize(62, 20));
            QCOMPARE(b->y(), 18);
            QVERIFY(b->x() > previousLeft);
            previousLeft = b->x();
        }
        QCOMPARE(got, results);
        // firstResult is the result of the leftmost button, or 1 when there are none; Return and
        // Enter answer with it.
        QCOMPARE(box->form()->firstResult(), results.isEmpty() ? 1 : results.first());
    }

    void buttonLeftInBottomRow()
    {
        // One button in a 381-pixel row sits at 304, so its right edge is 381 - 304 - 62 = 15
        // pixels from the row's right edge.
        QCOMPARE(TFormMsgBox::answerButtonLeft(381, 1, 0), 304);
        std::unique_ptr<KxnMsgBox> box(CreateMsgBox("x", "t", 0, 0, 0));
        TFormMsgBox *form = box->form();
        form->show();
        // The row is the form's width less one border on each side, so widening the form by two
        // borders gives a 381-pixel row.
        form->resize(381 + 2 * TFormMsgBox::BorderWidth, form->height());
        auto *row = form->findChild<QWidget *>("KxnPanelOp");
        QCOMPARE(row->width(), 381);
        QCOMPARE(form->answerButtons().first()->x(), 304);
        // three buttons 2 pixels apart, the last 13 pixels from the right edge
        box->setButtons(3);
        const auto b = form->answerButtons();
        QCOMPARE(b[1]->x() - (b[0]->x() + b[0]->width()), 2);
        QCOMPARE(row->width() - (b[2]->x() + b[2]->width()), 15);
    }

    void textRules_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        // In message text '&' becomes CR LF, and a leading "~~" is dropped while '&' is still
        // applied; "@@" followed by a whole number is looked up, a missing entry shows as empty,
        // and anything else after "@@" stays as written.
        QTest::newRow("ampersand") << "a&b" << "a\r\nb";
        QTest::newRow("literal") << "~~a&b" << "a\r\nb";
        QTest::newRow("plain") << "hello" << "hello";
        QTest::newRow("lookup") << "@@12" << "十二号讯息";
        QTest::newRow("lookup missing") << "@@13" << "";
        QTest::newRow("not a number") << "@@abc" << "@@abc";
        QTest::newRow("number then text") << "@@1&x" << "@@1\r\nx";
        QTest::newRow("bare marker") << "@@" << "@@";
    }
    void textRules()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        // The lookup knows only number 12; any other number returns nullopt, which shows as empty
        // text.
        SetKxnTextLookup([](int w) -> std::optional<QString> {
            if (w == 12)
                return QStringLiteral("十二号讯息");
            return std::nullopt;
        });
        std::unique_ptr<KxnMsgBox> box(CreateMsgBox(raw, "t", 0, 0, 0));
        QCOMPARE(box->form()->msgText(), shown);
        auto *label = box->form()->findChild<QLabel *>("LabelMsg");
        // The label shows LF where msgText keeps CR LF, and the shadow label repeats the same
        // text.
        QCOMPARE(label->text(), QString(shown).replace("\r\n", "\n"));
        QCOMPARE(box->form()->findChild<QLabel *>("LabelMsgShadow")->text(), label->text());
    }

    void twoLinesMakeTheLabelTaller()
    {
        std::unique_ptr<KxnMsgBox> one(CreateMsgBox("ab", "t", 0, 0, 0));
        std::unique_ptr<KxnMsgBox> two(CreateMsgBox("a&b", "t", 0, 0, 0));
        QVERIFY(two->form()->findChild<QLabel *>("LabelMsg")->height()
                > one->form()->findChild<QLabel *>("LabelMsg")->height());
    }

    void windowSize()
    {
        std::unique_ptr<KxnMsgBox> small(CreateMsgBox("x", "t", 0, 0, 0));
        // A short message keeps the minimum size of 360 by 230.
        QCOMPARE(small->form()->size(), QSize(360, 230));
        const QString longLine(120, QChar(u'长'));
        QString tall;
        for (int i = 0; i < 20; ++i)
            tall += QStringLiteral("line&");
        // A 120-character line plus twenty more lines exceeds the minimum, so the size follows the
        // label's size hint plus fixed parts: the logo and 90 across; the kind row, answer row,
        // banner and 60 down.
        std::unique_ptr<KxnMsgBox> wide(CreateMsgBox(longLine + "&" + tall, "t", 0, 0, 0));
        const QSize label = wide->form()->findChild<QLabel *>("LabelMsg")->sizeHint();
        QCOMPARE(wide->form()->width(), label.width() + TFormMsgBox::LogoWidth + 90);
        QCOMPARE(wide->form()->height(), label.height() + TFormMsgBox::KindRowHeight + TFormMsgBox::OpRowHeight
                                              + TFormMsgBox::BannerHeight + 60);
    }

    void titleRules_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        // An empty title falls back to the environment's system name, set to "QUORMSG" below; in
        // titles "~~" keeps the rest literal, so '&' stays.
        QTest::newRow("empty") << "" << "QUORMSG";
        QTest::newRow("literal") << "~~a&b" << "a&b";
        QTest::newRow("lookup") << "@@7" << "七";
        QTest::newRow("not a number") << "@@x" << "@@x";
        QTest::newRow("plain") << "提示" << "提示";
        // Every label is plain text, so markup in the title is shown as written.
        QTest::newRow("markup shown as written") << "<b>错误</b> a < b" << "<b>错误</b> a < b";
    }
    void titleRules()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        KxEnv::fallback().system = "QUORMSG";
        SetKxnTextLookup([](int w) -> std::optional<QString> { return w == 7 ? std::optional<QString>("七") : std::nullopt; });
        std::unique_ptr<KxnMsgBox> box(CreateMsgBox("x", raw, 0, 0, 0));
        QCOMPARE(box->form()->title(), shown);
        QCOMPARE(box->form()->findChild<QLabel *>("LabelTitle")->text(), shown);
        // The banner shows the title followed by three blanks.
        QCOMPARE(box->form()->findChild<QLabel *>("KxnPanelBnr")->text(), shown + "   ");
        QCOMPARE(box->form()->findChild<QLabel *>("KxnPanelBnr")->textFormat(), Qt::PlainText);
        QCOMPARE(box->form()->findChild<QLabel *>("LabelTitle")->textFormat(), Qt::PlainText);
        QCOMPARE(box->form()->findChild<QLabel *>("LabelMsg")->textFormat(), Qt::PlainText);
    }

    void autoAnswerSkipsMessagesButNotErrors()
    {
        // The recorder takes the place of the real box and answers with 2, which the error call
        // below returns.
        KxMsgBoxRecorder sink(2);
        MsgBoxAutoAnswer = true;
        // With auto-answer on, messages and warnings return MsgBoxAnswer (6) without reaching the
        // sink; an error still reaches it, with '&' turned into CR LF and the OK/Cancel captions
        // of code 1.
        QCOMPARE(ShowKxnMessage("m", "", 3, 0), 6);
        QCOMPARE(ShowKxnWarning("w", "", 3, 0), 6);
        QCOMPARE(sink.requests.size(), 0);
        QCOMPARE(ShowKxnError("e&f", "", 1, 0), 2);
        QCOMPARE(sink.requests.size(), 1);
        QCOMPARE(sink.requests[0].kind, 2);
        QCOMPARE(sink.requests[0].text, QString("e\r\nf"));
        QCOMPARE(sink.requests[0].captions, (QStringList{"确 定", "取 消"}));
        // The flag is still set after the error, so the error path leaves auto-answer as it found
        // it.
        QVERIFY(MsgBoxAutoAnswer);
    }

    void autoAnswerComesBackAfterAnException()
    {
        KxMsgBoxRecorder sink;
        // The sink throws from inside ShowKxnError; MsgBoxAutoAnswer must still be true
        // afterwards, so the flag comes back on the exception path too.
        sink.answerWith = [](const KxMsgBoxRequest &) -> int { throw std::runtime_error("boom"); };
        MsgBoxAutoAnswer = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ShowKxnError("e"));
        QVERIFY(MsgBoxAutoAnswer);
    }

    void daemonMode()
    {
        KxMsgBoxRecorder sink(7);
        KxEnv::fallback().runAsDaemon = true;
        // In daemon mode messages and warnings return 1 without reaching the sink, and an error
        // throws KxnMsgBoxError carrying its text, also as UTF-8 through what().
        QCOMPARE(ShowKxnMessage("m", "", 4, 0), 1);
        QCOMPARE(ShowKxnWarning("w", "", 4, 0), 1);
        try {
            ShowKxnError("数据库错误", "", 0, 0);
            QFAIL("no exception");
        } catch (const KxnMsgBoxError &e) {
            QCOMPARE(e.text(), QString("数据库错误"));
            QCOMPARE(QString::fromUtf8(e.what()), QString("数据库错误"));
        }
        QCOMPARE(sink.requests.size(), 0);
        // no answer buttons in daemon mode
        std::unique_ptr<KxnMsgBox> box(CreateMsgBox("x", "t", 3, 0, 0));
        QVERIFY(box->form()->answerButtons().isEmpty());
    }

    void unattendedErrorsAreLogged()
    {
        KxMsgBoxRecorder sink;
        QStringList logged;
        // When unattended, the error text goes to the log writer, and the box still reaches the
        // sink with a 3000 ms time-out, so it closes by itself.
        SetKxnDebugLogWriter([&](const QString &t) { logged << t; });
        KxEnv::fallback().isUnattended = true;
        ShowKxnError("bad");
        SetKxnDebugLogWriter({});
        QCOMPARE(logged, QStringList{"bad"});
        QCOMPARE(sink.requests.size(), 1);
        QCOMPARE(sink.requests[0].timeoutMs, 3000);
    }

    void clickingAButtonAnswers()
    {
        // Button 1 of code 3 is No, so the call returns 7 and no modal widget is left.
        whenBoxShown([](TFormMsgBox *box) { QTest::mouseClick(box->answerButtons().at(1), Qt::LeftButton); });
        QCOMPARE(ShowKxnMessage("是否继续?", "", 3, 0), 7);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void enterGivesTheFirstResult()
    {
        // Return and Enter both answer with the first result: 6 for Yes/No, and 1 for code -1,
        // which has no buttons.
        whenBoxShown([](TFormMsgBox *box) { QTest::keyClick(box, Qt::Key_Return); });
        QCOMPARE(ShowKxnWarning("w", "", 4, 0), 6);
        whenBoxShown([](TFormMsgBox *box) { QTest::keyClick(box, Qt::Key_Enter); });
        QCOMPARE(ShowKxnMessage("w", "", -1, 0), 1);
    }

    // The box's buttons are speed buttons: they never take the keyboard focus, so
    // Space cannot press a kind button (which writes the error report) or an answer.
    void keysNeverPressAButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("result");
        QTest::newRow("space, yes/no") << int(Qt::Key_Space) << 4 << 6;
        QTest::newRow("space, retry/cancel") << int(Qt::Key_Space) << 5 << 4;
        // Tab would usually move focus onto a button; result 6 shows that Return still gave the
        // first result and nothing was pressed.
        QTest::newRow("tab then space") << int(Qt::Key_Tab) << 3 << 6;
    }
    void keysNeverPressAButton()
    {
        QFETCH(int, key);
        QFETCH(int, code);
        QFETCH(int, result);
        QTemporaryDir dir;
        // The system path points into a temporary folder, so any error report lands there; the
        // counter must stay at zero.
        KxEnv::fallback().systemPath = dir.path() + "/";
        int reports = 0;
        bool buttonFocused = false;
        whenBoxShown([&](TFormMsgBox *box) {
            QObject::connect(box, &TFormMsgBox::errorReportWritten, [&] { ++reports; });
            const auto press = [box](int k) {
                // Keys go to whichever widget holds focus, falling back to the box, so a focused
                // button would receive them.
                QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
                QTest::keyClick(target, Qt::Key(k));
            };
            press(key);
            press(Qt::Key_Space);
            // Checked after Tab and Space have been sent and before Return closes the box.
            buttonFocused = qobject_cast<TGradButton *>(QApplication::focusWidget()) != nullptr;
            press(Qt::Key_Return);
        });
        QCOMPARE(ShowKxnMessage("m", "", code, 0), result);
        QVERIFY(!buttonFocused);
        QCOMPARE(reports, 0);
    }

    void timeOutClosesTheBox_data()
    {
        QTest::addColumn<int>("slide");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("result");
        // slide 0 centres the box and 1 slides it in; on time-out the box answers with its first
        // result (6, 1 or 4).
        QTest::newRow("centred, yes/no") << 0 << 4 << 6;
        QTest::newRow("centred, no buttons") << 0 << -1 << 1;
        QTest::newRow("slide, retry/cancel") << 1 << 5 << 4;
    }
    void timeOutClosesTheBox()
    {
        QFETCH(int, slide);
        QFETCH(int, code);
        QFETCH(int, result);
        KxEnv::fallback().isSlideMsgBox = slide;
        QList<int> gauge;
        whenBoxShown([&](TFormMsgBox *box) {
            auto *g = box->findChild<QProgressBar *>("Gauge1");
            // Connected as soon as the box is shown, so every value of the count-down is
            // collected.
            QObject::connect(g, &QProgressBar::valueChanged, [&](int v) { gauge << v; });
        });
        QCOMPARE(ShowKxnMessage("m", "", code, 500), result);
        // 100 ms a tick against 500 ms: 80, 60, 40, 20, then 0 on closing
        QCOMPARE(gauge.last(), 0);
        QVERIFY(gauge.contains(20));
    }

    void slidingBoxCountsDownOnlyOnceSlidIn()
    {
        KxEnv::fallback().isSlideMsgBox = 1;
        // Slide steps of 15 ms make the slide last longer than the 200 ms time-out.
        MsgBoxTiming().slideStepMs = 15;
        // Samples of the box while it lives: (at rest in its corner, counting down).
        QList<QPair<bool, bool>> samples;
        QTimer sampler;
        sampler.setInterval(2);
        // Every 2 ms a sample records whether the box's bottom edge is on the work area's bottom
        // and whether it is counting down.
        connect(&sampler, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<TFormMsgBox *>(QApplication::activeModalWidget())) {
                const QRect wa = box->screen()->availableGeometry();
                samples << qMakePair(box->y() + box->height() == wa.y() + wa.height(), box->isCountingDown());
            }
        });
        sampler.start();
        QCOMPARE(ShowKxnMessage("m", "", 0, 200), 1);
        sampler.stop();
        QVERIFY(samples.size() > 5);
        // Sliding takes longer than the time-out, and yet the box closed by its countdown:
        // the countdown ran only once the box had come to rest.
        QVERIFY(!samples.first().first);
        QVERIFY(!samples.first().second);
        bool countedAtRest = false;
        for (const auto &s : samples) {
            // No sample may show counting down before the box is at rest.
            QVERIFY(s.first || !s.second);
            countedAtRest = countedAtRest || (s.first && s.second);
        }
        QVERIFY(countedAtRest);
    }

    void unattendedBoxesCloseThemselves()
    {
        KxEnv::fallback().isUnattended = true;
        int seenTimeOut = 0;
        // Code 1 with time-out 0 would wait for an answer; unattended mode gives it 3000 ms, so it
        // closes itself with result 1.
        whenBoxShown([&](TFormMsgBox *box) { seenTimeOut = box->timeOut(); });
        QCOMPARE(ShowKxnMessage("m", "", 1, 0), 1);
        QCOMPARE(seenTimeOut, 3000);
    }

    void slideModeEndsAtTheWorkAreaCorner()
    {
        KxEnv::fallback().isSlideMsgBox = 1;
        QRect where;
        whenBoxShown([&](TFormMsgBox *box) {
            const QRect wa = box->screen()->availableGeometry();
            // The slide ends with the box's bottom-right corner on the work area's bottom-right
            // corner; the wait allows up to 5 s.
            QTRY_COMPARE_WITH_TIMEOUT(box->y() + box->height(), wa.y() + wa.height(), 5000);
            where = box->geometry();
            QCOMPARE(box->x() + box->width(), wa.x() + wa.width());
            // Clicking OK ends the modal call so the test can go on.
            QTest::mouseClick(box->answerButtons().first(), Qt::LeftButton);
        });
        QCOMPARE(ShowKxnMessage("m", "", 0, 0), 1);
        QVERIFY(where.isValid());
    }

    void progressBoxSlidesInAndOut()
    {
        KxEnv::fallback().isSlideMsgBox = 1;
        // ShowKxnProgress returns at once; even in slide mode the form is gone by the time
        // CloseKxnProgress returns, as the QPointer shows.
        KxnMsgBox *box = ShowKxnProgress("p", "");
        TFormMsgBox *form = box->form();
        const QRect wa = form->screen()->availableGeometry();
        QTRY_COMPARE_WITH_TIMEOUT(form->y() + form->height(), wa.y() + wa.height(), 5000);
        QPointer<TFormMsgBox> watch(form);
        CloseKxnProgress();
        QVERIFY(!watch);
    }

    void bannerDragsTheWindow()
    {
        std::unique_ptr<KxnMsgBox> box(CreateMsgBox("x", "t", 0, 0, 0));
        TFormMsgBox *form = box->form();
        form->show();
        form->move(100, 100);
        auto *banner = form->findChild<QLabel *>("KxnPanelBnr");
        const QPoint start(200, 10);
        // The press is at (200, 10) in banner coordinates and the move is 30, 40 further in global
        // coordinates; the form at (100, 100) follows to (130, 140), so the drag works from global
        // positions.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(start), QPointF(banner->mapToGlobal(start)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(banner, &press);
        const QPoint to = banner->mapToGlobal(start) + QPoint(30, 40);
        QMouseEvent move(QEvent::MouseMove, QPointF(start), QPointF(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(banner, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(start), QPointF(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(banner, &release);
        QCOMPARE(form->pos(), QPoint(130, 140));
    }

    void fewColoursUseFlatColours()
    {
        // A colour depth of 256 switches to flat colours: the gradient area and logo are hidden,
        // and buttons are silver (192, 192, 192) with black text.
        KxEnv::fallback().colorDepth = 256;
        std::unique_ptr<KxnMsgBox> box(CreateMsgBox("x", "t", 1, 0, 0));
        TFormMsgBox *form = box->form();
        QVERIFY(form->findChild<QWidget *>("GradientFillMsgArea")->isHidden());
        QVERIFY(form->findChild<QWidget *>("ImageLogo")->isHidden());
        TGradButton *ok = form->answerButtons().first();
        QCOMPARE(ok->faceColor(), QColor(192, 192, 192));
        QCOMPARE(ok->fontColor(), QColor(Qt::black));
        // The current kind reads in black on the flat colour (silver would not).
        QCOMPARE(form->findChild<TGradButton *>("GradButtonMsg")->fontColor(), QColor(Qt::black));
    }

    // Every caption of the box reads at 4.5:1 or better on its fill, on the rendered
    // window and against both ends of its gradient: the three kind tabs (the current one
    // and the greyed ones), the clock and the title in the banner; no caption is dropped.
    void captionsReadAtAA_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("lowColour");
        QTest::newRow("message") << 0 << false;
        QTest::newRow("warning") << 1 << false;
        QTest::newRow("error") << 2 << false;
        QTest::newRow("message, few colours") << 0 << true;
        QTest::newRow("error, few colours") << 2 << true;
    }
    void captionsReadAtAA()
    {
        QFETCH(int, kind);
        QFETCH(bool, lowColour);
        if (lowColour)
            KxEnv::fallback().colorDepth = 256;
        // The clock's text is pinned: a few times of day ("03:00:00") draw their thin digits
        // with no pixel at the full font colour, which the pixel count below would take for
        // a caption that does not read; the colour pairs are checked for every text.
        FixedClock clock(QDateTime(QDate(2024, 5, 2), QTime(10, 24, 38)));
        std::unique_ptr<KxnMsgBox> box(CreateMsgBox("数据将发送短信服务器发送！", "短信发送", 3, 0, kind));
        TFormMsgBox *form = box->form();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QList<QPair<QString, QString>> captions = {{"GradButtonMsg", "讯息"},
                                                         {"GradButtonWrn", "警告"},
                                                         {"GradButtonErr", "错误"},
                                                         {"GradButtonTime", QString()}};
        // Each kind tab and the clock button must be visible, with its known caption or, for the
        // clock, some text.
        for (const auto &[name, caption] : captions) {
            auto *b = form->findChild<TGradButton *>(name);
            QVERIFY(b && b->isVisible());
            if (!caption.isEmpty())
                QCOMPARE(b->text(), caption);
            else
                QVERIFY(!b->text().isEmpty());
            // Inside the button's one-pixel frame: the caption's fill is the gradient there.
            const double rendered = RenderedCaptionContrast(b, b->rect().adjusted(1, 1, -1, -1));
            QVERIFY2(rendered >= kMinTextContrast, qPrintable(name + ": " + QString::number(rendered)));
            // Besides the rendered check, the font colour must reach the ratio against both ends
            // of the gradient, so no part of the fill falls short.
            for (const QColor &fill : {b->faceColor(), b->gradColor()})
                QVERIFY2(ContrastRatio(b->fontColor(), fill) >= kMinTextContrast,
                         qPrintable(name + ": " + QString::number(ContrastRatio(b->fontColor(), fill))));
        }
        // The title stands right-aligned in the banner: measured on its right part, and
        // the gradient's lightest column there against the title's white. (With few
        // colours the banner is the flat palette's teal with yellow text.)
        auto *banner = form->findChild<QLabel *>("KxnPanelBnr");
        QVERIFY(banner->text().contains("短信发送"));
        if (!lowColour) {
            // Only the right half is measured, because the title is right-aligned there.
            const QRect titleArea(banner->width() / 2, 0, banner->width() / 2, banner->height());
            const double title = RenderedCaptionContrast(banner, titleArea);
            QVERIFY2(title >= kMinTextContrast, qPrintable(QString::number(title)));
            const QColor lightest = banner->grab().toImage().pixelColor(banner->width() - 2, 2);
            QVERIFY2(ContrastRatio(Qt::white, lightest) >= kMinTextContrast, qPrintable(lightest.name()));
        }
    }

    void kindHighlight()
    {
        // Kind 2 is error: its tab takes the error colour, the others the greyed colour, and its
        // tooltip offers to record the screen.
        std::unique_ptr<KxnMsgBox> box(CreateMsgBox("x", "t", 0, 0, 2));
        auto *err = box->form()->findChild<TGradButton *>("GradButtonErr");
        auto *msg = box->form()->findChild<TGradButton *>("GradButtonMsg");
        QCOMPARE(err->fontColor(), TFormMsgBox::errorKindColor());
        QCOMPARE(msg->fontColor(), TFormMsgBox::greyedKindColor());
        QCOMPARE(err->toolTip(), QString("纪录此画面"));
        auto *logo = box->form()->findChild<QLabel *>("ImageLogo");
        const QImage errorLogo = logo->pixmap().toImage();
        // setKind(0) swaps the logo and moves the highlight to the message tab, in
        // KxEnv::tcolor(5137716), while the error tab turns greyed.
        box->setKind(0);
        QVERIFY(logo->pixmap().toImage() != errorLogo);
        QCOMPARE(msg->fontColor(), KxEnv::tcolor(5137716));
        QCOMPARE(err->fontColor(), TFormMsgBox::greyedKindColor());
    }

    void progressBox()
    {
        KxMsgBoxRecorder sink;
        // A second call reuses the open progress box and replaces its text; each call still
        // reaches the sink, marked as progress.
        KxnMsgBox *first = ShowKxnProgress("正在处理 1", "进度");
        KxnMsgBox *again = ShowKxnProgress("正在处理 2", "进度");
        QCOMPARE(again, first);
        QCOMPARE(KxnProgressBox(), first);
        QCOMPARE(first->form()->msgText(), QString("正在处理 2"));
        QVERIFY(first->form()->answerButtons().isEmpty());
        QCOMPARE(sink.requests.size(), 2);
        QVERIFY(sink.requests[0].progress);
        QPointer<KxnMsgBox> watch(first);
        // CloseKxnProgress deletes the box and clears KxnProgressBox; a second call with nothing
        // open does nothing.
        CloseKxnProgress();
        QVERIFY(!watch);
        QVERIFY(!KxnProgressBox());
        CloseKxnProgress();   // nothing to close
    }

    void readsTheEnvironmentObject()
    {
        QTemporaryDir dir;
        KxnSystemInfoOptions options;
        options.exePath = dir.path() + "/Bin/";
        QDir().mkpath(options.exePath);
        options.isUnattended = true;
        KxnSystemInfo info(options);
        // The installed environment overrides the fallback: its system name becomes the default
        // title, its navigation colour is read back, and RunAsDaemon makes the message return 1
        // without a box.
        info.System = "QUORMSG";
        info.SetColorValue(kxcNav, 0x0000FF);
        info.RunAsDaemon = true;
        SetSysInfo(&info);
        const QString title = TFormMsgBox::resolveTitle(QString());
        const QColor nav = KxEnv::schemeColor(KxEnv::kxcNav);
        const bool daemon = KxEnv::runAsDaemon();
        const int answer = ShowKxnMessage("m", "", 4, 0);
        // The values are read into locals first, so the environment is removed before any
        // comparison can fail and end the test early.
        SetSysInfo(nullptr);
        QCOMPARE(title, QString("QUORMSG"));
        // SetColorValue(kxcNav, 0x0000FF) reads back as pure red, so the stored value holds red in
        // its low byte.
        QCOMPARE(nav, QColor(255, 0, 0));
        QVERIFY(daemon);
        QCOMPARE(answer, 1);
        // With the environment removed, systemName comes from the fallback again.
        QCOMPARE(KxEnv::systemName(), QString("TOVIN"));   // the fallback again
    }

    void environmentMessagesBecomeBoxes()
    {
        KxMsgBoxRecorder sink;
        // The handler turns environment messages into boxes; the scope guard removes it at the
        // end, so later tests do not receive them.
        KxnInstallMessageBoxHandler();
        auto removeHandler = qScopeGuard([] { KxnSetEnvMessageHandler({}); });
        QTemporaryDir dir;
        KxnSystemInfoOptions options;
        options.exePath = dir.path() + "/Bin/";
        QDir().mkpath(options.exePath);
        KxnSystemInfo info(options);
        info.ShowMessage("共享服务器无法连线");
        QVERIFY(!sink.requests.isEmpty());
        QCOMPARE(sink.requests.last().text, QString("共享服务器无法连线"));
        QCOMPARE(sink.requests.last().kind, int(kxmkMessage));
        // A share-server transfer's progress becomes the shared progress box.
        QCOMPARE(KxnEnvNotify({KxnEnvMessage::ProgressShow, "传输中", "TOVIN"}), 1);
        QVERIFY(KxnProgressBox());
        QVERIFY(sink.requests.last().progress);
        KxnEnvNotify({KxnEnvMessage::ProgressClose, {}, {}});
        QVERIFY(!KxnProgressBox());
    }

    // The framework's Windows font names resolve to an installed font with Chinese
    // glyphs, so no text of a box is drawn as empty squares.
    void chineseFontNames_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("cjkFirst");
        QTest::newRow("宋体") << "宋体" << true;
        QTest::newRow("楷体_GB2312") << "楷体_GB2312" << true;
        QTest::newRow("新细明体") << "新细明体" << true;
        QTest::newRow("SimSun") << "SimSun" << true;
        QTest::newRow("Arial") << "Arial" << false;   // a Latin face first, Chinese behind it
    }
    void chineseFontNames()
    {
        QFETCH(QString, family);
        QFETCH(bool, cjkFirst);
        // Creating a box installs the font name substitutions, so the QFont below resolves through
        // them.
        std::unique_ptr<KxnMsgBox> box(CreateMsgBox("x", "t", 3, 0, 0));   // the box installs the names
        const QFont font(family, 9);
        if (cjkFirst) {
            // For a Chinese family name, the resolved font itself must hold the glyph.
            const QString resolved = QFontInfo(font).family();
            QVERIFY2(QFontMetrics(font).inFont(QChar(u'讯')), qPrintable(resolved));
        }
        QTextLayout layout(QStringLiteral("讯息警告错误确 定取 消是否重 试放 弃忽 略纪录此画面"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            for (quint32 g : run.glyphIndexes()) {
                // Every character of the captions must map to a real glyph somewhere in the
                // fallback chain.
                QVERIFY2(g != 0, qPrintable(run.rawFont().familyName()));   // 0: the empty box
                ++glyphs;
            }
        }
        QVERIFY(glyphs > 0);
    }

    void progressBoxShowsWithoutWaiting()
    {
        // The progress box is visible right after the call and is not modal; with MsgBoxTopMost it
        // stays on top, and it is frameless.
        KxnMsgBox *box = ShowKxnProgress("p", "");
        QVERIFY(box->form()->isVisible());
        QVERIFY(!box->form()->isModal());
        QVERIFY(box->form()->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(box->form()->windowFlags() & Qt::FramelessWindowHint);
        CloseKxnProgress();
        // without MsgBoxTopMost a box without buttons is an ordinary window
        MsgBoxTopMost = false;
        box = ShowKxnProgress("p", "");
        QVERIFY(!(box->form()->windowFlags() & Qt::WindowStaysOnTopHint));
        CloseKxnProgress();
    }
};

QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
