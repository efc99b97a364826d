#pragma once

// The sample document process: orders (ORDERS) with their lines (ORDERLINE) on SQLite,
// defined through the repository as a real process is.
//
// Constructing it builds, in a temporary folder, an installation (Bin, Profile and
// Repository folders, an environment object with the login user "tom", a record-
// identifier generator), the catalogue TOVIN with the tables ORDERS, ORDERLINE,
// PRNHISTORY, (for the lines' item codes) PRODUCT with three products and EMPGROUP2,
// (for the orders' customer codes) CUSTOMER with C1, C10 and C2, the orders' clauses
// VCHRART and the clause sets ARTICLE1/ARTICLE2 ("PAY" with two lines, "Q'T" with one),
// opened as the default database with the database utilities, and the
// repository: the table catalogue, the dictionary rows of the three tables and their
// fields (P_TBL, P_TBLFLD with help texts), the table schema of ORDERS (its customer
// code refers to CUSTOMER.CODE), the order states (P_DMN ORDSTATUS), and the process
// definitions ORDERS (class TOrdersForm, registered with the class registry) and PHRASE.
// The repository and its dictionary are active and a process launcher exists, so
//
//   OrdersProcess fx;
//   fx.seedOrders(3, 2);
//   TOrdersForm *form = fx.openForm();     // through KxnLauncher::RunProcess("ORDERS")
//
// opens the orders form as a user would. The destructor closes every form and takes
// everything down again.
//
// Built with StartUp::Framework, the environment object, the record-identifier generator
// and the framework's other singletons come from the program's start-up
// (initUiFramework), as in a program just started; the destructor shuts it down.
//
// ERIs begin with the table number in base 36: ORDERS 101 ("02T"), ORDERLINE 102
// ("02U"), PRNHISTORY 68 ("01W").

#include "tests/support/TempCatalogue.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class KxnDBUtil;
class KxnDD;
class KxnERI;
class KxnLauncher;
class KxnRepository;
class KxnRepositoryDrvDBISAM;
class KxnSystemInfo;
class TOrdersForm;

namespace kx {
class Database;
}

class OrdersProcess
{
public:
    enum class StartUp { Fixture, Framework };
    explicit OrdersProcess(StartUp startUp = StartUp::Fixture);
    ~OrdersProcess();
    OrdersProcess(const OrdersProcess &) = delete;
    OrdersProcess &operator=(const OrdersProcess &) = delete;

    static constexpr const char *ProcessName = "ORDERS";
    static const QString PrcOrdersERI;
    static const QString PrcPhraseERI;
    static const QString TblOrdersERI;
    static const QString TblLinesERI;
    // The process description; its text between the "#" relabels "客户" as "订货客户".
    static const QString OrdersDescription;

    // ERIs of seeded records: order n, line s of order n.
    static QString orderERI(int n);
    static QString lineERI(int order, int serial);
    // The dictionary ERI of a field of ORDERS or ORDERLINE (P_TBLFLD.ERI).
    static QString fieldERI(const QString &table, const QString &fieldName);

    KxnSystemInfo *sys() const { return m_sysInfo; }
    KxnLauncher *launcher() const { return m_launcher.get(); }
    KxnRepository *repository() const { return m_rps.get(); }
    KxnDD *dictionary() const { return m_dd.get(); }
    kx::Database *database() const { return m_db.get(); }
    QString home() const { return m_home.path(); }
    // The folder of the catalogue files (TOVIN.sqlite), for another program to open.
    QString dataFolder() const { return m_cat.dataFolder(); }
    QString profileFolder() const;

    // Orders O001.. with linesPerOrder lines each (serials from 1).
    void seedOrders(int orders, int linesPerOrder);

    // Statements on the catalogue TOVIN and on the repository, outside the framework.
    void exec(const QString &sql, const QVariantList &bindings = {});
    QVariant value(const QString &sql, const QVariantList &bindings = {});
    void execRepository(const QString &sql, const QVariantList &bindings = {});
    QVariant repositoryValue(const QString &sql, const QVariantList &bindings = {});

    // Adds the definition of another process (P_PRC); answers its ERI.
    QString addProcess(const QString &name, const QString &className, const QString &caption,
                       const QString &description = {});

    // Runs the process (ORDERS, or another one whose class is TOrdersForm) through the
    // launcher and waits until its form has woken up (first activation); null when the
    // launcher opened nothing.
    TOrdersForm *openForm(const QString &processName = {});

    // Registers TOrdersForm with the class registry (done by the constructor).
    static void registerClasses();

private:
    void seedRepository();
    QVariant runRepository(const QString &sql, const QVariantList &bindings);
    void createTables();
    void createClauseAndCustomerTables();

    int m_processCount = 2;
    StartUp m_startUp = StartUp::Fixture;
    QTemporaryDir m_home;
    KxnSystemInfo *m_sysInfo = nullptr;
    std::unique_ptr<KxnSystemInfo> m_sys;
    std::unique_ptr<KxnERI> m_eri;
    TempCatalogue m_cat;
    std::unique_ptr<KxnDBUtil> m_util;
    std::unique_ptr<kx::Database> m_db;
    std::unique_ptr<KxnRepositoryDrvDBISAM> m_drv;
    std::unique_ptr<KxnRepository> m_rps;
    std::unique_ptr<KxnDD> m_dd;
    std::unique_ptr<KxnLauncher> m_launcher;
};
