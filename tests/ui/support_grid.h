#pragma once

// An installation for the grid tests: an environment object with a profile folder,
// a repository holding the schema of the order lines (foreign references and a
// select list), the TOVIN catalogue with order lines, warehouses and staff, the
// database utilities, and a form "OrderForm" with a data module, a framework query
// on ORDERDTL and a grid "GridDetail" showing it.

#include "tests/data/support_repository.h"
#include "tests/support/TempCatalogue.h"
#include "tests/support/StubProcessForm.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/ids/KxERI.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridColumnUtils.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"

#include <QStringEncoder>
#include <QWidget>

#include <memory>

namespace gridfx {

inline const char *kOrderLineSchema =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
    "<ORDERDTL CP=\"订单明细\">\n"
    " <FD><PRODCODE DM=\"PRODCODE\"/><GWNCODE DM=\"GWNCODE\"/><KIND DM=\"ORDKIND\"/><NAME/><QTY DM=\"QUANTITY\"/></FD>\n"
    " <DM><PRODCODE><RT TB=\"PRODUCT\" FD=\"CODE\"/></PRODCODE><GWNCODE><RT TB=\"GODOWN\" FD=\"CODE\"/></GWNCODE>\n"
    "  <ORDKIND><SL><I>0=普通</I><I>1=赠品</I><I>2=退货</I></SL></ORDKIND></DM>\n"
    "</ORDERDTL>";

inline QByteArray gbk(const QString &text)
{
    QStringEncoder enc("GBK");
    return enc.encode(text);
}

class GridFixture
{
public:
    // The three order lines, in ERI order.
    static inline const QStringList kCodes{QStringLiteral("A1"), QStringLiteral("A10"), QStringLiteral("B2")};

    explicit GridFixture(int shareMode = 0, const QList<QPair<QString, QString>> &config = {})
        : repo(shareMode, config)
    {
        sys = repo.sys();
        sys->RunAsDaemon = false; // boxes go to the test's recorder
        sys->LoginUserId = QStringLiteral("tom");
        sys->SetProfilePath(repo.home() + QStringLiteral("/Profile/"));
        sys->SetSystemPath(repo.home() + QLatin1Char('/'));
        repo.seedStandard();
        repo.exec({"INSERT INTO P_TBL VALUES ('0010000000000003',102,'ORDERDTL','','订单明细','')"});
        repo.exec({"INSERT INTO P_XML VALUES ('SCHEMA_ORDERDTL', ?)"}, {gbk(QString::fromUtf8(kOrderLineSchema))});
        drv = std::make_unique<KxnRepositoryDrvDBISAM>();
        rps = std::make_unique<KxnRepository>();
        dd = std::make_unique<KxnDD>();
        rps->SetActive(true);

        cat.open(QStringLiteral("TOVIN"), QStringLiteral("TOVIN"));
        exec("CREATE TABLE ORDERDTL (ERI VARCHAR(16) PRIMARY KEY, SERIAL INTEGER, PRODCODE VARCHAR(20), "
             "NAME VARCHAR(40), QTY REAL, PRICE REAL, AMOUNT REAL, GWNCODE VARCHAR(10), REMARK VARCHAR(200), "
             "KIND INTEGER)");
        exec("CREATE TABLE GODOWN (ERI VARCHAR(16), CODE VARCHAR(10))");
        exec("CREATE TABLE GWNSTAFF (MASTERI VARCHAR(16), STAFF VARCHAR(20))");
        exec("INSERT INTO GODOWN VALUES ('G1','W01'),('G2','W02')");
        exec("INSERT INTO GWNSTAFF VALUES ('G1','tom')");
        exec("INSERT INTO ORDERDTL VALUES ('E000000000000001',1,'A1','螺丝',10,1.5,15,'W01','普通',0)");
        exec("INSERT INTO ORDERDTL VALUES ('E000000000000002',2,'A10','螺母 \"大\"',5,2.25,11.25,'W02','a, b',1)");
        exec("INSERT INTO ORDERDTL VALUES ('E000000000000003',3,'B2','Washer',7,0.5,3.5,'W01',?,2)",
             {QStringLiteral("第一行\r\n第二行")});
        eri = std::make_unique<KxnERI>();
        eri->SetCtlFileName(repo.home() + QStringLiteral("/TOVIN.seq"));
        SetDefaultERI(eri.get());
        util = std::make_unique<KxnDBUtil>();
        db = std::make_unique<kx::Database>(QStringLiteral("TOVIN"));
        db->open();

        form = std::make_unique<StubProcessForm>(QStringLiteral("OrderForm"));
        form->resize(760, 320);
        module = new kx::DataModule(form.get());
        query = new KxnQuery(module);
        query->setObjectName(QStringLiteral("qryDetail"));
        query->setProperty("DatabaseName", "TOVIN");
        query->SetSQLSelect(QStringLiteral("ERI,SERIAL,PRODCODE,NAME,QTY,PRICE,AMOUNT,GWNCODE,REMARK,KIND"));
        query->SetSQLFrom(QStringLiteral("ORDERDTL"));
        query->SetSQLOrderBy(QStringLiteral("ERI"));
        query->SetLogicalTableName(QStringLiteral("ORDERDTL"));
        query->SetDomains({QStringLiteral("QTY=QUANTITY"), QStringLiteral("PRICE=PRICE"),
                           QStringLiteral("AMOUNT=AMOUNT"), QStringLiteral("GWNCODE=GWNCODE")});
        query->Loaded();
        source = new kx::DataSource(module);
        source->setDataSet(query);
        grid = buildGrid(form.get());
        query->open();
    }

    // A grid "GridDetail" with the design columns on a form, showing the order lines.
    KxnDBGrid *buildGrid(QWidget *owner)
    {
        auto *g = new KxnDBGrid(owner);
        g->setObjectName(QStringLiteral("GridDetail"));
        g->setGeometry(0, 0, 740, 300);
        addColumn(g, "SERIAL", 40)->setReadOnly(true);
        addColumn(g, "PRODCODE", 80);
        addColumn(g, "NAME", 120);
        addColumn(g, "QTY", 60);
        addColumn(g, "PRICE", 60);
        addColumn(g, "AMOUNT", 70);
        addColumn(g, "GWNCODE", 60);
        addColumn(g, "REMARK", 120);
        addColumn(g, "KIND", 60, KxnDBGridColumn::Image)->setImageItems({"0", "1", "2"}, {"普通", "赠品", "退货"});
        g->setDataSource(source);
        return g;
    }
    // The grid as the next run of the program has it: built anew from its design.
    void rebuildGrid()
    {
        delete grid;
        grid = buildGrid(form.get());
    }
    ~GridFixture()
    {
        form.reset();
        db.reset();
        util.reset();
        SetDefaultERI(nullptr);
        eri.reset();
        dd.reset();
        rps.reset();
        drv.reset();
    }

    static KxnDBGridColumn *addColumn(KxnDBGrid *g, const char *field, int width,
                                      KxnDBGridColumn::ColumnClass cls = KxnDBGridColumn::Mask)
    {
        KxnDBGridColumn *c = g->CreateColumn(cls);
        c->setFieldName(QString::fromLatin1(field));
        c->setWidth(width);
        return c;
    }
    void exec(const QString &sql, const QVariantList &values = {}) { cat.exec(QStringLiteral("TOVIN"), sql, values); }
    // Order lines first .. last (code "L" + the number), warehouse W01 or W02 by turns; the
    // query opened again.
    void addLines(int first, int last)
    {
        exec("WITH RECURSIVE N(I) AS (SELECT ? UNION ALL SELECT I + 1 FROM N WHERE I < ?) "
             "INSERT INTO ORDERDTL SELECT printf('E%015d', I), I, 'L' || I, 'Line', 1, 1, 1, "
             "CASE WHEN I % 2 = 0 THEN 'W01' ELSE 'W02' END, '', 0 FROM N",
             {first, last});
        query->close();
        query->open();
    }
    // Puts the grid into editing as a form does when its document is being edited.
    void startEditing()
    {
        query->SetDataState(2);
        SetEditMode(grid, true, false);
    }
    kx::Field *field(const char *name) const { return query->fieldByName(QString::fromLatin1(name)); }
    QString code() const { return field("PRODCODE")->asString(); }

    RepositoryFixture repo;
    KxMsgBoxRecorder boxes{6}; // every box answered "Yes" unless a test says otherwise
    KxnSystemInfo *sys = nullptr;
    std::unique_ptr<KxnRepositoryDrvDBISAM> drv;
    std::unique_ptr<KxnRepository> rps;
    std::unique_ptr<KxnDD> dd;
    TempCatalogue cat;
    std::unique_ptr<KxnERI> eri;
    std::unique_ptr<KxnDBUtil> util;
    std::unique_ptr<kx::Database> db;
    std::unique_ptr<StubProcessForm> form;
    kx::DataModule *module = nullptr;
    KxnQuery *query = nullptr;
    kx::DataSource *source = nullptr;
    KxnDBGrid *grid = nullptr;
};

} // namespace gridfx
