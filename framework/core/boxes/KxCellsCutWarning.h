#pragma once

// The spreadsheet exports (the grid's and the report's) tell the user once, after the
// file is written, how many cell texts were cut to what a cell holds (32,767
// characters). Nothing is shown when no text was cut.
void ShowKxnCellsCutWarning(int cutCells);
