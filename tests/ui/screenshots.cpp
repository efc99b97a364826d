// Renders a framework message box, a panel with the function-button toolbar, diagrams,
// connector lines, the orders form of the sample process, the column picker, the themed
// edits, the relation view and the diagram viewer with its tool windows to PNG files, so
// a person can check the look and that Chinese texts are readable.
// Usage: ui_screenshots <output folder>
#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/fmMsgBox.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/controls/KXLbl.h"
#include "framework/ui/controls/KXMemo.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KXNavigatorDock.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/diagram/KxConnection.h"
#include "framework/ui/diagram/KxDiagramArrows.h"
#include "framework/ui/diagram/KxDiagramBlocks.h"
#include "framework/ui/diagram/KxDiagramLines.h"
#include "framework/ui/diagram/KxPNS.h"
#include "framework/ui/diagram/KxnPropertyInspector.h"
#include "framework/ui/diagram/fmDiagramObjInsp.h"
#include "framework/ui/diagram/fmDiagramRel.h"
#include "framework/ui/diagram/fmPNS.h"
#include "framework/ui/relations/KxRelPanel.h"
#include "framework/ui/relations/KxnVchrRelNode.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/forms/fmSelFlds.h"
#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramFile.h"
#include "platform/diagram/DiagramScene.h"
#include "tests/ui/support_pns.h"
#include "tests/ui/support_relations.h"

#include <QGraphicsItem>
#include "platform/vcl/Field.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/support/process/TOrdersFormPages.h"
#include "tests/ui/screenshots_edits.h"
#include "tests/ui/screenshots_orders.h"
#include "tests/ui/screenshots_navigator.h"
#include "tests/ui/screenshots_panels.h"
#include "framework/ui/panels/KXDBPageCtl.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QListWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Creates a block of type T, names it, applies its initial style and places it at the top-left of
// r. A zero width or height in r falls back to the block's own size, so QRectF(240, 360, 0, 0)
// becomes a rect at (240, 360) with b->width() by b->height(). The text is set after the rect, and
// callers use the returned pointer to change fonts, targets or shaft widths after the block is
// added.
template <class T>
T *addBlock(Diagram &d, const QString &name, const QString &text, const QRectF &r)
{
    auto *b = new T;
    b->setName(name);
    b->setInitStyle(true);
    b->setRect(QRectF(r.topLeft(), QSizeF(r.width() > 0 ? r.width() : b->width(), r.height() > 0 ? r.height() : b->height())));
    b->setStrings(text);
    d.add(b);
    return b;
}

// Styles a caller-made line, ties each end to a block by the name given to setName in addBlock
// plus a link index, then adds it to d. Taking the line object from the caller lets one helper
// serve straight, side, bezier and arc lines.
KxnDgmLineBase *addLine(Diagram &d, KxnDgmLineBase *l, const QString &from, int fromLink, const QString &to, int toLink,
                        const QString &text = QString())
{
    l->setInitStyle(true);
    l->setSourceBlock(from);
    l->setSourceLinkIndex(fromLink);
    l->setTargetBlock(to);
    l->setTargetLinkIndex(toLink);
    l->setStrings(text);
    d.add(l);
    return l;
}

// A small order process: terminal, process, decision, document, database and the
// framework's arrow blocks, joined by lines with arrows and captions.
void saveProcessDiagram(const QString &file)
{
    // All blocks are added before any line, so every name a line refers to is already in d when
    // that line is added.
    Diagram d;
    addBlock<KxnDgmProcessBlock>(d, "Start", QStringLiteral("接收订单"), QRectF(30, 30, 120, 50));
    addBlock<KxnDgmActionBlock>(d, "Check", QStringLiteral("检查库存"), QRectF(30, 130, 120, 50));
    addBlock<KxnDgmDecisionBlock>(d, "Enough", QStringLiteral("库存足够?"), QRectF(30, 230, 120, 80));
    addBlock<KxnDgmDocumentBlock>(d, "Invoice", QStringLiteral("开立发票"), QRectF(240, 240, 120, 60));
    // Zero sizes here and on Ship and Next let addBlock use each block's default width and height.
    addBlock<KxnDgmDatabaseBlock>(d, "Stock", QStringLiteral("库存"), QRectF(270, 120, 0, 0));
    addBlock<KxnDgmInputBlock>(d, "Purchase", QStringLiteral("采购申请"), QRectF(30, 370, 120, 50));
    addBlock<KxnDgmDataBlock>(d, "Ship", QStringLiteral("出货单"), QRectF(240, 360, 0, 0));
    addBlock<KxnDgmConnecterBlock>(d, "Next", QStringLiteral("A"), QRectF(420, 360, 0, 0));
    addBlock<KxnDgmCommentBlock>(d, "Note", QStringLiteral("每日 17:00 前处理"), QRectF(200, 30, 150, 40));
    auto *title = addBlock<KxnDgmTextBlock>(d, "Title", QStringLiteral("订单流程"), QRectF(400, 20, 120, 30));
    // The font is copied into big, enlarged to 14 pt bold, and set back on the title.
    QFont big = title->font();
    big.setPointSize(14);
    big.setBold(true);
    title->setFont(big);
    auto *arrow = addBlock<KxnDgmChevronArrowBlock>(d, "Go", QString(), QRectF(420, 100, 90, 40));
    arrow->setShaftWidth(100);
    addBlock<KxnDgmDoubleArrowBlock>(d, "Both", QString(), QRectF(420, 170, 100, 40));
    addBlock<KxnDgmQuadArrowBlock>(d, "Four", QString(), QRectF(420, 230, 70, 70));
    addBlock<KxnDgmCornerSingleArrowBlock>(d, "Turn", QString(), QRectF(500, 230, 60, 60));
    addLine(d, new KxnDgmLine, "Start", 3, "Check", 2);
    addLine(d, new KxnDgmLine, "Check", 3, "Enough", 2);
    addLine(d, new KxnDgmSideLine, "Enough", 1, "Invoice", 0, QStringLiteral("是"));
    addLine(d, new KxnDgmLine, "Enough", 3, "Purchase", 2, QStringLiteral("否"));
    addLine(d, new KxnDgmBezier, "Check", 1, "Stock", 0);
    addLine(d, new KxnDgmLine, "Invoice", 3, "Ship", 2);
    addLine(d, new KxnDgmSideLine, "Ship", 1, "Next", 0);
    // The arc from Purchase back to Start gets three explicit points once it is added. Only the
    // middle point is non-zero.
    auto *arc = addLine(d, new KxnDgmArc, "Purchase", 0, "Start", 0);
    arc->setPoints({{0, 0}, {-10, 225}, {0, 0}});
    // The scene over d is rendered once with the same rect as target and source, so the diagram is
    // drawn at scale 1 from the scene origin. The widest block, Turn, ends at x 560, inside the
    // 580 px image.
    DiagramScene scene(&d);
    QImage img(580, 450, QImage::Format_ARGB32);
    // QImage leaves ARGB32 pixel memory uninitialised, so the image is filled white before
    // painting.
    img.fill(Qt::white);
    QPainter p(&img);
    scene.render(&p, QRectF(0, 0, 580, 450), QRectF(0, 0, 580, 450));
    // The painter is ended before the save so all painting has reached the image.
    p.end();
    img.save(file);
}

// Two controls joined by a connector in each line style, with arrows, an elbow and a caption.
void saveConnectors(const QString &file)
{
    // With autoFillBackground and a white Window colour, the grab shows a white ground instead of
    // the style's window colour.
    QWidget board;
    board.resize(620, 470);
    board.setAutoFillBackground(true);
    QPalette pal = board.palette();
    pal.setColor(QPalette::Window, Qt::white);
    board.setPalette(pal);
    // Row i captions its connector with styles[i] and sets KxnCtLineStyle(i), so the captions are
    // right only while this list follows the enum's order. The arrows array is indexed by the same
    // i and must have the same eight entries.
    const QStringList styles{"lsSolid", "lsRoundDot", "lsSquareDot", "lsDash", "lsDashDot", "lsLongDash",
                             "lsLongDashDot", "lsLongDashDotDot"};
    const KxCt::KxnCtArrowStyle arrows[] = {KxCt::asArrow, KxCt::asOpenArrow, KxCt::asStealthArrow, KxCt::asDiamondArrow,
                                            KxCt::asOvalArrow, KxCt::asArrow, KxCt::asNoArrow, KxCt::asArrow};
    // Each boxed, centred label gets its text as its object name. Connector ends name their
    // controls by that same string in setControl1 and setControl2.
    auto node = [&](const QString &name, const QRect &r) {
        auto *l = new QLabel(name, &board);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::Box);
        l->setGeometry(r);
        return l;
    };
    for (int i = 0; i < styles.size(); ++i) {
        // Rows are 45 px apart from y 10, so row 7 sits at y 325. The right node drops 14 px on
        // odd rows, so those connectors run slanted instead of level.
        const int y = 10 + i * 45;
        node(QStringLiteral("L%1").arg(i), QRect(10, y, 70, 26));
        node(QStringLiteral("R%1").arg(i), QRect(300, y + (i % 2) * 14, 70, 26));
        auto *c = new KxnConnector(&board);
        // Only the last row gets a 2 px line. Colours alternate between two values by row parity.
        c->setLineWidth(i == 7 ? 2 : 1);
        c->setLineColor(i % 2 ? 0x800000 : 0x000080);
        c->setLineStyle(KxCt::KxnCtLineStyle(i));
        c->arrows()->setEndStyle(arrows[i]);
        c->arrows()->setEndSize(12);
        c->setCaption(styles.at(i));
        c->setControl1(QStringLiteral("L%1").arg(i));
        c->setControl2(QStringLiteral("R%1").arg(i));
    }
    node(QStringLiteral("Top"), QRect(420, 20, 80, 30));
    node(QStringLiteral("Bottom"), QRect(520, 200, 80, 30));
    // The elbow leaves Top at its bottom and enters Bottom at its left with line turning on. Top
    // (420, 20) sits left of and above Bottom (520, 200), so the turn is visible.
    auto *elbow = new KxnConnector(&board);
    elbow->setLineTurn(true);
    elbow->setLineWidth(2);
    elbow->setLineColor(0x008000);
    elbow->arrows()->setBeginStyle(KxCt::asOvalArrow);
    elbow->arrows()->setBeginSize(8);
    elbow->arrows()->setEndStyle(KxCt::asArrow);
    elbow->arrows()->setEndSize(14);
    elbow->setConnectToControl1(KxCt::cpBottom);
    elbow->setConnectToControl2(KxCt::cpLeft);
    elbow->setControl1(QStringLiteral("Top"));
    elbow->setControl2(QStringLiteral("Bottom"));
    node(QStringLiteral("Left3"), QRect(420, 300, 70, 30));
    node(QStringLiteral("Right3"), QRect(530, 400, 70, 30));
    // A second turning connector uses the ltTurn3 turn type between Left3 and Right3, with a
    // stealth arrow and a caption.
    auto *turn3 = new KxnConnector(&board);
    turn3->setLineTurn(true);
    turn3->setLineTurnType(KxCt::ltTurn3);
    turn3->setLineColor(0x808000);
    turn3->arrows()->setEndStyle(KxCt::asStealthArrow);
    turn3->arrows()->setEndSize(14);
    turn3->setCaption(QStringLiteral("转三折"));
    turn3->setControl1(QStringLiteral("Left3"));
    turn3->setControl2(QStringLiteral("Right3"));
    // The board is shown and pending events are handled before the grab, so the connectors are
    // painted against their controls' final geometry.
    board.show();
    QApplication::processEvents();
    board.grab().save(file);
}

// The relation view of a sale made from two orders and transferred on to a return and
// an invoice, on its relation panel.
void saveRelationView(const QString &file)
{
    RelationFixture fx;
    // Document numbers are zero-padded to three digits, so n 2 gives SO2403-002.
    for (int n : {1, 2})
        fx.addDocument(relfx::ORDERS, n, QStringLiteral("SO2403-%1").arg(n, 3, 10, QLatin1Char('0')));
    for (int n : {1, 2, 3})
        fx.addDocument(relfx::SALES, n, QStringLiteral("SA2403-%1").arg(n, 3, 10, QLatin1Char('0')));
    // The voucher row is written straight into ACCVCHR1 through the catalogue, not with
    // addDocument. Its first column is the same eri value that relate uses below.
    fx.catalogue().exec("TOVIN", "INSERT INTO ACCVCHR1 VALUES (?,?,?,?,?,?)",
                        {relfx::eri(relfx::ACCVCHR1, 1), "PZ2403-017", QDate(2024, 3, 9), "S01", "amy", 1});
    // relate(a, b) records a as made from b: sale 1 from orders 1 and 2, sale 2 from sale 1, and
    // the voucher from sale 1.
    fx.relate(relfx::eri(relfx::SALES, 1), relfx::eri(relfx::ORDERS, 1));
    fx.relate(relfx::eri(relfx::SALES, 1), relfx::eri(relfx::ORDERS, 2));
    fx.relate(relfx::eri(relfx::SALES, 2), relfx::eri(relfx::SALES, 1));
    fx.relate(relfx::eri(relfx::ACCVCHR1, 1), relfx::eri(relfx::SALES, 1));
    QWidget window;
    window.setWindowTitle(QStringLiteral("单据关系"));
    window.resize(900, 520);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new KxnRelPanel(&window);
    // One button only, given as NAME=caption.
    panel->SetUseBtns({QStringLiteral("RELATION=关系图")});
    layout->addWidget(panel);
    // Draw runs after the window is shown and pending events are handled. Events are processed
    // again before the grab so the drawing is painted.
    window.show();
    QApplication::processEvents();
    panel->Draw(relfx::eri(relfx::SALES, 1));
    QApplication::processEvents();
    window.grab().save(file);
    // The relation control obtained through GetVchrRelCtl is deleted once the grab is saved.
    // saveRelationCycle does the same at its end.
    delete GetVchrRelCtl();
}

// The relation view of a cycle: an order transferred to a sale, the sale to a return,
// and the order made again from the return. Each document is drawn once; the return's
// line to the order runs leftward, back across the drawing.
void saveRelationCycle(const QString &file)
{
    RelationFixture fx;
    fx.addDocument(relfx::ORDERS, 1, QStringLiteral("SO2403-001"));
    fx.addDocument(relfx::SALES, 1, QStringLiteral("SA2403-001"));
    fx.addDocument(relfx::SALES, 2, QStringLiteral("SA2403-002"));
    // The three links close a loop: sale 1 from order 1, sale 2 from sale 1, and order 1 from sale
    // 2.
    fx.relate(relfx::eri(relfx::SALES, 1), relfx::eri(relfx::ORDERS, 1));
    fx.relate(relfx::eri(relfx::SALES, 2), relfx::eri(relfx::SALES, 1));
    fx.relate(relfx::eri(relfx::ORDERS, 1), relfx::eri(relfx::SALES, 2));
    QWidget window;
    window.setWindowTitle(QStringLiteral("单据关系"));
    window.resize(900, 420);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new KxnRelPanel(&window);
    panel->SetUseBtns({QStringLiteral("RELATION=关系图")});
    layout->addWidget(panel);
    window.show();
    QApplication::processEvents();
    // Drawing starts at the order, the document the loop returns to.
    panel->Draw(relfx::eri(relfx::ORDERS, 1));
    QApplication::processEvents();
    window.grab().save(file);
    delete GetVchrRelCtl();
}

// The diagram viewer with a process diagram of 20 blocks, its navigation window with
// the map, and the property inspector on one block.
void saveDiagramViewer(const QString &viewerFile, const QString &mapFile, const QString &inspectorFile)
{
    PnsFixture fx;
    fx.sys()->LoginUserId = QStringLiteral("admin");
    const QStringList steps{"接收订单", "检查信用", "检查库存", "安排出货", "开立发票", "采购申请", "采购订单", "验收入库",
                            "品质检验", "退货处理", "应收帐款", "收款作业", "销货折让", "客户资料", "商品资料", "库存调拨",
                            "盘点作业", "成本计算", "月结作业", "报表查询"};
    Diagram d;
    for (int i = 0; i < steps.size(); ++i) {
        // Twenty blocks sit in a five-column grid, 190 px apart across and 130 px down. For
        // example, i 7 lands in column 2, row 1 at (410, 160).
        const QRectF r(30 + (i % 5) * 190, 30 + (i / 5) * 130, 130, 60);
        KxnDgmTargetBlockBase *b = nullptr;
        // Block kinds cycle every four indices while rows hold five, so each row mixes kinds.
        switch (i % 4) {
        case 0: b = addBlock<KxnDgmProcessBlock>(d, QStringLiteral("B%1").arg(i), steps.at(i), r); break;
        case 1: b = addBlock<KxnDgmDocumentBlock>(d, QStringLiteral("B%1").arg(i), steps.at(i), r); break;
        case 2: b = addBlock<KxnDgmActionBlock>(d, QStringLiteral("B%1").arg(i), steps.at(i), r); break;
        default: b = addBlock<KxnDgmDatabaseBlock>(d, QStringLiteral("B%1").arg(i), steps.at(i), r); break;
        }
        // The first block of each row (i 0, 5, 10, 15) targets one of four names with type DG,
        // picked by i / 5, so i 10 gives FINANCE. Every other block targets PRC followed by its
        // index, with type PC.
        if (i % 5 == 0) {
            b->setTarget(QStringList{"SALES", "PURCHASE", "FINANCE", "STOCK"}.at(i / 5));
            b->setTargetType(QStringLiteral("DG"));
        } else {
            b->setTarget(QStringLiteral("PRC%1").arg(i));
            b->setTargetType(QStringLiteral("PC"));
        }
    }
    // Straight lines join neighbours within a row; i % 5 == 4 skips each row's last block, so B4
    // is not linked to B5. Side lines join each row's first block to the one below, up to B10 to
    // B15, since i + 5 must stay under 20.
    for (int i = 0; i < steps.size(); ++i) {
        if (i % 5 != 4)
            addLine(d, new KxnDgmLine, QStringLiteral("B%1").arg(i), -1, QStringLiteral("B%1").arg(i + 1), -1);
        if (i + 5 < steps.size() && i % 5 == 0)
            addLine(d, new KxnDgmSideLine, QStringLiteral("B%1").arg(i), -1, QStringLiteral("B%1").arg(i + 5), -1);
    }
    // The process diagram is written as ORDERS.pnd under the fixture's folder, matching the ORDERS
    // catalogue entry below. MAIN.pnd holds a one-block home diagram.
    QDir().mkpath(fx.path("System/Diagrams/STD"));
    DiagramFile::saveToFile(d, fx.path("System/Diagrams/STD/ORDERS.pnd"));
    Diagram home;
    addBlock<KxnDgmProcessBlock>(home, QStringLiteral("H1"), QStringLiteral("订单流程"), QRectF(30, 30, 130, 60));
    DiagramFile::saveToFile(home, fx.path("System/Diagrams/STD/MAIN.pnd"));
    KxnPNS pns;
    // The catalogue lists MAIN, ORDERS and the four names that the row-heading blocks target, each
    // as NAME=|caption.
    pns.SetPnsFileName(fx.writeCatalogue(QStringLiteral("pns.xml"), QStringLiteral("MAIN"),
                                         {QStringLiteral("MAIN=|总流程"), QStringLiteral("ORDERS=|订单流程"),
                                          QStringLiteral("SALES=|销售流程"), QStringLiteral("PURCHASE=|采购流程"),
                                          QStringLiteral("FINANCE=|财务流程"), QStringLiteral("STOCK=|库存流程")}));
    // The viewer is opened on HOME, then ORDERS is shown in it, with events processed after each
    // step before the viewer is cast, resized and grabbed.
    pns.ShowPnsViewer(QStringLiteral("HOME"));
    QApplication::processEvents();
    pns.ShowPnsDiagram(QStringLiteral("ORDERS"));
    QApplication::processEvents();
    auto *viewer = static_cast<TFormPNS *>(pns.PnsViewer());
    viewer->showNormal();
    viewer->resize(1100, 620);
    viewer->ToggleToolbars();
    QApplication::processEvents();
    viewer->grab().save(viewerFile);

    TFormDiagramRel *nav = viewer->NavigationWindow();
    nav->show();
    nav->resize(380, 300);
    QApplication::processEvents();
    nav->ShowMap();
    // The map gets the targets of B0, B5, B10 and B15, read back through each block's Target
    // property from the diagram the viewer holds. Only B5's target, PURCHASE, is passed LK.
    for (int i = 0; i < 20; i += 5)
        nav->AddMapTarget(viewer->CurrentDiagram()->findBlock(QStringLiteral("B%1").arg(i))->property("Target").toString(),
                          i == 5 ? QStringLiteral("LK") : QString());
    QApplication::processEvents();
    nav->grab().save(mapFile);

    // B6 is selected in the viewer's scene, and its Target property (PRC6, type PC) is made the
    // inspector's selected row.
    viewer->Scene()->itemFor(viewer->CurrentDiagram()->find(QStringLiteral("B6")))->setSelected(true);
    TFormDiagramObjInsp *insp = viewer->PropertyWindow();
    insp->show();
    insp->resize(320, 560);
    insp->Inspector()->SelectDefaultProperty(QStringLiteral("Target"));
    QApplication::processEvents();
    insp->grab().save(inspectorFile);
}

// The orders form opened through the launcher on its first order, a line selected; and
// the column picker filled from the order's fields (the cost hidden by rights, the note
// unticked, a label holding " : ").
void saveOrdersForm(const QString &formFile, const QString &pickerFile)
{
    OrdersProcess fx;
    fx.seedOrders(3, 4);
    TOrdersForm *form = fx.openForm();
    // When openForm returns null, neither file is written.
    if (!form)
        return;
    form->Panels->Control->setCurrentIndex(2);   // the order's own page
    form->QryLines->setRecNo(2);
    QApplication::processEvents();
    form->grab().save(formFile);

    // NOTE is hidden and CUST's label is given " : " before the picker is filled, so the picker is
    // built from these changed fields.
    form->QryOrders->findField("NOTE")->setVisible(false);
    form->QryOrders->findField("CUST")->setDisplayLabel(QStringLiteral("客户 : 代号"));
    // The picker is parented to form but lives on the stack, so it is destroyed at the end of this
    // function.
    TFormSelFlds picker(form);
    picker.FillFields(form->QryOrders, {QStringLiteral("AMOUNT")}, {}, {QStringLiteral("LASTUPD")});
    // The second row of the field list is made current before the grab.
    picker.CheckListBoxFlds->setCurrentRow(1);
    picker.show();
    QApplication::processEvents();
    picker.grab().save(pickerFile);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The output folder is argv[1], read with the local 8-bit codec, or the current folder when
    // none is given. mkpath creates it and succeeds if it already exists.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);

    // Both boxes are held by unique_ptr, so each lives until main returns. Only their forms are
    // shown and grabbed.
    std::unique_ptr<KxnMsgBox> box(CreateMsgBox(QStringLiteral("数据将发送短信服务器发送！&请确认手机号码是否正确。"),
                                                QStringLiteral("短信发送"), 3, 0, kxmkWarning));
    box->form()->show();
    QApplication::processEvents();
    box->form()->grab().save(out + QStringLiteral("/msgbox.png"));

    std::unique_ptr<KxnMsgBox> error(CreateMsgBox(QStringLiteral("连接数据库失败"), QString(), 1, 5000, kxmkError));
    error->form()->show();
    QApplication::processEvents();
    error->form()->grab().save(out + QStringLiteral("/errorbox.png"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("短信发送"));
    window.resize(420, 260);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *top = new KxnPanel(&window);
    // The panel is 40 px high, so the 22 px edit at y 9 is vertically centred: (40 − 22) / 2 = 9.
    top->setFixedHeight(40);
    top->setBevelInner(KxnPanel::bvLowered);
    auto *edit = new QLineEdit(top);
    edit->setGeometry(90, 9, 160, 22);
    auto *label = new KxnLabel(top);
    label->setText(QStringLiteral("手机号"));
    label->setLabelType(KxnLabel::kxltNonBlank);
    // The label is created with no position and attached to the edit.
    label->setAttachTo(edit);
    auto *close = new KxnCapsuleBtn(top);
    close->setColor(QColor(58, 110, 140));   // white caption: forms give the capsule a dark fill
    close->move(300, 10);
    layout->addWidget(top);
    auto *memo = new KxnMemo(&window);
    memo->setPlainText(QStringLiteral("亲爱的客户：您好，请尽快支付，谢谢！"));
    layout->addWidget(memo, 1);
    // The navigator goes into the dock's own layout, and setVertical(false) lays its two buttons
    // in a row.
    auto *dock = new KxnNavigatorDock(&window);
    auto *nav = new KxnNavigator(dock);
    dock->layout()->addWidget(nav);
    nav->setUseButtons({QStringLiteral("SEND=发送"), QStringLiteral("CLOSE=退出")});
    nav->setVertical(false);
    layout->addWidget(dock);
    window.show();
    QApplication::processEvents();
    window.grab().save(out + QStringLiteral("/panel_toolbar.png"));

    // Each remaining shot builds its own fixture and windows and saves its files in turn. The
    // relation shots delete their relation control before the next shot starts.
    saveProcessDiagram(out + QStringLiteral("/diagram_process.png"));
    saveConnectors(out + QStringLiteral("/connectors.png"));
    saveRelationView(out + QStringLiteral("/relation_view.png"));
    saveRelationCycle(out + QStringLiteral("/relation_cycle.png"));
    saveDiagramViewer(out + QStringLiteral("/diagram_viewer.png"), out + QStringLiteral("/diagram_navigation.png"),
                      out + QStringLiteral("/diagram_inspector.png"));
    saveOrdersForm(out + QStringLiteral("/orders_form.png"), out + QStringLiteral("/column_picker.png"));
    // These calls come from the edit, orders, navigator and panel screenshot sources, which save
    // into the same folder.
    saveEditScreenshots(out);
    saveOrdersEditScreenshots(out);
    saveOrdersRightsScreenshot(out + QStringLiteral("/orders_form_rights.png"));
    saveOrdersFirstFieldHiddenScreenshot(out + QStringLiteral("/orders_form_code_hidden.png"));
    saveNavigatorScreenshots(out);
    savePanelScreenshots(out);
    return 0;
}
