#pragma once
// Display formats of memos are Delphi masks (FormatFloat: ",0.00", "#,##0.00;-#,##0.00";
// FormatDateTime: "yyyy/mm/dd hh:nn"). Spreadsheet number formats differ: a Delphi mask
// turns on thousands separators with a comma anywhere before the decimal point, and
// writes minutes as "n". This turns a Delphi mask into the spreadsheet's format text.

#include <QString>

namespace kx {

QString SpreadsheetNumberFormat(const QString &delphiMask);

} // namespace kx
