/*
 * Runs from the form's constructor once PagesLines and DBCtlOrders exist, appending the clauses
 * tab after the lines' grid and tree tabs.
 */
#include "tests/support/process/TOrdersForm.h"

#include "framework/data/controller/KxDBController.h"
#include "framework/ui/controls/KXLbl.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/grid/KxDBArtGrid.h"

#include <QVBoxLayout>

// The clauses page: the order's top clauses above its bottom clauses, each in a clause
// grid following the order's controller.
void TOrdersForm::buildClausePage()
{
    PageClauses = new QWidget(PagesLines);
    PageClauses->setObjectName(QStringLiteral("PageClauses"));
    auto *column = new QVBoxLayout(PageClauses);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    const auto addClauses = [this, column](const char *name, const QString &caption,
                                           KxnDBArticleGrid::KxnArticleType type) {
        auto *label = new KxnLabel(PageClauses);
        label->setText(caption);
        column->addWidget(label);
        auto *grid = new KxnDBArticleGrid(PageClauses);
        grid->setObjectName(QLatin1String(name));
        // Type and controller are set between beginLoading and Loaded, as the form does for its
        // chain and controller.
        grid->beginLoading();
        grid->SetArticleType(type);
        grid->SetDBController(DBCtlOrders);
        grid->Loaded();
        // Both grids take stretch 1, so they share the page's height equally while the labels keep
        // theirs.
        column->addWidget(grid, 1);
        return grid;
    };
    GridArtTop = addClauses("GridArtTop", QStringLiteral("表头条文"), KxnDBArticleGrid::atTop);
    GridArtBottom = addClauses("GridArtBottom", QStringLiteral("表尾条文"), KxnDBArticleGrid::atBottom);
    PagesLines->addTab(PageClauses, QStringLiteral("条文"));
}
