/*
 * Tests the ReportDesigner window and its parts: the palette, the canvas driven by simulated mouse
 * and keys, the property inspector and its per-type editors, the memo, script and picture editors,
 * the pop-up menu, and saving, closing, new and open. initTestCase registers a Stamp add-in kind
 * and a function library, which paletteHasTheAddIns and memoEditor then expect to find. Most slots
 * show a designer, wait for it to be exposed or active, edit through widgets and check the result
 * in the DesignDocument and Report. OnAskFileName and OnAskSaveChanges are set wherever the window
 * would otherwise ask the user. Many slots end with setModified(false), so the document is
 * unmodified when the designer goes out of scope.
 */
#include "platform/report/designer/DesignCanvas.h"
#include "platform/report/designer/DesignDocument.h"
#include "platform/report/designer/DesignPalette.h"
#include "platform/report/designer/DesignerKinds.h"
#include "platform/report/designer/MemoEditor.h"
#include "platform/report/designer/PictureEditor.h"
#include "platform/report/designer/PropertyInspector.h"
#include "platform/report/designer/ReportDesigner.h"
#include "platform/report/designer/ScriptEditor.h"
#include "platform/report/expr/FunctionLibrary.h"
#include "platform/report/model/AddInView.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/PictureView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/objects/CheckBoxObject.h"
#include "platform/report/objects/ReportObjectKind.h"
#include "platform/vcl/Query.h"
#include "tests/support/FileDialogAnswer.h"
#include "tests/support/ModalWindowCloser.h"
#include "tests/support/TempCatalogue.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QFontComboBox>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QFileDialog>
#include <QTimer>
#include <QSet>
#include <QtTest>

using namespace kx;

namespace {

// An add-in kind registered by a library of its own: a stamp with a text.
class StampView : public AddInView
{
    Q_OBJECT
    Q_PROPERTY(QString StampText MEMBER m_text)
    Q_PROPERTY(bool Round MEMBER m_round)
public:
    // Passes "Stamp" as the add-in's kind, the same string StampObject::kind returns.
    explicit StampView(QObject *parent = nullptr) : AddInView(QStringLiteral("Stamp"), parent) {}

private:
    // These are exposed through Q_PROPERTY MEMBER, which is how the inspector lists StampText and
    // can edit it.
    QString m_text = QStringLiteral("已核准");
    bool m_round = true;
};

// The kind registered in initTestCase. create() makes the StampView, hint() becomes the palette
// tooltip and toolPicture() the palette icon; prepare and draw do nothing, since only design time
// is tested.
class StampObject : public ReportObjectKind
{
public:
    QString kind() const override { return QStringLiteral("Stamp"); }
    QString hint() const override { return QStringLiteral("插入印章"); }
    ReportView *create() const override { return new StampView; }
    void prepare(ReportView &, ObjectFillContext &, QList<PreparedObject> &) const override {}
    void draw(QPainter &, const PreparedObject &) const override {}
    QImage toolPicture() const override
    {
        // Filled red so that the icon's centre pixel can be checked in the palette.
        QImage img(24, 24, QImage::Format_ARGB32);
        img.fill(Qt::red);
        return img;
    }
};

// A function library the way the framework registers one.
class TestFunctions : public FunctionLibrary
{
public:
    // Registers KXNTEST under the category KXN-Test, with the description the memo editor shows
    // when the function is selected.
    TestFunctions() { add(QStringLiteral("KXNTEST"), QStringLiteral("KXN-Test"), QStringLiteral("KXNTEST(<数值>) 测试用的函数")); }
    QString className() const override { return QStringLiteral("TestFunctions"); }
    // Each call yields 1; only how the function is listed is tested.
    void doFunction(int, const QVariantList &, QVariant &result) override { result = 1; }
};

// Maps report coordinates to viewport pixels through the canvas, so tests can click at page
// positions whatever the zoom.
QPoint at(DesignCanvas *canvas, int x, int y)
{
    return canvas->toViewport(QPointF(x, y)).toPoint();
}

// Moves through the midpoint before the end, so the canvas receives a real drag with an
// intermediate move rather than only a press and a release.
void drag(DesignCanvas *canvas, QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
{
    QTest::mousePress(canvas->viewport(), Qt::LeftButton, mods, from);
    QTest::mouseMove(canvas->viewport(), (from + to) / 2);
    QTest::mouseMove(canvas->viewport(), to);
    QTest::mouseRelease(canvas->viewport(), Qt::LeftButton, mods, to);
}

// A designer that says when its destruction has begun.
class WatchedDesigner : public ReportDesigner
{
public:
    WatchedDesigner(Report *report, bool *gone) : ReportDesigner(report), m_gone(gone) {}
    // Runs before the ReportDesigner destructor, so *gone is already true while the base class
    // tears down its widgets and connections.
    ~WatchedDesigner() override { *m_gone = true; }

private:
    // Points at a flag owned by the test, which outlives the designer.
    bool *m_gone;
};

} // namespace

class TestDesignerWindow : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // ReportObjectKind::add and registerLibrary are static registrations made once here, so every
    // later slot sees Stamp and KXNTEST.
    void initTestCase()
    {
        ReportObjectKind::add(std::make_shared<StampObject>());
        FunctionLibrary::registerLibrary(std::make_shared<TestFunctions>());
    }

    // The palette lists the engine's objects and every registered add-in with its
    // picture and hint; an add-in chosen there is inserted with a click.
    void paletteHasTheAddIns()
    {
        Report report;
        ReportDesigner designer(&report);
        DesignPalette *palette = designer.palette();
        for (const char *kind : {"Memo", "Band", "Picture", "Line", "SubReport", "CheckBox", "Barcode", "Stamp"})
            QVERIFY2(palette->toolAction(QString::fromLatin1(kind)), kind);
        QCOMPARE(palette->toolAction(QStringLiteral("CheckBox"))->toolTip(), QStringLiteral("插入复选框"));
        QAction *stamp = palette->toolAction(QStringLiteral("Stamp"));
        QCOMPARE(stamp->toolTip(), QStringLiteral("插入印章"));
        const QImage icon = stamp->icon().pixmap(24, 24).toImage();
        QCOMPARE(icon.pixelColor(12, 12), QColor(Qt::red));

        designer.resize(1000, 700);
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        DesignCanvas *canvas = designer.canvas();
        designer.document()->insertBand(BandType::MasterData, 0, 60);
        stamp->trigger();
        QCOMPARE(canvas->tool(), QStringLiteral("Stamp"));
        // A plain click with no drag inserts the stamp at a 60x40 size. y 9 becomes top 8, so the
        // click position is snapped.
        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, at(canvas, 40, 9));
        auto *view = qobject_cast<StampView *>(designer.document()->selection().value(0));
        QVERIFY(view);
        QCOMPARE(QRect(view->left(), view->top(), view->width(), view->height()), QRect(40, 8, 60, 40));
        // The palette goes back to the arrow.
        QVERIFY(canvas->tool().isEmpty());
        QVERIFY(palette->toolAction(QString())->isChecked());
        // Its properties are in the property list.
        designer.inspector()->refresh();
        QVERIFY(designer.inspector()->propertyNames().contains(QStringLiteral("StampText")));
        QVERIFY(designer.inspector()->editValue(QStringLiteral("StampText"), QStringLiteral("作废")));
        QCOMPARE(view->prop(QStringLiteral("StampText")).toString(), QStringLiteral("作废"));
    }

    // The mouse: insert a memo by dragging, move it (snapped, one undo step),
    // resize it by a handle, select by dragging over empty paper, keys.
    void mouseAndKeys()
    {
        Report report;
        ReportDesigner designer(&report);
        designer.resize(1000, 700);
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        DesignDocument *doc = designer.document();
        DesignCanvas *canvas = designer.canvas();
        doc->insertBand(BandType::MasterData, 0, 100);
        designer.palette()->toolAction(QStringLiteral("Memo"))->trigger();
        // Dragging from (9,11) to (130,31) gives (8,12) at 124x20: both corners are snapped, 9 to
        // 8, 11 to 12, 130 to 132 and 31 to 32.
        drag(canvas, at(canvas, 9, 11), at(canvas, 130, 31));
        auto *memo = qobject_cast<MemoView *>(doc->selection().value(0));
        QVERIFY(memo);
        QCOMPARE(QRect(memo->left(), memo->top(), memo->width(), memo->height()), QRect(8, 12, 124, 20));

        const int steps = doc->undoStack()->count();
        // Grabbing at (20,20) and moving by (31,9) would give (39,21), which snaps to (40,20); the
        // whole drag is a single undo step.
        drag(canvas, at(canvas, 20, 20), at(canvas, 51, 29));
        QCOMPARE(QPoint(memo->left(), memo->top()), QPoint(40, 20));
        QCOMPARE(doc->undoStack()->count(), steps + 1);

        // The bottom-right handle.
        drag(canvas, at(canvas, 40 + 124, 20 + 20), at(canvas, 40 + 200, 20 + 27));
        QCOMPARE(QSize(memo->width(), memo->height()), QSize(200, 28));

        // A second memo, then both selected by dragging over them from empty paper.
        doc->insertObject(QStringLiteral("Memo"), QRect(300, 60, 80, 20));
        doc->clearSelection();
        // (2,110) is below the band, which ends at 100, so the press lands on empty paper. The
        // rectangle up to (390,15) encloses both memos.
        drag(canvas, at(canvas, 2, 110), at(canvas, 390, 15));
        QCOMPARE(doc->selection().size(), 2);

        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, at(canvas, 50, 30));
        QCOMPARE(doc->selection(), QList<ReportView *>{memo});
        // An arrow key moves by one unit without snapping: left 40 becomes 41.
        QTest::keyClick(canvas, Qt::Key_Right);
        QCOMPARE(memo->left(), 41);
        // Shift with an arrow resizes instead: height 28 becomes 29.
        QTest::keyClick(canvas, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(memo->height(), 29);
        QTest::keyClick(canvas, Qt::Key_Delete);
        QVERIFY(!report.findObject(QStringLiteral("Memo1")));
        designer.actUndo->trigger();
        QVERIFY(report.findObject(QStringLiteral("Memo1")));
        designer.document()->setModified(false);
    }

    // An undo by the window's Undo reads again only the objects its step changed: the
    // others stay the same objects (a step that adds or removes objects reads the page
    // again), and the template is byte for byte what it was before the step.
    void undoReadsAgainOnlyWhatItChanged_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("othersKept");
        QTest::newRow("one memo nudged by a key") << "nudge" << true;
        QTest::newRow("a property of one memo") << "property" << true;
        QTest::newRow("all moved by a key") << "all" << true;
        QTest::newRow("a memo deleted") << "delete" << false;
    }
    void undoReadsAgainOnlyWhatItChanged()
    {
        QFETCH(QString, edit);
        QFETCH(bool, othersKept);
        Report report;
        ReportDesigner designer(&report);
        designer.resize(1000, 700);
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        DesignDocument *doc = designer.document();
        DesignCanvas *canvas = designer.canvas();
        doc->insertBand(BandType::MasterData, 0, 100);
        // Six memos plus the band make seven views, and Memo3 is the target.
        for (int i = 0; i < 6; ++i)
            doc->insertObject(QStringLiteral("Memo"), QRect(8 + i * 90, 20, 80, 20));
        const QByteArray before = report.toXml();
        ReportView *target = report.findObject(QStringLiteral("Memo3"));
        QVERIFY(target);
        // A QPointer turns null if its object is deleted, which shows whether undo replaced a view
        // or kept it.
        QList<QPointer<ReportView>> others;
        for (ReportView *v : report.pages().first()->views())
            if (v != target)
                others << v;
        // Five memos and the band.
        QCOMPARE(others.size(), 6);

        if (edit == "all") {
            doc->selectAll();
        } else {
            doc->select(target);
        }
        canvas->setFocus();
        if (edit == "nudge" || edit == "all") {
            QTest::keyClick(canvas, Qt::Key_Down);
        } else if (edit == "property") {
            designer.inspector()->refresh();
            QVERIFY(designer.inspector()->editValue(QStringLiteral("Left"), QStringLiteral("400")));
        } else {
            QTest::keyClick(canvas, Qt::Key_Delete);
        }
        QVERIFY(report.toXml() != before);

        designer.actUndo->trigger();
        QCOMPARE(report.toXml(), before);
        for (const QPointer<ReportView> &v : others)
            QCOMPARE(!v.isNull(), othersKept);
        // Seven views again, the deleted memo included.
        QCOMPARE(report.pages().first()->views().size(), 7);
        doc->setModified(false);
    }

    void inspector()
    {
        Report report;
        DesignDocument doc(&report);
        PropertyInspector inspector(&doc);
        // Nothing selected: the page.
        QVERIFY(inspector.propertyNames().contains(QStringLiteral("PaperNumber")));
        QVERIFY(inspector.editValue(QStringLiteral("Orientation"), QStringLiteral("1")));
        QVERIFY(report.pages().first()->isLandscape());

        doc.insertBand(BandType::MasterData, 0, 40);
        auto *memo = qobject_cast<MemoView *>(doc.insertObject(QStringLiteral("Memo"), QRect(0, 0, 100, 20)));
        inspector.refresh();
        const QStringList names = inspector.propertyNames();
        QCOMPARE(names.first(), QStringLiteral("Name"));
        for (const char *p : {"CostEffect", "Stretched", "FontName", "Memo", "Script", "Restrictions"})
            QVERIFY2(names.contains(QString::fromLatin1(p)), p);
        QVERIFY(inspector.editValue(QStringLiteral("CostEffect"), QStringLiteral("1")));
        QVERIFY(memo->costEffect());
        QVERIFY(inspector.editValue(QStringLiteral("FontSize"), QStringLiteral("14")));
        QCOMPARE(memo->fontSize(), 14);
        // A value that does not convert changes nothing and is shown as it was.
        QVERIFY(!inspector.editValue(QStringLiteral("FontSize"), QStringLiteral("big")));
        QCOMPARE(memo->fontSize(), 14);
        QTRY_COMPARE(inspector.valueText(QStringLiteral("FontSize")), QStringLiteral("14"));
        // A memo that may not be modified keeps its values.
        QVERIFY(inspector.editValue(QStringLiteral("Restrictions"), QString::number(ViewRestriction::DontModify)));
        QVERIFY(!inspector.editValue(QStringLiteral("FontSize"), QStringLiteral("9")));
        QCOMPARE(memo->fontSize(), 14);

        // Several selected: an edit goes to all of them.
        doc.setProperty(memo, QStringLiteral("Restrictions"), 0);
        auto *box = doc.insertObject(QStringLiteral("CheckBox"), QRect(120, 0, 20, 20));
        inspector.refresh();
        QVERIFY(inspector.propertyNames().contains(QStringLiteral("CheckStyle")));
        doc.select(memo, true);
        inspector.refresh();
        // With both selected, FrameTyp goes to the check box and the memo alike.
        QVERIFY(inspector.editValue(QStringLiteral("FrameTyp"), QStringLiteral("15")));
        QCOMPARE(memo->frameTyp(), 15);
        QCOMPARE(box->frameTyp(), 15);

        QSignalSpy asked(&inspector, &PropertyInspector::editRequested);
        doc.select(memo);
        inspector.refresh();
        const int memoRow = inspector.rowOf(QStringLiteral("Memo"));
        QVERIFY(memoRow >= 0);
        // A double-click on the Memo row's value column does not edit in place; it emits
        // editRequested with the property name.
        Q_EMIT inspector.table()->cellDoubleClicked(memoRow, 1);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().toString(), QStringLiteral("Memo"));
    }

    // The memo editor lists the data sets' fields, the variables and the functions
    // by category with their descriptions, and inserts expressions.
    void memoEditor()
    {
        TempCatalogue cat;
        cat.open(QStringLiteral("MED"), QStringLiteral("med"));
        cat.exec(QStringLiteral("med"), QStringLiteral("CREATE TABLE ORDERS(CODE VARCHAR(10), AMOUNT FLOAT)"));
        QObject form;
        auto *orders = new Query(&form);
        orders->setObjectName(QStringLiteral("QryOrders"));
        orders->setDatabaseName(QStringLiteral("med"));
        orders->setSqlText(QStringLiteral("SELECT CODE, AMOUNT FROM ORDERS"));
        orders->open();
        // The report is a child of the form, and the editor lists that form's QryOrders with the
        // fields of the open query.
        auto *report = new Report(&form);
        report->setVariable(QStringLiteral("CompanyName"), QStringLiteral("'上海化工'"));
        DesignDocument doc(report);
        doc.insertBand(BandType::MasterData, 0, 40);
        ReportView *memo = doc.insertObject(QStringLiteral("Memo"), QRect(0, 0, 100, 20));
        doc.setMemo(memo, {QStringLiteral("合计：")});

        MemoEditor editor(doc, *memo);
        // Items are found by their path from a top-level category down: data fields, variables,
        // system variables and functions.
        QVERIFY(editor.findItem({QStringLiteral("资料栏位"), QStringLiteral("QryOrders"), QStringLiteral("AMOUNT")}));
        QVERIFY(editor.findItem({QStringLiteral("变量"), QStringLiteral("CompanyName")}));
        QVERIFY(editor.findItem({QStringLiteral("系统变量"), QStringLiteral("TOTALPAGES")}));
        QTreeWidgetItem *fn = editor.findItem({QStringLiteral("函数"), QStringLiteral("KXN-Test"), QStringLiteral("KXNTEST")});
        QVERIFY(fn);
        // The engine's own functions by their category as well.
        QVERIFY(editor.findItem({QStringLiteral("函数"), QStringLiteral("Formatting"), QStringLiteral("FORMATFLOAT")}));
        editor.tree()->setCurrentItem(fn);
        QVERIFY(editor.description()->text().contains(QStringLiteral("测试用的函数")));

        // The caret moves to the end so that insertCurrent appends the field after the existing
        // text.
        QTextCursor c = editor.editor()->textCursor();
        c.movePosition(QTextCursor::End);
        editor.editor()->setTextCursor(c);
        editor.tree()->setCurrentItem(
            editor.findItem({QStringLiteral("资料栏位"), QStringLiteral("QryOrders"), QStringLiteral("AMOUNT")}));
        editor.insertCurrent();
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("合计：[QryOrders.\"AMOUNT\"]"));
        editor.editor()->appendPlainText(QStringLiteral("第二行"));
        // accept writes both lines as a single undo step.
        const int steps = doc.undoStack()->count();
        editor.accept();
        QCOMPARE(memo->memo(), QStringList({QStringLiteral("合计：[QryOrders.\"AMOUNT\"]"), QStringLiteral("第二行")}));
        QCOMPARE(doc.undoStack()->count(), steps + 1);

        // A memo whose text may not be edited opens read-only and stays.
        doc.setProperty(memo, QStringLiteral("Restrictions"), ViewRestriction::DontEditMemo);
        // With DontEditMemo the editor is read-only, and neither insertExpression nor accept
        // changes the memo, which keeps its two lines.
        MemoEditor locked(doc, *memo);
        QVERIFY(locked.editor()->isReadOnly());
        locked.insertExpression(QStringLiteral("PAGE#"));
        locked.accept();
        QCOMPARE(memo->memo().size(), 2);
    }

    void scriptAndPictureEditors()
    {
        Report report;
        DesignDocument doc(&report);
        doc.insertBand(BandType::MasterData, 0, 80);
        ReportView *memo = doc.insertObject(QStringLiteral("Memo"), QRect(0, 0, 100, 20));
        ScriptEditor script(doc, *memo);
        script.editor()->setPlainText(QStringLiteral("if PAGE# = 1 then\n  Visible := False"));
        script.accept();
        // The newline splits the script into two lines.
        QCOMPARE(memo->script().size(), 2);

        auto *picture = qobject_cast<PictureView *>(doc.insertObject(QStringLiteral("Picture"), QRect(0, 30, 40, 40)));
        QVERIFY(picture);
        const QString png = m_dir.filePath(QStringLiteral("logo.png"));
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(png));
        const QString notPicture = m_dir.filePath(QStringLiteral("note.txt"));
        QFile f(notPicture);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        f.close();
        PictureEditor editor(doc, *picture);
        QCOMPARE(editor.windowTitle(), QStringLiteral("图片"));
        // A file that is not an image is refused.
        QVERIFY(!editor.loadFile(notPicture));
        QVERIFY(editor.loadFile(png));
        editor.accept();
        QCOMPARE(picture->picture().pixelColor(2, 2), QColor(Qt::blue));
        PictureEditor again(doc, *picture);
        again.clearPicture();
        again.accept();
        QVERIFY(picture->pictureData().isEmpty());
        const QString name = picture->name();
        // Clearing was one undo step. The picture is looked up by name again after undo rather
        // than through the old pointer.
        doc.undo(); // the picture holds its data again
        auto *restored = qobject_cast<PictureView *>(report.findObject(name));
        QVERIFY(restored);
        QVERIFY(!restored->pictureData().isEmpty());
    }

    // The pop-up menu: stretch and restriction toggles, clipboard, and what a kind adds.
    void popupMenu()
    {
        Report report;
        ReportDesigner designer(&report);
        DesignDocument *doc = designer.document();
        doc->insertBand(BandType::MasterData, 0, 40);
        ReportView *box = doc->insertObject(QStringLiteral("CheckBox"), QRect(0, 0, 20, 20));
        int added = 0;
        // The hook runs while buildPopupMenu builds a check box's menu and may add actions. This
        // one sets Checked through the document, so the change is undoable.
        DesignerKinds::setPopup(QStringLiteral("CheckBox"), [&](QMenu &menu, DesignDocument &d, ReportView &v) {
            ++added;
            QAction *a = menu.addAction(QStringLiteral("打勾"));
            // d and v are captured by reference; the document and the check box outlive the menu.
            QObject::connect(a, &QAction::triggered, &menu, [&d, &v] { d.setProperty(&v, QStringLiteral("Checked"), true); });
        });
        QMenu boxMenu;
        designer.buildPopupMenu(boxMenu, box);
        QCOMPARE(added, 1);
        QAction *tick = nullptr;
        for (QAction *a : boxMenu.actions())
            if (a->text() == QStringLiteral("打勾"))
                tick = a;
        QVERIFY(tick);
        tick->trigger();
        QVERIFY(box->prop(QStringLiteral("Checked")).toBool());
        // Cleared so that later menus do not run a hook that captures this slot's locals.
        DesignerKinds::setPopup(QStringLiteral("CheckBox"), nullptr);

        ReportView *memo = doc->insertObject(QStringLiteral("Memo"), QRect(40, 0, 100, 20));
        QMenu memoMenu;
        designer.buildPopupMenu(memoMenu, memo);
        QAction *stretch = nullptr;
        QMenu *limits = nullptr;
        for (QAction *a : memoMenu.actions()) {
            if (a->text() == QStringLiteral("可伸展"))
                stretch = a;
            if (a->menu() && a->text() == QStringLiteral("限制"))
                limits = a->menu();
        }
        QVERIFY(stretch && limits);
        stretch->trigger();
        QVERIFY(qobject_cast<MemoView *>(memo)->stretched());
        // Toggling it sets DontMove on the memo, so the move below is refused.
        limits->actions().at(2)->trigger(); // 不可移动
        QVERIFY(memo->isRestricted(ViewRestriction::DontMove));
        QVERIFY(!doc->moveSelection(8, 0));
        doc->setModified(false);
    }

    // Saving an untitled report asks for a file name; closing with changes asks
    // whether to save them; the caption names the file.
    void saveAndClose()
    {
        Report report;
        ReportDesigner designer(&report);
        DesignDocument *doc = designer.document();
        doc->insertBand(BandType::MasterData, 0, 40);
        const QString file = m_dir.filePath(QStringLiteral("SALES.v2.frf"));
        QStringList asked;
        // Called with the current file name, empty for an untitled report, and returns the name to
        // save under.
        designer.OnAskFileName = [&](const QString &current) {
            asked << current;
            return file;
        };
        QVERIFY(designer.save());
        QCOMPARE(asked, QStringList{QString()});
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(designer.windowTitle(), QStringLiteral("报表设计 - ") + file);
        QVERIFY(!doc->isModified());

        doc->insertObject(QStringLiteral("Memo"), QRect(0, 0, 50, 20));
        QStringList questions;
        designer.OnAskSaveChanges = [&](const QString &q) {
            questions << q;
            // Cancel keeps the window open, so close() returns false.
            return int(QMessageBox::Cancel);
        };
        designer.show();
        QVERIFY(!designer.close());
        QCOMPARE(questions.size(), 1);
        // Save writes the template, Memo1 included, and the window then closes.
        designer.OnAskSaveChanges = [&](const QString &) { return int(QMessageBox::Save); };
        QVERIFY(designer.close());
        Report again;
        again.loadFromFile(file);
        QVERIFY(again.findObject(QStringLiteral("Memo1")));
        QVERIFY(designer.savedOnce());
    }

    // Enter in the property list confirms the value typed there and opens no editor;
    // Enter on the page opens the selected object's editor.
    void enterInThePropertyList()
    {
        Report report;
        ReportDesigner designer(&report);
        designer.resize(1000, 700);
        designer.show();
        designer.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&designer));
        DesignDocument *doc = designer.document();
        doc->insertBand(BandType::MasterData, 0, 60);
        auto *memo = qobject_cast<MemoView *>(doc->insertObject(QStringLiteral("Memo"), QRect(0, 0, 100, 20)));
        QTRY_VERIFY(designer.inspector()->rowOf(QStringLiteral("FontSize")) >= 0);
        QTableWidget *table = designer.inspector()->table();
        const QModelIndex cell = table->model()->index(designer.inspector()->rowOf(QStringLiteral("FontSize")), 1);
        table->setFocus();
        table->setCurrentIndex(cell);
        // Counts the modal windows that open while it lives, so the test can tell whether Return
        // opened an editor.
        ModalWindowCloser editors;
        table->edit(cell);
        auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(cell));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("14"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(memo->fontSize(), 14); // the list commits once the event loop comes back
        // A second Return, now on the table rather than the line edit, must open no editor.
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(editors.count, 0);
        designer.canvas()->setFocus();
        QTest::keyClick(designer.canvas(), Qt::Key_Return);
        // On the canvas, Return opens the selected memo's editor as a modal window.
        QTRY_COMPARE(editors.count, 1);
        doc->setModified(false);
    }

    // The window being destroyed gets no more updates from its document.
    void noUpdatesWhileDestroyed()
    {
        Report report;
        auto *designer = new ReportDesigner(&report);
        designer->document()->insertBand(BandType::MasterData, 0, 40);
        // setModified(false) leaves the undo step in place, so actUndo stays enabled. Any update
        // from the document during deletion would then show as a changed signal.
        designer->document()->setModified(false);
        QVERIFY(designer->actUndo->isEnabled());
        QSignalSpy updated(designer->actUndo, &QAction::changed);
        delete designer;
        QCOMPARE(updated.size(), 0);
    }

    // A value being typed in the property list when the window closes is one of the
    // changes the window asks about; once the window's destruction has begun, no value
    // reaches the list or the document, whether the window was closed first or is
    // destroyed with the editor open.
    void closingWithAnOpenPropertyEditor_data()
    {
        QTest::addColumn<bool>("closedFirst");
        QTest::newRow("closed, then destroyed") << true;
        QTest::newRow("destroyed with the editor open") << false;
    }
    void closingWithAnOpenPropertyEditor()
    {
        QFETCH(bool, closedFirst);
        Report report;
        bool gone = false;
        auto *designer = new WatchedDesigner(&report, &gone);
        designer->resize(1000, 700);
        designer->show();
        designer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(designer));
        DesignDocument *doc = designer->document();
        doc->insertBand(BandType::MasterData, 0, 60);
        QPointer<MemoView> memo = qobject_cast<MemoView *>(doc->insertObject(QStringLiteral("Memo"), QRect(0, 0, 100, 20)));
        QVERIFY(memo);
        const int size = memo->fontSize();
        PropertyInspector *inspector = designer->inspector();
        QTRY_VERIFY(inspector->rowOf(QStringLiteral("FontSize")) >= 0);
        QTableWidget *table = inspector->table();
        const QModelIndex cell = table->model()->index(inspector->rowOf(QStringLiteral("FontSize")), 1);
        table->setFocus();
        table->setCurrentIndex(cell);
        table->edit(cell);
        auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(cell));
        QVERIFY(editor);
        editor->setFocus();
        editor->selectAll();
        // The value size + 5 is only typed into the line edit, not yet committed to the memo.
        QTest::keyClicks(editor, QString::number(size + 5));
        int lateEdits = 0, lateChanges = 0;
        // Both counters use the table as context, so they disconnect once it is destroyed. They
        // count only signals that arrive after the destructor set gone.
        connect(table, &QTableWidget::itemChanged, table, [&] { lateEdits += gone ? 1 : 0; });
        connect(doc, &DesignDocument::changed, table, [&] { lateChanges += gone ? 1 : 0; });
        QList<int> sizeAsked;
        // Records the font size at the moment of asking, which shows whether the typed value was
        // committed before the question.
        designer->OnAskSaveChanges = [&](const QString &) {
            sizeAsked << memo->fontSize();
            return int(QMessageBox::Discard);
        };
        if (closedFirst) {
            QVERIFY(designer->close());
            // Closing commits the value being typed before asking about changes.
            QCOMPARE(sizeAsked, QList<int>{size + 5});
        }
        delete designer;
        QCOMPARE(lateEdits, 0);
        QCOMPARE(lateChanges, 0);
        // The memo belongs to the report, not to the window, so it survives the designer.
        QVERIFY(memo); // the report keeps its objects
        // Closed first, the committed value stays despite Discard. Destroyed with the editor open,
        // the value never reached the memo.
        QCOMPARE(memo->fontSize(), closedFirst ? size + 5 : size);
    }

    // A drag on a band's empty area selects what it encloses and leaves the band
    // where it is; a click there selects the band; its caption, beside the paper and
    // clear of the band's objects, moves it.
    void bandsOnThePage()
    {
        Report report;
        ReportDesigner designer(&report);
        designer.resize(1100, 700);
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        DesignDocument *doc = designer.document();
        DesignCanvas *canvas = designer.canvas();
        BandView *band = doc->insertBand(BandType::MasterData, 0, 100);
        // The wide memo spans the full band width, so the caption must find room beside the paper
        // rather than over the band's objects.
        ReportView *wide = doc->insertObject(QStringLiteral("Memo"), QRect(0, 4, doc->bandWidth(), 20));
        ReportView *right = doc->insertObject(QStringLiteral("Memo"), QRect(400, 60, 80, 20));
        doc->setMemo(wide, {QStringLiteral("一整行的文字，从左到右横跨整个区段")});
        doc->clearSelection();

        // (300,40) is empty band area. The drag to (500,90) encloses only right (400,60 to 480,80)
        // and does not move the band.
        drag(canvas, at(canvas, 300, 40), at(canvas, 500, 90));
        QCOMPARE(doc->selection(), QList<ReportView *>{right});
        QCOMPARE(band->top(), 0);
        QCOMPARE(right->top(), 60);

        // A click at that same empty spot selects the band itself.
        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, at(canvas, 300, 40));
        QCOMPARE(doc->selection(), QList<ReportView *>{band});

        doc->clearSelection();
        const QRectF caption = canvas->bandCaptionRect(band);
        QVERIFY(!caption.isEmpty());
        // The caption rectangle is in viewport pixels, so each object's size is scaled by the zoom
        // before the overlap check.
        for (ReportView *v : {wide, right})
            QVERIFY(!caption.intersects(QRectF(canvas->toViewport(QPointF(v->left(), v->top())),
                                               QSizeF(v->width(), v->height()) * canvas->zoom())));
        // The caption is drawn: dark text on it.
        const QImage shot = canvas->viewport()->grab().toImage();
        int dark = 0;
        // Counts caption pixels darker than gray level 160 to show that text was drawn there.
        for (int y = int(caption.top()); y < int(caption.bottom()); ++y)
            for (int x = int(caption.left()); x < int(caption.right()); ++x)
                dark += qGray(shot.pixel(x, y)) < 160;
        QVERIFY(dark > 10);

        doc->clearSelection();
        const QPoint from = caption.center().toPoint();
        // A drag of 40 report units, scaled to pixels, moves the band top from 0 to 40 and right
        // from 60 to 100.
        drag(canvas, from, from + QPoint(0, int(40 * canvas->zoom())));
        QCOMPARE(band->top(), 40);
        QCOMPARE(right->top(), 100); // the band takes its objects along
        doc->setModified(false);
    }

    // Frames, font styles, alignment, line styles, colours and font names have their
    // own editors in the property list, and show as words there.
    void propertyEditors_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QStringList>("changes"); // editor child=value: a check box 1/0, a list's index
        QTest::addColumn<QString>("text");        // a colour or font typed into the editor
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shown");
        // Bit4 and Bit8 together give 4 + 8 = 12, which shows as two side names.
        QTest::newRow("frame sides") << "FrameTyp" << QStringList{"Bit4=1", "Bit8=1"} << "" << 12 << "左, 上";
        // Bit1 and Bit4 give 1 + 4 = 5.
        QTest::newRow("font style") << "FontStyle" << QStringList{"Bit1=1", "Bit4=1"} << "" << 5 << "粗体, 底线";
        QTest::newRow("alignment") << "Alignment" << QStringList{"Horizontal=1", "Vertical=1"} << "" << 10
                                   << "置中, 垂直置中";
        QTest::newRow("vertical text, bottom right") << "Alignment" << QStringList{"Horizontal=2", "Vertical=2", "Bit4=1"}
                                                     << "" << 21 << "靠右, 靠下, 直书";
        QTest::newRow("line style") << "FrameStyle" << QStringList{"FrameLine=1"} << "" << 1 << "虚线";
        // A typed colour is stored as its colour code and shown back as #rrggbb. The last row
        // shows that a name is accepted too.
        QTest::newRow("fill colour typed") << "FillColor" << QStringList() << "#ff0000" << int(clRed) << "#ff0000";
        // Choosing 无 stores clNone and shows 无.
        QTest::newRow("no fill") << "FillColor" << QStringList() << "无" << int(clNone) << "无";
        QTest::newRow("font colour by name") << "FontColor" << QStringList() << "蓝" << int(clBlue) << "#0000ff";
    }
    void propertyEditors()
    {
        QFETCH(QString, property);
        QFETCH(QStringList, changes);
        QFETCH(QString, text);
        QFETCH(int, code);
        QFETCH(QString, shown);
        Report report;
        ReportDesigner designer(&report);
        designer.resize(1000, 700);
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        DesignDocument *doc = designer.document();
        doc->insertBand(BandType::MasterData, 0, 60);
        ReportView *memo = doc->insertObject(QStringLiteral("Memo"), QRect(0, 0, 100, 20));
        PropertyInspector *inspector = designer.inspector();
        QTRY_VERIFY(inspector->rowOf(property) >= 0);
        QTableWidget *table = inspector->table();
        const QModelIndex cell = table->model()->index(inspector->rowOf(property), 1);
        table->setCurrentIndex(cell);
        table->edit(cell);
        QWidget *editor = table->indexWidget(cell);
        QVERIFY(editor);
        // Each change names an editor part by object name: a check box is ticked for 1, otherwise
        // a combo box gets the index, either the editor itself or a child of it.
        for (const QString &change : changes) {
            const QString name = change.section(u'=', 0, 0);
            const int value = change.section(u'=', 1).toInt();
            if (auto *box = editor->findChild<QCheckBox *>(name))
                box->setChecked(value == 1);
            else if (auto *list = editor->objectName() == name ? qobject_cast<QComboBox *>(editor)
                                                               : editor->findChild<QComboBox *>(name))
                list->setCurrentIndex(value);
            else
                QFAIL(qPrintable(QStringLiteral("no editor part ") + name));
        }
        // Colour rows type into the editable combo box instead of setting parts.
        if (!text.isEmpty()) {
            auto *list = qobject_cast<QComboBox *>(editor);
            QVERIFY(list && list->isEditable());
            list->setEditText(text);
        }
        // Return commits the edit; the checks retry because the value reaches the memo only once
        // the event loop runs.
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(memo->prop(property).toInt(), code);
        QTRY_COMPARE(inspector->valueText(property), shown);
        doc->setModified(false);
    }

    void fontNameEditor()
    {
        Report report;
        ReportDesigner designer(&report);
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        DesignDocument *doc = designer.document();
        doc->insertBand(BandType::MasterData, 0, 60);
        auto *memo = qobject_cast<MemoView *>(doc->insertObject(QStringLiteral("Memo"), QRect(0, 0, 100, 20)));
        PropertyInspector *inspector = designer.inspector();
        QTRY_VERIFY(inspector->rowOf(QStringLiteral("FontName")) >= 0);
        QTableWidget *table = inspector->table();
        const QModelIndex cell = table->model()->index(inspector->rowOf(QStringLiteral("FontName")), 1);
        table->edit(cell);
        auto *fonts = qobject_cast<QFontComboBox *>(table->indexWidget(cell));
        QVERIFY(fonts);
        QVERIFY(fonts->count() > 0);
        // The last family in the list is chosen, and the memo must then hold exactly that name.
        const QString family = fonts->itemText(fonts->count() - 1);
        fonts->setCurrentIndex(fonts->count() - 1);
        QTest::keyClick(fonts, Qt::Key_Return);
        QTRY_COMPARE(memo->fontName(), family);
        doc->setModified(false);
    }

    // Ctrl+N in the window with unsaved work asks as opening and closing do: Cancel
    // keeps the template and its undo history, Discard starts a new report, Save saves
    // first; without changes nothing is asked.
    void newReportAsks_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("renewed");
        QTest::newRow("cancel") << true << int(QMessageBox::Cancel) << false;
        QTest::newRow("discard") << true << int(QMessageBox::Discard) << true;
        QTest::newRow("save") << true << int(QMessageBox::Save) << true;
        QTest::newRow("unmodified") << false << int(QMessageBox::Cancel) << true;
    }
    void newReportAsks()
    {
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(bool, renewed);
        const QString file = m_dir.filePath(QStringLiteral("NEWASK.frf"));
        // Removed first, so the file's existence at the end shows whether this run saved.
        QFile::remove(file);
        Report report;
        ReportDesigner designer(&report);
        DesignDocument *doc = designer.document();
        doc->insertBand(BandType::MasterData, 0, 40);
        doc->insertObject(QStringLiteral("Memo"), QRect(0, 0, 50, 20));
        designer.OnAskFileName = [&](const QString &) { return file; };
        if (!modified) {
            // The save leaves the document unmodified. The file is then removed, so only a save
            // caused by Ctrl+N could create it again.
            QVERIFY(designer.save());
            QFile::remove(file);
        }
        QCOMPARE(doc->isModified(), modified);
        const int steps = doc->undoStack()->count();
        QStringList questions;
        designer.OnAskSaveChanges = [&](const QString &q) {
            questions << q;
            return answer;
        };
        designer.show();
        designer.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&designer));
        // Ctrl+N is sent to the window, which asks through OnAskSaveChanges only when the document
        // is modified.
        QTest::keyClick(&designer, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(questions.size(), modified ? 1 : 0);
        QCOMPARE(report.findObject(QStringLiteral("Memo1")) == nullptr, renewed);
        if (renewed) {
            QVERIFY(doc->isUntitled());
            QVERIFY(!doc->isModified());
            QCOMPARE(doc->undoStack()->count(), 0);
        } else {
            QVERIFY(doc->isModified());
            QCOMPARE(doc->undoStack()->count(), steps);
            // The kept history still works: one undo removes Memo1.
            designer.actUndo->trigger();
            QVERIFY(!report.findObject(QStringLiteral("Memo1")));
        }
        // Saving wrote the work before it went.
        QCOMPARE(QFileInfo::exists(file), answer == int(QMessageBox::Save) && modified);
        if (QFileInfo::exists(file)) {
            Report saved;
            saved.loadFromFile(file);
            QVERIFY(saved.findObject(QStringLiteral("Memo1")));
        }
        doc->setModified(false);
    }

    // A template edited by hand, with objects of one name or of none, opened through
    // the window's Open: each object keeps its place and settings, the first of a
    // name keeps it, the others get names as new objects would, and none is lost.
    void openRepairsNames_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("two of one name, other case") << QByteArray("\"Memo2\"") << QByteArray("\"memo1\"");
        QTest::newRow("an empty band name") << QByteArray("\"Band1\"") << QByteArray("\"\"");
        QTest::newRow("blanks only") << QByteArray("\"Band1\"") << QByteArray("\"   \"");
        // A name that differs from Memo1 only by an invisible character counts as a duplicate.
        QTest::newRow("a zero-width space") << QByteArray("\"Memo2\"") << QStringLiteral("\"Memo1\u200B\"").toUtf8();
    }
    void openRepairsNames()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        const QString file = m_dir.filePath(QStringLiteral("handedited.frf"));
        {
            Report written;
            DesignDocument doc(&written);
            doc.insertBand(BandType::MasterData, 0, 60);
            doc.insertObject(QStringLiteral("Memo"), QRect(0, 0, 100, 20));
            doc.insertObject(QStringLiteral("Memo"), QRect(0, 30, 100, 20));
            doc.saveToFile(file);
            doc.setModified(false);
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray xml = f.readAll();
        f.close();
        // The replaced text must occur exactly once, so only one name changes.
        QCOMPARE(xml.count(from), 1);
        xml.replace(from, to);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
        f.close();

        Report report;
        ReportDesigner designer(&report);
        designer.show();
        designer.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&designer));
        // Every 10 ms it looks for the modal window Ctrl+O opened: a file dialog is answered with
        // the file, and any other modal window is closed.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (auto *fd = qobject_cast<QFileDialog *>(w)) {
                answerFileDialog(fd, file);
            } else if (w) {
                w->close();
            }
        });
        answer.start(10);
        QTest::keyClick(&designer, Qt::Key_O, Qt::ControlModifier);
        answer.stop();
        QCOMPARE(designer.document()->fileName(), file);

        QStringList names;
        for (ReportPage *p : report.pages())
            for (ReportView *v : p->views()) {
                names << v->name();
                QVERIFY2(!v->name().trimmed().isEmpty(), qPrintable(names.join(u'|')));
            }
        // The band and both memos are still there.
        QCOMPARE(names.size(), 3);
        // The repaired object gets the name a new object of its kind would.
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(sorted, (QStringList{QStringLiteral("Band1"), QStringLiteral("Memo1"), QStringLiteral("Memo2")}));
        // Saved and opened again, the names stay as they are now.
        const QString again = m_dir.filePath(QStringLiteral("again.frf"));
        designer.document()->saveToFile(again);
        Report reread;
        reread.loadFromFile(again);
        QStringList reNames;
        for (ReportPage *p : reread.pages())
            for (ReportView *v : p->views())
                reNames << v->name();
        // The names, and their order, are the same after saving and loading again.
        QCOMPARE(reNames, names);
    }
};

QTEST_MAIN(TestDesignerWindow)
#include "tst_designerwindow.moc"
