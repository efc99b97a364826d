#include "framework/ui/edits/KxTypedNumber.h"

#include "platform/sql/SqlDialect.h"
#include "platform/sql/SqlStatement.h"

#include "platform/vcl/DataSetTypes.h"
#include "platform/vcl/Decimal.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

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
    if (field.dataType() != kx::FieldType::BCD || value.metaType() != QMetaType::fromType<Decimal>())
        return text;
    const Decimal held = value.value<Decimal>();
    // A declared DECIMAL(p,s) holds p - s digits before the point.
    if (field.precision() > 0 && field.precision() >= field.size()
        && held.abs() >= Decimal::pow10(field.precision() - field.size()))
        throw kx::EDatabaseError(KxInvalidInputText());
    // and s digits after it: more are refused, never rounded away unseen ("12.345" into
    // DECIMAL(18,2)). The field holds the value rounded to its scale: the typed one differs.
    Decimal asTyped;
    if ((field.precision() > 0 || field.size() > 0) && Decimal::tryParse(text, asTyped) && asTyped != held)
        throw kx::EDatabaseError(KxInvalidInputText());
    // A value the database would not keep as typed (the embedded one keeps 15 significant
    // digits) is refused here, where it was typed, not when the record is saved.
    if (const auto *query = qobject_cast<const kx::Query *>(field.dataSet())) {
        const QSqlDatabase db = query->connection();
        const bool sqlServer = db.isValid() && KxSql::engineOf(db) == SqlEngine::SqlServer;
        if (!sqlServer && !SqlDialect::sqliteKeepsDecimal(held.toString()))
            throw kx::EDatabaseError(KxInvalidInputText());
    }
    return text;
}
