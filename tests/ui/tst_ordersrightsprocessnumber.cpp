// Row rights of the orders process in a program without the process registry: the rights
// object names the orders process by the number it is defined under (its P_PRC row), as
// the launcher checks it. A user denied "G" (his warehouse only), or with "PERMISSION" on
// allowed only the orders he entered, reaches only his orders through every window that
// lists or opens them: the record navigator's first/next/prior/last before and after the
// browse page was shown, the browse page, the query window "普通查询", a record opened by
// its ERI (an order, or a line of an order, which opens as its order) and the relation
// view, which shows another's order without its detail.
//
// The form is opened through the launcher (top-level and in an MDI area); navigator
// buttons are clicked, and the boxes are answered by clicking them.

#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxnVchrRelRecorder.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "framework/ui/panels/fmLookupWnd.h"
#include "platform/vcl/Field.h"
#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/support/process/TOrdersFormPages.h"
#include "tests/support/BoxAnswerer.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

constexpr int kOrders = 6;
const QString kDenied = QStringLiteral("您无查看此单据的权限，请洽系统管理者！");

QString codeOf(int n)
{
    return QStringLiteral("O%1").arg(n, 3, 10, QLatin1Char('0'));
}

struct RightsFixture
{
    OrdersProcess fx;
    std::unique_ptr<KxnProfile> settings;
    std::unique_ptr<KxnPrcRights> rights;
    std::unique_ptr<QMainWindow> host;
    std::unique_ptr<BoxAnswerer> boxes;
    QPointer<TOrdersForm> form;
    QStringList allowed;

    RightsFixture(const QString &rule, bool mdi)
    {
        fx.seedOrders(kOrders, 1);
        OrdersPanels::seed(fx);
        OrdersPanels::addWarehouses(fx);   // W1 (tom): the odd orders
        fx.exec("ALTER TABLE STAFFER ADD COLUMN STAFFS VARCHAR(200)");
        fx.exec("ALTER TABLE STAFFER ADD COLUMN EDITORS VARCHAR(200)");
        fx.exec("UPDATE ORDERS SET EDITORCODE=CASE WHEN CODE IN ('O001','O002') THEN 'tom' ELSE 'ann' END");
        rights = std::make_unique<KxnPrcRights>();
        if (rule == QLatin1String("G")) {
            settings = OrdersPanels::profile(fx);
            rights->SetDenied(QStringLiteral("101"), QStringLiteral("G"));   // the number of the P_PRC row
            allowed = {codeOf(1), codeOf(3), codeOf(5)};
        } else {
            fx.exec("UPDATE STAFFER SET EDITORS=? WHERE CODE='tom'", {QStringLiteral("'tom'")});
            settings = OrdersPanels::profile(fx, {{QStringLiteral("PERMISSION"), QStringLiteral("1")}});
            allowed = {codeOf(1), codeOf(2)};
        }
        if (mdi) {
            host = std::make_unique<QMainWindow>();
            auto *area = new QMdiArea(host.get());
            host->setCentralWidget(area);
            fx.launcher()->SetMdiArea(area);
            host->resize(900, 700);
            host->show();
        }
        boxes = std::make_unique<BoxAnswerer>(fx.sys());
        RegisterLookupWnd();
    }
    ~RightsFixture() { boxes.reset(); }

    bool open()
    {
        form = fx.openForm();
        if (form && !host)
            form->show();
        return form;
    }
    KxnDBNavigator *navigator() const { return qobject_cast<KxnDBNavigator *>(form->NavOrders); }
    QString shown() const
    {
        kx::Field *f = form->QryOrders->findField(QStringLiteral("CODE"));
        return f && form->QryOrders->active() && form->QryOrders->rowCount() ? f->asString() : QString();
    }
};

QStringList sorted(QStringList list)
{
    list.removeAll(QString());
    list.removeDuplicates();
    list.sort();
    return list;
}

QStringList codesOf(kx::DataSet *ds)
{
    if (!ds || !ds->active())
        return {QStringLiteral("<closed>")};
    kx::Field *f = ds->findField(QStringLiteral("CODE"));
    if (!f)
        return {QStringLiteral("<no code>")};
    QStringList out;
    for (int r = 0; r < ds->rowCount(); ++r)
        out << ds->textAt(r, f, false);
    return sorted(out);
}

// Every order the navigator's buttons reach: last, first, then next to the end and back.
QStringList throughNavigator(RightsFixture &f)
{
    KxnDBNavigator *nav = f.navigator();
    const auto click = [nav](int index) {
        auto *button = qobject_cast<QAbstractButton *>(nav->GetButton(index));
        if (button && button->isVisible() && button->isEnabled())
            QTest::mouseClick(button, Qt::LeftButton);
    };
    QStringList reached;
    click(kxdbnvLast);
    reached << f.shown();
    click(kxdbnvFirst);
    reached << f.shown();
    for (int i = 0; i < kOrders + 1; ++i) {
        click(kxdbnvNext);
        reached << f.shown();
    }
    for (int i = 0; i < kOrders + 1; ++i) {
        click(kxdbnvPrev);
        reached << f.shown();
    }
    return sorted(reached);
}

QStringList throughBrowsePage(RightsFixture &f)
{
    f.form->Panels->Control->setCurrentIndex(0);
    KxnDBBrwPanel *browse = f.form->Panels->Browse;
    if (!QTest::qWaitFor([browse] { return browse->isBuilt(); }, 5000))
        return {QStringLiteral("<the browse page was not built>")};
    return codesOf(browse->BrowseDataSet());
}

QStringList throughQueryWindow(RightsFixture &f)
{
    QPointer<TFormLookupWnd> window = ShowQueryWnd(f.form->DBCtlOrders);
    if (!window)
        return {QStringLiteral("<no query window>")};
    const QStringList reached = codesOf(window->Query());
    window->close();
    return reached;
}

// Opens each order (lines: each order's line) by its ERI: an order the user may list is
// shown without a word, another is refused once with a box and the form stays.
QStringList throughOpenRecordByERI(RightsFixture &f, bool lines)
{
    QStringList reached;
    for (int n = 1; n <= kOrders; ++n) {
        const QString before = f.shown();
        const int boxesBefore = int(f.boxes->texts.size());
        f.fx.launcher()->OpenRecordByERI(lines ? OrdersProcess::lineERI(n, 1) : OrdersProcess::orderERI(n));
        QTest::qWait(10);
        const QStringList said = f.boxes->texts.mid(boxesBefore);
        if (f.allowed.contains(codeOf(n))) {
            if (f.shown() != codeOf(n) || !said.isEmpty())
                return {QStringLiteral("order %1 not shown as it is (%2, %3)").arg(n).arg(f.shown(), said.join(u'|'))};
        } else if (said != QStringList{kDenied} || f.shown() != before) {
            return {QStringLiteral("order %1 not refused (%2, %3)").arg(n).arg(f.shown(), said.join(u'|'))};
        }
        reached << f.shown();
    }
    return sorted(reached);
}

// The orders the relation view draws with their detail.
QStringList throughRelationView(RightsFixture &)
{
    QStringList reached;
    for (int n = 1; n <= kOrders; ++n) {
        const KxnVchrRelDoc doc = GetVchrRelCtl()->ReadDocument(OrdersProcess::orderERI(n));
        if (!doc.found)
            return {QStringLiteral("order %1 not found").arg(n)};
        if (!doc.denied)
            reached << doc.number;
        else if (!doc.number.isEmpty() || !doc.date.isEmpty())
            return {QStringLiteral("order %1 drawn with its detail though denied").arg(n)};
    }
    return sorted(reached);
}

} // namespace

class TestOrdersRightsProcessNumber : public QObject
{
    Q_OBJECT

private slots:
    void everyWindowReachesOnlyTheUsersOrders_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("mdi");
        const QStringList windows{"navigator before the browse page", "browse page", "navigator after the browse page",
                                  "query window", "order by ERI", "line by ERI", "relation view"};
        for (const char *rule : {"G", "own orders"})
            for (const QString &w : windows)
                for (bool mdi : {false, true})
                    QTest::addRow("%s, %s%s", rule, qPrintable(w), mdi ? ", MDI" : "")
                        << QString::fromLatin1(rule) << w << mdi;
    }
    void everyWindowReachesOnlyTheUsersOrders()
    {
        QFETCH(QString, rule);
        QFETCH(QString, window);
        QFETCH(bool, mdi);
        RightsFixture f(rule == QLatin1String("G") ? QStringLiteral("G") : QStringLiteral("own"), mdi);
        QVERIFY(f.open());
        QStringList reached;
        if (window == QLatin1String("navigator before the browse page")) {
            reached = throughNavigator(f);
        } else if (window == QLatin1String("browse page")) {
            reached = throughBrowsePage(f);
        } else if (window == QLatin1String("navigator after the browse page")) {
            QCOMPARE(throughBrowsePage(f), f.allowed);
            f.form->Panels->Control->setCurrentIndex(f.form->Panels->Control->count() - 1);
            reached = throughNavigator(f);
        } else if (window == QLatin1String("query window")) {
            reached = throughQueryWindow(f);
        } else if (window == QLatin1String("order by ERI")) {
            reached = throughOpenRecordByERI(f, false);
        } else if (window == QLatin1String("line by ERI")) {
            reached = throughOpenRecordByERI(f, true);
        } else {
            reached = throughRelationView(f);
        }
        QVERIFY2(reached == f.allowed, qPrintable(reached.join(u',')));
    }
};

int main(int argc, char **argv)
{
    KxnApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestOrdersRightsProcessNumber t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ordersrightsprocessnumber.moc"
