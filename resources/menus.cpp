/*
 * Builds the module's one menu and hands it out by id. FindMenu checks the id first, so the menu
 * is built at the first request for it, with the team submenu filled in by a helper. Later
 * requests get the same object, which the caller doesn't own and which lasts until the program
 * exits.
 */
#include "resources/menus.h"

#include "resources/resource_ids.h"

namespace res {

namespace {

using Item = toolkit::MenuItemTemplate;

std::vector<Item> AddToTeamItems() {
    // The empty entry takes a position too, so the team in slot n sits at position n + 2.
    std::vector<Item> items{{ID_SELECT_TEAM, u"&Select Team", {}}, {}};
    static const char16_t* const kNames[] = {u"Team 1",  u"Team 2",  u"Team 3",  u"Team 4",  u"Team 5",  u"Team 6",
                                             u"Team 7",  u"Team 8",  u"Team 9",  u"Team 10", u"Team 11", u"Team 12",
                                             u"Team 13", u"Team 14", u"Team 15", u"Team 16"};
    // The id carries the slot: "Team 1" is 32805 and "Team 16" is 32820, which is
    // ID_ADD_TO_TEAM_LAST. The range can't grow freely, as slot 17 would get 32822, the id of
    // ID_ADD_VLAN.
    for (int slot = 0; slot < 16; ++slot) items.push_back({ID_ADD_TO_TEAM_FIRST + slot, kNames[slot], {}});
    return items;
}

// The empty entries at 6, 9 and 12 count as positions, so adding or moving an entry shifts the
// ones after it.
const toolkit::MenuTemplate& TeamMenu() {
    // By position: 0..5 the team commands, 7 the "Add to Team" submenu, 14 "Refresh".
    static const toolkit::MenuTemplate menu{IDR_TEAM_MENU,
                                            {{0,
                                              u"Team",
                                              {
                                                  {ID_CREATE_TEAM, u"&Create Team", {}},
                                                  {ID_SAVE_TO_FILE, u"&Save To File", {}},
                                                  {ID_RESTORE_FROM_FILE, u"Restore &From File", {}},
                                                  {ID_DELETE_TEAM, u"&Delete Team", {}},
                                                  {ID_MODIFY_TEAM, u"&Modify Team", {}},
                                                  {ID_RELOAD_TEAM, u"Re&load Team", {}},
                                                  {},
                                                  {0, u"&Add to Team", AddToTeamItems()},
                                                  {ID_REMOVE_FROM_TEAM, u"&Remove From Team", {}},
                                                  {},
                                                  {ID_ADD_VLAN, u"Add &Vlan", {}},
                                                  {ID_MODIFY_VLAN, u"Modify Vla&n", {}},
                                                  {},
                                                  {ID_CUSTOM_SETTINGS, u"C&ustom Settings", {}},
                                                  {ID_REFRESH, u"Refres&h", {}},
                                              }}}};
    return menu;
}

}  // namespace

const toolkit::MenuTemplate* FindMenu(int id) {
    return id == IDR_TEAM_MENU ? &TeamMenu() : nullptr;
}

}  // namespace res
