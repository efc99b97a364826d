#pragma once

// A random walk through the doors of the orders form (support_doors.h) for a user denied
// random operation letters, with searches, refreshes and deletions between them. A model
// of the form (the orders stored, the rows the user may see, the search narrowing the
// list) says after each step what the step must have answered and which orders the form
// may list and show; every difference is a mismatch.
//
// With editor lists, "PERMISSION" is on and the user sees the orders entered by the
// editors of his list (tom entered orders 1, 2, 5, 6, ..., ann the others); another
// program (a second process on the catalogue) changes his list now and then. The form
// keeps the list it read until it is refreshed: the model holds the list of the last
// refresh.
//
//   const DoorWalk::Result r = DoorWalk::run(seed, steps, mdi);
//   // r.mismatches: "step 12 open O004: ..." for every difference

#include "support_doors.h"

#include "tests/support/SqlPeer.h"

#include <QMap>

namespace DoorWalk {

struct Result
{
    QString denied;            // the letters the walk denied, with its seed
    QStringList mismatches;    // one line per difference from the model
    QMap<QString, int> kinds;  // the steps of each kind
    int steps = 0;
};

struct Model
{
    QStringList stored;            // the orders stored, in code order
    bool warehouseOnly = false;    // "G": only the odd orders
    bool editorLists = false;      // "PERMISSION": only the orders of the editors listed
    QStringList held, current;     // the editors the form holds, the editors stored now
    enum class Search { None, Range, Strip } search = Search::None;
    QString low, high, prefix;

    static int number(const QString &code) { return code.mid(1).toInt(); }
    // Who entered an order: tom the orders 1, 2, 5, 6, ..., ann the others.
    static QString editorOf(const QString &code) { return number(code) % 4 == 1 || number(code) % 4 == 2 ? "tom" : "ann"; }
    QStringList allowedUnder(const QStringList &editors) const
    {
        QStringList out;
        for (const QString &c : stored)
            if ((!warehouseOnly || number(c) % 2 == 1) && (!editorLists || editors.contains(editorOf(c))))
                out << c;
        return out;
    }
    QStringList allowed() const { return allowedUnder(held); }
    bool inSearch(const QString &c) const
    {
        switch (search) {
        case Search::Range: return c >= low && c <= high;
        case Search::Strip: return c.startsWith(prefix);
        case Search::None: break;
        }
        return true;
    }
    // The orders the form's list holds.
    QStringList listed() const
    {
        QStringList out;
        for (const QString &c : allowed())
            if (inSearch(c))
                out << c;
        return out;
    }
};

inline QStringList sortedCodes(QStringList list)
{
    list.sort();
    return list;
}

// The part of an act() answer after "name:".
inline QString answerOf(const QString &line)
{
    return line.section(u':', 1);
}

// Walks `steps` steps from `seed` for a user denied the letters `deny` (by default each
// letter with a chance of one in three), with or without editor lists.
inline Result run(quint32 seed, int steps, bool mdi, const QString &deny = QStringLiteral("?"), bool editorLists = false,
                  int orders = 8)
{
    using namespace Doors;
    QRandomGenerator rng(seed);
    QString denied;
    for (const QString &letter : letters())
        if (rng.bounded(3) == 0)
            denied += letter;
    if (deny != QLatin1String("?"))
        denied = deny;
    Result r;
    r.denied = QStringLiteral("seed %1, denied \"%2\"%3%4")
                   .arg(seed)
                   .arg(denied, editorLists ? QStringLiteral(", editor lists") : QString(),
                        mdi ? QStringLiteral(", MDI") : QString());
    std::unique_ptr<MdiHost> host(mdi ? new MdiHost : nullptr);   // outlives the process
    QList<QPair<QString, QString>> settingRows;
    if (editorLists)
        settingRows << qMakePair(QStringLiteral("PERMISSION"), QStringLiteral("1"));
    DoorsFixture f(denied, orders, settingRows);
    const QList<QStringList> editorChoices{{"tom"}, {"ann"}, {"ann", "tom"}};
    const auto listText = [](const QStringList &editors) {
        QStringList quoted;
        for (const QString &e : editors)
            quoted << u'\'' + e + u'\'';
        return quoted.join(u',');
    };
    std::unique_ptr<SqlPeer> other;
    QStringList firstEditors;
    if (editorLists) {
        f.fx.exec("ALTER TABLE STAFFER ADD COLUMN STAFFS VARCHAR(200)");
        f.fx.exec("ALTER TABLE STAFFER ADD COLUMN EDITORS VARCHAR(200)");
        f.fx.exec("UPDATE ORDERS SET EDITORCODE=CASE WHEN CAST(SUBSTR(CODE,2) AS INTEGER) % 4 IN (1,2) THEN 'tom' "
                  "ELSE 'ann' END");
        firstEditors = editorChoices.at(int(rng.bounded(3)));
        f.fx.exec("UPDATE STAFFER SET EDITORS=? WHERE CODE='tom'", {listText(firstEditors)});
        other = std::make_unique<SqlPeer>(f.fx.dataFolder(), QStringLiteral("TOVIN"));
    }
    if (!f.open(host.get())) {
        r.mismatches << QStringLiteral("the form did not open");
        return r;
    }
    Model m;
    m.stored = codes(orders);
    m.warehouseOnly = denied.contains(u'G');
    m.editorLists = editorLists;
    m.held = m.current = firstEditors;
    const auto has = [&denied](const char *letter) { return denied.contains(QLatin1String(letter)); };
    const auto randomListed = [&] {
        const QStringList l = m.listed();
        return l.value(int(rng.bounded(quint32(l.size()))));
    };

    for (int step = 1; step <= steps; ++step) {
        const QString before = shown(f);
        QString kind, answer, want;
        bool listChecked = false;   // the step's answer already compares the list
        switch (rng.bounded(16)) {
        case 0: {
            // A move key; its button is disabled at the end it would move past, and a
            // disabled button does nothing, asks nothing.
            static const struct
            {
                Qt::Key key;
                int button;
            } moves[] = {{Qt::Key_N, kxdbnvNext}, {Qt::Key_L, kxdbnvPrev}, {Qt::Key_B, kxdbnvFirst}, {Qt::Key_E, kxdbnvLast}};
            const auto move = moves[rng.bounded(4)];
            const QWidget *button = f.nav->Button(move.button);
            const bool usable = button && button->isEnabled() && !button->isHidden();
            kind = QStringLiteral("move");
            answer = answerOf(act(f, kind, [&] {
                f.press(move.key, Qt::ControlModifier);
                return QString();
            }));
            want = has("I") && usable ? refusal("I") + u' ' : QString();
            break;
        }
        case 1:
        case 2: {
            const bool add = rng.bounded(2) == 0;
            kind = add ? QStringLiteral("new") : QStringLiteral("edit");
            answer = answerOf(act(f, kind, [&] { return stateAfter(f, [&] { f.press(add ? Qt::Key_F2 : Qt::Key_F3); }); }));
            const char *letter = add ? "A" : "U";
            want = has(letter) ? refusal(QLatin1String(letter)) + QStringLiteral(" state 1")
                               : QStringLiteral("state %1").arg(add ? 3 : 2);
            break;
        }
        case 3: {
            kind = QStringLiteral("delete");
            // The list keeps a row, and so does every editor list the walk may read.
            bool keeps = m.listed().size() >= 2;
            Model after = m;
            after.stored.removeAll(before);
            for (const QStringList &editors : editorChoices)
                keeps = keeps && !after.allowedUnder(editors).isEmpty();
            if (!keeps) {
                --step;
                continue;
            }
            answer = answerOf(act(f, kind, [&] { return deleted(f, [&] { f.press(Qt::Key_F4); }); }));
            want = has("D") ? refusal("D") + QStringLiteral(" kept ") + before : QStringLiteral("deleted ") + before;
            if (!has("D"))
                m.stored.removeAll(before);
            break;
        }
        case 4:
            kind = QStringLiteral("F6");
            answer = answerOf(functionKeyDoor(f, Qt::Key_F6));
            want = has("P") ? refusal("P") + QStringLiteral(" not logged") : QStringLiteral("logged");
            break;
        case 5:
            kind = QStringLiteral("F8");
            answer = answerOf(functionKeyDoor(f, Qt::Key_F8));
            want = has("R") ? refusal("R") + QStringLiteral(" no menu") : QStringLiteral("menu");
            break;
        case 6:
            kind = QStringLiteral("F9");
            answer = answerOf(functionKeyDoor(f, Qt::Key_F9));
            want = has("R") ? refusal("R") + QStringLiteral(" not drawn") : QStringLiteral("drawn");
            break;
        case 7: {
            // A range of orders the user may see (never an empty list).
            QString low = randomListed(), high = randomListed();
            if (high < low)
                std::swap(low, high);
            kind = QStringLiteral("range ") + low + u'-' + high;
            answer = answerOf(searchPageDoor(f, low, high));
            if (has("I")) {
                want = refusal("I") + QStringLiteral(" no window, range ''");
            } else {
                m.search = Model::Search::Range;
                m.low = low;
                m.high = high;
                listChecked = true;
                want = QStringLiteral("listed ") + joined(m.listed());
                answer = answer.section(u' ', 0, 0) + u' ' + joined(sortedCodes(answer.section(u' ', 1).split(u',')));
            }
            break;
        }
        case 8: {
            // The browse page's strip: an order's whole code, or the codes' common beginning.
            const QString prefix = rng.bounded(2) == 0 ? randomListed() : QStringLiteral("O00");
            kind = QStringLiteral("strip ") + prefix;
            answer = answerOf(act(f, kind, [&] {
                if (const QString page = showBrowsePage(f); !page.isEmpty())
                    return page;
                KxnDBIsPanel *strip = f.form->Panels->Browse->IsPanel();
                strip->TextEdit(0)->setText(prefix);
                strip->Search();
                return QStringLiteral("listed ") + joined(sortedCodes(codesOf(f.cursor()->Current())));
            }));
            if (has("I")) {
                want = QStringLiteral("page ") + refusal("I");
            } else {
                m.search = Model::Search::Strip;
                m.prefix = prefix;
                listChecked = true;
                want = QStringLiteral("listed ") + joined(m.listed());
            }
            break;
        }
        case 9:
            kind = QStringLiteral("preview");
            answer = answerOf(browsePreviewDoor(f));
            want = has("I") ? QStringLiteral("page ") + refusal("I")
                   : has("P") ? refusal("P") + QStringLiteral(" no preview")
                              : QStringLiteral("previewed ") + joined(m.listed());
            if (!has("I") && !has("P"))
                answer = answer.section(u' ', 0, 0) + u' ' + joined(sortedCodes(answer.section(u' ', 1).split(u',')));
            break;
        case 10:
        case 11: {
            const int n = int(rng.bounded(quint32(orders))) + 1;
            const QString c = code(n);
            kind = QStringLiteral("open ") + c;
            answer = answerOf(openByIdentifier(f, n));
            if (has("I")) {
                want = refusal("I") + QStringLiteral(" failed ") + before;
            } else if (!m.stored.contains(c)) {
                want = QStringLiteral("找不到此单据！ failed ") + before;
            } else if (!m.allowed().contains(c)) {
                want = KxRowRestriction::recordRefusal() + QStringLiteral(" failed ") + before;
            } else {
                // Shown, with the search dropped when it did not hold the order.
                if (!m.inSearch(c))
                    m.search = Model::Search::None;
                want = QStringLiteral("opened ") + c;
            }
            break;
        }
        case 12:
            kind = QStringLiteral("query window");
            answer = answerOf(queryWindowDoor(f));
            want = has("I") ? refusal("I") + QStringLiteral(" no window") : QStringLiteral("listed ") + joined(m.allowed());
            if (!has("I"))
                answer = answer.section(u' ', 0, 0) + u' ' + joined(sortedCodes(answer.section(u' ', 1).split(u',')));
            break;
        case 14: {
            if (!editorLists) {
                --step;
                continue;
            }
            // Another program gives the user another editor list; the form keeps its own.
            m.current = editorChoices.at(int(rng.bounded(3)));
            kind = QStringLiteral("other program lists ") + m.current.join(u'+');
            answer = answerOf(act(f, kind, [&] {
                return other->exec(QStringLiteral("UPDATE STAFFER SET EDITORS=? WHERE CODE='tom'"), {listText(m.current)})
                           == 1
                       ? QString()
                       : QStringLiteral("not written");
            }));
            break;
        }
        default: {
            // A refresh that would leave an empty list (the search holds none of the newly
            // listed orders) waits for another step.
            Model after = m;
            after.held = m.current;
            if (after.listed().isEmpty()) {
                --step;
                continue;
            }
            m.held = m.current;
            kind = QStringLiteral("refresh");
            answer = answerOf(act(f, kind, [&] {
                int result = 0;
                f.fx.launcher()->SendProcessMsg(nullptr, QStringLiteral("ORDERS"), QStringLiteral("REFRESH"), {}, result);
                return QString();
            }));
            want = QString();
            break;
        }
        }
        r.kinds[kind.section(u' ', 0, 0)]++;
        ++r.steps;
        const QString where = QStringLiteral("step %1 %2: ").arg(step).arg(kind);
        if (answer != want)
            r.mismatches << where + QStringLiteral("answered \"%1\", the model \"%2\"").arg(answer, want);
        // The list holds the model's orders; the form shows one of them.
        const QStringList list = sortedCodes(codesOf(f.cursor()->Current()));
        if (!listChecked && list != m.listed())
            r.mismatches << where + QStringLiteral("lists %1, the model %2").arg(joined(list), joined(m.listed()));
        const QString now = shown(f);
        if (!m.listed().contains(now))
            r.mismatches << where + QStringLiteral("shows %1, the model lists %2").arg(now, joined(m.listed()));
        if (sortedCodes(stored(f)) != m.stored)
            r.mismatches << where + QStringLiteral("stored %1, the model %2").arg(joined(stored(f)), joined(m.stored));
        if (r.mismatches.size() > 20)
            break;
    }
    return r;
}

} // namespace DoorWalk
