// The property-sheet page protocol.
#pragma once

#include "platform/types.h"

namespace win {

struct PROPSHEETPAGEW;
struct PSP_HANDLE;
using HPROPSHEETPAGE = PSP_HANDLE*;

using LPFNPSPCALLBACKW = UINT (*)(HWND hwnd, UINT msg, PROPSHEETPAGEW* page);
using DLGPROC = INT_PTR (*)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

inline constexpr DWORD PSP_DEFAULT = 0x0000;
inline constexpr DWORD PSP_DLGINDIRECT = 0x0001;
inline constexpr DWORD PSP_USETITLE = 0x0008;
inline constexpr DWORD PSP_HASHELP = 0x0020;
inline constexpr DWORD PSP_USEREFPARENT = 0x0040;
inline constexpr DWORD PSP_USECALLBACK = 0x0080;

inline constexpr UINT PSPCB_ADDREF = 0;
inline constexpr UINT PSPCB_RELEASE = 1;
inline constexpr UINT PSPCB_CREATE = 2;

// Window messages a sheet sends to a page's dialog procedure.
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_APP = 0x8000;

// Page notifications (the code of the WM_NOTIFY header).
inline constexpr UINT PSN_SETACTIVE = static_cast<UINT>(-200);
inline constexpr UINT PSN_KILLACTIVE = static_cast<UINT>(-201);
inline constexpr UINT PSN_APPLY = static_cast<UINT>(-202);
inline constexpr UINT PSN_RESET = static_cast<UINT>(-203);
inline constexpr UINT PSN_HELP = static_cast<UINT>(-205);
inline constexpr UINT PSN_QUERYCANCEL = static_cast<UINT>(-209);

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

struct PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags;
    void* hInstance;
    UINT_PTR pszTemplate;  // dialog template id
    const char16_t* pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    LPFNPSPCALLBACKW pfnCallback;
    UINT* pcRefParent;
};

// Copies the description into a new page handle; null when the description is unusable.
// With PSP_USECALLBACK the page's callback gets PSPCB_CREATE and PSPCB_RELEASE from the sheet;
// DestroyPropertySheetPage releases a page (sending PSPCB_RELEASE) and frees its handle.
HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* description);
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);

// The sheet's side: the stored description (its lParam and callbacks) and the live handle count.
PROPSHEETPAGEW* PropertySheetPageDescription(HPROPSHEETPAGE page);
int LivePropertySheetPages();

}  // namespace win
