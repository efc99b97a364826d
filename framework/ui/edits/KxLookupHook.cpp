/*
 * Holds one global lookup handler and forwards control lookups to it. A field lookup is redirected
 * through the data dictionary to the table and field the field refers to.
 */
#include "framework/ui/edits/KxLookupHook.h"

#include "framework/data/repository/KXDD.h"

#include <utility>

namespace {

KxLookupControlValueHandler &lookupHandler()
{
    static KxLookupControlValueHandler handler;
    return handler;
}

} // namespace

KxLookupControlValueHandler SetLookupControlValueHandler(KxLookupControlValueHandler handler)
{
    // The handler is swapped in and the previous one returned, so a caller can restore it later.
    return std::exchange(lookupHandler(), std::move(handler));
}

bool HasLookupControlValueHandler()
{
    return bool(lookupHandler());
}

bool LookupControlValue(const KxnLookupRequest &request)
{
    // A copy of the handler is called, so a handler that re-registers during the call does not
    // destroy itself.
    const KxLookupControlValueHandler handler = lookupHandler();
    return handler && request.control && handler(request);
}

bool LookupFieldValue(const KxnLookupRequest &request)
{
    KxnDD *dd = DD();
    if (!dd || !request.control || request.table.isEmpty() || request.keyField.isEmpty()
        || !HasLookupControlValueHandler())
        return false;
    QString reserved, referTable, referField;
    // Only the referred table and field are used; a failed or blank answer means there is nothing
    // to look up.
    if (!dd->GetFldReferTo(request.table, request.keyField, reserved, referTable, referField) || referTable.isEmpty()
        || referField.isEmpty())
        return false;
    KxnLookupRequest referred = request;
    referred.table = referTable;
    // The selected columns belonged to the original table, so clearing them makes the lookup
    // definition's columns apply.
    referred.selectList.clear();
    referred.keyField = referField;
    return LookupControlValue(referred);
}
