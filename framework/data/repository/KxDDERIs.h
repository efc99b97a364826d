#pragma once

// KxnDDERIs: the ERIs of the data dictionary's own symbols, each the ERI of the P_SYM
// row whose NAME is the member's name (empty when P_SYM has no such row).

#include <QObject>
#include <QString>
#include <QStringList>

namespace kx {
class DataSet;
}

class KxnDDERIs : public QObject
{
    Q_OBJECT

public:
    explicit KxnDDERIs(QObject *owner = nullptr);

    QString Asso_Inherit, P_TBL_ATTR, TblAttr_UNPUB, TblAttr_INIREC, TblAttr_TEMPFILE, TblAttr_Virtual,
        P_TBLIDXFLD, P_TBLIDXATTR, TBLIDXATTR_UNQ, TBLIDXATTR_DSN, TBLIDXATTR_VPK, P_TBLRELATTR,
        TBLRELATTR_ATTA, TBLRELATTR_MSTR, TBLRELATTR_DTIL, TBLRELATTR_UDEL, P_TBLRELFLD, Asso_ReferedFld,
        Asso_ReferTo, P_TBLFLD_DTTYPE, DataType_Char, DataType_Bit, DataType_Short, DataType_Long,
        DataType_Double, DataType_Date, DataType_Time, DataType_Memo, DataType_Unknow, P_TBLFLD_DTATTR,
        DataAttr_UNPUB, DataAttr_NOTNULL, DataAttr_EXCHANGE, DataAttr_NOCLONE, DataAttr_PERMCTRL,
        DataAttr_PRESENT, DataAttr_NUMSTR, DataAttr_AUTOINC, DataAttr_COSTGROUP, P_TBLFLDLKSRC, P_TBLFLDLKBY,
        P_FLDDMN, P_DMNROOT, P_DMNVD;

    // The 44 symbol names, in the dictionary's order.
    static QStringList SymbolNames();
    // The ERI of a symbol by name (any case); empty for an unknown name.
    QString ERIOf(const QString &symbol) const;
    // Fills every ERI from rows with ERI and NAME (names matched without regard to
    // case); a null data set clears them all.
    void LoadFrom(kx::DataSet *symbols);
    void Clear();
};
