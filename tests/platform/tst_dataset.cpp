// The dataset layer in memory: states, navigation, bookmarks, editing and its
// events, fields, calculated and lookup fields, cached updates.

#include <QtTest>

#include "platform/vcl/DataSet.h"
#include "platform/vcl/DelphiFormat.h"
#include "platform/vcl/Field.h"

using namespace kx;

namespace {

// ID, NAME(10), QTY; rows (1,"a",1.5) (2,"b",2.5) (3,"c",3.5) unless told otherwise.
std::unique_ptr<DataSet> makeSet(int rows = 3)
{
    // Fields must be added before open(), and rows can only be appended once the set is open. The
    // helper leaves the cursor on the first row, so each test starts from recNo 1 with bof true.
    auto ds = std::make_unique<DataSet>();
    ds->setObjectName("T");
    ds->addField("ID", FieldType::Integer);
    ds->addField("NAME", FieldType::String, 10);
    ds->addField("QTY", FieldType::Float);
    ds->open();
    // Row i gets ID i, the letter 'a'+i-1 and QTY i+0.5, so i=2 gives (2, "b", 2.5).
    for (int i = 1; i <= rows; ++i)
        ds->appendRecord({i, QString(QChar(u'a' + i - 1)), i + 0.5});
    ds->first();
    return ds;
}

// Walks the rows from first to eof, collecting each ID as text, then returns to the saved row by
// bookmark. The walk fires scroll events, so tests call it only after they have checked their
// event logs.
QStringList ids(DataSet &ds)
{
    QStringList out;
    const auto bm = ds.bookmark();
    for (ds.first(); !ds.eof(); ds.next())
        out << ds.fieldByName("ID")->asString();
    // On an empty set the bookmark compares equal to 0, as emptySet shows, so there is no row to
    // return to and this step is skipped.
    if (bm)
        ds.gotoBookmark(bm);
    return out;
}

// Records every dataset event as its name.
void recordEvents(DataSet &ds, QStringList &log)
{
    // Each call makes a handler that captures the event name by value and the log by reference.
    // The handlers stay installed on the dataset, so the log must outlive every later operation on
    // it.
    const auto on = [&log](const char *name) { return [&log, name](DataSet &) { log << QString::fromLatin1(name); }; };
    ds.BeforeInsert = on("BeforeInsert");
    ds.AfterInsert = on("AfterInsert");
    ds.BeforeEdit = on("BeforeEdit");
    ds.AfterEdit = on("AfterEdit");
    ds.BeforePost = on("BeforePost");
    ds.AfterPost = on("AfterPost");
    ds.BeforeCancel = on("BeforeCancel");
    ds.AfterCancel = on("AfterCancel");
    ds.BeforeDelete = on("BeforeDelete");
    ds.AfterDelete = on("AfterDelete");
    ds.BeforeScroll = on("BeforeScroll");
    ds.AfterScroll = on("AfterScroll");
    ds.OnNewRecord = on("OnNewRecord");
    ds.BeforeClose = on("BeforeClose");
    ds.AfterClose = on("AfterClose");
}

// "scroll" leaves the edited row with next() and never calls post, so any post events come from
// the dataset itself. An operation name not listed here does nothing and logs nothing.
void runOperation(DataSet &ds, const QString &operation)
{
    if (operation == "append") {
        ds.append();
        ds.fieldByName("ID")->setValue(4);
        ds.post();
    } else if (operation == "edit" || operation == "cancel" || operation == "scroll") {
        ds.edit();
        ds.fieldByName("NAME")->setAsString("x");
        if (operation == "edit")
            ds.post();
        else if (operation == "cancel")
            ds.cancel();
        else
            ds.next();
    } else if (operation == "delete") {
        ds.deleteRecord();
    } else if (operation == "close") {
        ds.close();
    }
}

// A framework subclass taking part in every event: its handling is logged
// as "fw:<event>" and runs before the form's handler.
class HookedSet : public DataSet
{
public:
    // While this is null the hooks log nothing, so tests set it only after the set has been filled
    // and opening or appending goes unrecorded.
    QStringList *log = nullptr;
    // Every DataEvent passed through dataEvent, in arrival order; tests clear it before the step
    // they check.
    QList<DataEvent> events;
    bool loadedHook = false;

protected:
// Each generated override logs "fw:<name>" and then calls the base do<name>, which runs the form's
// handler, so the framework entry always comes first. An override that skipped the base call would
// silently drop the handler.
#define KX_HOOK(name)                                                                                                  \
    void do##name() override                                                                                           \
    {                                                                                                                  \
        if (log)                                                                                                       \
            *log << QStringLiteral("fw:" #name);                                                                       \
        DataSet::do##name();                                                                                           \
    }
    KX_HOOK(BeforeOpen) KX_HOOK(AfterOpen) KX_HOOK(BeforeClose) KX_HOOK(AfterClose)
    KX_HOOK(BeforeInsert) KX_HOOK(AfterInsert) KX_HOOK(BeforeEdit) KX_HOOK(AfterEdit)
    KX_HOOK(BeforePost) KX_HOOK(AfterPost) KX_HOOK(BeforeCancel) KX_HOOK(AfterCancel)
    KX_HOOK(BeforeDelete) KX_HOOK(AfterDelete) KX_HOOK(BeforeScroll) KX_HOOK(AfterScroll)
    KX_HOOK(OnNewRecord) KX_HOOK(OnCalcFields)
#undef KX_HOOK
    void dataEvent(DataEvent event, Field *field, int info) override
    {
        // The event is recorded before the base class handles it, so the list keeps the order of
        // dispatch even if the base raises further events.
        events.append(event);
        DataSet::dataEvent(event, field, info);
    }

public:
    // Marks that the loading hook ran and then defers to the base, which applies any Active value
    // that was held back while loading.
    void loaded() override
    {
        loadedHook = true;
        DataSet::loaded();
    }
};

} // namespace

class TestDataSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stateNumbersByProperty()
    {
        auto ds = makeSet();
        // Read through the Qt property system, the state numbers run: closed 0, browse 1, edit 2,
        // insert 3. append() lands in insert state, the same as insert().
        QCOMPARE(ds->property("State").toInt(), 1);
        ds->edit();
        QCOMPARE(ds->property("State").toInt(), 2);
        ds->cancel();
        ds->append();
        QCOMPARE(ds->property("State").toInt(), 3);
        ds->cancel();
        ds->close();
        QCOMPARE(ds->property("State").toInt(), 0);
        // setProperty returns true only when "Active" exists and accepts the value, and writing
        // true reopens the closed set in browse state.
        QVERIFY(ds->setProperty("Active", true));
        QCOMPARE(ds->state(), DataSetState::Browse);
    }

    void navigation()
    {
        auto ds = makeSet();
        QVERIFY(ds->bof());
        QVERIFY(!ds->eof());
        QCOMPARE(ds->recNo(), 1);
        // Calling prior on the first row neither moves the cursor nor clears bof.
        ds->prior();
        QVERIFY(ds->bof());
        QCOMPARE(ds->recNo(), 1);
        ds->next();
        QVERIFY(!ds->bof());
        QCOMPARE(ds->fieldByName("ID")->asInteger(), 2);
        ds->next();
        QVERIFY(!ds->eof());
        ds->next();
        // eof turns true only after trying to move past the last row, and recNo stays at 3 rather
        // than moving beyond it.
        QVERIFY(ds->eof());
        QCOMPARE(ds->recNo(), 3);
        // From record 3 a move of -5 can go back only two rows, so moveBy returns -2, the distance
        // actually moved, and sets bof.
        QCOMPARE(ds->moveBy(-5), -2);
        QVERIFY(ds->bof());
        // Unlike reaching the last row with next(), last() sets eof at once.
        ds->last();
        QVERIFY(ds->eof());
        QCOMPARE(ds->fieldByName("NAME")->asString(), QString("c"));
        ds->setRecNo(2);
        QCOMPARE(ds->fieldByName("ID")->value(), QVariant(2));
        QCOMPARE(ds->property("RecordCount").toInt(), 3);
        QCOMPARE(ids(*ds), QStringList({"1", "2", "3"}));
    }

    void emptySet()
    {
        auto ds = makeSet(0);
        QVERIFY(ds->isEmpty());
        // An empty set is at both ends at once, recNo is 0, moves are harmless, every field reads
        // null and deleteRecord refuses.
        QVERIFY(ds->bof() && ds->eof());
        QCOMPARE(ds->recNo(), 0);
        ds->next();
        ds->last();
        QVERIFY(ds->fieldByName("ID")->isNull());
        QCOMPARE(ds->bookmark(), DataSet::Bookmark(0));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->deleteRecord());
    }

    // Rows built by the caller join as loaded rows: unchanged, no event, missing values
    // null; an empty set moves to the first of them, another keeps its row.
    void appendLoadedRows_data()
    {
        // "before" is the row count before loading. The cursor sits on the last of those rows when
        // there are any, and recNoAfter is where it should end up.
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<int>("recNoAfter");
        QTest::newRow("empty set") << 0 << false << 1;
        QTest::newRow("empty set, cached updates") << 0 << true << 1;
        QTest::newRow("rows before") << 2 << true << 2;
    }
    void appendLoadedRows()
    {
        QFETCH(int, before);
        QFETCH(bool, cached);
        QFETCH(int, recNoAfter);
        auto ds = makeSet(before);
        ds->setCachedUpdates(cached);
        if (before > 0)
            ds->last();
        QStringList log;
        recordEvents(*ds, log);
        // The version changes even though no dataset event fires, so observers can still notice
        // new rows.
        const quint64 version = ds->rowSetVersion();
        std::vector<QVariantList> rows;
        rows.push_back({7, QString("x"), 7.5});
        // A row shorter than the field list leaves the missing fields null: here NAME and QTY.
        rows.push_back({8});
        ds->appendLoadedRows(std::move(rows));
        QVERIFY(log.isEmpty());
        QVERIFY(ds->rowSetVersion() != version);
        QCOMPARE(ds->recordCount(), before + 2);
        QCOMPARE(ds->recNo(), recNoAfter);
        QVERIFY(!ds->eof());
        // Loaded rows count as already stored, so even with cached updates on they leave nothing
        // pending.
        QVERIFY(!ds->updatesPending());
        ds->last();
        QCOMPARE(ds->updateStatus(), UpdateStatus::Unmodified);
        QCOMPARE(ds->fieldByName("ID")->asInteger(), 8);
        QVERIFY(ds->fieldByName("NAME")->isNull());
        QVERIFY(ds->fieldByName("QTY")->isNull());
        ds->prior();
        QCOMPARE(ds->fieldByName("NAME")->asString(), QString("x"));
        QCOMPARE(ds->fieldByName("QTY")->asFloat(), 7.5);
    }

    void appendLoadedRowsRefusals()
    {
        auto ds = makeSet(1);
        // Four values for three fields is refused as a whole, and the count stays 1.
        std::vector<QVariantList> tooWide{{1, QString("a"), 1.0, 2}};
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->appendLoadedRows(std::move(tooWide)));
        QCOMPARE(ds->recordCount(), 1);
        // Loading while a record is being edited is refused, and so is loading into a closed set.
        ds->edit();
        std::vector<QVariantList> rows{{2}};
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->appendLoadedRows(std::move(rows)));
        ds->cancel();
        QCOMPARE(ds->recordCount(), 1);
        DataSet closed;
        closed.addField("ID", FieldType::Integer);
        std::vector<QVariantList> more{{3}};
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, closed.appendLoadedRows(std::move(more)));
    }

    // Loaded rows put between others: the current record stays current, a view sees one
    // row come at its place.
    void insertLoadedRows_data()
    {
        // "at" is a 0-based row index while recNo is 1-based. Example: current 2 and at 1 puts the
        // new row just before the current one, so ID 2 moves to recNo 3.
        QTest::addColumn<int>("current"); // recNo before
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("recNoAfter");
        // The 0-based row at which a view sees exactly one row arrive, with delta 1. Inserting at
        // the end is not reported that way, so row is -1 and delta is 0.
        QTest::addColumn<int>("stepRow"); // -1: not told as one row
        QTest::newRow("before the current") << 2 << 0 << "9,1,2,3" << 3 << 0;
        QTest::newRow("at the current") << 2 << 1 << "1,9,2,3" << 3 << 1;
        QTest::newRow("after the current") << 2 << 2 << "1,2,9,3" << 2 << 2;
        QTest::newRow("at the end") << 3 << 3 << "1,2,3,9" << 3 << -1;
    }
    void insertLoadedRows()
    {
        QFETCH(int, current);
        QFETCH(int, at);
        QFETCH(QString, order);
        QFETCH(int, recNoAfter);
        QFETCH(int, stepRow);
        auto ds = makeSet(3);
        ds->setRecNo(current);
        QStringList log;
        recordEvents(*ds, log);
        std::vector<QVariantList> rows;
        rows.push_back({9, QString("z")});
        ds->insertLoadedRows(at, std::move(rows));
        QVERIFY(log.isEmpty());
        QCOMPARE(ds->recNo(), recNoAfter);
        // The IDs equal their original record numbers, so this checks that the same record is
        // still current after the insert.
        QCOMPARE(ds->fieldByName("ID")->asInteger(), current);
        QCOMPARE(ds->lastRowSetStep().row, stepRow);
        QCOMPARE(ds->lastRowSetStep().delta, stepRow < 0 ? 0 : 1);
        QCOMPARE(ids(*ds).join(u','), order);
        // The stored row is padded with null for the missing QTY.
        QCOMPARE(ds->loadedValues(at), (QVariantList{9, QString("z"), QVariant()}));
        std::vector<QVariantList> outside{{10}};
        // With four rows, index 5 lies outside the valid range of 0 to 4, so the insert is
        // refused.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->insertLoadedRows(5, std::move(outside)));
    }

    // A loaded row read again takes the new values; a row with changes not written is
    // refused.
    void replaceLoadedRow()
    {
        auto ds = makeSet(3);
        ds->setCachedUpdates(true);
        ds->setRecNo(2);
        // Index 1 is the current record (recNo 2), so its fields show the new values at once and
        // its status stays Unmodified.
        ds->replaceLoadedRow(1, {2, QString("bb"), 4.0});
        QCOMPARE(ds->fieldByName("NAME")->asString(), QString("bb"));
        QCOMPARE(ds->fieldByName("QTY")->asFloat(), 4.0);
        QCOMPARE(ds->updateStatus(), UpdateStatus::Unmodified);
        ds->first();
        ds->edit();
        ds->fieldByName("NAME")->setAsString("changed");
        ds->post();
        // Row 0 now carries a posted but unapplied change, so replacing it is refused and the edit
        // survives. Index 3 is past the last row, and four values are too many, so both calls that
        // follow are refused too.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->replaceLoadedRow(0, {1, QString("a")}));
        QCOMPARE(ds->fieldByName("NAME")->asString(), QString("changed"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->replaceLoadedRow(3, {4}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->replaceLoadedRow(2, {3, QString("c"), 1.0, 5}));
    }

    void bookmarks()
    {
        auto ds = makeSet();
        ds->setRecNo(2);
        const auto bm = ds->bookmark();
        ds->first();
        // Inserting ahead of the bookmarked row shifts it from recNo 2 to 3, but the bookmark
        // still finds it.
        ds->insert(); // rows before the bookmarked one do not move it
        ds->fieldByName("ID")->setValue(9);
        ds->post();
        ds->gotoBookmark(bm);
        QCOMPARE(ds->fieldByName("ID")->asInteger(), 2);
        QCOMPARE(ds->recNo(), 3);
        ds->deleteRecord();
        // Once the row is deleted its bookmark is invalid and gotoBookmark throws, leaving the
        // cursor on the row that followed it (ID 3).
        QVERIFY(!ds->bookmarkValid(bm));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->gotoBookmark(bm));
        QCOMPARE(ds->fieldByName("ID")->asInteger(), 3);
    }

    void locate_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QVariant>("values");
        QTest::addColumn<int>("options");
        // locate() first adds rows (4, "bob") and (5, null NAME). The second case shows that key
        // names ignore case and that text converts to the field's type. Matching is case-sensitive
        // unless CaseInsensitive is given. With PartialKey, "Bo" is a prefix of "bob" only, so the
        // hit is ID 4.
        QTest::addColumn<int>("found"); // ID found, 0: none (position kept)
        QTest::newRow("integer") << "ID" << QVariant(3) << 0 << 3;
        QTest::newRow("integer as text") << "id" << QVariant("2") << 0 << 2;
        QTest::newRow("string exact") << "NAME" << QVariant("b") << 0 << 2;
        QTest::newRow("string case") << "NAME" << QVariant("B") << 0 << 0;
        QTest::newRow("string no case") << "NAME" << QVariant("B") << int(DataSet::CaseInsensitive) << 2;
        QTest::newRow("partial") << "NAME" << QVariant("Bo") << int(DataSet::CaseInsensitive | DataSet::PartialKey) << 4;
        QTest::newRow("two keys") << "ID;NAME" << QVariant(QVariantList{3, "c"}) << 0 << 3;
        // Several keys are separated by ';' and take a QVariantList of values, and every key must
        // match for a hit.
        QTest::newRow("two keys miss") << "ID;NAME" << QVariant(QVariantList{3, "b"}) << 0 << 0;
        QTest::newRow("float") << "QTY" << QVariant(2.5) << 0 << 2;
        // A null value matches the row whose NAME is null (ID 5). Text that cannot convert to the
        // integer key simply misses and does not throw.
        QTest::newRow("null") << "NAME" << QVariant() << 0 << 5;
        QTest::newRow("not a number") << "ID" << QVariant("x") << 0 << 0;
    }
    void locate()
    {
        QFETCH(QString, keys);
        QFETCH(QVariant, values);
        QFETCH(int, options);
        QFETCH(int, found);
        auto ds = makeSet();
        ds->appendRecord({4, "bob", 1});
        ds->appendRecord({5, QVariant(), 1});
        ds->setRecNo(1);
        // A hit moves the cursor and fires AfterScroll once. A miss keeps the cursor on record 1
        // and fires nothing.
        int scrolls = 0;
        ds->AfterScroll = [&](DataSet &) { ++scrolls; };
        const bool ok = ds->locate(keys, values, DataSet::LocateOptions(options));
        QCOMPARE(ok, found != 0);
        QCOMPARE(ds->fieldByName("ID")->asInteger(), found ? found : 1);
        QCOMPARE(scrolls, found ? 1 : 0);
    }

    void lookupDoesNotMove()
    {
        auto ds = makeSet();
        ds->setRecNo(3);
        // lookup returns the result fields of the first matching row without moving the cursor.
        // Several result fields come back as a QVariantList, and a miss gives an invalid QVariant.
        QCOMPARE(ds->lookup("ID", 2, "NAME"), QVariant("b"));
        QCOMPARE(ds->lookup("NAME", "a", "ID;QTY"), QVariant(QVariantList{1, 1.5}));
        QVERIFY(!ds->lookup("ID", 7, "NAME").isValid());
        QCOMPARE(ds->recNo(), 3);
    }

    void eventOrder_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("events");
        // append fires scroll events because it leaves the current row. OnNewRecord runs between
        // BeforeScroll and AfterInsert.
        QTest::newRow("append+post") << "append"
                                     << QStringList{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
                                                    "AfterScroll", "BeforePost", "AfterPost"};
        QTest::newRow("edit+post") << "edit" << QStringList{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"};
        QTest::newRow("edit+cancel") << "cancel" << QStringList{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"};
        // Deleting moves the cursor to the next row, so the scroll pair wraps AfterDelete.
        QTest::newRow("delete") << "delete" << QStringList{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"};
        QTest::newRow("edit then scroll posts")
            << "scroll" << QStringList{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"};
        QTest::newRow("close") << "close" << QStringList{"BeforeClose", "AfterClose"};
    }
    void eventOrder()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, events);
        auto ds = makeSet();
        QStringList log;
        recordEvents(*ds, log);
        runOperation(*ds, operation);
        QCOMPARE(log, events);
    }

    // Reuses every row of eventOrder_data, so each form event is expected to follow its own
    // framework hook.
    void subclassHooksRunBeforeHandlers_data() { eventOrder_data(); }
    void subclassHooksRunBeforeHandlers()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, events);
        // A two-field set is enough here, because runOperation only touches ID and NAME.
        HookedSet ds;
        ds.addField("ID", FieldType::Integer);
        ds.addField("NAME", FieldType::String, 10);
        ds.open();
        ds.appendRecord({1, "a"});
        ds.appendRecord({2, "b"});
        ds.first();
        QStringList log;
        recordEvents(ds, log);
        ds.log = &log;
        runOperation(ds, operation);
        QStringList expected;
        // Each expected event turns into the pair "fw:<event>" followed by "<event>".
        for (const QString &e : std::as_const(events))
            expected << "fw:" + e << e;
        QCOMPARE(log, expected);
    }

    void openCalcAndDataEventHooks()
    {
        HookedSet ds;
        ds.addField("ID", FieldType::Integer);
        Field *twice = ds.addField("TWICE", FieldType::Integer, 0, FieldKind::Calculated);
        QStringList log;
        ds.log = &log;
        ds.BeforeOpen = [&log](DataSet &) { log << "BeforeOpen"; };
        ds.AfterOpen = [&log](DataSet &) { log << "AfterOpen"; };
        ds.OnCalcFields = [&log](DataSet &d) {
            log << "OnCalcFields";
            d.fieldByName("TWICE")->setValue(d.fieldByName("ID")->asInteger() * 2);
        };
        // While loading, setActive(true) is only remembered; loaded() opens the set. The open
        // writes the framework hook and the form handler for each open event, then only the hook
        // for AfterScroll, because no AfterScroll handler is installed here.
        ds.beginLoading();
        ds.setActive(true);
        QVERIFY(!ds.active());
        ds.loaded();
        QVERIFY(ds.loadedHook);
        QVERIFY(ds.active());
        QCOMPARE(log, (QStringList{"fw:BeforeOpen", "BeforeOpen", "fw:AfterOpen", "AfterOpen", "fw:AfterScroll"}));
        ds.events.clear();
        ds.appendRecord({21});
        // Appending a row reports both a field change and a change of the whole set through
        // dataEvent.
        QVERIFY(ds.events.contains(DataEvent::FieldChange));
        QVERIFY(ds.events.contains(DataEvent::DataSetChange));
        // The log is cleared after the append, yet the calculation entries appear below. So
        // OnCalcFields runs when TWICE is read: 21 * 2 = 42.
        log.clear();
        QCOMPARE(twice->asInteger(), 42);
        QCOMPARE(log, (QStringList{"fw:OnCalcFields", "OnCalcFields"}));
    }

    void fieldTagByProperty()
    {
        Field f("A", FieldType::Integer);
        // Tag is reachable through the Qt property system, starts at 0 and writes through to
        // tag().
        QCOMPARE(f.property("Tag").toInt(), 0);
        QVERIFY(f.setProperty("Tag", 7));
        QCOMPARE(f.tag(), 7);
    }

    void abortingHandlersLeaveTheSetAsItWas()
    {
        auto ds = makeSet();
        // Abort() in BeforePost makes post throw EAbort but leaves the edit open, so cancel() can
        // still restore "a".
        ds->BeforePost = [](DataSet &) { Abort(); };
        ds->edit();
        ds->fieldByName("NAME")->setAsString("x");
        QVERIFY_THROWS_EXCEPTION(EAbort, ds->post());
        QCOMPARE(ds->state(), DataSetState::Edit);
        ds->cancel();
        QCOMPARE(ds->fieldByName("NAME")->asString(), QString("a"));

        // A throw from BeforeDelete stops the delete, and all three rows remain.
        ds->BeforeDelete = [](DataSet &) { throw EDatabaseError("no"); };
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->deleteRecord());
        QCOMPARE(ds->recordCount(), 3);

        // When OnNewRecord aborts, the half-made row is dropped, the set returns to browse and the
        // row count stays 3.
        ds->OnNewRecord = [](DataSet &d) {
            d.fieldByName("ID")->setValue(7);
            Abort();
        };
        QVERIFY_THROWS_EXCEPTION(EAbort, ds->append());
        QCOMPARE(ds->state(), DataSetState::Browse);
        QCOMPARE(ds->rowCount(), 3);
    }

    void editOnEmptySetInserts()
    {
        auto ds = makeSet(0);
        QStringList log;
        recordEvents(*ds, log);
        // With no row to edit, edit() starts an insert instead, firing the insert events and never
        // BeforeEdit.
        ds->edit();
        QCOMPARE(ds->state(), DataSetState::Insert);
        QVERIFY(log.contains("BeforeInsert"));
        QVERIFY(!log.contains("BeforeEdit"));
        ds->fieldByName("ID")->setValue(1);
        ds->post();
        QCOMPARE(ds->recordCount(), 1);
    }

    void insertGoesBeforeTheCurrentRow()
    {
        auto ds = makeSet();
        ds->setRecNo(2);
        // The new row goes in front of recNo 2, which gives the order 1,9,2,3.
        ds->insert();
        QCOMPARE(ds->recordCount(), 3); // the new row counts once posted
        ds->fieldByName("ID")->setValue(9);
        ds->post();
        QCOMPARE(ids(*ds), QStringList({"1", "9", "2", "3"}));
        // An insert left untouched is dropped when the cursor moves on.
        ds->append();
        // The appended row was never changed, so moving away drops it and the count stays 4.
        ds->first();
        QCOMPARE(ds->recordCount(), 4);
    }

    void newRecordDefaultsAreNoChange()
    {
        auto ds = makeSet();
        // A value set in OnNewRecord counts as a default, not a change, so the record still reads
        // as unmodified.
        ds->OnNewRecord = [](DataSet &d) { d.fieldByName("QTY")->setValue(1); };
        ds->append();
        QVERIFY(!ds->modified());
        QCOMPARE(ds->fieldByName("QTY")->asFloat(), 1.0);
    }

    void requiredAndReadOnlyRefuse()
    {
        auto ds = makeSet();
        ds->close();
        // Field flags are set while the set is closed, and the error message names the field by
        // its display label.
        ds->fieldByName("NAME")->setRequired(true);
        ds->fieldByName("NAME")->setDisplayLabel("名称");
        ds->fieldByName("ID")->setReadOnly(true);
        ds->open();
        ds->append();
        try {
            ds->post();
            QFAIL("post without a required value");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.message(), QString("Field '名称' must have a value"));
        }
        // A failed post leaves the insert open, so the user can still supply the value.
        QCOMPARE(ds->state(), DataSetState::Insert);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->fieldByName("ID")->setValue(5));
        ds->cancel();

        // Writing a field outside edit or insert state is refused. A read-only set refuses edit,
        // append and delete.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->fieldByName("NAME")->setAsString("x")); // not editing
        ds->setReadOnly(true);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->edit());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->append());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->deleteRecord());
    }

    void validateAndChange()
    {
        auto ds = makeSet();
        Field *name = ds->fieldByName("NAME");
        QStringList log;
        // OnValidate sees the proposed value before it is stored, and OnChange runs after it is
        // stored. A throw from OnValidate keeps the previous value "ok" and skips OnChange.
        name->OnValidate = [&](Field &f) {
            log << "validate " + f.asString();
            if (f.asString() == "bad")
                throw EDatabaseError("refused");
        };
        name->OnChange = [&](Field &f) { log << "change " + f.asString(); };
        ds->edit();
        name->setAsString("ok");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, name->setAsString("bad"));
        QCOMPARE(name->asString(), QString("ok"));
        QCOMPARE(log, QStringList({"validate ok", "change ok", "validate bad"}));
        // oldValue is the value from before the edit began, not the previous assignment, and
        // newValue is the pending one.
        QCOMPARE(name->oldValue(), QVariant("a"));
        QCOMPARE(name->newValue(), QVariant("ok"));
    }

    void conversions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("text");
        // An invalid QVariant in "stored" means the field should end up null.
        QTest::addColumn<QVariant>("stored"); // invalid QVariant + bool error column
        QTest::addColumn<bool>("refused");
        // Surrounding spaces are trimmed before parsing. Values outside the range of the integer
        // type are refused. An empty string clears the field to null.
        QTest::newRow("integer") << int(FieldType::Integer) << 0 << " 42 " << QVariant(42) << false;
        QTest::newRow("integer junk") << int(FieldType::Integer) << 0 << "4x" << QVariant() << true;
        QTest::newRow("smallint range") << int(FieldType::Smallint) << 0 << "40000" << QVariant() << true;
        QTest::newRow("word negative") << int(FieldType::Word) << 0 << "-1" << QVariant() << true;
        QTest::newRow("empty clears") << int(FieldType::Integer) << 0 << "" << QVariant() << false;
        QTest::newRow("float") << int(FieldType::Float) << 0 << "2.25" << QVariant(2.25) << false;
        // A comma is not accepted as the decimal separator, so "1,5" is refused.
        QTest::newRow("float junk") << int(FieldType::Float) << 0 << "1,5" << QVariant() << true;
        // Text longer than the field's size is cut to fit: size 3 keeps "abc".
        QTest::newRow("string cut to size") << int(FieldType::String) << 3 << "abcdef" << QVariant("abc") << false;
        QTest::newRow("boolean") << int(FieldType::Boolean) << 0 << "True" << QVariant(true) << false;
        QTest::newRow("boolean junk") << int(FieldType::Boolean) << 0 << "maybe" << QVariant() << true;
        QTest::newRow("date") << int(FieldType::Date) << 0 << "2024-02-29" << QVariant(QDate(2024, 2, 29)) << false;
        // 2023 is not a leap year, so 29 February is refused. The "as shown" rows prove that the
        // display form of a value also parses.
        QTest::newRow("date junk") << int(FieldType::Date) << 0 << "2023-02-29" << QVariant() << true;
        QTest::newRow("date as shown") << int(FieldType::Date) << 0 << "2024/5/1" << QVariant(QDate(2024, 5, 1)) << false;
        QTest::newRow("datetime as shown") << int(FieldType::DateTime) << 0 << "2024/5/1 9:30:05"
                                           << QVariant(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5))) << false;
        QTest::newRow("time as shown") << int(FieldType::Time) << 0 << "9:30:05" << QVariant(QTime(9, 30, 5)) << false;
        QTest::newRow("float as shown") << int(FieldType::Float) << 0 << "1234.5" << QVariant(1234.5) << false;
        QTest::newRow("datetime") << int(FieldType::DateTime) << 0 << "2024-05-01 09:30:05"
                                  << QVariant(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5))) << false;
    }
    void conversions()
    {
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(QString, text);
        QFETCH(QVariant, stored);
        QFETCH(bool, refused);
        DataSet ds;
        Field *f = ds.addField("F", FieldType(type), size);
        ds.open();
        ds.append();
        // The appended record starts with null fields, so after a refused write the field must
        // still be null.
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, f->setAsString(text));
            QVERIFY(f->isNull());
            return;
        }
        f->setAsString(text);
        QCOMPARE(f->value(), stored);
        QCOMPARE(f->isNull(), !stored.isValid());
    }

    void displayText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("displayFormat");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("text");
        // "display" comes from displayText, which uses DisplayFormat. "text" is the edit text,
        // which here has no EditFormat and so shows the plain value.
        QTest::newRow("float mask") << int(FieldType::Float) << "#,##0.00" << QVariant(1234.5) << "1,234.50" << "1234.5";
        // 0.1 + 0.2 is not exactly 0.3 in binary floating point, yet both texts show "0.3", so the
        // plain form is rounded for display.
        QTest::newRow("float plain") << int(FieldType::Float) << "" << QVariant(0.1 + 0.2) << "0.3" << "0.3";
        // The format's sections are for positive, negative and zero values, so -3 uses "(0.00)"
        // and displays "(3.00)".
        QTest::newRow("currency sections") << int(FieldType::Currency) << "0.00;(0.00);-" << QVariant(-3.0) << "(3.00)" << "-3";
        QTest::newRow("integer mask") << int(FieldType::Integer) << "000" << QVariant(7) << "007" << "7";
        QTest::newRow("null") << int(FieldType::Float) << "#,##0.00" << QVariant() << "" << "";
        // In this mask "nn" stands for minutes, so 9:30:05 on 2024-05-01 becomes 240501093005.
        QTest::newRow("datetime mask") << int(FieldType::DateTime) << "yymmddhhnnss"
                                       << QVariant(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5))) << "240501093005"
                                       << "2024/5/1 9:30:05";
        QTest::newRow("date default") << int(FieldType::Date) << "" << QVariant(QDate(2024, 5, 1)) << "2024/5/1" << "2024/5/1";
        QTest::newRow("boolean") << int(FieldType::Boolean) << "" << QVariant(false) << "False" << "False";
        QTest::newRow("string") << int(FieldType::String) << "" << QVariant("中文") << "中文" << "中文";
    }
    void displayText()
    {
        QFETCH(int, type);
        QFETCH(QString, displayFormat);
        QFETCH(QVariant, value);
        QFETCH(QString, display);
        QFETCH(QString, text);
        DataSet ds;
        Field *f = ds.addField("F", FieldType(type));
        f->setDisplayFormat(displayFormat);
        ds.open();
        ds.appendRecord({value});
        QCOMPARE(f->displayText(), display);
        QCOMPARE(f->text(), text);
        QCOMPARE(f->property("DisplayText").toString(), display);
        // An EditFormat changes text() for numeric fields only, while asString ignores both
        // formats. Hence the check applies only to numeric fields that hold a value.
        f->setEditFormat("0.000");
        if (f->isNumeric() && !f->isNull()) {
            QCOMPARE(f->text(), FormatFloat("0.000", f->asFloat()));
            QCOMPARE(f->asString(), text); // AsString ignores both formats
        }
    }

    void booleanDisplayValuesAndGetText()
    {
        DataSet ds;
        Field *f = ds.addField("F", FieldType::Boolean);
        // The two texts separated by ';' stand for true and false, and setAsString accepts the
        // second one as false.
        f->setDisplayValues("是;否");
        ds.open();
        ds.append();
        f->setAsString("否");
        QCOMPARE(f->value(), QVariant(false));
        QCOMPARE(f->displayText(), QString("否"));
        // OnGetText gets display=true from displayText and false from text, so only the shown text
        // gets the brackets.
        f->OnGetText = [](Field &, QString &t, bool display) { t = display ? "[" + t + "]" : t; };
        QCOMPARE(f->displayText(), QString("[否]"));
        QCOMPARE(f->text(), QString("否"));
    }

    void calculatedAndLookupFields()
    {
        DataSet names;
        names.addField("CODE", FieldType::String, 5);
        names.addField("TITLE", FieldType::String, 20);
        names.open();
        names.appendRecord({"A", "苹果"});
        names.appendRecord({"B", "香蕉"});

        DataSet ds;
        ds.addField("CODE", FieldType::String, 5);
        ds.addField("QTY", FieldType::Integer);
        Field *total = ds.addField("TOTAL", FieldType::Integer, 0, FieldKind::Calculated);
        // The lookup field finds the row of "names" whose CODE equals this row's CODE and shows
        // that row's TITLE.
        Field *title = ds.addField("TITLE", FieldType::String, 20, FieldKind::Lookup);
        title->setKeyFields("CODE");
        title->setLookupDataSet(&names);
        title->setLookupKeyFields("CODE");
        title->setLookupResultField("TITLE");
        int calcs = 0;
        ds.OnCalcFields = [&](DataSet &d) {
            ++calcs;
            // OnCalcFields runs in the CalcFields state, the only state that accepts writes to
            // calculated fields.
            QCOMPARE(d.state(), DataSetState::CalcFields);
            d.fieldByName("TOTAL")->setValue(d.fieldByName("QTY")->asInteger() * 10);
        };
        ds.open();
        ds.appendRecord({"A", 2});
        ds.appendRecord({"B", 3});
        ds.first();
        QCOMPARE(total->asInteger(), 20);
        QCOMPARE(title->asString(), QString("苹果"));
        // valueAt and textAt read the second row (index 1) without moving the cursor: 3 * 10 = 30.
        QCOMPARE(ds.valueAt(1, total), QVariant(30));
        QCOMPARE(ds.textAt(1, title, true), QString("香蕉"));
        const int before = calcs;
        // Reading again does not recalculate, because the values are kept until the record
        // changes.
        QCOMPARE(total->asInteger(), 20); // calculated once per change of the record
        QCOMPARE(calcs, before);
        ds.edit();
        ds.fieldByName("QTY")->setValue(5);
        // While editing, changing QTY recalculates at once: 5 * 10 = 50. Changing CODE redoes the
        // lookup.
        QCOMPARE(total->asInteger(), 50); // AutoCalcFields
        ds.fieldByName("CODE")->setValue("B");
        QCOMPARE(title->asString(), QString("香蕉"));
        ds.post();
        QCOMPARE(total->asInteger(), 50);
        // locate can search a calculated field; TOTAL 30 belongs to the second row.
        QVERIFY(ds.locate("TOTAL", 30));
        QCOMPARE(ds.recNo(), 2);
        // Outside the CalcFields state a calculated field refuses writes.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, total->setValue(1) /* not editing */);
    }

    void calculatedValuesWorkedOutAgainOnResync()
    {
        DataSet names;
        names.addField("CODE", FieldType::String, 5);
        names.addField("TITLE", FieldType::String, 20);
        names.open();
        names.appendRecord({"A", "苹果"});
        names.appendRecord({"B", "香蕉"});

        DataSet ds;
        ds.addField("CODE", FieldType::String, 5);
        ds.addField("QTY", FieldType::Integer);
        Field *total = ds.addField("TOTAL", FieldType::Integer, 0, FieldKind::Calculated);
        Field *title = ds.addField("TITLE", FieldType::String, 20, FieldKind::Lookup);
        title->setKeyFields("CODE");
        title->setLookupDataSet(&names);
        title->setLookupKeyFields("CODE");
        title->setLookupResultField("TITLE");
        int factor = 10;
        ds.OnCalcFields = [&](DataSet &d) {
            d.fieldByName("TOTAL")->setValue(d.fieldByName("QTY")->asInteger() * factor);
        };
        ds.open();
        ds.appendRecord({"A", 2});
        ds.appendRecord({"B", 3});
        ds.first();
        QCOMPARE(title->asString(), QString("苹果"));
        QCOMPARE(ds.valueAt(1, total), QVariant(30));

        // The lookup data set changes meanwhile (lookups were off, say).
        names.first();
        names.edit();
        names.fieldByName("TITLE")->setValue("青苹果");
        names.post();
        factor = 100;
        // Positioning by bookmark resynchronises: values are worked out again.
        ds.gotoBookmark(ds.bookmark());
        QCOMPARE(title->asString(), QString("青苹果"));
        QCOMPARE(total->asInteger(), 200);
        QCOMPARE(ds.valueAt(1, total), QVariant(300));

        factor = 1000;
        // resync recalculates the other rows too: 3 * 1000 = 3000.
        ds.resync();
        QCOMPARE(ds.valueAt(1, total), QVariant(3000));
        // A post resynchronises the other rows as well.
        factor = 1;
        ds.edit();
        ds.fieldByName("QTY")->setValue(4);
        // After the post every row is worked out again with factor 1: the current row gives 4, and
        // row 1 gives 3.
        ds.post();
        QCOMPARE(total->asInteger(), 4);
        QCOMPARE(ds.valueAt(1, total), QVariant(3));
    }

    void persistentFieldsStayDefaultFieldsGo()
    {
        DataSet ds;
        Field *id = ds.addField("ID", FieldType::Integer);
        ds.open();
        ds.appendRecord({1});
        ds.close();
        // Fields added before open persist after close and stay bound to the set. A duplicate name
        // is refused.
        QCOMPARE(ds.fieldCount(), 1);
        QCOMPARE(id->dataSet(), &ds);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.addField("ID", FieldType::String));
        ds.open();
        // Reopening starts empty: the appended row did not survive the close.
        QVERIFY(ds.isEmpty());
        // Fields can't be added while the set is open.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.addField("X", FieldType::String));
        // Deleting the Field object removes it from the set, and opening with no fields at all is
        // refused.
        delete id;
        ds.close();
        QCOMPARE(ds.fieldCount(), 0);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.open());
    }

    void loadingDefersActive()
    {
        DataSet ds;
        ds.addField("ID", FieldType::Integer);
        ds.beginLoading();
        ds.setProperty("Active", true);
        // Setting Active through the property during loading is held back until loaded().
        // Designing reads false here.
        QVERIFY(!ds.active());
        ds.loaded();
        QVERIFY(ds.active());
        QVERIFY(!ds.property("Designing").toBool());
    }

    void cachedUpdatesKeepStatus()
    {
        auto ds = makeSet();
        ds->setCachedUpdates(true);
        ds->edit();
        ds->fieldByName("NAME")->setAsString("A1");
        ds->post();
        // Under cached updates, a second edit keeps the row Modified, and oldValue stays the first
        // original "a", not "A1".
        QCOMPARE(ds->updateStatus(), UpdateStatus::Modified);
        ds->edit();
        ds->fieldByName("NAME")->setAsString("A2");
        ds->post();
        QCOMPARE(ds->updateStatus(), UpdateStatus::Modified);
        QCOMPARE(ds->fieldByName("NAME")->oldValue(), QVariant("a"));

        ds->append();
        ds->fieldByName("ID")->setValue(4);
        ds->post();
        QCOMPARE(ds->updateStatus(), UpdateStatus::Inserted);
        ds->edit();
        ds->fieldByName("NAME")->setAsString("d");
        ds->post();
        // An inserted row has no original, so its oldValue is null.
        QCOMPARE(ds->updateStatus(), UpdateStatus::Inserted); // inserted and edited stays inserted
        QVERIFY(ds->fieldByName("NAME")->oldValue().isNull());

        ds->setRecNo(2);
        // The deleted row leaves the visible rows but stays pending until the updates are applied.
        ds->deleteRecord();
        QVERIFY(ds->updatesPending());
        QCOMPARE(ids(*ds), QStringList({"1", "3", "4"}));
    }

    void applyUpdatesCallsTheHandler()
    {
        auto ds = makeSet();
        ds->setCachedUpdates(true);
        ds->edit();
        ds->fieldByName("NAME")->setAsString("A1");
        ds->post();
        ds->last();
        ds->deleteRecord();
        ds->append();
        ds->fieldByName("ID")->setValue(4);
        ds->fieldByName("NAME")->setAsString("d");
        // a pending edit is posted by ApplyUpdates
        QStringList log;
        int calls = 0;
        // The log reads kind:old>new. Trace: call 1 is the delete (2, c>c), call 2 the edit (0,
        // a>A1), call 3 the insert, which gets Retry because calls is below 4, and call 4 repeats
        // the insert, which is then Applied.
        ds->OnUpdateRecord = [&](DataSet &d, UpdateKind kind, UpdateAction &action) {
            ++calls;
            const QString old = d.fieldByName("NAME")->oldValue().toString();
            const QString now = d.fieldByName("NAME")->newValue().toString();
            log << QString("%1:%2>%3").arg(int(kind)).arg(old, now);
            action = kind == UpdateKind::Insert && calls < 4 ? UpdateAction::Retry : UpdateAction::Applied;
        };
        // The open append is posted first, which is why the state is browse afterwards.
        ds->applyUpdates();
        QCOMPARE(ds->state(), DataSetState::Browse);
        QCOMPARE(log, QStringList({"2:c>c", "0:a>A1", "1:>d", "1:>d"}));
        ds->commitUpdates();
        QVERIFY(!ds->updatesPending());
        QCOMPARE(ds->updateStatus(), UpdateStatus::Unmodified);
        QCOMPARE(ids(*ds), QStringList({"1", "2", "4"}));
    }

    // A failed apply is rolled back by its caller: rows written before the
    // failure are pending again and the retry writes every one of them.
    void retryAfterFailedApplyWritesEveryRow()
    {
        auto ds = makeSet();
        ds->setCachedUpdates(true);
        // Rows 1 and 2 get "x" and "y", each posted before moving to the next row.
        for (const char *name : {"x", "y"}) {
            ds->edit();
            ds->fieldByName("NAME")->setAsString(name);
            ds->post();
            ds->next();
        }
        QStringList written;
        bool failSecond = true;
        ds->OnUpdateRecord = [&](DataSet &d, UpdateKind, UpdateAction &action) {
            if (failSecond && d.fieldByName("ID")->asInteger() == 2) {
                action = UpdateAction::Fail;
                return;
            }
            written << d.fieldByName("NAME")->asString();
            action = UpdateAction::Applied;
        };
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->applyUpdates());
        // The failed apply threw before any commit, so commitUpdates finds no applied marks. Row
        // 1's write to "x" stays pending and is sent again.
        ds->commitUpdates(); // nothing was committed: nothing may be cleared
        QVERIFY(ds->updatesPending());
        written.clear();
        failSecond = false;
        ds->applyUpdates();
        QCOMPARE(written, (QStringList{"x", "y"}));
        ds->commitUpdates();
        QVERIFY(!ds->updatesPending());
    }

    void applyUpdatesFailureKeepsRowsPending()
    {
        auto ds = makeSet();
        ds->setCachedUpdates(true);
        ds->edit();
        ds->fieldByName("NAME")->setAsString("x");
        ds->post();
        // With no OnUpdateRecord handler, applying throws. A handler that answers Fail throws as
        // well.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->applyUpdates()); // no handler
        ds->OnUpdateRecord = [](DataSet &, UpdateKind, UpdateAction &action) { action = UpdateAction::Fail; };
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->applyUpdates());
        // Skip does not throw, but the row is never marked as applied, so after the commit it
        // stays pending and Modified.
        ds->OnUpdateRecord = [](DataSet &, UpdateKind, UpdateAction &action) { action = UpdateAction::Skip; };
        ds->applyUpdates();
        ds->commitUpdates();
        QVERIFY(ds->updatesPending());
        QCOMPARE(ds->updateStatus(), UpdateStatus::Modified);
    }

    void clearedMarksWriteRowsAgain()
    {
        auto ds = makeSet();
        ds->setCachedUpdates(true);
        ds->edit();
        ds->fieldByName("NAME")->setAsString("x");
        ds->post();
        int calls = 0;
        ds->OnUpdateRecord = [&](DataSet &, UpdateKind, UpdateAction &action) {
            ++calls;
            action = UpdateAction::Applied;
        };
        ds->applyUpdates();
        QCOMPARE(calls, 1);
        // Not committed yet (its transaction may have rolled back): the next apply
        // writes the row again, and so it does after the marks are cleared by hand.
        ds->applyUpdates();
        QCOMPARE(calls, 2);
        // Clearing the marks by hand makes the row count as unwritten again, so call 3 writes it
        // once more.
        ds->clearAppliedMarks();
        ds->applyUpdates();
        QCOMPARE(calls, 3);
        ds->commitUpdates();
        QVERIFY(!ds->updatesPending());
    }

    void cancelUpdatesRestoresRowsInPlace()
    {
        // Trace over five rows: deleting recNo 2 removes ID 2 and leaves the cursor on ID 3, the
        // next delete removes 3, then 1 and 5 go. ID 4 is edited to "x", and 9 is inserted before
        // it.
        auto ds = makeSet(5);
        ds->setCachedUpdates(true);
        ds->setRecNo(2);
        ds->deleteRecord(); // 2
        ds->deleteRecord(); // 3
        ds->first();
        ds->deleteRecord(); // 1
        ds->last();
        ds->deleteRecord(); // 5
        ds->first();
        ds->edit();
        ds->fieldByName("NAME")->setAsString("x");
        ds->post();
        ds->insert();
        ds->fieldByName("ID")->setValue(9);
        ds->post();
        QCOMPARE(ids(*ds), QStringList({"9", "4"}));
        // cancelUpdates brings the deleted rows back in their first order, drops the inserted 9
        // and restores ID 4's NAME "d" ('a' + 3).
        ds->cancelUpdates();
        QCOMPARE(ids(*ds), QStringList({"1", "2", "3", "4", "5"}));
        QVERIFY(ds->locate("ID", 4));
        QCOMPARE(ds->fieldByName("NAME")->asString(), QString("d"));
        QVERIFY(!ds->updatesPending());
    }

    void deletingAnInsertedRowLeavesNothingPending()
    {
        auto ds = makeSet();
        ds->setCachedUpdates(true);
        ds->append();
        ds->fieldByName("ID")->setValue(4);
        ds->post();
        // Deleting a row that was inserted under cached updates simply drops it, so nothing is
        // left to apply.
        ds->deleteRecord();
        QVERIFY(!ds->updatesPending());
        QCOMPARE(ids(*ds), QStringList({"1", "2", "3"}));
    }

    void handlerCancellingInBeforePost()
    {
        auto ds = makeSet();
        // A cancel made inside BeforePost ends the post quietly, with no exception, and restores
        // the old value.
        ds->BeforePost = [](DataSet &d) { d.cancel(); };
        ds->edit();
        ds->fieldByName("NAME")->setAsString("x");
        ds->post();
        QCOMPARE(ds->state(), DataSetState::Browse);
        QCOMPARE(ds->fieldByName("NAME")->asString(), QString("a"));
    }

    void revertRecord()
    {
        auto ds = makeSet();
        ds->setCachedUpdates(true);
        ds->edit();
        ds->fieldByName("NAME")->setAsString("x");
        ds->post();
        // revertRecord puts an edited row back to its original values and Unmodified. On an
        // inserted row it removes the row, leaving nothing pending.
        ds->revertRecord();
        QCOMPARE(ds->fieldByName("NAME")->asString(), QString("a"));
        QCOMPARE(ds->updateStatus(), UpdateStatus::Unmodified);
        ds->append();
        ds->fieldByName("ID")->setValue(4);
        ds->post();
        ds->revertRecord();
        QCOMPARE(ids(*ds), QStringList({"1", "2", "3"}));
        QVERIFY(!ds->updatesPending());
    }
};

QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
