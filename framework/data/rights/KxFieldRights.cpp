/*
 * Answers field-rights questions through a global KxnFieldRights. The object registers itself on
 * construction and clears the pointer on destruction. Each check turns a class, data set and field
 * into the key "class;dataset;field" and asks the inherited rights list whether the letter is
 * denied for that key.
 */
#include "framework/data/rights/KxFieldRights.h"

#include <QPointer>

namespace {

QPointer<KxnFieldRights> g_fieldRights;

// Splits at the first dot only. "ORD.QTY" sets the data set to "ORD" and the field to "QTY", and
// "ORD.A.B" gives the field "A.B". A name without a dot leaves both arguments unchanged.
void splitField(QString &dataSetName, QString &fieldName)
{
    const int dot = fieldName.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return;
    dataSetName = fieldName.left(dot);
    fieldName = fieldName.mid(dot + 1);
}

} // namespace

KxnFieldRights *FieldRights()
{
    return g_fieldRights.data();
}

KxnFieldRights::KxnFieldRights(QObject *owner)
    : KxnRightsList(owner)
{
    g_fieldRights = this;
}

KxnFieldRights::~KxnFieldRights()
{
    if (g_fieldRights == this)
        g_fieldRights = nullptr;
}

QString KxnFieldRights::FieldKey(const QString &className, const QString &dataSetName, const QString &fieldName)
{
    QString dataSet = dataSetName;
    QString field = fieldName;
    splitField(dataSet, field);
    // For example, class "C", data set "X" and field "ORD.QTY" give "C;ORD;QTY".
    return QStringLiteral("%1;%2;%3").arg(className, dataSet, field);
}

bool KxnFieldRights::IsFieldAllowed(const QString &className, const QString &dataSetName, const QString &fieldName,
                                    const QString &letter) const
{
    if (!Active())
        return true;
    QString dataSet = dataSetName;
    QString field = fieldName;
    splitField(dataSet, field);
    // An incomplete key allows the field, even when a line for it exists.
    if (className.isEmpty() || dataSet.isEmpty() || field.isEmpty() || letter.isEmpty())
        return true;
    return IsAllowed(QStringLiteral("%1;%2;%3").arg(className, dataSet, field), letter);
}

bool IsFieldAllowed(const QString &className, const QString &dataSetName, const QString &fieldName,
                    const QString &letter)
{
    const KxnFieldRights *rights = FieldRights();
    // Without a global object every field is allowed.
    return rights ? rights->IsFieldAllowed(className, dataSetName, fieldName, letter) : true;
}
