// Menus as data (a resource's items with their system ids), and the wx menu built from one.
#pragma once

#include <memory>
#include <vector>

class wxMenu;

namespace toolkit {

struct MenuItemTemplate {
    int id = 0;                              // 0 for a separator or a submenu
    const char16_t* text = nullptr;          // null for a separator
    std::vector<MenuItemTemplate> children;  // a submenu when not empty
};

struct MenuTemplate {
    int id;
    std::vector<MenuItemTemplate> popups;  // the menu bar's popups
};

// The wx menu of one popup; item ids go through ToWxId.
std::unique_ptr<wxMenu> BuildMenu(const MenuItemTemplate& popup);

}  // namespace toolkit
