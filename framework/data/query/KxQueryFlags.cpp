/*
 * Answers the two dataset flags: the framework's queries from their members, any other object from
 * a published boolean property.
 */
#include "framework/data/query/KxQueryFlags.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/query/KxAdoQuery.h"

namespace {

// Member is a generic lambda, so one callable reads the same member from either query type.
// KxnQuery is tried before KxnAdoQry, and a null dataset gives false.
template <typename Member>
bool queryFlag(const QObject *dataSet, Member member, const QString &property)
{
    if (!dataSet)
        return false;
    if (const auto *q = qobject_cast<const KxnQuery *>(dataSet))
        return member(*q);
    if (const auto *q = qobject_cast<const KxnAdoQry *>(dataSet))
        return member(*q);
    return GetBoolPropDef(dataSet, property, false);
}

} // namespace

bool KxIsQueryUpdating(const QObject *dataSet)
{
    return queryFlag(dataSet, [](const auto &q) { return q.isUpdating; }, QStringLiteral("isUpdating"));
}

bool KxIsQueryFalseState(const QObject *dataSet)
{
    return queryFlag(dataSet, [](const auto &q) { return q.isFalseState; }, QStringLiteral("isFalseState"));
}
