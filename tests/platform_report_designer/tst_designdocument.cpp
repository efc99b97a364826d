/*
 * Tests DesignDocument without any window. Each slot builds a Report, wraps it in a DesignDocument
 * and calls its editing methods, such as insert, move, resize, set property, align, paste and
 * delete. It then compares the report's XML before and after the edit, and again after undo and
 * redo. smallTemplate gives most slots the same starting page of two bands and three memos, built
 * through eight undoable steps, and named() finds objects by the names the document gave them.
 * Names, restrictions, history size, saving, opening and hit testing are all checked on that
 * template. The last slot saves a designed template and fills it from a temporary catalogue.
 */
#include "platform/report/designer/DesignDocument.h"
#include "platform/report/designer/DesignRestrictions.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/objects/CheckBoxObject.h"
#include "platform/vcl/Query.h"
#include "tests/support/TempCatalogue.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kx;

namespace {

// A page with a data band (Band1) holding two memos, and a title band above it.
void smallTemplate(DesignDocument &doc)
{
    // The title band is inserted first. The data band inserted at y 60 is the one hitTesting finds
    // as Band2 and the "move Band2" row moves.
    doc.insertBand(BandType::ReportTitle, 0, 40);
    // insertObject leaves the new object as the only selection, so selection().first() on the next
    // line is the memo just inserted.
    doc.insertObject(QStringLiteral("Memo"), QRect(0, 8, 300, 24));
    doc.setMemo(doc.selection().first(), {QStringLiteral("订单清单")});
    BandView *data = doc.insertBand(BandType::MasterData, 60, 24);
    // The data set is set on the band directly, not through the document, so it adds no undo step;
    // operations counts exactly eight steps for this helper.
    data->setDataSet(QStringLiteral("QryOrders"));
    doc.insertObject(QStringLiteral("Memo"), QRect(0, 60, 120, 24));
    doc.setMemo(doc.selection().first(), {QStringLiteral("[QryOrders.\"CODE\"]")});
    doc.insertObject(QStringLiteral("Memo"), QRect(120, 60, 200, 24));
    doc.setMemo(doc.selection().first(), {QStringLiteral("[QryOrders.\"AMOUNT\"]")});
    // Each slot starts with nothing selected and selects what it needs.
    doc.clearSelection();
}

// Returns null when no object has the name, which the delete and restriction checks rely on.
ReportView *named(DesignDocument &doc, const QString &name)
{
    return doc.report()->findObject(name);
}

} // namespace

class TestDesignDocument : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Nudging and resizing at the ends of int's range holds the object there: it
    // never wraps to the other end.
    void nudgeAndResizeStopAtTheRange()
    {
        // Far sits a few units below the top of int's range and Low a few above the bottom, so a
        // nudge of 8 would overflow either way unless the document clamps.
        constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
        Report report;
        ReportPage *page = report.addPage();
        auto *far = new MemoView(page);
        far->setName(QStringLiteral("Far"));
        // Left kMax - 3 plus 8 would pass kMax; the test expects kMax, not a wrapped negative
        // value.
        far->setGeometry(kMax - 3, kMax - 2, kMax - 5, kMax - 1);
        auto *low = new MemoView(page);
        low->setName(QStringLiteral("Low"));
        low->setGeometry(kMin + 3, kMin + 2, 10, 10);
        DesignDocument doc(&report);
        doc.select(far);
        QVERIFY(doc.moveSelection(8, 8));
        QCOMPARE(far->left(), kMax);
        QCOMPARE(far->top(), kMax);
        QVERIFY(doc.resizeSelection(16, 16));
        QCOMPARE(far->width(), kMax);
        QCOMPARE(far->height(), kMax);
        doc.clearSelection();
        doc.select(low);
        QVERIFY(doc.moveSelection(-8, -8));
        QCOMPARE(low->left(), kMin);
        QCOMPARE(low->top(), kMin);
        // Adding kMin to a width of 10 would make it negative; it is expected to stop at 0.
        QVERIFY(doc.resizeSelection(kMin, kMin));
        QCOMPARE(low->width(), 0);
        QCOMPARE(low->height(), 0);
    }

    // The history keeps the last kUndoLimit steps and of each only what changed: a
    // nudge of one memo among many costs a few bytes, not two templates. Undone
    // to its oldest step, the template is byte for byte what it was then; redone, it
    // is the last one again.
    void historyIsBoundedAndKeepsDifferences()
    {
        Report report;
        ReportPage *page = report.addPage();
        // Eighty memos make the XML large, so a history that kept whole templates per step would
        // far exceed the size check below.
        for (int i = 0; i < 80; ++i) {
            auto *m = new MemoView(page);
            m->setName(QStringLiteral("Memo%1").arg(i + 1));
            m->setGeometry((i % 8) * 90, (i / 8) * 20, 86, 18);
            m->setMemo({QStringLiteral("[QryMain.\"FIELD%1\"]").arg(i)});
        }
        DesignDocument doc(&report);
        ReportView *memo = named(doc, QStringLiteral("Memo1"));
        QVERIFY(memo);
        // Ten more nudges than the limit push the ten oldest steps out of the stack.
        const int nudges = DesignDocument::kUndoLimit + 10;
        QByteArray oldestKept;
        for (int i = 0; i < nudges; ++i) {
            // The snapshot is taken just before nudge number 10 (counting from 0). With a limit of
            // 50 and 60 nudges, undoing the 50 kept steps lands exactly here.
            if (i == nudges - DesignDocument::kUndoLimit)
                oldestKept = report.toXml();
            doc.select(memo);
            QVERIFY(doc.moveSelection(0, 1));
        }
        const QByteArray last = report.toXml();
        QCOMPARE(doc.undoStack()->count(), DesignDocument::kUndoLimit);
        // All the kept steps together must weigh less than one serialized template, which only
        // holds if each step stores just its difference.
        QVERIFY2(doc.historyBytes() < last.size(),
                 qPrintable(QStringLiteral("%1 bytes kept for a %2-byte template").arg(doc.historyBytes()).arg(last.size())));
        while (doc.canUndo())
            doc.undo();
        QCOMPARE(report.toXml(), oldestKept);
        while (doc.canRedo())
            doc.redo();
        QCOMPARE(report.toXml(), last);
    }

    // A template changed behind the history's back is never "undone" into a wrong
    // one: the history is dropped and the template stays as it is, modified.
    void historyThatNoLongerFitsIsDropped()
    {
        Report report;
        DesignDocument doc(&report);
        smallTemplate(doc);
        doc.setModified(false);
        QVERIFY(doc.setProperty(named(doc, QStringLiteral("Memo1")), QStringLiteral("FontSize"), 20));
        named(doc, QStringLiteral("Memo2"))->setProp(QStringLiteral("FontSize"), 30); // outside any change
        const QByteArray now = report.toXml();
        // Memo2 changed outside any step, so the recorded step no longer fits. Undo must drop the
        // history rather than apply it, and the XML stays as it is.
        doc.undo();
        QCOMPARE(report.toXml(), now);
        QVERIFY(!doc.canUndo());
        QVERIFY(doc.isModified());
    }

    // Object names are unique in the report and not empty.
    void namesAreUniqueAndNotEmpty_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("new name") << "Total" << true;
        QTest::newRow("its own name") << "Memo1" << true; // nothing changes
        QTest::newRow("another memo's") << "Memo2" << false;
        // The comparison ignores case, so memo2 clashes with Memo2.
        QTest::newRow("another's in another case") << "memo2" << false;
        QTest::newRow("a band's") << "Band1" << false;
        QTest::newRow("empty") << "" << false;
        // A name is not trimmed: surrounding blanks make " Total " a refused name rather than
        // "Total".
        QTest::newRow("blank") << "   " << false;
        QTest::newRow("blanks around") << " Total " << false;
        // Invisible characters do not make a name distinct: Memo2 followed by a zero-width space
        // still clashes with Memo2.
        QTest::newRow("another's with a zero-width space") << "Memo2\u200B" << false;
        QTest::newRow("another's with a zero-width joiner inside") << "Mem\u200Do2" << false;
        QTest::newRow("zero-width only") << "\u200B" << false;
        QTest::newRow("a NUL at the end") << QStringLiteral("Total") + QChar(0) << false;
        // Full-width letters are other characters, so this name is accepted although it looks like
        // Memo2.
        QTest::newRow("full-width look-alike") << "\uFF2D\uFF45\uFF4D\uFF4F2" << true;
    }
    void namesAreUniqueAndNotEmpty()
    {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        Report report;
        DesignDocument doc(&report);
        smallTemplate(doc);
        ReportView *memo = named(doc, QStringLiteral("Memo1"));
        // setProperty returns whether the name was taken; on refusal the memo keeps Memo1.
        QCOMPARE(doc.setProperty(memo, QStringLiteral("Name"), name), taken);
        QCOMPARE(memo->name(), taken ? name : QStringLiteral("Memo1"));
        // Several objects never take one name.
        doc.setSelection({named(doc, QStringLiteral("Memo2")), named(doc, QStringLiteral("Memo3"))});
        // Two selected objects cannot both take one name, so the whole edit is refused and neither
        // is renamed.
        QVERIFY(!doc.setSelectionProperty(QStringLiteral("Name"), QStringLiteral("Same")));
        QVERIFY(!named(doc, QStringLiteral("Same")));
    }

    // Every edit is one step; undoing each gives back the bytes before it, and
    // redoing all of them the bytes after the last.
    void undoAndRedoAreByteIdentical()
    {
        Report report;
        DesignDocument doc(&report);
        QList<QByteArray> states{report.toXml()};
        // Each step must report success and change the XML. states[i] is the XML after i steps,
        // and states[0] is the untouched report.
        auto step = [&](bool changed) {
            QVERIFY(changed);
            states << report.toXml();
            QVERIFY(states.last() != states[states.size() - 2]);
        };
        step(doc.insertBand(BandType::MasterData, 40, 30) != nullptr);
        step(doc.insertObject(QStringLiteral("Memo"), QRect(10, 44, 100, 20)) != nullptr);
        step(doc.setMemo(doc.selection().first(), {QStringLiteral("[QryMain.\"CODE\"]"), QStringLiteral("第二行")}));
        step(doc.moveSelection(8, 4));
        step(doc.resizeSelection(20, 4));
        step(doc.setSelectionProperty(QStringLiteral("CostEffect"), true));
        // Property names match without regard to case: "fontsize" sets FontSize, as the final
        // check of 12 shows.
        step(doc.setSelectionProperty(QStringLiteral("fontsize"), 12));
        step(doc.setScript(doc.selection().first(), {QStringLiteral("if PAGE# > 1 then Visible := False")}));
        QCOMPARE(doc.undoStack()->count(), states.size() - 1);
        QVERIFY(doc.isModified());

        // Walks back from the state before the last step down to states[0], one undo per state.
        for (int i = int(states.size()) - 2; i >= 0; --i) {
            doc.undo();
            QCOMPARE(report.toXml(), states[i]);
        }
        // states[0] was the unmodified report, so undoing to it clears modified.
        QVERIFY(!doc.isModified());
        QVERIFY(!doc.canUndo());
        for (int i = 1; i < states.size(); ++i) {
            doc.redo();
            QCOMPARE(report.toXml(), states[i]);
        }
        // The memo is selected again after the redo, under its name.
        QCOMPARE(doc.selection().size(), 1);
        QCOMPARE(doc.selection().first()->name(), QStringLiteral("Memo1"));
        auto *memo = qobject_cast<MemoView *>(doc.selection().first());
        QVERIFY(memo);
        QVERIFY(memo->costEffect());
        QCOMPARE(memo->fontSize(), 12);
        // Inserted at (10,44) at 100x20, moved by (8,4) and resized by (20,4), the memo ends at
        // (18,48) at 120x24.
        QCOMPARE(QRect(memo->left(), memo->top(), memo->width(), memo->height()), QRect(18, 48, 120, 24));
    }

    // Operations on the small template: what they change, and one undo restores it.
    void operations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("check");
        // Memo2 starts at (0,60), so a move by (16,16) puts it at 16,76.
        QTest::newRow("move a memo") << "move Memo2" << "Memo2 16,76";
        // Moving Band2 by (16,16) leaves Memo2 at left 0 and top 76, so only the vertical part of
        // the move reaches the band's memo.
        QTest::newRow("a band takes its memos") << "move Band2" << "Memo2 0,76";
        // Memo2's 120x24 grows by (20,4) to 140x28.
        QTest::newRow("resize") << "resize Memo2" << "Memo2 size 140x28";
        // FrameSide::All is read back from the property as the text 15.
        QTest::newRow("set a property") << "prop Memo2" << "Memo2 FrameTyp 15";
        QTest::newRow("delete") << "delete Memo2" << "Memo2 gone";
        // Memo3 at (120,60) takes Memo2's left of 0.
        QTest::newRow("align lefts") << "align" << "Memo3 0,60";
        // Memo3's width of 200 becomes Memo2's 120.
        QTest::newRow("same width") << "width" << "Memo3 size 120x24";
        QTest::newRow("to front") << "front Memo1" << "last Memo1";
        QTest::newRow("to back") << "back Memo3" << "first Memo3";
        // The copy lands 8 right and 8 down from Memo2's (0,60) and takes the next free memo name,
        // Memo4.
        QTest::newRow("paste a copy") << "paste Memo2" << "Memo4 8,68";
    }
    void operations()
    {
        QFETCH(QString, operation);
        QFETCH(QString, check);
        Report report;
        DesignDocument doc(&report);
        smallTemplate(doc);
        const QByteArray before = report.toXml();
        const QStringList op = operation.split(u' ');
        if (op.size() > 1)
            doc.select(named(doc, op[1]));
        bool done = false;
        if (op[0] == QLatin1String("move"))
            done = doc.moveSelection(16, 16);
        else if (op[0] == QLatin1String("resize"))
            done = doc.resizeSelection(20, 4);
        else if (op[0] == QLatin1String("prop"))
            done = doc.setSelectionProperty(QStringLiteral("FrameTyp"), FrameSide::All);
        else if (op[0] == QLatin1String("delete"))
            done = doc.deleteSelection();
        else if (op[0] == QLatin1String("align") || op[0] == QLatin1String("width")) {
            doc.select(named(doc, QStringLiteral("Memo2")));
            doc.select(named(doc, QStringLiteral("Memo3")), true);
            done = doc.align(op[0] == QLatin1String("align") ? DesignDocument::Align::Lefts
                                                             : DesignDocument::Align::SameWidth);
        } else if (op[0] == QLatin1String("front"))
            done = doc.bringToFront();
        else if (op[0] == QLatin1String("back"))
            done = doc.sendToBack();
        else if (op[0] == QLatin1String("paste"))
            done = !doc.pasteObjects(doc.copySelection(), 8, 8).isEmpty();
        QVERIFY(done);
        // Every operation, including aligning two memos or pasting, must add exactly one undo
        // step.
        QCOMPARE(doc.undoStack()->count(), 8 + 1); // the template took eight

        const QStringList c = check.split(u' ');
        // c[0] may be "last" or "first", which name no object; v is then null and unused.
        ReportView *v = named(doc, c[0]);
        const QList<ReportView *> views = report.pages().first()->views();
        // bringToFront moves the object to the end of the page's view list and sendToBack to its
        // start.
        if (c[0] == QLatin1String("last") || c[0] == QLatin1String("first")) {
            QCOMPARE((c[0] == QLatin1String("last") ? views.last() : views.first())->name(), c[1]);
        } else if (c[1] == QLatin1String("gone")) {
            QVERIFY(!v);
        } else if (c[1] == QLatin1String("size")) {
            QVERIFY(v);
            QCOMPARE(QStringLiteral("%1x%2").arg(v->width()).arg(v->height()), c[2]);
        } else if (c[1] == QLatin1String("FrameTyp")) {
            QCOMPARE(v->prop(c[1]).toString(), c[2]);
        } else {
            QVERIFY(v);
            QCOMPARE(QStringLiteral("%1,%2").arg(v->left()).arg(v->top()), c[1]);
        }
        // One undo restores the XML byte for byte, whatever the operation was.
        doc.undo();
        QCOMPARE(report.toXml(), before);
    }

    // An object's restrictions refuse the operations they name, and nothing changes.
    void objectRestrictions_data()
    {
        QTest::addColumn<int>("restriction");
        QTest::addColumn<QString>("operation");
        QTest::newRow("don't move") << ViewRestriction::DontMove << "move";
        // Setting Left through a property counts as a move and is refused as well.
        QTest::newRow("don't move: Left by name") << ViewRestriction::DontMove << "left";
        QTest::newRow("don't size") << ViewRestriction::DontSize << "resize";
        QTest::newRow("don't delete") << ViewRestriction::DontDelete << "delete";
        QTest::newRow("don't modify") << ViewRestriction::DontModify << "prop";
        QTest::newRow("don't edit the text") << ViewRestriction::DontEditMemo << "memo";
        QTest::newRow("don't edit the script") << ViewRestriction::DontEditScript << "script";
    }
    void objectRestrictions()
    {
        QFETCH(int, restriction);
        QFETCH(QString, operation);
        Report report;
        DesignDocument doc(&report);
        smallTemplate(doc);
        ReportView *memo = named(doc, QStringLiteral("Memo2"));
        QVERIFY(doc.setProperty(memo, QStringLiteral("Restrictions"), restriction));
        const QByteArray before = report.toXml();
        doc.select(memo);
        // Starts true, so a row whose operation matched no branch fails the check below.
        bool done = true;
        if (operation == QLatin1String("move"))
            done = doc.moveSelection(4, 4);
        else if (operation == QLatin1String("left"))
            done = doc.setSelectionProperty(QStringLiteral("Left"), 40);
        else if (operation == QLatin1String("resize"))
            done = doc.resizeSelection(4, 4);
        else if (operation == QLatin1String("delete"))
            done = doc.deleteSelection();
        else if (operation == QLatin1String("prop"))
            done = doc.setSelectionProperty(QStringLiteral("FontSize"), 20);
        else if (operation == QLatin1String("memo"))
            done = doc.setMemo(memo, {QStringLiteral("x")});
        else if (operation == QLatin1String("script"))
            done = doc.setScript(memo, {QStringLiteral("x := 1")});
        QVERIFY(!done);
        QCOMPARE(report.toXml(), before);
        // The restrictions themselves can always be lifted.
        QVERIFY(doc.setProperty(memo, QStringLiteral("Restrictions"), 0));
    }

    void designerRestrictions()
    {
        Report report;
        DesignDocument doc(&report);
        smallTemplate(doc);
        const QByteArray before = report.toXml();
        // All these designer-wide flags at once. DontDeletePage is set on its own further down,
        // where adding a page must still work.
        doc.setRestrictions(DesignerRestriction::DontCreateObj | DesignerRestriction::DontEditObj
                            | DesignerRestriction::DontCreatePage | DesignerRestriction::DontEditPage
                            | DesignerRestriction::DontSaveReport | DesignerRestriction::DontLoadReport
                            | DesignerRestriction::DontCreateReport);
        QVERIFY(!doc.insertBand(BandType::PageFooter));
        QVERIFY(!doc.insertObject(QStringLiteral("Memo"), QRect(0, 0, 10, 10)));
        doc.select(named(doc, QStringLiteral("Memo1")));
        // Copying still works, but pasting is creating objects, so nothing is pasted.
        QVERIFY(doc.pasteObjects(doc.copySelection(), 8, 8).isEmpty());
        QVERIFY(!doc.moveSelection(4, 0));
        QVERIFY(!doc.setSelectionProperty(QStringLiteral("FontSize"), 20));
        QVERIFY(!doc.addPage());
        QVERIFY(!doc.setPageProperty(QStringLiteral("Orientation"), 1));
        QVERIFY(!doc.newReport());
        // Refused before the file is looked at. The file does not exist, yet open returns false
        // here instead of throwing as it does for a missing file in openKeepsTheReportOnFailure.
        QVERIFY(!doc.open(m_dir.filePath(QStringLiteral("any.frf"))));
        doc.setFileName(m_dir.filePath(QStringLiteral("restricted.frf")));
        // NotAllowed, and no file is written.
        QCOMPARE(doc.save(), DesignDocument::SaveResult::NotAllowed);
        QVERIFY(!QFileInfo::exists(doc.fileName()));
        QCOMPARE(report.toXml(), before);

        doc.setRestrictions(DesignerRestriction::DontDeletePage);
        QVERIFY(doc.addPage());
        // Index 1 is the page just added.
        QVERIFY(!doc.deletePage(1));
        doc.setRestrictions(0);
        QVERIFY(doc.deletePage(1));
        // Even without restrictions, the only remaining page cannot be deleted.
        QVERIFY(!doc.deletePage(0)); // the last page stays
    }

    void saveCaptionAndModified()
    {
        Report report;
        DesignDocument doc(&report);
        QSignalSpy captions(&doc, &DesignDocument::captionChanged);
        QVERIFY(doc.isUntitled());
        QCOMPARE(doc.caption(), QStringLiteral("报表设计 - Untitled"));
        smallTemplate(doc);
        QVERIFY(doc.isModified());
        // An untitled document cannot be saved until it has a file name.
        QCOMPARE(doc.save(), DesignDocument::SaveResult::NeedsFileName);
        doc.setFileName(QStringLiteral("Untitled.frf"));
        // A bare "Untitled.frf" still counts as untitled, and the report stays modified.
        QCOMPARE(doc.save(), DesignDocument::SaveResult::NeedsFileName);
        QVERIFY(doc.isModified());

        const QString file = m_dir.filePath(QStringLiteral("ORDERS01.frf"));
        QCOMPARE(doc.saveAs(file), DesignDocument::SaveResult::Saved);
        QVERIFY(!doc.isModified());
        QCOMPARE(doc.caption(), QStringLiteral("报表设计 - ") + file);
        QVERIFY(!captions.isEmpty());
        // The signal's first argument is the new caption.
        QCOMPARE(captions.last().first().toString(), doc.caption());

        // A later edit and its undo: the saved state is not modified again.
        doc.select(named(doc, QStringLiteral("Memo2")));
        doc.moveSelection(4, 0);
        QVERIFY(doc.isModified());
        // Undoing back to the saved state clears modified again, so the document tracks which step
        // was saved rather than just whether anything changed.
        doc.undo();
        QVERIFY(!doc.isModified());

        // A save hook saves instead of the document.
        doc.moveSelection(4, 0);
        int hooked = 0;
        // With OnSaveReport set, save() calls it instead of writing the file itself. Returning
        // true counts as Saved and clears modified.
        doc.OnSaveReport = [&](DesignDocument &d) {
            ++hooked;
            d.saveToFile(m_dir.filePath(QStringLiteral("elsewhere.frf")));
            return true;
        };
        QCOMPARE(doc.save(), DesignDocument::SaveResult::Saved);
        QCOMPARE(hooked, 1);
        QVERIFY(!doc.isModified());
        QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("elsewhere.frf"))));
        doc.moveSelection(4, 0);
        // A hook that returns false gives NotSaved and leaves the edit marked modified.
        doc.OnSaveReport = [](DesignDocument &) { return false; };
        QCOMPARE(doc.save(), DesignDocument::SaveResult::NotSaved);
        QVERIFY(doc.isModified());
    }

    // A template that does not load leaves the one being designed as it is.
    void openKeepsTheReportOnFailure()
    {
        Report report;
        DesignDocument doc(&report);
        smallTemplate(doc);
        const QByteArray before = report.toXml();
        const QString bad = m_dir.filePath(QStringLiteral("bad.frf"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The test expects this file to make open throw ReportError.
        f.write("<KxReport Version=\"1\"><Page><Chart Name=\"Chart1\"/></Page></KxReport>");
        f.close();
        // The failed load must leave the template unchanged, which is checked byte for byte next.
        QVERIFY_THROWS_EXCEPTION(ReportError, doc.open(bad));
        QCOMPARE(report.toXml(), before);
        QVERIFY_THROWS_EXCEPTION(ReportError, doc.open(m_dir.filePath(QStringLiteral("missing.frf"))));

        const QString good = m_dir.filePath(QStringLiteral("good.frf"));
        doc.saveToFile(good);
        // newReport leaves a single empty page.
        QVERIFY(doc.newReport());
        QCOMPARE(report.pages().size(), 1);
        QVERIFY(report.pages().first()->views().isEmpty());
        QVERIFY(doc.open(good));
        QCOMPARE(report.toXml(), before);
        // An opened template starts unmodified and with no undo history.
        QVERIFY(!doc.isModified());
        QVERIFY(!doc.canUndo());
    }

    // An add-in kind is inserted like any object and is undone the same way.
    void addInObjects()
    {
        Report report;
        DesignDocument doc(&report);
        doc.insertBand(BandType::MasterData, 0, 30);
        const QByteArray before = report.toXml();
        // CheckBox comes from an add-in kind; it is created through its kind and named after it,
        // CheckBox1.
        ReportView *box = doc.insertObject(QStringLiteral("CheckBox"), QRect(10, 4, 20, 20));
        QVERIFY(qobject_cast<CheckBoxView *>(box));
        QCOMPARE(box->name(), QStringLiteral("CheckBox1"));
        QVERIFY(doc.setSelectionProperty(QStringLiteral("CheckStyle"), 1));
        // An unknown kind yields null and adds no step, so the two undos below take back exactly
        // the property change and the insert.
        QVERIFY(!doc.insertObject(QStringLiteral("NoSuchKind"), QRect(0, 0, 5, 5)));
        doc.undo();
        doc.undo();
        QCOMPARE(report.toXml(), before);
    }

    void hitTesting()
    {
        Report report;
        DesignDocument doc(&report);
        smallTemplate(doc);
        // (10,70) lies inside Memo2 (0,60, 120x24), which sits inside Band2, and the memo is
        // returned rather than the band.
        QCOMPARE(doc.viewAt(QPoint(10, 70))->name(), QStringLiteral("Memo2"));
        // x 500 is past both memos but still inside the band.
        QCOMPARE(doc.viewAt(QPoint(500, 70))->name(), QStringLiteral("Band2"));
        // y 300 is below every band, so nothing is hit.
        QVERIFY(!doc.viewAt(QPoint(10, 300)));
        QStringList inRect;
        for (ReportView *v : doc.viewsIn(QRect(0, 50, 200, 30)))
            inRect << v->name();
        // The rectangle from y 50 to 80 lists Memo2 and Memo3 but not Band2, although it overlaps
        // the band.
        QCOMPARE(inRect, QStringList({QStringLiteral("Memo2"), QStringLiteral("Memo3")}));
        doc.selectAll();
        QCOMPARE(doc.selection().size(), 3);
    }

    // A template designed here, saved and loaded again, fills as a written one does.
    void designedTemplateFills()
    {
        TempCatalogue cat;
        cat.open(QStringLiteral("DSG"), QStringLiteral("dsg"));
        cat.exec(QStringLiteral("dsg"), QStringLiteral("CREATE TABLE ORDERS(CODE VARCHAR(10), AMOUNT FLOAT)"));
        cat.exec(QStringLiteral("dsg"), QStringLiteral("INSERT INTO ORDERS VALUES('O001', 12.5)"));
        cat.exec(QStringLiteral("dsg"), QStringLiteral("INSERT INTO ORDERS VALUES('O002', 30)"));
        // Saved inside its own scope, so this Report and DesignDocument are destroyed before the
        // file is loaded into a second Report.
        QString file = m_dir.filePath(QStringLiteral("designed.frf"));
        {
            Report report;
            DesignDocument doc(&report);
            smallTemplate(doc);
            QCOMPARE(doc.saveAs(file), DesignDocument::SaveResult::Saved);
        }
        QObject form;
        // The memos and the data band refer to QryOrders, so the query must carry that object
        // name.
        auto *orders = new Query(&form);
        orders->setObjectName(QStringLiteral("QryOrders"));
        orders->setDatabaseName(QStringLiteral("dsg"));
        orders->setSqlText(QStringLiteral("SELECT CODE, AMOUNT FROM ORDERS ORDER BY CODE"));
        orders->open();
        // The report gets the form as its parent, the same object that owns QryOrders.
        Report report(&form);
        report.loadFromFile(file);
        const PreparedReport prepared = ReportFiller(report).prepare();
        QCOMPARE(prepared.pageCount(), 1);
        QStringList texts;
        for (const PreparedObject &o : prepared.pages.first().objects)
            texts << o.text;
        // The title memo comes first, then one CODE and AMOUNT pair per row in the ORDER BY CODE
        // order; 30 prints without decimals.
        QCOMPARE(texts, QStringList({QStringLiteral("订单清单"), QStringLiteral("O001"), QStringLiteral("12.5"),
                                     QStringLiteral("O002"), QStringLiteral("30")}));
    }
};

QTEST_MAIN(TestDesignDocument)
#include "tst_designdocument.moc"
