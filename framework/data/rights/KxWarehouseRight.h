#pragma once

// The warehouse right: a process whose rights deny "G" lets a user work only with the
// warehouses he is staffed to (GWNSTAFF). One user is exempt from it: the one named by
// the configuration setting "WarehouseExemptUser", "admin" when it is not set; "-"
// exempts nobody. The name must match exactly ("Admin" is not "admin").
//
// The check of a warehouse code typed into a grid or a button edit, the lookup window's
// warehouse list and the browse panel's row restrictions all ask here.

#include <QString>

// The exempt user's id; empty when nobody is exempt.
QString WarehouseExemptUser();

// True exactly when user is the exempt user (never for an empty user).
bool IsWarehouseExempt(const QString &user);
