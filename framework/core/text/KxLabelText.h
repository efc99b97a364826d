#pragma once

// Fixed label tables of the business documents (tax categories, invoice forms,
// cheque states ...). The report functions expose them to templates. A value
// outside a table gives an empty text unless said otherwise.

#include <QString>

QString GetTaxCateText(int value);     // 0 应税, 1 免税, 2 零税
QString GetInvCateText(int value);     // 0 三联式, 1 二联式
QString GetChkStateRText(int value);   // receivable cheque state, 0..7
QString GetChkStatePText(int value);   // payable cheque state, 0..3
QString GetChkTrnTypeText(int value);  // cheque transaction kind, 1..9
QString GetPriceTypeText(int value);   // price level 0,1,2,4,5 (3 gives an empty text)
QString GetDCText(int value);          // 1 借, -1 贷, anything else an empty text
QString GetAccTypeText(int value);     // 0 现金收入凭证, 1 现金支出凭证, any other 转帐凭证
