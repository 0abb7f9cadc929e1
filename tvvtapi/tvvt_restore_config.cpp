#include "tvvtapi/config_apply.h"
#include "tvvtapi/config_file_check.h"
#include "tvvtapi/heap_buffer.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

// Every check runs before the first deletion; from there on the restore is all or nothing.
ResultCode Restore(TeamingContext& context, const char16_t* path) {
    HeapBuffer<ConfigFileImage> image;
    if (!image) return TVVT_E_ALLOC_FAILED;
    if (ResultCode r = tvvt_read_config_file(path, image.get()); r != TVVT_SUCCESS) return r;
    if (ResultCode r = tvvt_prepare_config_teams(&context, &image->teams); r != TVVT_SUCCESS) return r;
    return tvvt_replace_teams_on_context(&context, &image->teams);
}

}  // namespace

ResultCode tvvt_restore_config(const char16_t* path) {
    return RunChange({"restore"}, TVVT_E_RESTORE_CONFIG, [&](TeamingContext& c) { return Restore(c, path); });
}

}  // namespace tvvt
