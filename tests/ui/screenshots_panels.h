#pragma once

#include <QString>

// Saves the orders form's browse page with a quick search typed, the lookup window of the
// customers with its class tree, the query-scheme editor and the search page, as PNG files
// in the folder.
void savePanelScreenshots(const QString &folder);
