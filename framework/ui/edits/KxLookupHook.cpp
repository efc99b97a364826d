#include "framework/ui/edits/KxLookupHook.h"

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
    return std::exchange(lookupHandler(), std::move(handler));
}

bool HasLookupControlValueHandler()
{
    return bool(lookupHandler());
}

bool LookupControlValue(const KxnLookupRequest &request)
{
    const KxLookupControlValueHandler handler = lookupHandler();
    return handler && request.control && handler(request);
}
