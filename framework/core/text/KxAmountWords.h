#pragma once

// Amounts in words: Chinese capital numerals (cheques, invoices) and English words.

#include <QString>

#include <stdexcept>

// Raised for an amount the words cannot express (beyond the largest unit, not a number).
class AmountRangeError : public std::out_of_range
{
public:
    explicit AmountRangeError(const QString &message)
        : std::out_of_range(message.toStdString())
    {
    }
};

// Chinese capital numerals.
//  money: the amount in yuan rounded to the fen (half away from zero, on the amount's
//         decimal text), "壹仟贰佰叁拾肆元伍角陆分", "壹佰元整", "零元整", "负叁元贰角整".
//         Amounts of 10^13 yuan or more raise AmountRangeError (the units end at 万亿).
//  plain: the number's digits in groups of four, "壹万零贰佰零参", "零点伍", "负壹拾贰";
//         |value| of 10^15 or more raises AmountRangeError (the groups end at 兆).
// A value that is not finite raises AmountRangeError.
QString FormatChNum(bool money, double value);

// English words in the style of English-language business documents:
//  - every word capitalised, tens and units joined by a hyphen: "Forty-Two";
//  - no "And" inside a number (it is kept for joining the fraction in FormatEngSayTotal):
//    1234 is "One Thousand Two Hundred Thirty-Four";
//  - scales Thousand, Million, Billion, Trillion; 0 is "Zero"; a negative value starts
//    with "Minus";
//  - decimals are read digit by digit after "Point": 12.05 is "Twelve Point Zero Five".
// |value| of 10^15 or more, or a value that is not finite, raises AmountRangeError.
QString FormatEnNum(double value);

// An amount "say total": the value is rounded to `digits` decimals first (an exact decimal
// half to the even neighbour, as the platform's Round), then the integer part in words and,
// when the fraction is not zero, " And" with the fraction's words and the currency text:
//   currencyAfter:  "Twelve And Fifty Cents"     (words, blank, currency)
//   otherwise:      "Twelve And Cents Fifty"     (currency, blank, words)
// digits below 0 count as 0; more than 9 raise AmountRangeError.
QString FormatEngSayTotal(bool currencyAfter, const QString &currency, int digits, double value);
