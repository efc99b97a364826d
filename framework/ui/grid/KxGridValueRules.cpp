#include "framework/ui/grid/KxGridValueRules.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/text/KxNumKind.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/rights/KxWarehouseRight.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/grid/KxTypeAheadQuery.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "platform/vcl/Decimal.h"

#include <QDate>

#include <algorithm>
#include <QWidget>

#include <stdexcept>

namespace KxGridValueRules {

QString kindOfDomain(const QString &domain)
{
    static const QHash<QString, QString> kinds = {
        {QStringLiteral("QUANTITY"), QStringLiteral("Q")}, {QStringLiteral("PRICE"), QStringLiteral("P")},
        {QStringLiteral("AMOUNT"), QStringLiteral("A")},   {QStringLiteral("TOTAL"), QStringLiteral("T")},
        {QStringLiteral("TAX"), QStringLiteral("X")},      {QStringLiteral("PERCENT"), QStringLiteral("C")},
        {QStringLiteral("RATE"), QStringLiteral("R")},     {QStringLiteral("MEASURE"), QStringLiteral("M")},
        {QStringLiteral("INVPRICE"), QStringLiteral("IP")}, {QStringLiteral("INVAMOUNT"), QStringLiteral("IA")},
    };
    return kinds.value(domain.trimmed().toUpper());
}

QString numberText(const QString &text, const QString &domain)
{
    QString plain = text;
    plain.remove(u',');
    plain = plain.trimmed();
    if (domain.isEmpty()) {
        Decimal unused;
        if (!plain.isEmpty() && !Decimal::tryParse(plain, unused))
            throw std::runtime_error("数值错误");
        return plain;
    }
    Decimal value;
    if (plain.isEmpty())
        value = Decimal(0);
    else if (!Decimal::tryParse(plain, value))
        throw std::runtime_error("数值错误");
    // A domain outside the numeric ones counts as an amount, as every unknown kind does.
    const int kind = GetNumKind(kindOfDomain(domain));
    return RoundValue(NumKindDecimals(kind), NumKindRoundMode(kind), value).toString();
}

QString dateText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    for (const char *format : {"yyyy/MM/dd", "yyyy-MM-dd", "yyyyMMdd", "yyyy/M/d", "yyyy-M-d"}) {
        const QDate d = QDate::fromString(t, QLatin1String(format));
        if (d.isValid())
            return d.toString(QStringLiteral("yyyy/MM/dd"));
    }
    throw std::runtime_error("不合理的日期");
}

bool isWarehouseAllowed(const QString &user, const QString &code)
{
    return HasDBSQLRows(QStringLiteral("SELECT GD.ERI FROM GWNSTAFF GS, GODOWN GD "
                                       "WHERE GD.ERI = GS.MASTERI AND GS.STAFF = :STAFF AND GD.CODE = :CODE"),
                        {user, code});
}

void checkWarehouse(const QString &user, const QString &code)
{
    if (!isWarehouseAllowed(user, code))
        throw std::runtime_error(
            QStringLiteral("输入仓库不合法或没有取得仓库:%1的操作权限!").arg(code).toUtf8().toStdString());
}

QString processNameOf(const QWidget *control)
{
    if (const KxnProcess *process = KxnFormProcessOf(control))
        return process->Name();
    // A form of another kind may publish the process it runs for.
    const QWidget *form = KxnFormWidgetOf(control);
    const QObject *process = form ? GetObjProp(form, QStringLiteral("Process")) : nullptr;
    return process ? GetStrPropDef(process, QStringLiteral("Name"), QString()) : QString();
}

void checkWarehouseRight(const QString &processName, const QString &code)
{
    if (processName.isEmpty() || IsPrcPermitted(processName, QStringLiteral("G")))
        return;
    const QString user = SysInfo() ? SysInfo()->LoginUserId : QString();
    if (!IsWarehouseExempt(user))
        checkWarehouse(user, code);
}

void refuseUnknownCode(const QString &code)
{
    throw kx::EDatabaseError(QStringLiteral("输入的代号不存在:%1，请修正或按 Esc 键放弃!").arg(code.trimmed()));
}

QString typedCode(const kx::Field *field, const QString &domain, const QString &text, const QString &extraWhere)
{
    if (!KxTypeAheadQuery::isDomain(domain))
        return text;
    if (text.trimmed().isEmpty()) {
        if (field && field->required())
            throw kx::EDatabaseError(field->displayLabel() + QStringLiteral("不可空白！"));
        return {};
    }
    // Trailing blanks are no part of a code (an edit drops them as well).
    QString code = text;
    while (code.endsWith(u' '))
        code.chop(1);
    const QString user = SysInfo() ? SysInfo()->LoginUserId : QString();
    const KxTypeAheadStatement st = KxTypeAheadQuery::exact(domain, code, user, extraWhere);
    // The record's own code is stored, as a pick from the list stores it: "a1" typed for
    // the product "A1" is "A1" (codes compare without regard to letter case).
    // Where codes differing in case only are both on file, the one typed exactly wins.
    std::unique_ptr<kx::Query> found = OpenDBSQL(st.sql, st.values);
    // A code's index compares the case of ASCII letters only: "ü1" typed for "Ü1" is
    // looked for in upper case.
    if (!found && code.toUpper() != code.toLower()
        && std::any_of(code.cbegin(), code.cend(), [](QChar c) { return c.unicode() >= 0x80 && c.isLetter(); })) {
        const KxTypeAheadStatement folded = KxTypeAheadQuery::exact(domain, code, user, extraWhere, true);
        found = OpenDBSQL(folded.sql, folded.values);
    }
    const kx::Field *stored = found ? found->findField(QStringLiteral("CODE")) : nullptr;
    if (!stored)
        refuseUnknownCode(code);
    QString matched;
    for (found->first(); !found->eof(); found->next()) {
        QString c = stored->asString();
        while (c.endsWith(u' '))
            c.chop(1);
        if (c == code)
            return c;
        if (matched.isEmpty())
            matched = c;
    }
    return matched;
}

} // namespace KxGridValueRules
