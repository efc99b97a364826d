#pragma once

#include <QString>

// Saves the orders form with its record navigator while browsing and while editing, the
// print menu open over it, the print history window and the favourites window, as PNG
// files in the folder.
void saveNavigatorScreenshots(const QString &folder);
