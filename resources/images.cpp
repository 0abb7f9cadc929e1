// The images are drawn by icons/make_icons.py; each XPM file is C source.
#include "resources/images.h"

namespace {
#include "resources/icons/adapter_connected.xpm"
#include "resources/icons/adapter_media_disconnected.xpm"
#include "resources/icons/adapter_not_usable.xpm"
#include "resources/icons/computer.xpm"
#include "resources/icons/data_line.xpm"
#include "resources/icons/folder.xpm"
#include "resources/icons/information.xpm"
#include "resources/icons/member_not_bound.xpm"
#include "resources/icons/out_of_range.xpm"
#include "resources/icons/properties.xpm"
#include "resources/icons/restore.xpm"
#include "resources/icons/save.xpm"
#include "resources/icons/status.xpm"
#include "resources/icons/team.xpm"
#include "resources/icons/team_disabled.xpm"
#include "resources/icons/virtual_adapter.xpm"
}  // namespace

namespace res {

// The position in this table is the image's index, so it must follow the IMG_ constants and not
// the alphabetical order of the includes: properties_xpm stands eighth because IMG_PROPERTIES is
// 7. A missing entry would still compile and leave a null at the end, while a seventeenth would
// not compile.
const char* const* ImageXpm(std::size_t index) {
    // Resources 281, 282, 147, 149, 145, 153, 291, 295, 296, 297, 298, 299, 304, 305, 312, 313.
    static const char* const* const kImages[kImageCount] = {
        adapter_connected_xpm,
        adapter_not_usable_xpm,
        folder_xpm,
        team_xpm,
        computer_xpm,
        team_disabled_xpm,
        virtual_adapter_xpm,
        properties_xpm,
        information_xpm,
        status_xpm,
        data_line_xpm,
        out_of_range_xpm,
        adapter_media_disconnected_xpm,
        member_not_bound_xpm,
        save_xpm,
        restore_xpm,
    };
    // Index 15 gives restore_xpm and 16 gives null. A negative int converts to a huge std::size_t
    // and so gives null too.
    return index < kImageCount ? kImages[index] : nullptr;
}

}  // namespace res
