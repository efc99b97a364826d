#pragma once

#include <QString>

// The orders form of the sample process while an order is edited: the customer's code
// looked up by typing (orders_form_typeahead.png) and the clauses page with the order's
// top and bottom clauses (orders_form_clauses.png).
void saveOrdersEditScreenshots(const QString &folder);
