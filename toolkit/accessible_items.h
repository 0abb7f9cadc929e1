// What a reader finds inside the controls wx draws itself on GTK (the generic tree and list, the
// status bar, the rich text boxes): GTK knows only their window, so without this a screen reader
// sees an empty panel. The items are asked of the control each time they may have changed.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <wx/string.h>
#include <wx/treebase.h>

class wxWindow;
class wxTreeCtrl;
class wxListCtrl;
class wxStatusBar;

namespace toolkit {

enum class AccessibleRole { TreeItem, CheckItem, Label };

struct AccessibleItem {
    AccessibleRole role = AccessibleRole::Label;
    wxString name;
    wxString description;
    int level = 0;  // a tree item's depth, 1 at the top
    bool expandable = false;
    bool expanded = false;
    bool checked = false;
    bool selected = false;
    bool current = false;  // the item the keyboard is on
    bool enabled = true;
    std::vector<AccessibleItem> children;
};

using ItemPath = std::vector<std::size_t>;  // indexes from the top

struct ItemsSource {
    std::function<std::vector<AccessibleItem>()> items;
    // A reader's "toggle" of a check item.
    std::function<void(const ItemPath&)> toggle;
};

// The window's inner widget (the one that takes the focus) becomes a tree, a list or a status
// bar whose children are the source's items.
enum class ContainerRole { Tree, List, StatusBar };
void ExposeItems(wxWindow& window, ContainerRole role, ItemsSource source);
// Tells readers what changed since they last looked (names, states, the current item).
void ItemsChanged(wxWindow& window);

// A tree's items, with levels and expanded states; `describe` gives an item's description (the
// state its icon shows), may be empty.
void ExposeTree(wxTreeCtrl& tree, std::function<wxString(const wxTreeItemId&)> describe = {});
// A check list's rows (their first column) as check items; a reader's toggle does what Space does.
void ExposeCheckList(wxListCtrl& list, std::function<void(long row)> toggle);
// A status bar's panes as labels.
void ExposeStatusPanes(wxStatusBar& bar);

// A window readers announce as an alert (a message box), its text read with it.
void ExposeAlert(wxWindow& window);

// A read-only text box wx draws itself: readers get its text.
void ExposeText(wxWindow& window, std::function<wxString()> text);

}  // namespace toolkit
