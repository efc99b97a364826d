#include "framework/ui/edits/KxTypedNumber.h"

#include "platform/vcl/DataSetTypes.h"
#include "platform/vcl/Decimal.h"
#include "platform/vcl/Field.h"

#include <QRegularExpression>

namespace {

// The text without its thousands separators, when they stand every three digits.
QString withoutGroupSeparators(const QString &text)
{
    static const QRegularExpression grouped(QStringLiteral("^[+-]?[0-9]{1,3}(,[0-9]{3})+(\\.[0-9]*)?$"));
    if (!text.contains(u',') || !grouped.match(text).hasMatch())
        return text;
    QString plain = text;
    plain.remove(u',');
    return plain;
}

} // namespace

QString KxInvalidInputText()
{
    return QStringLiteral("输入值不合法，请按 Esc 键重新输入!");
}

QString KxTypedNumberText(const kx::Field &field, const QString &typed)
{
    const QString text = withoutGroupSeparators(typed.trimmed());
    QVariant value;
    try {
        value = field.storedValueOfText(text);
    } catch (const kx::EDatabaseError &) {
        throw kx::EDatabaseError(KxInvalidInputText());
    }
    // A declared DECIMAL(p,s) holds p - s digits before the point.
    if (field.dataType() == kx::FieldType::BCD && field.precision() > 0 && field.precision() >= field.size()
        && value.value<Decimal>().abs() >= Decimal::pow10(field.precision() - field.size()))
        throw kx::EDatabaseError(KxInvalidInputText());
    return text;
}
