#pragma once

#include <QString>

// The orders form of the sample process while an order is edited: the customer's code
// looked up by typing (orders_form_typeahead.png) and the clauses page with the order's
// top and bottom clauses (orders_form_clauses.png).
void saveOrdersEditScreenshots(const QString &folder);

// The same form while an order is edited by a user who may not see its amount (hidden
// behind "-") and may not change its date (read-only).
void saveOrdersRightsScreenshot(const QString &file);

// The same form while an order is edited (F3) by a user who may not see its code, the
// navigator's first editor: the code stays behind "-" and the editing starts in the date.
void saveOrdersFirstFieldHiddenScreenshot(const QString &file);
