// Which family an adapter record belongs to.
#pragma once

#include "tvvtapi/records.h"

namespace tvvt {

// The hardware id begins with the maker's prefix (whatever its driver's version).
bool tvvt_has_maker_prefix(const AdapterRecord& adapter);
// One of the maker's adapters: the service says so, or the prefix matches and the driver is new enough.
bool tvvt_is_maker_adapter(const AdapterRecord& adapter);
// The converged family: the only adapters that report CNA and partition flags.
bool tvvt_is_converged_adapter(const AdapterRecord& adapter);

}  // namespace tvvt
