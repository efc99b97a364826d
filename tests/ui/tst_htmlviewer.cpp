/*
 * Checks the HTML viewer, which shows pages from the system's HTML folder and starts a process
 * through the launcher when a PRC: link is clicked. For each test, init() makes a fresh edit
 * fixture, message-box recorder, launcher and viewer and writes two pages into the folder, and
 * cleanup() destroys them in reverse order. Each test loads a page and clicks link text as a user
 * would. It then asks the launcher whether the process opened and the recorder which messages were
 * raised. The tests cover which pages may run links, escaped inserted text, a hot-spot handler
 * that sees a click first, the run right, and a GB18030 page.
 */
#include "tests/ui/support_editfixture.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/ui/controls/KXHtmlViewer.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "framework/ui/launcher/KxnProcess.h"

#include <QDir>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include <memory>

class TestHtmlViewer : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> m_fx;
    std::unique_ptr<KxMsgBoxRecorder> m_boxes;
    std::unique_ptr<KxnLauncher> m_launcher;
    std::unique_ptr<KxnHtmlViewer> m_viewer;

    // Writes content at a path relative to the HTML folder and makes any missing folders; a
    // relative path with ".." lands outside the folder, which the out-of-folder tests rely on.
    void writePage(const QString &relative, const QByteArray &content)
    {
        const QString file = m_fx->sys()->GetHtmlPath() + relative;
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Clicks the text as a user does.
    void clickText(const QString &text)
    {
        QTextCursor c = m_viewer->document()->find(text);
        QVERIFY2(!c.isNull(), qPrintable(text));
        // Puts the cursor one character inside the match so the click point falls within the link
        // text, not on its edge. The click goes to the viewport, which receives a scroll area's
        // mouse input.
        c.setPosition(c.selectionStart() + 1);
        const QPoint at = m_viewer->cursorRect(c).center();
        QTest::mouseClick(m_viewer->viewport(), Qt::LeftButton, {}, at);
    }

    bool hasAnchor(const QString &href) const
    {
        // Looks at each fragment's character format, because an anchor is carried there and does
        // not show in the plain text.
        for (QTextBlock b = m_viewer->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().anchorHref() == href)
                    return true;
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Both class names get a factory that makes a plain widget, so a process of either class
        // has something to create.
        KxClassRegistry::RegisterClass("TEditTestSaleForm", [](QObject *) { return new QWidget; });
        KxClassRegistry::RegisterClass("TEditTestCustForm", [](QObject *) { return new QWidget; });
    }

    void init()
    {
        m_fx = std::make_unique<EditFixture>();
        QVERIFY(m_fx->ready());
        m_boxes = std::make_unique<KxMsgBoxRecorder>();
        m_launcher = std::make_unique<KxnLauncher>();
        // The line editor in one test replaces the description row after the PrcDesc cell. The
        // page has three links: a process link, a search link and a plain link to another page in
        // the same folder.
        writePage("Prc/DbSrh.htm",
                  "<html><body><table>\n"
                  "<tr><td id=\"PrcDesc\">说明</td></tr>\n"
                  "<tr><td>old description</td></tr>\n"
                  "</table>\n"
                  "<p><a href=\"PRC:SALEORD\">销售订单</a></p>\n"
                  "<p><a href=\"IQR:3\">依客户查询</a></p>\n"
                  "<p><a href=\"other.htm\">其他页</a></p>\n"
                  "</body></html>\n");
        writePage("Prc/other.htm", "<html><body><p>第二页</p><a href=\"PRC:SALEORD\">再开订单</a></body></html>");
        m_viewer = std::make_unique<KxnHtmlViewer>();
        m_viewer->resize(500, 300);
        m_viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    }

    void cleanup()
    {
        m_viewer.reset();
        // No host window closes the forms the links opened: they close with the launcher.
        if (m_launcher)
            m_launcher->CloseAll();
        m_launcher.reset();
        m_boxes.reset();
        m_fx.reset();
    }

    void folderPageRunsItsProcessLink()
    {
        QCOMPARE(m_viewer->frameShape(), QFrame::NoFrame);
        // A backslash path is accepted. Of the page's three links only the PRC: one is runnable,
        // and clicking it opens SALEORD non-modal and not transporting, with no message raised.
        QVERIFY(m_viewer->LoadFromHtmlFolder("Prc\\DbSrh.htm"));
        QCOMPARE(m_viewer->RunnableProcesses(), QSet<QString>{"SALEORD"});
        clickText("销售订单");
        KxnProcess *p = m_launcher->FindProcess("SALEORD");
        QVERIFY(p);
        QVERIFY(!p->Modal());
        QVERIFY(!p->Transporting());
        QVERIFY(m_boxes->requests.isEmpty());
    }

    void linkPutInWithATextDoesNotRun()
    {
        const QString description = "客户 <a href=\"PRC:CUSTOMER\">开客户</a>";
        // The callback edits the page's lines before they are shown: the row after PrcDesc gets
        // the description escaped by InsertableText, and a row inserted after it gets the
        // description raw.
        QVERIFY(m_viewer->LoadFromHtmlFolder("Prc\\DbSrh.htm", [&](QStringList &lines) {
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (lines.at(i).contains("\"PrcDesc\"")) {
                    lines[i + 1] = "<tr><td>" + KxnHtmlViewer::InsertableText(description) + "</td></tr>";
                    // and one forgetting to escape
                    lines.insert(i + 2, "<tr><td>" + description + "</td></tr>");
                    break;
                }
        }));
        QVERIFY(m_viewer->toPlainText().contains(description));   // shown as text
        QVERIFY(hasAnchor("PRC:CUSTOMER"));                        // the unescaped one is a link
        clickText("开客户");
        QVERIFY(!m_launcher->FindProcess("CUSTOMER"));
        // the page's own link still runs
        clickText("销售订单");
        QVERIFY(m_launcher->FindProcess("SALEORD"));
    }

    void pageMadeOfTextRunsNothing()
    {
        QVERIFY(m_viewer->LoadFromHtmlFolder("Prc\\DbSrh.htm"));
        // setHtml replaces the folder page with text given directly, which empties the runnable
        // set, so the same PRC:SALEORD link no longer runs.
        m_viewer->setHtml("<p><a href=\"PRC:SALEORD\">销售订单</a></p>");
        QVERIFY(m_viewer->RunnableProcesses().isEmpty());
        clickText("销售订单");
        QVERIFY(!m_launcher->FindProcess("SALEORD"));
    }

    void hotSpotHandlerComesFirst_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("handles");
        QTest::addColumn<QString>("src");
        QTest::addColumn<bool>("runs");
        QTest::newRow("handled search link") << "依客户查询" << true << "IQR:3" << false;
        QTest::newRow("process link left by the handler") << "销售订单" << false << "PRC:SALEORD" << true;
        QTest::newRow("process link taken by the handler") << "销售订单" << true << "PRC:SALEORD" << false;
    }
    void hotSpotHandlerComesFirst()
    {
        QFETCH(QString, text);
        QFETCH(bool, handles);
        QStringList seen;
        // The handler sees each click first, with the href as the page wrote it. Setting handled
        // stops the viewer's own handling, so a PRC: link the handler takes opens nothing, while
        // one it leaves still opens SALEORD.
        m_viewer->OnHotSpotClick = [&](KxnHtmlViewer *sender, const QString &src, bool &handled) {
            QCOMPARE(sender, m_viewer.get());
            seen << src;
            handled = handles;
        };
        QVERIFY(m_viewer->LoadFromHtmlFolder("Prc/DbSrh.htm"));
        clickText(text);
        QFETCH(QString, src);
        QCOMPARE(seen, QStringList{src});   // as the page wrote it
        QTEST(m_launcher->FindProcess("SALEORD") != nullptr, "runs");
    }

    void theRunRightIsChecked()
    {
        KxnPrcRights rights;
        // With the run right on SALEORD's number denied, the click opens nothing and raises
        // exactly one box, the no-right message.
        rights.SetDenied("12", "X");   // SALEORD's number in its definition
        QVERIFY(m_viewer->LoadFromHtmlFolder("Prc/DbSrh.htm"));
        clickText("销售订单");
        QVERIFY(!m_launcher->FindProcess("SALEORD"));
        QCOMPARE(m_boxes->requests.size(), 1);
        QCOMPARE(m_boxes->requests.first().text, QString("您无执行此作业的权限，请洽系统管理者！"));
    }

    void ordinaryLinkIsOpenedByTheViewer()
    {
        QVERIFY(m_viewer->LoadFromHtmlFolder("Prc/DbSrh.htm"));
        // A plain link is followed inside the viewer. other.htm lies in the folder, so its own
        // PRC: link is runnable and opens SALEORD.
        clickText("其他页");
        QVERIFY(m_viewer->toPlainText().contains("第二页"));
        QVERIFY(m_viewer->source().toLocalFile().endsWith("Prc/other.htm"));
        QCOMPARE(m_viewer->RunnableProcesses(), QSet<QString>{"SALEORD"});   // a page of the folder too
        clickText("再开订单");
        QVERIFY(m_launcher->FindProcess("SALEORD"));
    }

    void pagesOutsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        // Every row must fail to load and leave nothing runnable: paths climbing out of the
        // folder, an absolute path, a missing file and an empty name.
        QTest::newRow("parent folder") << "..\\Bin\\x.htm";
        QTest::newRow("folder differing in case") << "..\\html\\x.htm";
        QTest::newRow("down and up again") << "Prc\\..\\..\\html\\x.htm";
        QTest::newRow("absolute") << "/etc/hostname";
        QTest::newRow("missing") << "Prc\\none.htm";
        QTest::newRow("empty") << "";
    }
    void pagesOutsideTheFolder()
    {
        QFETCH(QString, name);
        // Both outside files exist, so the first two rows are refused for where they lie, not
        // because a file is missing.
        writePage("../Bin/x.htm", "<a href=\"PRC:SALEORD\">x</a>");
        writePage("../html/x.htm", "<a href=\"PRC:SALEORD\">x</a>");
        QVERIFY(!m_viewer->LoadFromHtmlFolder(name));
        QVERIFY(m_viewer->RunnableProcesses().isEmpty());
    }

    // A page reached by a link from the folder's page runs its process links only when it lies in the folder.
    void linkedPageOutsideTheFolderRunsNothing_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("folder differing in case") << "../html/x.htm";
        QTest::newRow("parent folder") << "../Bin/x.htm";
    }
    void linkedPageOutsideTheFolderRunsNothing()
    {
        QFETCH(QString, target);
        // The page is written outside the folder through a path with "..". Opened by setSource, it
        // is shown, but its PRC: link is neither runnable nor opens anything.
        writePage(target, "<html><body><p>外页</p><a href=\"PRC:SALEORD\">外开订单</a></body></html>");
        QVERIFY(m_viewer->LoadFromHtmlFolder("Prc/DbSrh.htm"));
        // the link as a local file name spelled with "..", as a page's absolute link can be
        m_viewer->setSource(QUrl::fromLocalFile(m_fx->sys()->GetHtmlPath() + target));
        QVERIFY(m_viewer->toPlainText().contains("外页"));
        QVERIFY(m_viewer->RunnableProcesses().isEmpty());
        clickText("外开订单");
        QVERIFY(!m_launcher->FindProcess("SALEORD"));
    }

    void olderPagesInGbk()
    {
        // The page is stored as GB18030 bytes, and loading must decode them so the link text
        // appears as written.
        writePage("Prc/gbk.htm", QStringEncoder("GB18030")(QString("<p><a href=\"PRC:SALEORD\">销售订单</a></p>")));
        QVERIFY(m_viewer->LoadFromHtmlFolder("Prc/gbk.htm"));
        QVERIFY(m_viewer->toPlainText().contains("销售订单"));
    }
};

QTEST_MAIN(TestHtmlViewer)
#include "tst_htmlviewer.moc"
