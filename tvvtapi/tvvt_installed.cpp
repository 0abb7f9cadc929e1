/*
 * Tells whether the teaming component is present by trying to open its configuration inside a COM
 * session of its own; whatever the reason for a failed open, the answer is TVVT_E_NOT_INSTALLED.
 */
#include "platform/com.h"
#include "platform/netcfg.h"
#include "tvvtapi/notify_object.h"
#include "tvvtapi/teaming_context.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

ResultCode tvvt_is_teaming_installed() {
    // RPC_E_CHANGED_MODE means the thread already has the other apartment model. That failed call
    // adds no reference, so a second one in the matching mode is needed to balance CoUninitialize.
    if (win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED) == win::RPC_E_CHANGED_MODE) {
        win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);
    }
    ResultCode result;
    {
        // The inner block ends this object's life before CoUninitialize runs.
        OpenedConfig opened;
        result = OpenConfig(opened, false) == TVVT_SUCCESS ? TVVT_SUCCESS : TVVT_E_NOT_INSTALLED;
    }
    win::CoUninitialize();
    tvvt_debug_print(u"tvvt_is_teaming_installed: 0x%0x\n", result);
    return result;
}

}  // namespace tvvt
