#pragma once

// What a grid does with a typed value before it reaches the field: numbers lose
// their thousands separators and are rounded by the numeric kind of the
// field's domain (exactly, on the decimal digits), dates are checked, and a
// warehouse code is checked against the warehouses the user is staffed to.
//
// Each routine throws std::runtime_error with the text to show (a typed code
// kx::EDatabaseError).

#include <QString>

class QWidget;

namespace kx {
class Field;
} // namespace kx

namespace KxGridValueRules {

// The numeric-kind code of a domain ("PRICE" -> "P", "INVAMOUNT" -> "IA"); empty
// for a domain outside the framework's numeric domains.
QString kindOfDomain(const QString &domain);

// A typed number without "," separators. With a domain it is read as a number
// (empty reads as 0) and written back rounded by the domain's kind: "1,234.56789"
// with PRICE gives "1234.5678". Throws "数值错误" for a text that is no number.
QString numberText(const QString &text, const QString &domain);

// A typed date as "yyyy/MM/dd" (also read: "yyyy-MM-dd", "yyyyMMdd", "yyyy/M/d");
// empty stays empty. Throws "不合理的日期" for anything else.
QString dateText(const QString &text);

// Whether a warehouse code is one the user is staffed to (GWNSTAFF, GODOWN).
bool isWarehouseAllowed(const QString &user, const QString &code);
// Throws "输入仓库不合法或没有取得仓库:" + code + "的操作权限!" when it is not.
void checkWarehouse(const QString &user, const QString &code);

// The name of the process of the control's form (KxnFormProcessOf, also inside an MDI
// sub-window; a form of another kind may publish its process as Process); empty when none.
QString processNameOf(const QWidget *control);
// The warehouse right of a code typed in a form of the process: a process without the
// right "G" takes only warehouses the login user is staffed to (the exempt user takes
// any). Nothing is checked without a process. Throws as checkWarehouse.
void checkWarehouseRight(const QString &processName, const QString &code);

// Refuses a code that matches no record: "输入的代号不存在:" + code + "，请修正或按 Esc 键放弃!"
// (kx::EDatabaseError), the same in cells and edits.
[[noreturn]] void refuseUnknownCode(const QString &code);
// The code a typed text stores in a field of a code domain (KxTypeAheadQuery::domains()):
// a blank text is no code (empty; refused with "<label>不可空白！" when the field is
// required), any other text (without its trailing blanks) must be the code of a record
// the user may use under the extra condition (a grid's SearchSqlWhere), else it is refused
// (refuseUnknownCode); the record's code is returned as the record has it ("a1" typed gives
// "A1"). The text is returned unchanged for a field of any other domain.
QString typedCode(const kx::Field *field, const QString &domain, const QString &text, const QString &extraWhere);

} // namespace KxGridValueRules
