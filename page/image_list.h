// The icons of both trees: 16 x 16 images whose order fixes their indexes (resources/images.h).
#pragma once

#include <wx/imaglist.h>

class CImageList_DeviceClasses : public wxImageList {
public:
    CImageList_DeviceClasses();
    // Loads the 16 images; false when one could not be made.
    bool Load();
};
