// The 16 images of the trees' image list, in the order that fixes their indexes.
#pragma once

#include <cstddef>

namespace res {

// Image indexes the trees use.
inline constexpr int IMG_ADAPTER_CONNECTED = 0;
inline constexpr int IMG_ADAPTER_NOT_USABLE = 1;
inline constexpr int IMG_FOLDER = 2;
inline constexpr int IMG_TEAM = 3;
inline constexpr int IMG_PROPERTIES = 7;
inline constexpr int IMG_INFORMATION = 8;
inline constexpr int IMG_STATUS = 9;
inline constexpr int IMG_DATA_LINE = 10;
inline constexpr int IMG_OUT_OF_RANGE = 11;
inline constexpr int IMG_ADAPTER_MEDIA_DISCONNECTED = 12;
inline constexpr int IMG_MEMBER_NOT_BOUND = 13;

inline constexpr std::size_t kImageCount = 16;

// XPM data of image `index` (below kImageCount).
const char* const* ImageXpm(std::size_t index);

}  // namespace res
