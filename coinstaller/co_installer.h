// The co-installer entry and the registration of the Team Management page.
#pragma once

#include "platform/setupapi.h"

extern "C" win::DWORD tvCoTeamInstaller(win::DI_FUNCTION installFunction, win::HDEVINFO deviceInfoSet,
                                        win::SP_DEVINFO_DATA* deviceInfoData, void* context);

void AddTeamManagementPage(win::HDEVINFO deviceInfoSet, win::SP_DEVINFO_DATA* deviceInfoData);
win::UINT PageCallback(win::HWND hwnd, win::UINT msg, win::PROPSHEETPAGEW* page);
