/*
 * Adds the report side of the sample orders process to an OrdersProcess. The constructor registers
 * the picture object and the form class, adds the ORDERSRPT process and reads its number back,
 * sets number formats and the company number, creates and seeds the catalogue and repository
 * tables, then writes both templates into the reports folder. The two static builders fill a
 * KxnReport through RptTemplateBuilder, and writeTemplates saves the results as ORDERSRPT.frf and
 * ORDERDOC.frf. seedDocumentOrder writes one order with computed lines and returns its total, and
 * openForm runs the process and waits for its form to activate.
 */
#include "tests/support/process/report/OrdersReport.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/util/KxDbParaInfo.h"
#include "framework/report/component/KxReport.h"
#include "framework/report/component/frAdvPicture.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/ReportPage.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/report/RptTemplateBuilder.h"
#include "tests/support/process/report/TOrdersRptForm.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <stdexcept>

namespace {

// One RPTITEMS row: item code, item name and group, kept as UTF-8 literals that seedItems decodes.
struct ReportItem
{
    const char *item;
    const char *name;
    const char *group;
};

// Seven items in three groups. seedDocumentOrder picks from this table by index, so changing the
// order or length of the table changes which items, and which groups, an order's lines get.
const ReportItem kReportItems[] = {
    {"H-101", "不锈钢六角螺栓 M8×40，镀锌，每盒一百支，附平垫圈与弹簧垫圈", "五金"},
    {"H-102", "铝合金角码 40×40 毫米，阳极氧化，银色", "五金"},
    {"H-103", "防松螺母 M8", "五金"},
    {"E-201", "工业级温度感应器，量测范围零下四十度至一百二十五度，附三米屏蔽线与安装支架", "电子"},
    {"E-202", "继电器模组 24V 四路", "电子"},
    {"P-301", "瓦楞纸箱 五层 外径 600×400×400 毫米", "包装"},
    {"P-302", "气泡膜卷 宽一米二 长一百米，防静电，透明", "包装"},
};

} // namespace

OrdersReport::OrdersReport(OrdersProcess &process)
    : m_process(process)
{
    // Registered before writeTemplates runs at the end of the constructor, because both templates
    // build a company block that holds a TfrAdvPictureView.
    TfrAdvPictureObject::Register();
    // Lets the launcher create the form from its class name; the factory ignores the parent it is
    // given.
    KxClassRegistry::RegisterClass(QLatin1String(TOrdersRptForm::ClassName),
                                   [](QObject *) -> QObject * { return new TOrdersRptForm; });
    // addProcess returns the process ERI, which is kept for prcERI and used on the next line to
    // look up the process number.
    m_prcERI = process.addProcess(QLatin1String(ProcessName), QLatin1String(TOrdersRptForm::ClassName),
                                  QStringLiteral("订单报表"));
    // The process number is the WEIGHT column of the P_PRC row whose ERI was just returned.
    m_prcNr = Repository()->GetSQLValue(QStringLiteral("SELECT WEIGHT FROM P_PRC WHERE ERI=:ERI"), {m_prcERI}).toInt();
    // Amounts show two decimals in this installation.
    process.sys()->SetNumFormat(3, 2, 0, true);
    process.sys()->SetNumFormat(5, 2, 0, true);
    process.sys()->CompanyNr = QStringLiteral("01");
    // The tables must exist before seedItems inserts into RPTITEMS and before the templates are
    // written.
    createTables();
    seedItems();
    // setShowLogo clears this reader's cache, so a changed RPTISLOGO is read again on the next
    // report.
    m_paraInfo = std::make_unique<KxnDbParaInfo>();
    // The folder must exist before writeTemplates saves files into it.
    QDir().mkpath(reportsFolder());
    writeTemplates();
}

OrdersReport::~OrdersReport() = default;

// Follows the system info's reports path, so the templates land wherever that path points.
QString OrdersReport::reportsFolder() const
{
    return m_process.sys()->GetReportsPath();
}

void OrdersReport::createTables()
{
    const QStringList tables{
        QStringLiteral("CREATE TABLE RPTCTRL (ERI VARCHAR(16), PRCSYS VARCHAR(2), CODE VARCHAR(8), USERNAME VARCHAR(40), "
                       "SERATE INTEGER, ARTCODE VARCHAR(10), ARTMODE INTEGER, TEMPFILE VARCHAR(200), LASTUPD VARCHAR(12), "
                       "LOADPARAM INTEGER, STAFF VARCHAR(10), ROLECODE VARCHAR(10))"),
        QStringLiteral("CREATE TABLE RLEMBR (STAFF VARCHAR(10), ROLEERI VARCHAR(16))"),
        QStringLiteral("CREATE TABLE RLE (ERI VARCHAR(16), CODE VARCHAR(10))"),
        QStringLiteral("CREATE TABLE RPTPRNCTRL (CODE VARCHAR(8), MACHINE VARCHAR(40), PAGESIZE VARCHAR(20), "
                       "PRNCODE VARCHAR(10))"),
        QStringLiteral("CREATE TABLE PRNSET (CODE VARCHAR(10), MACHINE VARCHAR(40), PRNINDEX VARCHAR(80), "
                       "PAPER VARCHAR(6), GRID VARCHAR(1), RULING VARCHAR(1), DEFPRN INTEGER)"),
        QStringLiteral("CREATE TABLE SYSCTRL (CNAME VARCHAR(60), ENAME VARCHAR(80), RPTCLABLE VARCHAR(60), "
                       "RPTELABLE VARCHAR(80), RPTISLOGO INTEGER, RPTLOGO INTEGER, PIC BLOB)"),
        QStringLiteral("CREATE TABLE RPTITEMS (ITEM VARCHAR(20), NAME VARCHAR(200), GRP VARCHAR(10))"),
    };
    // Catalogue tables go through exec; the repository tables P_RPTGRP and P_PFLC go through
    // execRepository further down.
    for (const QString &sql : tables)
        m_process.exec(sql);
    // SYSCTRL gets one row: full names in CNAME and ENAME, the CompanyName and CompanyEName
    // constants in the report label columns, RPTISLOGO and RPTLOGO set to 1, and logoBlob in PIC.
    m_process.exec(QStringLiteral("INSERT INTO SYSCTRL VALUES (?,?,?,?,?,?,?)"),
                   {QStringLiteral("拓文贸易有限公司（总公司）"), QStringLiteral("TOVIN Trading Company Limited"),
                    QString::fromUtf8(CompanyName), QString::fromUtf8(CompanyEName), 1, 1, logoBlob()});
    m_process.execRepository(QStringLiteral("CREATE TABLE P_RPTGRP (ERI VARCHAR(16), NAME VARCHAR(40))"));
    m_process.execRepository(QStringLiteral("CREATE TABLE P_PFLC (MAINCMT VARCHAR(40), FDNA VARCHAR(40), "
                                            "NEWLEN INTEGER, WEIGHT INTEGER, PRCGRP VARCHAR(40))"));
}

void OrdersReport::seedItems()
{
    // Inserts one RPTITEMS row per kReportItems entry. The code is read as Latin-1; the name and
    // group are decoded from UTF-8.
    for (const ReportItem &i : kReportItems)
        m_process.exec(QStringLiteral("INSERT INTO RPTITEMS VALUES (?,?,?)"),
                       {QLatin1String(i.item), QString::fromUtf8(i.name), QString::fromUtf8(i.group)});
}

void OrdersReport::setShowLogo(bool on)
{
    // The UPDATE has no WHERE clause, so it sets the flag on every SYSCTRL row; createTables
    // inserts only one.
    m_process.exec(QStringLiteral("UPDATE SYSCTRL SET RPTISLOGO=?"), {on ? 1 : 0});
    // Without this, the parameter reader could keep serving the logo flag it read earlier.
    m_paraInfo->ClearCache();
}

double OrdersReport::seedDocumentOrder(const QString &code, int lines)
{
    // Builds the ERI from "02T9" plus the code's last three characters, right-aligned in twelve
    // places with zero padding, then cut to 16 characters. For example, code "SO-007" gives
    // "02T9000000000007".
    const QString eri = QStringLiteral("02T9%1").arg(code.right(3), 12, QLatin1Char('0')).left(16);
    // The order is inserted with amount 0. The real amount is written after the lines are summed.
    m_process.exec(QStringLiteral("INSERT INTO ORDERS (ERI,CODE,ORDDATE,CUST,AMOUNT,NOTE) VALUES (?,?,?,?,?,?)"),
                   {eri, code, QDateTime(QDate(2024, 5, 20), QTime(0, 0)), QStringLiteral("C-华东"), 0,
                    QStringLiteral("请于五月底前交货 & 分两批 <急>")});
    double total = 0;
    const int itemCount = int(std::size(kReportItems));
    for (int s = 1; s <= lines; ++s) {
        // The item index is (s*5) mod 7. For s = 1 to 7 this gives indices 5, 3, 1, 6, 4, 2, 0, so
        // seven lines use every item once and cover all three groups.
        const ReportItem &item = kReportItems[(s * 5) % itemCount];
        // Quantity runs 2 to 9 and then 1. For example, s = 1 gives 2, s = 8 gives 9 and s = 9
        // gives 1.
        const int qty = 1 + s % 9;
        // Price runs from 10.00 to 25.00 in steps of 2.50. For example, s = 1 gives 12.50 and s =
        // 7 gives 10.00.
        const double price = 10.0 + (s % 7) * 2.5;
        total += qty * price;
        m_process.exec(QStringLiteral("INSERT INTO ORDERLINE (ERI,MASTERI,SERIAL,ITEM,QTY,PRICE) VALUES (?,?,?,?,?,?)"),
                       {QStringLiteral("02U9%1%2").arg(code.right(3)).arg(s, 9, 10, QLatin1Char('0')), eri, s,
                        QLatin1String(item.item), qty, QString::number(price, 'f', 2)});
    }
    // The stored amount is the same sum, written as text with two decimals.
    m_process.exec(QStringLiteral("UPDATE ORDERS SET AMOUNT=? WHERE ERI=?"), {QString::number(total, 'f', 2), eri});
    return total;
}

QByteArray OrdersReport::logoBlob()
{
    // Draws a 240×90 logo: a blue disc with a white T shape on the left and the word TOVIN in bold
    // on the right.
    QImage logo(240, 90, QImage::Format_RGB32);
    logo.fill(Qt::white);
    {
        // The painter has its own scope so that painting ends before the image is saved.
        QPainter p(&logo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x1f, 0x5f, 0xa8));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(6, 6, 78, 78));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(30, 22, 30, 10));
        p.drawRect(QRectF(40, 22, 10, 46));
        p.setPen(QColor(0x1f, 0x5f, 0xa8));
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(34);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(92, 0, 148, 90), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("TOVIN"));
    }
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // Encodes the image as BMP into the in-memory buffer.
    logo.save(&buffer, "BMP");
    // The bitmap follows a five-byte zero prefix, which is the form SYSCTRL.PIC keeps the logo in.
    return QByteArray(5, '\0') + bmp;
}

void OrdersReport::buildListTemplate(KxnReport &report)
{
    // The report is cleared first; the builder then adds the page that everything below goes on.
    report.clear();
    RptTemplateBuilder t(report);
    // The page header spans 0 to 96 and holds the company block at top 0 and the range line at top
    // 62.
    t.band(kx::BandType::PageHeader, 0, 96, QStringLiteral("BandPageHeader"));
    t.companyHeader(0);
    // The bracketed names are the object names of the form's condition edits: EdtCodeFrom,
    // EdtCodeTo, DateFrom and DateTo.
    t.memo(QStringLiteral("MemoRange"), 0, 62, 680, 20,
           QStringLiteral("单号 [EdtCodeFrom] 至 [EdtCodeTo]    日期 [DateFrom] 至 [DateTo]"), 9);
    t.band(kx::BandType::ColumnHeader, 100, 24, QStringLiteral("BandColumns"));
    // Each entry is a column's left edge and width. The widths add up to 680, the band width.
    const int columns[][2] = {{0, 100}, {100, 110}, {210, 110}, {320, 130}, {450, 230}};
    const char *heads[] = {"单号", "日期", "客户", "金额", "备注"};
    for (int c = 0; c < 5; ++c)
        t.memo(QStringLiteral("Head%1").arg(c), columns[c][0], 100, columns[c][1], 24, QString::fromUtf8(heads[c]), 10,
               kx::FrameSide::All)
            ->setFontStyle(kx::FontStyle::Bold);
    // A master data band bound to QryOrders prints one row per order. Each cell sits at the band
    // top, 130, in its column.
    t.band(kx::BandType::MasterData, 130, 22, QStringLiteral("BandOrders"), QStringLiteral("QryOrders"));
    t.memo(QStringLiteral("MemoCode"), columns[0][0], 130, columns[0][1], 22, QStringLiteral("[QryOrders.\"CODE\"]"), 10,
           kx::FrameSide::All);
    t.memo(QStringLiteral("MemoDate"), columns[1][0], 130, columns[1][1], 22,
           QStringLiteral("[KXNSTRDATE(QryOrders.\"ORDDATE\")]"), 10, kx::FrameSide::All);
    t.memo(QStringLiteral("MemoCust"), columns[2][0], 130, columns[2][1], 22, QStringLiteral("[QryOrders.\"CUST\"]"), 10,
           kx::FrameSide::All);
    kx::MemoView *amount = t.memo(QStringLiteral("MemoAmount"), columns[3][0], 130, columns[3][1], 22,
                                  QStringLiteral("[QryOrders.\"AMOUNT\"]"), 10, kx::FrameSide::All);
    amount->setDisplayFormat(QStringLiteral("'A'"));
    amount->setAlignment(kx::MemoAlign::Right);
    t.memo(QStringLiteral("MemoNote"), columns[4][0], 130, columns[4][1], 22, QStringLiteral("[QryOrders.\"NOTE\"]"), 10,
           kx::FrameSide::All);
    t.band(kx::BandType::ReportSummary, 170, 26, QStringLiteral("BandSummary"));
    // COUNT() gives the number of orders. SUM over QryOrders AMOUNT is formatted with thousands
    // separators and two decimals.
    t.memo(QStringLiteral("MemoTotal"), 0, 172, 680, 22,
           QStringLiteral("共 [COUNT()] 张订单，合计金额 [FORMATFLOAT(',0.00', SUM(QryOrders.\"AMOUNT\"))]"), 10);
    t.pageFooter(300);
    // Every object's stored format goes through the format hook, as on loading.
    report.loadFromXml(report.toXml());
}

void OrdersReport::buildDocumentTemplate(KxnReport &report)
{
    report.clear();
    RptTemplateBuilder t(report);
    t.band(kx::BandType::PageHeader, 0, 64, QStringLiteral("BandPageHeader"));
    t.companyHeader(0);
    // The title band shows the order header from the current QryOrders row; the column heads at
    // top 150 also sit inside this band.
    t.band(kx::BandType::ReportTitle, 70, 110, QStringLiteral("BandTitle"));
    t.memo(QStringLiteral("MemoDocCode"), 0, 72, 330, 22, QStringLiteral("单号: [QryOrders.\"CODE\"]"), 11);
    t.memo(QStringLiteral("MemoDocDate"), 340, 72, 340, 22, QStringLiteral("日期: [KXNSTRDATE(QryOrders.\"ORDDATE\")]"), 11);
    t.memo(QStringLiteral("MemoDocCust"), 0, 96, 330, 22, QStringLiteral("客户: [QryOrders.\"CUST\"]"), 11);
    t.memo(QStringLiteral("MemoDocNote"), 340, 96, 340, 22, QStringLiteral("备注: [QryOrders.\"NOTE\"]"), 11);
    // Six columns whose widths again add up to 680.
    const int columns[][2] = {{0, 40}, {40, 70}, {110, 290}, {400, 60}, {460, 100}, {560, 120}};
    const char *heads[] = {"序号", "品号", "品名", "数量", "单价", "金额"};
    for (int c = 0; c < 6; ++c)
        t.memo(QStringLiteral("DocHead%1").arg(c), columns[c][0], 150, columns[c][1], 26, QString::fromUtf8(heads[c]),
               10, kx::FrameSide::All)
            ->setFontStyle(kx::FontStyle::Bold);
    // The group header breaks on GRP. QryDocLines orders its rows by GRP, so each group's lines
    // arrive together.
    kx::BandView *group = t.band(kx::BandType::GroupHeader, 190, 24, QStringLiteral("BandGroup"));
    group->setGroupCondition(QStringLiteral("QryDocLines.\"GRP\""));
    t.memo(QStringLiteral("MemoGroup"), 0, 192, 680, 22,
           QStringLiteral("[QryDocLines.\"GRP\"] 类，本类合计 [FORMATFLOAT(',0.00', SUM(QryDocLines.\"AMT\"))]"), 10)
        ->setFontStyle(kx::FontStyle::Bold);
    t.band(kx::BandType::MasterData, 220, 22, QStringLiteral("BandLines"), QStringLiteral("QryDocLines"));
    const QStringList cells{QStringLiteral("[QryDocLines.\"SERIAL\"]"), QStringLiteral("[QryDocLines.\"ITEM\"]"),
                            QStringLiteral("[QryDocLines.\"NAME\"]"), QStringLiteral("[QryDocLines.\"QTY\"]"),
                            QStringLiteral("[QryDocLines.\"PRICE\"]"), QStringLiteral("[QryDocLines.\"AMT\"]")};
    // Cells are stretched so that long item names wrap and make the row taller. Columns 3 to 5
    // (quantity, price, amount) are right-aligned; price gets format 'P' and amount gets format
    // 'A'.
    for (int c = 0; c < 6; ++c) {
        kx::MemoView *m = t.memo(QStringLiteral("DocLine%1").arg(c), columns[c][0], 220, columns[c][1], 22, cells[c], 10,
                                 kx::FrameSide::All);
        m->setStretched(true);
        if (c >= 3)
            m->setAlignment(kx::MemoAlign::Right);
        if (c == 4)
            m->setDisplayFormat(QStringLiteral("'P'"));
        if (c == 5)
            m->setDisplayFormat(QStringLiteral("'A'"));
    }
    // The group footer repeats the group name with the sum of AMT over that group.
    t.band(kx::BandType::GroupFooter, 250, 24, QStringLiteral("BandGroupFooter"));
    t.memo(QStringLiteral("MemoGroupTotal"), 340, 252, 340, 22,
           QStringLiteral("[QryDocLines.\"GRP\"] 小计: [FORMATFLOAT(',0.00', SUM(QryDocLines.\"AMT\"))]"), 10)
        ->setAlignment(kx::MemoAlign::Right);
    t.band(kx::BandType::ReportSummary, 280, 56, QStringLiteral("BandSummary"));
    t.memo(QStringLiteral("MemoDocTotal"), 340, 284, 340, 24,
           QStringLiteral("合计金额: [FORMATFLOAT(',0.00', SUM(QryDocLines.\"AMT\"))]"), 11)
        ->setAlignment(kx::MemoAlign::Right);
    // Passes the same total through KXNCHNUM for the 大写 line.
    t.memo(QStringLiteral("MemoDocWords"), 0, 310, 680, 24,
           QStringLiteral("大写: [KXNCHNUM(SUM(QryDocLines.\"AMT\"))]"), 11);
    t.pageFooter(400);
    // The same XML round trip as the list template, so stored formats pass through the loading
    // hook.
    report.loadFromXml(report.toXml());
}

// Builds each template in a fresh report and saves it under its fixed file name in the reports
// folder.
void OrdersReport::writeTemplates() const
{
    KxnReport list;
    buildListTemplate(list);
    list.saveToFile(QDir(reportsFolder()).filePath(QStringLiteral("ORDERSRPT.frf")));
    KxnReport document;
    buildDocumentTemplate(document);
    document.saveToFile(QDir(reportsFolder()).filePath(QStringLiteral("ORDERDOC.frf")));
}

TOrdersRptForm *OrdersReport::openForm()
{
    KxnProcess *process = m_process.launcher()->RunProcess(QLatin1String(ProcessName));
    // Returns null when the launcher gives no process or when the process's form is not a
    // TOrdersRptForm.
    auto *form = process ? qobject_cast<TOrdersRptForm *>(process->Form()) : nullptr;
    if (!form)
        return nullptr;
    // The QPointer becomes null if the form is deleted during the wait below.
    QPointer<TOrdersRptForm> guard(form);
    // Processes events for up to 5000 ms until the form is Activated or gone. Both a timeout and a
    // deleted form return nullptr.
    if (!QTest::qWaitFor([guard] { return !guard || guard->Activated(); }, 5000) || !guard)
        return nullptr;
    return form;
}
