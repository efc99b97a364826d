/*
 * Tests how named messages reach KxnMsgObj handlers, and the property helpers built on Qt's
 * meta-object system. SendKxnMsg finds the target's message object either through a published
 * KxMsgObj property, as Published offers, or among the message objects the target owns directly.
 * It returns the integer the handler leaves, and a missing object, a missing handler or design
 * mode gives 0. BroadcastKxnMsg walks the objects stored in a KxnVarPack registry, optionally
 * filtered by category. Published and Wide give the property tests ordinal, boolean, string, enum,
 * object and 64-bit properties to read and write by name, with defaults for missing or unsuitable
 * ones.
 */
#include <QtTest>

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"

namespace {

// A component publishing its message object, as every participating component does.
class Published : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ msgObj CONSTANT)
    Q_PROPERTY(bool Active READ active WRITE setActive)
    Q_PROPERTY(int DataState READ dataState WRITE setDataState)
    Q_PROPERTY(QString SQLWhere0 READ sqlWhere0 WRITE setSqlWhere0)
    Q_PROPERTY(QString Caption READ caption)
    Q_PROPERTY(Mode Kind READ kind WRITE setKind)
    Q_PROPERTY(Published *Partner READ partner WRITE setPartner)
public:
    enum Mode { ModeA, ModeB, ModeC };
    Q_ENUM(Mode)

    explicit Published(QObject *owner = nullptr)
        : QObject(owner)
        , m_msgObj(new KxnMsgObj(this))
    {
        // The handler records the last sender, message and argument for the tests to read, answers
        // 1 to INEDITMODE, and leaves result untouched for any other message, which SendKxnMsg
        // then reports as 0.
        m_msgObj->OnMsg = [this](KxnMsgObj *, QObject *sender, const QString &msg,
                                 const QVariant &arg, int &result) {
            lastSender = sender;
            lastMsg = msg;
            lastArg = arg;
            if (KxMsg::is(msg, KxMsg::INEDITMODE))
                result = 1;
        };
    }
    QObject *msgObj() const { return m_msgObj; }
    bool active() const { return m_active; }
    void setActive(bool on) { m_active = on; }
    int dataState() const { return m_dataState; }
    void setDataState(int s) { m_dataState = s; }
    QString sqlWhere0() const { return m_where; }
    void setSqlWhere0(const QString &w) { m_where = w; }
    QString caption() const { return QStringLiteral("cap"); }
    Mode kind() const { return m_kind; }
    void setKind(Mode k) { m_kind = k; }
    Published *partner() const { return m_partner; }
    void setPartner(Published *p) { m_partner = p; }

    QObject *lastSender = nullptr;
    QString lastMsg;
    QVariant lastArg;

private:
    KxnMsgObj *m_msgObj;
    bool m_active = false;
    // DataState starts at 1, which propertyAccess reads back before changing it.
    int m_dataState = 1;
    QString m_where;
    Mode m_kind = ModeA;
    Published *m_partner = nullptr;
};

// 64-bit published properties.
class Wide : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 Count MEMBER count)
    Q_PROPERTY(quint64 Size MEMBER size)
public:
    // The 64-bit fields let tests probe which values the int-returning helpers accept.
    qint64 count = 0;
    quint64 size = 0;
};

// Creates a message object owned by owner whose handler appends tag:msg to log when a log is given
// and answers a fixed value; the owner deletes it along with itself.
KxnMsgObj *answering(QObject *owner, int answer, QStringList *log, const QString &tag)
{
    return new KxnMsgObj(owner, [=](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &result) {
        if (log)
            *log << tag + ":" + msg;
        result = answer;
    });
}

// A record passed by address inside a QVariant, so a handler can write its answer into it.
struct ParaRecord
{
    QString table;
    QVariant value;
};

} // namespace

class TestKxMsgObj : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void deliversToPublishedMessageObject()
    {
        Published target;
        QObject sender;
        // The KxMsgObj property leads SendKxnMsg to Published's handler, which answers 1 to
        // InEditMode.
        QCOMPARE(SendKxnMsg(&sender, &target, "InEditMode", QString("x")), 1);
        QCOMPARE(target.lastSender, &sender);
        QCOMPARE(target.lastMsg, QString("InEditMode"));
        QCOMPARE(target.lastArg.toString(), QString("x"));
        // Any other message leaves the result at 0.
        QCOMPARE(SendKxnMsg(&sender, &target, "OTHER"), 0);
    }

    void deliversToLastOwnedMessageObjectNotAChildControls()
    {
        QObject form;   // no KxMsgObj property
        QStringList log;
        // Both message objects are owned directly by form, but only the later one receives the
        // message and answers 2, and the one owned by the nested control is not searched.
        answering(&form, 1, &log, "first");
        answering(&form, 2, &log, "second");
        auto *control = new QObject(&form);       // a nested control with its own message object
        answering(control, 3, &log, "nested");
        QCOMPARE(SendKxnMsg(nullptr, &form, "Hello"), 2);
        QCOMPARE(log, QStringList({"second:Hello"}));
        // FindKxnMsgObj returns a message object owned directly by form, not the one owned by the
        // control.
        QCOMPARE(FindKxnMsgObj(&form)->parent(), &form);
    }

    void noMessageObjectOrHandlerGivesZero()
    {
        QObject plain;
        QCOMPARE(SendKxnMsg(nullptr, &plain, "X"), 0);
        QCOMPARE(SendKxnMsg(nullptr, nullptr, "X"), 0);
        QObject owner;
        new KxnMsgObj(&owner);   // no handler
        QCOMPARE(SendKxnMsg(nullptr, &owner, "X"), 0);
        // For this owner, which publishes no KxMsgObj property and whose message object has no
        // handler, GetKxnMsgObj gives null.
        QCOMPARE(GetKxnMsgObj(&owner), nullptr);
    }

    void designingAnswersZero()
    {
        QObject owner;
        QStringList log;
        KxnMsgObj *mo = answering(&owner, 5, &log, "h");
        // While designing, DoMsg and SendMsg answer 0 without calling the handler, as the empty
        // log shows, and clearing the flag brings back the answer 5.
        mo->SetDesigning(true);
        QCOMPARE(mo->DoMsg(nullptr, "X"), 0);
        QCOMPARE(mo->SendMsg(&owner, "X"), 0);
        QVERIFY(log.isEmpty());
        mo->SetDesigning(false);
        QCOMPARE(mo->DoMsg(nullptr, "X"), 5);
    }

    void sendMsgUsesOwnerAsSender()
    {
        QObject owner;
        KxnMsgObj mo(&owner);
        mo.setParent(&owner);
        Published target;
        // SendMsg passes the message object's owner as the sender, as target.lastSender shows.
        mo.SendMsg(&target, "Ping");
        QCOMPARE(target.lastSender, &owner);
        mo.setParent(nullptr);
    }

    void recordArgumentIsWrittenBack()
    {
        QObject owner;
        // The handler turns the argument back into a ParaRecord pointer and writes into the
        // record, so the caller sees the answer in its own struct.
        new KxnMsgObj(&owner, [](KxnMsgObj *, QObject *, const QString &msg, const QVariant &arg, int &) {
            if (KxMsg::is(msg, KxMsg::ONREADPARA))
                if (auto *rec = KxMsgArgAs<ParaRecord>(arg))
                    rec->value = rec->table + "!";
        });
        ParaRecord rec{"STAFFER", {}};
        // KxMsgArgPtr wraps the record's address in a QVariant, and the handler appends ! to the
        // table name.
        SendKxnMsg(nullptr, &owner, "onReadPara", KxMsgArgPtr(&rec));
        QCOMPARE(rec.value.toString(), QString("STAFFER!"));
        // A QVariant that holds something other than a ParaRecord pointer gives null from
        // KxMsgArgAs.
        QCOMPARE(KxMsgArgAs<ParaRecord>(QVariant(QString("x"))), nullptr);
    }

    void handlerDeletingItsOwnerDoesNotCrash()
    {
        auto *owner = new QObject;
        QPointer<QObject> watch(owner);
        // The handler deletes its owner and with it the message object that is running, and
        // SendKxnMsg must still return the 7 it set.
        new KxnMsgObj(owner, [owner](KxnMsgObj *, QObject *, const QString &, const QVariant &, int &result) {
            result = 7;
            delete owner;   // frees the message object too
        });
        QCOMPARE(SendKxnMsg(nullptr, owner, "DBCHANGED"), 7);
        QVERIFY(watch.isNull());
    }

    void handlerExceptionReachesTheSender()
    {
        QObject owner;
        new KxnMsgObj(&owner, [](KxnMsgObj *, QObject *, const QString &, const QVariant &, int &) {
            throw std::runtime_error("refused");
        });
        // An exception thrown by a handler passes through SendKxnMsg to its caller.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, SendKxnMsg(nullptr, &owner, "Post"));
    }

    void reentrantSendsNest()
    {
        QObject a, b;
        QStringList log;
        answering(&b, 4, &log, "b");
        // a's handler sends to b during its own call and adds 1 to b's answer of 4, so the outer
        // send returns 5 and the log lists the outer message before the inner.
        new KxnMsgObj(&a, [&](KxnMsgObj *self, QObject *, const QString &msg, const QVariant &, int &result) {
            log << "a:" + msg;
            result = self->SendMsg(&b, "Inner") + 1;
        });
        QCOMPARE(SendKxnMsg(nullptr, &a, "Outer"), 5);
        QCOMPARE(log, QStringList({"a:Outer", "b:Inner"}));
    }

    void wideOrdinalsReadWholeOrNotAtAll_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("found");
        // Values within int range are found, while 2^32+5, 2^31 and -5e9 are not, even though
        // 2^32+5 would become 5 if simply cut to 32 bits.
        QTest::newRow("small") << qint64(42) << true;
        QTest::newRow("negative") << qint64(-7) << true;
        QTest::newRow("largest int") << qint64(2147483647) << true;
        QTest::newRow("smallest int") << qint64(-2147483647 - 1) << true;
        QTest::newRow("2^32 + 5") << (qint64(1) << 32) + 5 << false;
        QTest::newRow("just past int") << qint64(2147483648LL) << false;
        QTest::newRow("far negative") << qint64(-5000000000LL) << false;
    }
    void wideOrdinalsReadWholeOrNotAtAll()
    {
        QFETCH(qint64, count);
        QFETCH(bool, found);
        Wide w;
        w.count = count;
        w.size = quint64(count);
        // seen starts opposite to the expected value, which proves GetOrdPropValue sets it in both
        // cases.
        bool seen = !found;
        const int v = GetOrdPropValue(&w, "Count", &seen);
        QCOMPARE(seen, found);
        // A value outside int range reads as 0 with found false, and GetOrdPropDef then falls back
        // to its default.
        QCOMPARE(v, found ? int(count) : 0);
        QCOMPARE(GetOrdPropDef(&w, "Count", 99), found ? int(count) : 99);
        // Unsigned: only values that fit an int come back.
        const bool sizeFits = count >= 0 && found;
        // Negative counts become huge unsigned sizes, so Size is readable only where Count was
        // found and is not negative.
        QCOMPARE(GetOrdPropDef(&w, "Size", 99), sizeFits ? int(count) : 99);
    }

    void propertyAccess()
    {
        Published p;
        p.setProperty("Dynamic", 5);   // dynamic properties are not published
        QVERIFY(!HasPublishedProp(&p, "Dynamic"));
        QVERIFY(HasPublishedProp(&p, "DataState"));
        // Property names match in any case, and a null object has no properties.
        QVERIFY(HasPublishedProp(&p, "datastate"));
        QVERIFY(!HasPublishedProp(nullptr, "DataState"));

        QCOMPARE(GetOrdPropDef(&p, "DataState", 9), 1);
        QCOMPARE(GetOrdPropDef(&p, "Missing", 9), 9);
        QCOMPARE(GetOrdPropDef(nullptr, "DataState", 9), 9);
        QCOMPARE(GetOrdPropDef(&p, "SQLWhere0", 9), 9);   // not an ordinal
        bool found = true;
        QCOMPARE(GetOrdPropValue(&p, "Missing", &found), 0);
        QVERIFY(!found);

        // Active starts false, SetOrdPropValue with 1 sets the bool, and GetBoolPropDef then reads
        // it as true.
        QCOMPARE(GetBoolPropDef(&p, "Active", true), false);
        QVERIFY(SetOrdPropValue(&p, "Active", 1));
        QCOMPARE(GetBoolPropDef(&p, "Active", false), true);
        QCOMPARE(GetBoolPropDef(&p, "Missing", true), true);

        QVERIFY(SetOrdPropValue(&p, "DataState", 3));
        QCOMPARE(p.dataState(), 3);
        // An enum property accepts its ordinal: 2 is ModeC, the third value, and it reads back as
        // 2.
        QVERIFY(SetOrdPropValue(&p, "Kind", 2));
        QCOMPARE(p.kind(), Published::ModeC);
        QCOMPARE(GetOrdPropDef(&p, "Kind", -1), 2);
        QVERIFY(!SetOrdPropValue(&p, "Missing", 3));
        QVERIFY(!SetOrdPropValue(nullptr, "DataState", 3));

        // A stored empty string comes back as it is; the default applies only to a missing
        // property or one that is not a string.
        QCOMPARE(GetStrPropDef(&p, "SQLWhere0", "def"), QString());
        QVERIFY(SetStrPropValue(&p, "sqlwhere0", "A.X=1"));
        QCOMPARE(GetStrPropDef(&p, "SQLWhere0", "def"), QString("A.X=1"));
        QCOMPARE(GetStrPropDef(&p, "Missing", "def"), QString("def"));
        QCOMPARE(GetStrPropDef(&p, "DataState", "def"), QString("def"));
        // Caption has no WRITE, so setting it fails and the value stays unchanged.
        QVERIFY(!SetStrPropValue(&p, "Caption", "read-only"));
        QCOMPARE(p.caption(), QString("cap"));

        QCOMPARE(GetObjProp(&p, "KxMsgObj"), p.msgObj());
        Published other;
        QVERIFY(SetObjProp(&p, "Partner", &other));
        QCOMPARE(GetObjProp(&p, "Partner"), &other);
        QObject wrongClass;
        // Partner is typed Published*, so a plain QObject is refused, while null is accepted and
        // clears the property.
        QVERIFY(!SetObjProp(&p, "Partner", &wrongClass));
        QVERIFY(SetObjProp(&p, "Partner", nullptr));
        QCOMPARE(p.partner(), nullptr);
    }

    void broadcastWalksASnapshot()
    {
        KxnVarPack registry;
        QStringList log;
        auto *first = new QObject;
        auto *second = new QObject;
        auto *other = new QObject;
        QObject *rogue = new QObject;
        // The first singleton frees the second and registers a newcomer while being told
        new KxnMsgObj(first, [&](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &) {
            log << "first:" + msg;
            delete std::exchange(second, nullptr);
            registry.SetVarObj("Newcomer", "System", rogue);
        });
        answering(second, 0, &log, "second");
        answering(other, 0, &log, "other");
        answering(rogue, 0, &log, "rogue");
        // First and Second are in category System, Other is in Category2, and NoObject has a
        // category but no object.
        registry.SetVarObj("First", "System", first);
        registry.SetVarObj("Second", "System", second);
        registry.SetVarObj("Other", "Category2", other);
        registry.SetVar("NoObject", "System");

        // An empty message sent to category SYSTEM goes out as SysInfoChanged and reaches only
        // first; second, freed during first's handler, is skipped and leaves the registry, and the
        // newcomer registered meanwhile is not visited, so the count is 1.
        QCOMPARE(BroadcastKxnMsg(nullptr, &registry, "", "SYSTEM"), 1);
        QCOMPARE(log, QStringList({"first:SysInfoChanged"}));
        QVERIFY(!registry.HasVar("Second"));

        log.clear();
        // Without a category, every stored object is told: first, other and the now-registered
        // rogue, giving 3, while NoObject has no object and is passed over.
        QCOMPARE(BroadcastKxnMsg(nullptr, &registry, KxMsg::DBCHANGED), 3);
        QCOMPARE(log, QStringList({"first:DBCHANGED", "other:DBCHANGED", "rogue:DBCHANGED"}));
        delete first;
        delete other;
        delete rogue;
        // Deleting the objects removes their entries, which leaves only the line for the entry
        // without an object.
        QCOMPARE(registry.Lines(), QStringList({"NoObject=System"}));
    }
};

QTEST_GUILESS_MAIN(TestKxMsgObj)
#include "tst_kxmsgobj.moc"
