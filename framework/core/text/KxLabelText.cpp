/*
 * Maps small integer codes of business documents to fixed Chinese labels; most functions index a
 * list through pick, while the debit/credit and voucher labels test values directly.
 */
#include "framework/core/text/KxLabelText.h"

#include <initializer_list>

namespace {
QString pick(int value, std::initializer_list<const char *> texts, int first = 0)
{
    // Position in the list, so with first 1 the value 1 picks the first entry; any position
    // outside the list gives an empty text.
    const int i = value - first;
    if (i < 0 || i >= int(texts.size()))
        return QString();
    return QString::fromUtf8(texts.begin()[i]);
}
} // namespace

QString GetTaxCateText(int value)
{
    return pick(value, {"应税", "免税", "零税"});
}

QString GetInvCateText(int value)
{
    return pick(value, {"三联式", "二联式"});
}

QString GetChkStateRText(int value)
{
    return pick(value, {"未兑", "兑现", "托收", "贴现", "撤票", "退票", "转付", "作废"});
}

QString GetChkStatePText(int value)
{
    return pick(value, {"未兑", "作废", "兑现", "退票"});
}

QString GetChkTrnTypeText(int value)
{
    return pick(value, {"存入", "转入", "应收兑现", "贴现拨款", "应付退票", "提出", "转出", "应收退票", "应付兑现"}, 1);
}

QString GetPriceTypeText(int value)
{
    // The empty entry keeps levels 4 and 5 at their positions, so value 3 gives an empty text.
    return pick(value, {"售价一", "售价二", "售价三", "", "售价四", "售价五"});
}

QString GetDCText(int value)
{
    if (value == 1)
        return QStringLiteral("借");
    if (value == -1)
        return QStringLiteral("贷");
    return QString();
}

QString GetAccTypeText(int value)
{
    if (value == 0)
        return QStringLiteral("现金收入凭证");
    if (value == 1)
        return QStringLiteral("现金支出凭证");
    return QStringLiteral("转帐凭证");
}
