#pragma once

#include <QTextStream>

#include <functional>

namespace kx {
class Report;
}
class QSqlDatabase;

// The list report through the framework's report form (settings lookup, report
// variables, filling, PDF) against the engine alone on the same template file, in the
// sample orders process's installation. buildTemplate makes the list's template;
// fillItems writes the rows of ITEMS into a catalogue. Prints the medians of rounds.
int benchReportForm(int rows, int rounds, const std::function<void(kx::Report &)> &buildTemplate,
                    const std::function<void(QSqlDatabase &, int)> &fillItems, QTextStream &out);
