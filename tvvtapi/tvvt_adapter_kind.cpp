/*
 * Classifies adapter records by the start of their hardware id, compared without regard to case; a
 * nonzero maker flag is enough by itself, while the maker prefix counts only when the driver
 * version check passes too.
 */
#include "platform/text.h"
#include "tvvtapi/adapter_kind.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {
bool BeginsWith(const AdapterRecord& adapter, const char16_t* prefix) {
    return win::WideCompareNoCase(adapter.hardwareId, prefix, kHardwareIdPrefixLength) == 0;
}
}  // namespace

bool tvvt_has_maker_prefix(const AdapterRecord& adapter) {
    return BeginsWith(adapter, MakerHardwareIdPrefix);
}

bool tvvt_is_maker_adapter(const AdapterRecord& adapter) {
    return adapter.makerFlag != 0 || (tvvt_has_maker_prefix(adapter) && tvvt_driver_version_ok());
}

bool tvvt_is_converged_adapter(const AdapterRecord& adapter) {
    return BeginsWith(adapter, ConvergedAdapterHardwareId);
}

}  // namespace tvvt
