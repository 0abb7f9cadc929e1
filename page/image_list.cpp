/*
 * Fills the list in resource order and stops at the first image that fails or lands on another
 * index.
 */
#include "page/image_list.h"

#include <wx/bitmap.h>

#include "resources/images.h"

CImageList_DeviceClasses::CImageList_DeviceClasses() : wxImageList(16, 16, true, static_cast<int>(res::kImageCount)) {}

bool CImageList_DeviceClasses::Load() {
    for (std::size_t i = 0; i < res::kImageCount; ++i) {
        wxBitmap image(res::ImageXpm(i));
        if (!image.IsOk() || Add(image) != static_cast<int>(i)) return false;
    }
    return true;
}
