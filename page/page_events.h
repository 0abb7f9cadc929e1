// The page's refresh request (the system's WM_APP + 100), posted by the page to itself and by the
// adapter change watcher from its threads.
#pragma once

#include <wx/event.h>

wxDECLARE_EVENT(EVT_ZV_REFRESH_REQUEST, wxThreadEvent);
