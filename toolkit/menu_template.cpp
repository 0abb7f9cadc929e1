/*
 * Turns nested item data into a wx menu, one recursive Fill for each submenu.
 */
#include "toolkit/menu_template.h"

#include <wx/menu.h>

#include "toolkit/ids.h"
#include "toolkit/wx_text.h"

namespace toolkit {

namespace {

void Fill(wxMenu& menu, const std::vector<MenuItemTemplate>& items) {
    for (const MenuItemTemplate& item : items) {
        if (item.text == nullptr) {
            menu.AppendSeparator();
        } else if (!item.children.empty()) {
            // The parent menu takes ownership in AppendSubMenu, hence the bare pointer; `sub` is
            // filled before it is handed over.
            auto* sub = new wxMenu;
            Fill(*sub, item.children);
            menu.AppendSubMenu(sub, ToWx(item.text));
        } else {
            menu.Append(ToWxId(item.id), ToWx(item.text));
        }
    }
}

}  // namespace

std::unique_ptr<wxMenu> BuildMenu(const MenuItemTemplate& popup) {
    auto menu = std::make_unique<wxMenu>();
    Fill(*menu, popup.children);
    return menu;
}

}  // namespace toolkit
