// Renders the framework grid (a fixed band, a group open, a read-only column), its
// layout menu and the tree list to PNG files, so a person can check the look and that
// Chinese texts are readable.
// Usage: ui_grid_screenshots <output folder>
#include "tests/support/ModalWindowCloser.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KXTreeList.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridGroupModel.h"
#include "framework/ui/grid/KxGridDelegate.h"
#include "framework/ui/grid/KxGridGroupPanel.h"
#include "framework/ui/grid/KxTypeAhead.h"
#include "framework/ui/grid/KxTypeAheadPopup.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/SqlConnection.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

// Order lines as a document's detail data set: with the document's state by name.
class OrderLines : public kx::DataSet
{
    Q_OBJECT
    Q_PROPERTY(int DataState MEMBER dataState)
    Q_PROPERTY(QStringList Domains MEMBER domains)
public:
    // Exposed as the DataState property. The layout menu step sets it to 2 before the menu is
    // rebuilt.
    int dataState = 1;
    QStringList domains{QStringLiteral("PRODCODE=PRODCODE")};
};

namespace {

// Grabs the widget's current rendering and writes it into the folder; the file type follows the
// suffix of the name.
void save(QWidget *w, const QString &folder, const QString &name)
{
    w->grab().save(QDir(folder).filePath(name));
}

// Order lines of a small sales order.
void fillLines(kx::DataSet &ds)
{
    // Fields are added before open, and the values passed to appendRecord below follow this field
    // order.
    ds.addField("SERIAL", kx::FieldType::Integer)->setDisplayLabel("行号");
    ds.addField("PRODCODE", kx::FieldType::String, 20)->setDisplayLabel("品号");
    ds.addField("NAME", kx::FieldType::String, 40)->setDisplayLabel("品名");
    ds.addField("SPEC", kx::FieldType::String, 40)->setDisplayLabel("规格");
    ds.addField("GWNCODE", kx::FieldType::String, 10)->setDisplayLabel("仓库");
    ds.addField("QTY", kx::FieldType::Float)->setDisplayLabel("数量");
    ds.addField("PRICE", kx::FieldType::Float)->setDisplayLabel("单价");
    ds.addField("AMOUNT", kx::FieldType::Float)->setDisplayLabel("金额");
    ds.addField("KIND", kx::FieldType::Integer)->setDisplayLabel("类别");
    ds.addField("REMARK", kx::FieldType::String, 60)->setDisplayLabel("备注");
    // The money fields display with thousands separators and two decimals.
    for (const char *f : {"QTY", "PRICE", "AMOUNT"})
        ds.fieldByName(f)->setDisplayFormat(",0.00");
    ds.open();
    const struct
    {
        const char *code, *name, *spec, *gwn;
        double qty, price;
        int kind;
        const char *remark;
    } lines[] = {
        {"A1001", "不锈钢螺丝", "M4×12", "W01 主仓", 1200, 0.12, 0, "急件"},
        {"A1002", "不锈钢螺母", "M4", "W01 主仓", 1200, 0.05, 0, ""},
        {"B2001", "铝合金支架", "200×80", "W02 成品仓", 40, 35.5, 1, "样品, 免费"},
        {"B2002", "塑料外壳", "黑色", "W02 成品仓", 60, 12.8, 0, ""},
        {"C3001", "电源适配器", "12V 2A", "W01 主仓", 60, 28, 2, "退回 \"不良\""},
        {"A1003", "弹簧垫圈", "Φ4", "W01 主仓", 2400, 0.02, 0, ""},
        {"C3002", "数据线", "1.5米", "W02 成品仓", 60, 6.5, 0, ""},
    };
    int serial = 1;
    // Serials count up from 1, and AMOUNT is quantity × price; for example, the first line gives
    // 1200 × 0.12 = 144.
    for (const auto &l : lines)
        ds.appendRecord({serial++, QString::fromUtf8(l.code), QString::fromUtf8(l.name), QString::fromUtf8(l.spec),
                         QString::fromUtf8(l.gwn), l.qty, l.price, l.qty * l.price, l.kind,
                         QString::fromUtf8(l.remark)});
    ds.fieldByName("AMOUNT")->setReadOnly(true); // worked out from quantity and price
    // Moves back to the first record so the grid starts there.
    ds.first();
}

// Creates a column of the given class (Mask unless told otherwise), binds it to a field, sets its
// width and places it in a band.
KxnDBGridColumn *column(KxnDBGrid *grid, const char *field, int width, int band,
                        KxnDBGridColumn::ColumnClass cls = KxnDBGridColumn::Mask)
{
    KxnDBGridColumn *c = grid->CreateColumn(cls);
    c->setFieldName(QString::fromLatin1(field));
    c->setWidth(width);
    c->setBandIndex(band);
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Uses the first argument as the output folder, or "screenshots" in the working directory when
    // none is given.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);

    // The products the type-ahead lookup finds, in the default catalogue.
    QTemporaryDir home;
    QDir().mkpath(home.filePath("Bin"));
    KxnSystemInfoOptions options;
    // The system info's exe path lies inside a temporary folder that is removed when main returns.
    options.exePath = home.filePath("Bin");
    options.runAsDaemon = true;
    options.runUpdater = false;
    KxnSystemInfo sys(options);
    // Installed globally here and cleared again with SetSysInfo(nullptr) before sys is destroyed.
    SetSysInfo(&sys);
    sys.RunAsDaemon = false;
    sys.LoginUserId = "tom";
    sys.TypeAheadLevel = 1;
    ConnectionSettings settings;
    // The catalogue's data lives in the same temporary folder.
    settings.dataFolder = home.path();
    settings.catalogue = "TOVIN";
    {
        // The query and database handle used for setup are released at the end of this block.
        QSqlDatabase db = SqlConnection::open("TOVIN", settings);
        QSqlQuery q(db);
        q.exec("CREATE TABLE PRODUCT (CODE VARCHAR(20), CNAME VARCHAR(40), SPEC VARCHAR(40), BARCODE VARCHAR(20), "
               "NSDATE DATETIME, GCODE VARCHAR(10), ZJM VARCHAR(20))");
        q.exec("CREATE TABLE EMPGROUP2 (GCODE VARCHAR(10), CODE VARCHAR(20))");
        // Four product codes start with A10, the text typed into the product cell below, so the
        // type-ahead list has several rows to show.
        q.exec(QString::fromUtf8("INSERT INTO PRODUCT VALUES ('A1001','不锈钢螺丝','M4×12','6901',NULL,'','BXGLS'),"
                                 "('A1002','不锈钢螺母','M4','6902',NULL,'','BXGLM'),('A1003','弹簧垫圈','Φ4','6903',NULL,'','THDQ'),"
                                 "('A1010','不锈钢螺丝','M5×16','6910',NULL,'','BXGLS'),('B2001','铝合金支架','200×80','6920',NULL,'','LHJZJ')"));
    }
    KxnDBUtil util;
    util.SetDefaultAliasName("TOVIN");
    kx::Database database("TOVIN");   // the type-ahead list reads through the framework's database
    database.open();

    OrderLines lines;
    fillLines(lines);
    kx::DataSource source;
    source.setDataSet(&lines);

    QWidget form;
    form.setObjectName("OrderForm");
    form.setWindowTitle(QStringLiteral("销货订单"));
    auto *layout = new QVBoxLayout(&form);
    auto *grid = new KxnDBGrid(&form);
    grid->setObjectName("GridDetail");
    layout->addWidget(grid);
    column(grid, "SERIAL", 40, 0)->setReadOnly(true);
    column(grid, "PRODCODE", 70, 0);
    column(grid, "NAME", 110, 1);
    column(grid, "SPEC", 80, 1);
    column(grid, "GWNCODE", 90, 1);
    column(grid, "QTY", 70, 1);
    column(grid, "PRICE", 70, 1);
    column(grid, "AMOUNT", 90, 1);
    column(grid, "KIND", 60, 1, KxnDBGridColumn::Image)->setImageItems({"0", "1", "2"}, {"普通", "赠品", "退货"});
    column(grid, "REMARK", 140, 1);
    grid->setDataSource(&source);
    // Two bands: SERIAL and PRODCODE were placed in band 0 and the other columns in band 1.
    grid->SetBandCount(2);
    grid->SetShowGroupPanel(true);
    grid->SetEditMode(true, false);
    grid->setInputEdgeColumn(grid->columnByFieldName("PRICE"));
    form.resize(720, 400);
    form.show();
    // Lets the form lay out and paint before the first grab.
    QApplication::processEvents();

    // Flat, the fixed band scrolled over: the read-only amount, the edge at the price.
    grid->view()->horizontalScrollBar()->setValue(60);
    lines.setRecNo(3);
    grid->setFocusedColumn(grid->columnByFieldName("QTY"));
    QApplication::processEvents();
    save(&form, out, "grid.png");

    // Grouped by warehouse, the first group open.
    grid->view()->horizontalScrollBar()->setValue(0);
    grid->setGroupFields({"GWNCODE"});
    // Expands the first row of the group model, which is the first warehouse group.
    grid->view()->expand(grid->groupModel()->index(0, 0));
    lines.setRecNo(2);
    QApplication::processEvents();
    save(&form, out, "grid-groups.png");

    // Typing into a product cell: the type-ahead list under it. The half-typed code is
    // no product; the box refusing it, when the editor loses the focus, is closed unseen.
    ModalWindowCloser closer;
    // Removes the grouping so that record 4 is a plain row again for editing.
    grid->setGroupFields({});
    form.resize(720, 520);
    lines.setRecNo(4);
    grid->setFocusedColumn(grid->columnByFieldName("PRODCODE"));
    // Opens the cell editor. When it is a QLineEdit, its text is replaced with A10 to trigger the
    // lookup.
    grid->editCurrent();
    if (auto *editor = qobject_cast<QLineEdit *>(static_cast<KxGridDelegate *>(grid->view()->itemDelegate())->openEditor())) {
        editor->clear();
        editor->insert("A10");
    }
    // The list comes from its own connection: wait for it (at most a few seconds).
    QElapsedTimer waited;
    waited.start();
    // Polls in 20 ms slices until the popup is visible or 5000 ms have passed. The screenshot is
    // taken either way.
    while (!(grid->typeAhead()->popup() && grid->typeAhead()->popup()->isVisible()) && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    save(&form, out, "grid-typeahead.png");
    // Cancels the open editor in the view that holds the PRODCODE column, then ends the
    // type-ahead.
    if (QWidget *editor = static_cast<KxGridDelegate *>(grid->view()->itemDelegate())->openEditor())
        grid->viewFor(grid->sectionOf(grid->columnByFieldName("PRODCODE")))->cancelEditor(editor);
    grid->typeAhead()->end();
    form.resize(720, 330);

    // The layout menu, as it pops up while the order is being edited.
    lines.dataState = 2;
    grid->UpdateLayoutMenu();
    // popup does not block, unlike exec, so the code goes on to process events and grab the menu.
    grid->LayoutMenu()->popup(form.mapToGlobal(QPoint(200, 120)));
    QApplication::processEvents();
    save(grid->LayoutMenu(), out, "grid-menu.png");
    grid->LayoutMenu()->hide();

    // The tree list of a bill of materials.
    QWidget bomForm;
    bomForm.setObjectName("BomForm");
    bomForm.setWindowTitle(QStringLiteral("产品结构"));
    auto *bomLayout = new QVBoxLayout(&bomForm);
    auto *tree = new KxnTreeList(&bomForm);
    tree->setObjectName("TreeBom");
    bomLayout->addWidget(tree);
    tree->setRootIsDecorated(true);
    tree->setHeaderLabels({QStringLiteral("品号"), QStringLiteral("品名"), QStringLiteral("用量"), QStringLiteral("单位")});
    auto *top = new QTreeWidgetItem(tree, {"P100", QStringLiteral("台式电脑"), "1", QStringLiteral("台")});
    auto *board = new QTreeWidgetItem(top, {"P110", QStringLiteral("主板"), "1", QStringLiteral("块")});
    new QTreeWidgetItem(board, {"P111", QStringLiteral("处理器"), "1", QStringLiteral("颗")});
    new QTreeWidgetItem(board, {"P112", QStringLiteral("内存条 8G"), "2", QStringLiteral("条")});
    new QTreeWidgetItem(top, {"P120", QStringLiteral("电源适配器"), "1", QStringLiteral("个")});
    new QTreeWidgetItem(top, {"P130", QStringLiteral("机箱"), "1", QStringLiteral("个")});
    // All levels are expanded and the board row is made current, so the nested rows and the
    // selection both appear in the image.
    tree->expandAll();
    tree->setCurrentItem(board);
    tree->header()->resizeSection(0, 140);
    bomForm.resize(460, 240);
    bomForm.show();
    QApplication::processEvents();
    save(&bomForm, out, "treelist.png");
    // Clears the global pointer before sys goes out of scope at the end of main.
    SetSysInfo(nullptr);
    return 0;
}

#include "grid_screenshots.moc"
