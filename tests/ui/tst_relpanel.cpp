// The relation panel: its toolbar lines, the clicks it routes to the record navigator
// and to the drawing, its place among the pages and its background picture.
#include "tests/ui/support_relations.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/relations/KxRelPanel.h"
#include "framework/ui/diagram/KxConnection.h"
#include "framework/ui/relations/KxnVchrRelNode.h"
#include "framework/ui/relations/KxnVchrRelNodeList.h"
#include "platform/sql/SqlStatement.h"

#include <QImage>
#include <QLoggingCategory>
#include <QTransform>
#include <QTabWidget>
#include <QtTest>

#include <algorithm>
#include <cmath>

using relfx::eri;

namespace {

// Stands for the record navigator: records what it is told.
class RecordingNavigator : public QObject
{
public:
    RecordingNavigator()
    {
        new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &result) {
            log << msg;
            result = 1;
        });
    }
    QStringList log;
};

using Relations = QList<QPair<int, int>>;   // (target, source) by document number

// The place along a line's route (its length from the first end) nearest to a point.
double placeAlong(const QList<QLine> &route, const QPointF &point)
{
    double along = 0, best = -1, bestDistance = 0;
    for (const QLine &segment : route) {
        const QPointF a = segment.p1(), b = segment.p2();
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        double t = 0;
        if (length > 0)
            t = std::clamp(((point.x() - a.x()) * (b.x() - a.x()) + (point.y() - a.y()) * (b.y() - a.y())) / length,
                           0.0, length);
        const QPointF nearest = length > 0 ? a + (b - a) * (t / length) : a;
        const double distance = std::hypot(point.x() - nearest.x(), point.y() - nearest.y());
        if (best < 0 || distance < bestDistance) {
            best = along + t;
            bestDistance = distance;
        }
        along += length;
    }
    return best;
}

// Qt's own record of the widgets it is asked to paint one by one (each such widget costs
// it a pass over all its siblings above it): the lines it logs while it lives.
class PaintRequests
{
public:
    PaintRequests()
    {
        s_lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("qt.widgets.painting.info=true"));
        m_previous = qInstallMessageHandler(&PaintRequests::handler);
    }
    ~PaintRequests()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    // The widgets of a class asked to paint on their own.
    int of(const char *className) const
    {
        int n = 0;
        for (const QString &line : std::as_const(s_lines))
            n += line.startsWith(QLatin1String("Marking")) && line.contains(QLatin1String(" dirty"))
                 && line.contains(QLatin1String(className) + QLatin1Char('('));
        return n;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &text)
    {
        if (context.category && qstrcmp(context.category, "qt.widgets.painting") == 0)
            s_lines << text;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class TestRelPanel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void standardButtonsMerged_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");
        const QStringList standard{"LEFTEST=关闭父阶", "RIGHTEST=关闭子阶", "CATCH=重新读取", "CANCEL=关闭"};
        QTest::newRow("none: the four") << QStringList() << standard;
        QTest::newRow("only commands the panel answers itself")
            << QStringList{"EXPANDALL=展开", "closeallparent=x", "CLOSEALLCHILD=y", "REDRAWVCHRREL=z", "close=关闭"} << standard;
        QTest::newRow("RELATION first, the four after it") << QStringList{"RELATION=关系图"}
                                                            << QStringList{"RELATION=关系图"} + standard;
        QTest::newRow("a line of the form first")
            << QStringList{"X=自定", "Y=其他"} << QStringList{"X=自定"} + standard + QStringList{"Y=其他"};
        QTest::newRow("standard lines twice: each once")
            << QStringList{"CATCH=重新读取", "EXPANDALL=展开", "X=自定", "CATCH=重新读取", "CANCEL=关闭"}
            << QStringList{"LEFTEST=关闭父阶", "RIGHTEST=关闭子阶", "X=自定", "CATCH=重新读取", "CANCEL=关闭"};
        QTest::newRow("a standard button with the form's caption keeps it")
            << QStringList{"RELATION=关系图", "catch=再读"}
            << QStringList{"RELATION=关系图", "LEFTEST=关闭父阶", "RIGHTEST=关闭子阶", "catch=再读", "CANCEL=关闭"};
    }
    void standardButtonsMerged()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        QCOMPARE(KxnRelPanel::MergeStandardButtons(lines), expected);
        KxnRelPanel panel;
        panel.SetUseBtns(lines);
        QCOMPARE(panel.UseBtns(), lines);
        QCOMPARE(panel.Navigator()->useButtons(), expected);
    }

    void clicksGoWhereTheyBelong()
    {
        RelationFixture fx;
        QVERIFY(fx.ready());
        for (int n : {1, 2, 3})
            fx.addDocument(relfx::SALES, n, QStringLiteral("S-%1").arg(n));
        fx.relate(eri(relfx::SALES, 2), eri(relfx::SALES, 1));
        fx.relate(eri(relfx::SALES, 1), eri(relfx::SALES, 3));

        QTabWidget pages;
        pages.resize(800, 500);
        pages.addTab(new QWidget, "明细");
        auto *sheet = new QWidget;
        auto *panel = new KxnRelPanel(sheet);
        pages.addTab(sheet, "关系");
        pages.addTab(new QWidget, "浏览");
        panel->Loaded();
        QCOMPARE(pages.indexOf(sheet), 2);   // the relation page goes last
        panel->SetUseBtns({"RELATION=关系图"});
        pages.show();
        pages.setCurrentWidget(sheet);
        panel->resize(780, 460);

        // Nothing goes to a navigator before one is known.
        panel->BtnClick("CATCH");
        RecordingNavigator navigator;
        panel->SetRecordNavigator(&navigator);
        panel->SetRecordNavigator(nullptr);   // ignored
        QCOMPARE(panel->RecordNavigator(), &navigator);

        KxnVchrRelNode *root = KxnVchrRelNode::Draw(panel->Canvas(), eri(relfx::SALES, 1));
        QCOMPARE(panel->RootNode(), root);
        QCOMPARE(root->SourceNodes().size(), 1);
        QCOMPARE(root->TargetNodes().size(), 1);
        // The buttons themselves.
        KxnNavigatorBtn *left = panel->Navigator()->FindButton("LEFTEST");
        QVERIFY(left);
        QTest::mouseClick(left, Qt::LeftButton);
        QCOMPARE(root->SourceNodes().size(), 0);
        panel->BtnClick("rightest");
        QCOMPARE(root->TargetNodes().size(), 0);
        panel->BtnClick("CATCH");
        QCOMPARE(navigator.log, QStringList{"REDRAWVCHRREL"});
        // RELATION draws again and expands the drawing as far as it goes.
        panel->BtnClick("RELATION");
        QCOMPARE(navigator.log, (QStringList{"REDRAWVCHRREL", "REDRAWVCHRREL"}));
        QCOMPARE(root->SourceNodes().size(), 1);
        QCOMPARE(root->TargetNodes().size(), 1);
        // The canvas reaches every node.
        for (const KxnVchrRelNode *n : root->Drawing()->nodes())
            QVERIFY(panel->Canvas()->rect().contains(n->geometry()));
        panel->BtnClick("CANCEL");
        QCOMPARE(navigator.log.last(), QStringLiteral("DETAILPAGE"));
        QVERIFY(!pages.isTabVisible(2));
        // RELATION does nothing when the form did not ask for it.
        panel->SetUseBtns({});
        panel->BtnClick("RELATION");
        QCOMPARE(navigator.log.size(), 3);
    }

    void aDrawingPlacesEachNodeAndLineOnce()
    {
        // 55 documents: 12 targets with 3 targets each and 6 sources, drawn on the shown
        // relation page. Each node and each line is placed once, and each document costs
        // a few statements, however large the drawing.
        RelationFixture fx;
        QVERIFY(fx.ready());
        int n = 1;
        fx.addDocument(relfx::SALES, n, QStringLiteral("ROOT"));
        const QString root = eri(relfx::SALES, 1);
        for (int i = 0; i < 12; ++i) {
            ++n;
            fx.addDocument(relfx::SALES, n, QStringLiteral("T%1").arg(n));
            const QString target = eri(relfx::SALES, n);
            fx.relate(target, root);
            for (int j = 0; j < 3; ++j) {
                ++n;
                fx.addDocument(relfx::SALES, n, QStringLiteral("T%1").arg(n));
                fx.relate(eri(relfx::SALES, n), target);
            }
        }
        for (int i = 0; i < 6; ++i) {
            ++n;
            fx.addDocument(relfx::SALES, n, QStringLiteral("S%1").arg(n));
            fx.relate(root, eri(relfx::SALES, n));
        }
        QTabWidget pages;
        pages.resize(800, 500);
        auto *sheet = new QWidget;
        auto *panel = new KxnRelPanel(sheet);
        panel->resize(780, 460);
        pages.addTab(sheet, "关系");
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));

        struct PlaceCounter : QObject
        {
            QHash<QObject *, int> moves, resizes;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if ((e->type() == QEvent::Move || e->type() == QEvent::Resize)
                    && (qobject_cast<KxnConnector *>(o) || qobject_cast<KxnVchrRelNode *>(o)))
                    ++(e->type() == QEvent::Move ? moves : resizes)[o];
                return false;
            }
        } places;
        int statements = 0;
        const SqlHookListener counting([&statements](const SqlStatementEvent &) { ++statements; });
        qApp->installEventFilter(&places);
        KxnVchrRelNode *drawn = panel->Draw(root);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&places);

        QCOMPARE(drawn->Drawing()->count(), n);
        QCOMPARE(drawn->Drawing()->lines().size(), n - 1);
        QVERIFY2(statements <= 3 * n, qPrintable(QString::number(statements)));
        for (QObject *o : drawn->Drawing()->nodes())
            QVERIFY2(places.moves.value(o) <= 1, qPrintable(QString::number(places.moves.value(o))));
        for (QObject *o : drawn->Drawing()->lines()) {
            QVERIFY2(places.moves.value(o) <= 1, qPrintable(QString::number(places.moves.value(o))));
            QVERIFY2(places.resizes.value(o) <= 1, qPrintable(QString::number(places.resizes.value(o))));
        }
        // Shown and complete: every node and line on the page.
        for (const KxnVchrRelNode *node : drawn->Drawing()->nodes())
            QVERIFY(node->isVisible() && panel->Canvas()->rect().contains(node->geometry()));
        for (const KxnConnector *line : drawn->Drawing()->lines())
            QVERIFY(line->isVisible() && line->controlWidget1() && line->controlWidget2());
    }

    // A drawing shown is painted with its canvas, once: no node or line is a widget Qt
    // paints on its own (each such widget costs Qt a pass over all the widgets above it,
    // which for a drawing of thousands of documents grows with the square of their
    // number), neither when the drawing appears nor when the canvas then changes size.
    // A line whose node moves is still repainted.
    void aShownDrawingIsPaintedWithItsCanvas()
    {
        RelationFixture fx;
        QVERIFY(fx.ready());
        int n = 1;
        fx.addDocument(relfx::SALES, n, QStringLiteral("ROOT"));
        const QString root = eri(relfx::SALES, 1);
        for (int i = 0; i < 40; ++i) {
            ++n;
            fx.addDocument(relfx::SALES, n, QStringLiteral("T%1").arg(n));
            fx.relate(eri(relfx::SALES, n), root);
        }
        QTabWidget pages;
        pages.resize(800, 500);
        auto *sheet = new QWidget;
        auto *panel = new KxnRelPanel(sheet);
        panel->resize(780, 460);
        pages.addTab(sheet, "关系");
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        KxnVchrRelNode *drawn = nullptr;
        {
            PaintRequests requests;
            drawn = panel->Draw(root);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QCOMPARE(drawn->Drawing()->count(), n);
            QCOMPARE(requests.of("KxnVchrRelNode"), 0);
            QCOMPARE(requests.of("KxnConnector"), 0);
            QVERIFY(requests.of("KxnRelCanvas") > 0);
        }
        {
            // The canvas grows: every line is laid out again, none moves, none is painted.
            PaintRequests requests;
            panel->Canvas()->resize(panel->Canvas()->width() + 200, panel->Canvas()->height() + 200);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QCOMPARE(requests.of("KxnConnector"), 0);
        }
        {
            // A node dragged: its line follows and is painted.
            KxnVchrRelNode *target = drawn->TargetNodes().value(0);
            QVERIFY(target);
            KxnConnector *line = drawn->Drawing()->lineBetween(drawn, target);
            QVERIFY(line);
            const QRect before = line->geometry();
            PaintRequests requests;
            target->move(target->x() + 40, target->y() + 30);
            QCoreApplication::processEvents();
            QVERIFY(line->geometry() != before);
            QVERIFY(requests.of("KxnConnector") > 0);
        }
        delete drawn;
    }

    // A line joins its two documents only: it never runs through another node (a
    // relation that skips a column goes round along a free lane), and its caption, read
    // as drawn, says which of its documents was made from which.
    void linesRunRoundOtherNodes_data()
    {
        QTest::addColumn<Relations>("relations");
        QTest::addColumn<int>("documents");
        QTest::addColumn<int>("current");
        QTest::newRow("two paths A->B->C and A->C") << Relations{{2, 1}, {3, 2}, {3, 1}} << 3 << 1;
        QTest::newRow("two paths, from C") << Relations{{2, 1}, {3, 2}, {3, 1}} << 3 << 3;
        QTest::newRow("cycle A->B->C->A") << Relations{{2, 1}, {3, 2}, {1, 3}} << 3 << 1;
        QTest::newRow("a target's target made a source")
            << Relations{{1, 2}, {1, 3}, {4, 1}, {5, 1}, {6, 4}, {2, 6}} << 6 << 1;
    }
    void linesRunRoundOtherNodes()
    {
        QFETCH(Relations, relations);
        QFETCH(int, documents);
        QFETCH(int, current);
        RelationFixture fx;
        QVERIFY(fx.ready());
        for (int n = 1; n <= documents; ++n)
            fx.addDocument(relfx::SALES, n, QStringLiteral("D%1").arg(n));
        QSet<QPair<QString, QString>> made;   // (target, source)
        for (const auto &[target, source] : std::as_const(relations)) {
            fx.relate(eri(relfx::SALES, target), eri(relfx::SALES, source));
            made.insert({eri(relfx::SALES, target), eri(relfx::SALES, source)});
        }
        QTabWidget pages;
        pages.resize(900, 600);
        auto *sheet = new QWidget;
        auto *panel = new KxnRelPanel(sheet);
        panel->resize(880, 560);
        pages.addTab(sheet, "关系");
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        KxnVchrRelNode *root = panel->Draw(eri(relfx::SALES, current));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(root->Drawing()->count(), documents);
        QCOMPARE(root->Drawing()->lines().size(), relations.size());

        for (const KxnConnector *line : root->Drawing()->lines()) {
            const auto *one = qobject_cast<const KxnVchrRelNode *>(line->controlWidget1());
            const auto *two = qobject_cast<const KxnVchrRelNode *>(line->controlWidget2());
            QVERIFY(one && two);
            const QString name = one->DetailTexts().value(1) + " - " + two->DetailTexts().value(1);
            const KxnCtDrawing drawn = line->drawing();
            for (const QLine &segment : drawn.route) {
                const QLine onPage = segment.translated(line->pos());
                const QRect span(QPoint(std::min(onPage.x1(), onPage.x2()), std::min(onPage.y1(), onPage.y2())),
                                 QPoint(std::max(onPage.x1(), onPage.x2()), std::max(onPage.y1(), onPage.y2())));
                for (const KxnVchrRelNode *node : root->Drawing()->nodes())
                    if (node != one && node != two)
                        QVERIFY2(!span.intersects(node->geometry()),
                                 qPrintable(name + " runs through " + node->DetailTexts().value(1)));
            }
            // The caption read as drawn: from the end its text starts nearer to.
            QVERIFY(drawn.hasCaption);
            QTransform turn;
            turn.rotate(drawn.captionAngle);
            const QPointF start = drawn.captionOrigin;
            const QPointF end = start + turn.map(QPointF(line->fontMetrics().horizontalAdvance(drawn.captionText), 0));
            const bool readFromOne = placeAlong(drawn.route, start) < placeAlong(drawn.route, end);
            const KxnVchrRelNode *readFrom = readFromOne ? one : two;
            const KxnVchrRelNode *readTo = readFromOne ? two : one;
            if (drawn.captionText == QStringLiteral("抛转至"))
                QVERIFY2(made.contains({readTo->ERI(), readFrom->ERI()}), qPrintable(name));
            else
                QVERIFY2(drawn.captionText == QStringLiteral("来自") && made.contains({readFrom->ERI(), readTo->ERI()}),
                         qPrintable(name + " " + drawn.captionText));
        }
    }

    void theCurrentDocumentIsInSight()
    {
        // A chain of ten sources runs far to the left of the current document: drawn on
        // the shown page, the page scrolls so that the document is seen, and a number
        // longer than its line ends in "…" within the node.
        RelationFixture fx;
        QVERIFY(fx.ready());
        const QString longNumber = QStringLiteral("SO-2026-03-000000000000000000000123456789");
        fx.addDocument(relfx::SALES, 1, longNumber);
        for (int n = 2; n <= 11; ++n) {
            fx.addDocument(relfx::SALES, n, QStringLiteral("S%1").arg(n));
            fx.relate(eri(relfx::SALES, n - 1), eri(relfx::SALES, n));
        }
        QTabWidget pages;
        pages.resize(800, 500);
        auto *sheet = new QWidget;
        auto *panel = new KxnRelPanel(sheet);
        panel->resize(780, 460);
        pages.addTab(sheet, "关系");
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));

        KxnVchrRelNode *root = panel->Draw(eri(relfx::SALES, 1));
        QCoreApplication::processEvents();
        QCOMPARE(root->Drawing()->count(), 11);
        QWidget *viewport = panel->ScrollBox()->viewport();
        const QRect seen(root->mapTo(viewport, QPoint(0, 0)), root->size());
        QVERIFY2(viewport->rect().contains(seen), qPrintable(QStringLiteral("node at %1,%2 of a %3x%4 view")
                                                                   .arg(seen.x()).arg(seen.y())
                                                                   .arg(viewport->width()).arg(viewport->height())));

        // The number line as drawn: shortened with "…", within the line, and still the
        // place a click opens the document by.
        const QString number = root->DrawnDetailTexts().at(1);
        QVERIFY2(number.endsWith(QChar(0x2026)) && number.size() < root->DetailTexts().at(1).size(), qPrintable(number));
        QVERIFY(QStringLiteral("单号:") + longNumber == root->DetailTexts().at(1));
        QVERIFY(root->fontMetrics().horizontalAdvance(number) <= root->NumberLineRect().width());
        QVERIFY(root->rect().contains(root->NumberLineRect()));
        // A short number is drawn whole.
        KxnVchrRelNode *source = root->SourceNodes().value(0);
        QVERIFY(source);
        QCOMPARE(source->DrawnDetailTexts(), source->DetailTexts());
    }

    void backgroundPicture()
    {
        RepositoryFixture fx;
        const QString html = fx.home() + "/Html/";
        fx.sys()->SetHtmlPath(html);
        KxnRelPanel panel;
        QCOMPARE(QDir::cleanPath(panel.PicPath()), QDir::cleanPath(html + "Prc/Grid.bmp"));
        // Missing: no picture, no failure.
        panel.Loaded();
        QVERIFY(panel.Canvas()->findChildren<QWidget *>().isEmpty());
        QVERIFY(panel.Canvas()->grab().toImage().pixelColor(5, 5) == QColor(Qt::white));
        // Present under another case of the folder name: tiled.
        QDir().mkpath(html + "PRC");
        QImage tile(4, 4, QImage::Format_RGB32);
        tile.fill(QColor(200, 10, 10));
        QVERIFY(tile.save(html + "PRC/grid.BMP", "BMP"));
        panel.SetPicPath({});
        panel.Loaded();
        panel.Canvas()->resize(40, 40);
        QCOMPARE(panel.Canvas()->grab().toImage().pixelColor(30, 30), QColor(200, 10, 10));
    }
};

QTEST_MAIN(TestRelPanel)
#include "tst_relpanel.moc"
