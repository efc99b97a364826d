/*
 * Maps each dictionary symbol name to a QString member through a table of name and
 * pointer-to-member pairs. Clearing, loading and lookup by name all walk this one table instead of
 * naming each member. Loading reads a symbol data set once into a name-to-ERI hash and then fills
 * every member from that hash.
 */
#include "framework/data/repository/KxDDERIs.h"

#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QHash>

#include <array>

namespace {

struct Slot
{
    const char *name;
    // A pointer to a QString member of KxnDDERIs, applied with this->* to read or write that
    // member on a given object.
    QString KxnDDERIs::*member;
};

// The #n operator turns the member's name into the slot's string, so a slot's name and its member
// always agree.
#define KX_DDERI(n) Slot{#n, &KxnDDERIs::n}
// This order is the order in which SymbolNames returns the names.
const std::array<Slot, 44> kSlots{{
    KX_DDERI(Asso_Inherit), KX_DDERI(P_TBL_ATTR), KX_DDERI(TblAttr_UNPUB), KX_DDERI(TblAttr_INIREC),
    KX_DDERI(TblAttr_TEMPFILE), KX_DDERI(TblAttr_Virtual), KX_DDERI(P_TBLIDXFLD), KX_DDERI(P_TBLIDXATTR),
    KX_DDERI(TBLIDXATTR_UNQ), KX_DDERI(TBLIDXATTR_DSN), KX_DDERI(TBLIDXATTR_VPK), KX_DDERI(P_TBLRELATTR),
    KX_DDERI(TBLRELATTR_ATTA), KX_DDERI(TBLRELATTR_MSTR), KX_DDERI(TBLRELATTR_DTIL), KX_DDERI(TBLRELATTR_UDEL),
    KX_DDERI(P_TBLRELFLD), KX_DDERI(Asso_ReferedFld), KX_DDERI(Asso_ReferTo), KX_DDERI(P_TBLFLD_DTTYPE),
    KX_DDERI(DataType_Char), KX_DDERI(DataType_Bit), KX_DDERI(DataType_Short), KX_DDERI(DataType_Long),
    KX_DDERI(DataType_Double), KX_DDERI(DataType_Date), KX_DDERI(DataType_Time), KX_DDERI(DataType_Memo),
    KX_DDERI(DataType_Unknow), KX_DDERI(P_TBLFLD_DTATTR), KX_DDERI(DataAttr_UNPUB), KX_DDERI(DataAttr_NOTNULL),
    KX_DDERI(DataAttr_EXCHANGE), KX_DDERI(DataAttr_NOCLONE), KX_DDERI(DataAttr_PERMCTRL),
    KX_DDERI(DataAttr_PRESENT), KX_DDERI(DataAttr_NUMSTR), KX_DDERI(DataAttr_AUTOINC),
    KX_DDERI(DataAttr_COSTGROUP), KX_DDERI(P_TBLFLDLKSRC), KX_DDERI(P_TBLFLDLKBY), KX_DDERI(P_FLDDMN),
    KX_DDERI(P_DMNROOT), KX_DDERI(P_DMNVD),
}};
#undef KX_DDERI

} // namespace

KxnDDERIs::KxnDDERIs(QObject *owner)
    : QObject(owner)
{
}

QStringList KxnDDERIs::SymbolNames()
{
    QStringList names;
    for (const Slot &s : kSlots)
        names.append(QLatin1String(s.name));
    return names;
}

QString KxnDDERIs::ERIOf(const QString &symbol) const
{
    for (const Slot &s : kSlots)
        if (symbol.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            return this->*(s.member);
    return {};
}

void KxnDDERIs::Clear()
{
    for (const Slot &s : kSlots)
        (this->*(s.member)).clear();
}

void KxnDDERIs::LoadFrom(kx::DataSet *symbols)
{
    // Clearing first means a null or inactive data set leaves every ERI empty instead of keeping
    // values from an earlier load.
    Clear();
    if (!symbols || !symbols->active())
        return;
    QHash<QString, QString> byName;
    kx::Field *eri = symbols->fieldByName(QStringLiteral("ERI"));
    kx::Field *name = symbols->fieldByName(QStringLiteral("NAME"));
    for (symbols->first(); !symbols->eof(); symbols->next()) {
        // Names are trimmed and upper-cased, so " p_dmnroot " matches the member P_DMNROOT.
        const QString key = name->asString().trimmed().toUpper();
        // With duplicate names the first row read wins, because later rows are not inserted.
        if (!byName.contains(key))
            byName.insert(key, eri->asString());
    }
    for (const Slot &s : kSlots)
        this->*(s.member) = byName.value(QString::fromLatin1(s.name).toUpper());
}
