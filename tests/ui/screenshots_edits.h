#pragma once

#include <QString>

// Saves the form of themed edits in its three states (editing, read-only, fields hidden
// by rights) and the radio controls with the HTML viewer, as PNG files in the folder.
void saveEditScreenshots(const QString &folder);
