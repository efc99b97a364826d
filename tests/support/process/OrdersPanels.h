#pragma once

// What the panels of the sample orders process need besides the orders: customers with
// their classes (CUSTOMER, CUSTCLAS) and their lookup definition, the query-scheme tables
// (LOOKUPDEF1, LOOKUPDEF2), staff, warehouses (GODOWN, GWNSTAFF), an inquiry key on the
// order's code and the settings store. Kept apart from OrdersProcess so both grow apart.
//
//   OrdersProcess fx;
//   OrdersPanels::seed(fx);          // tables, repository rows, customers C01..C12
//   auto profile = OrdersPanels::profile(fx, {{"FETCHTREE", "1"}});

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class KxnProfile;
class OrdersProcess;
class TOrdersForm;

namespace OrdersPanels {

// Customers C01..Cnn (classes A1, A2, B alternately; A1 and A2 under A).
void seed(OrdersProcess &fx, int customers = 12);
// A settings store in the process's profile folder holding the given SYSTEMINFO rows.
std::unique_ptr<KxnProfile> profile(OrdersProcess &fx, const QList<QPair<QString, QString>> &settings = {});
// A query scheme of owner for the orders process with its lines (FLD, CALC, DATA1 each);
// answers its ERI.
QString addScheme(OrdersProcess &fx, const QString &owner, const QString &name, int active,
                  const QList<QStringList> &lines);
// Opens the orders form, shows it on its browse page and waits until that page is built;
// null when either did not happen.
TOrdersForm *openBrowsing(OrdersProcess &fx);
// The ORDERS column GWN (domain GWNCODE in the order's schema) with warehouses W1 (staff
// tom) and W2 (staff ann); orders alternate between W1 and W2.
void addWarehouses(OrdersProcess &fx);
// Adds a field node (its XML) to the order's schema, whether or not ORDERS has the column.
void addOrdersSchemaField(OrdersProcess &fx, const QString &fieldNode);
// Names the user exempt from the warehouse right in a configuration file the environment
// object then reads ("WarehouseExemptUser"); an empty setting writes a file without it.
void setWarehouseExemptUser(OrdersProcess &fx, const QString &setting);

} // namespace OrdersPanels
