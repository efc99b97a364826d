// Moving and saving through the record navigator of the orders form, beside the bare
// data controller under it.
//   bench_navigator [moves] [rounds]
// Each round moves through the orders with "Next" (Ctrl+N on the form: the navigator, its
// checks and the form's grid, tree list and edits following every record), then back to
// the first order; alternating with it, the same number of "Next" commands go to the
// controller of the same data module (taken out of a form) with no control attached. Then one order is
// saved through F7 (navigator: the edit's value taken, the post, the log, the buttons)
// against the controller's own "Post" of the same change. Prints the medians of each
// (defaults: 1000 moves, 7 rounds; 1100 orders of 5 lines).

#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/Field.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The orders form's data without the form: its data module (queries, sources, chain and
// controller, as the form makes them) taken out of a form whose controls then go.
struct BareOrders
{
    BareOrders()
    {
        auto form = std::make_unique<TOrdersForm>();
        module.reset(form->DMOrders);
        module->setParent(nullptr);
        orders = form->QryOrders;
        controller = form->DBCtlOrders;
        form.reset();
        controller->OpenData(true);
    }
    void send(const char *command) { SendKxnMsg(nullptr, controller, QLatin1String(command)); }

    std::unique_ptr<kx::DataModule> module;
    KxnQuery *orders;
    KxnDBController *controller;
};

void ctrlKey(QWidget *form, Qt::Key key)
{
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target ? target : form, key, Qt::ControlModifier);
}

double moveThroughTheForm(TOrdersForm *form, int moves)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < moves; ++i)
        ctrlKey(form, Qt::Key_N);
    const double ms = t.nsecsElapsed() / 1e6;
    ctrlKey(form, Qt::Key_B);
    QApplication::processEvents();
    return ms;
}

double moveTheBareController(BareOrders &bare, int moves)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < moves; ++i)
        bare.send("Next");
    const double ms = t.nsecsElapsed() / 1e6;
    bare.send("First");
    return ms;
}

double saveThroughF7(TOrdersForm *form, KxnDBNavigator *nav, int round)
{
    nav->DoButtonAction(kxdbnvEdit, false);
    form->EdtCust->setFocus();
    form->EdtCust->selectAll();
    // A customer on file (a code that matches none is refused), another each round.
    static const char *const customers[] = {"C2", "C10", "C1"};
    QTest::keyClicks(form->EdtCust, QLatin1String(customers[round % 3]));
    QElapsedTimer t;
    t.start();
    QTest::keyClick(form->EdtCust, Qt::Key_F7);
    const double ms = t.nsecsElapsed() / 1e6;
    if (nav->isEditing()) {
        std::fprintf(stderr, "F7 did not save the order\n");
        std::exit(1);
    }
    return ms;
}

double saveTheBareController(BareOrders &bare, int round)
{
    // Another order than the form's: each would change what the other read.
    bare.send("Last");
    bare.send("Edit");
    bare.orders->findField(QStringLiteral("CUST"))->setAsString(QStringLiteral("B%1").arg(round));
    QElapsedTimer t;
    t.start();
    bare.send("Post");
    const double ms = t.nsecsElapsed() / 1e6;
    bare.send("First");
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KxnApplication app(argc, argv);
    const int moves = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;

    OrdersProcess fx;
    fx.seedOrders(moves + 100, 5);
    TOrdersForm *form = fx.openForm();
    if (!form) {
        std::fprintf(stderr, "the orders form did not open\n");
        return 1;
    }
    auto *nav = static_cast<KxnDBNavigator *>(form->NavOrders);
    form->activateWindow();
    QTest::qWaitForWindowActive(form);
    BareOrders bare;

    // One untimed round of each, so both start with warm caches.
    moveThroughTheForm(form, 50);
    moveTheBareController(bare, 50);
    if (form->GetCurrentERI() != OrdersProcess::orderERI(1)) {
        std::fprintf(stderr, "the form did not move as expected\n");
        return 1;
    }

    std::vector<double> formMoves, bareMoves, formSaves, bareSaves;
    for (int r = 0; r < rounds; ++r) {
        formMoves.push_back(moveThroughTheForm(form, moves));
        bareMoves.push_back(moveTheBareController(bare, moves));
        formSaves.push_back(saveThroughF7(form, nav, r));
        bareSaves.push_back(saveTheBareController(bare, r));
    }
    const double fm = median(formMoves), bm = median(bareMoves), fs = median(formSaves), bs = median(bareSaves);
    std::printf("%d Next moves, orders form with navigator, grid and edits: %9.2f ms (median of %d)\n", moves, fm,
                rounds);
    std::printf("%d Next moves, bare controller, no control attached:        %9.2f ms\n", moves, bm);
    std::printf("ratio: %.2fx\n", bm > 0 ? fm / bm : 0.0);
    std::printf("one save through F7:                %8.2f ms\n", fs);
    std::printf("one controller Post, same change:   %8.2f ms\n", bs);
    std::printf("ratio: %.2fx\n", bs > 0 ? fs / bs : 0.0);
    return 0;
}
