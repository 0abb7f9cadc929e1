/*
 * Makes trees, check lists, status bars and text windows readable for screen readers under GTK by
 * answering ATK's questions from callbacks. The window's own accessible object is moved to a
 * subtype registered at run time, and a Holder attached to it keeps the callbacks, the last copy
 * of the items and the objects already handed out. Items are read when a reader first asks; from
 * then on ItemsChanged or a focus change makes the Holder fetch them again and announce the
 * differences. An item object knows only its path of indices and looks its data up through the
 * Holder on each call. When the window is destroyed the callbacks are dropped and the item objects
 * become defunct, though readers may still hold them.
 */
#include "toolkit/accessible_items.h"

#include <map>
#include <memory>
#include <string>

#include <atk/atk.h>

#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/treectrl.h>
#include <wx/window.h>

#include "toolkit/gtk_access.h"

namespace toolkit {

namespace {

using GetAccessible = AtkObject* (*)(void* widget);

// The widget of the window a reader lands on: the focusable client area where there is one.
void* FocusWidget(wxWindow& window) {
#ifdef __WXGTK__
    return window.m_wxwindow ? window.m_wxwindow : window.m_widget;
#else
    (void)window;
    return nullptr;
#endif
}

// The GTK function is looked up by name once. Without it, or without a widget, the result is null
// and the Expose functions leave the window as it is.
AtkObject* AccessibleOf(wxWindow& window) {
    static const auto accessible = GtkSymbol<GetAccessible>("gtk_widget_get_accessible");
    void* widget = FocusWidget(window);
    return accessible && widget ? accessible(widget) : nullptr;
}

// The slash after each index keeps paths apart: {1, 12} gives "1/12/" and {11, 2} gives "11/2/".
std::string Key(const ItemPath& path) {
    std::string key;
    for (std::size_t i : path) key += std::to_string(i) + "/";
    return key;
}

struct Holder;

// One item's object: its place among the items, asked of the holder.
struct ItemObject {
    // Must stay the first field: the code casts between AtkObject and ItemObject pointers, and
    // GObject expects the parent instance at the start.
    AtkObject parent;
    // Null once the item is gone. Readers can outlive the item with their own reference, so each
    // function below checks this before using it.
    Holder* holder;
    // Owned by the object and freed in ItemFinalize. It is a pointer because GObject allocates the
    // instance as raw memory and runs no C++ constructors.
    ItemPath* path;
};
struct ItemObjectClass {
    AtkObjectClass parent;
};

struct Entry {
    // The entry owns one reference, released when the item disappears or the holder is emptied.
    AtkObject* object = nullptr;
    AccessibleItem item;  // as readers were last told
};

struct Holder {
    // Not owned: the holder is stored as data on this very object and is deleted along with it.
    AtkObject* container = nullptr;
    ContainerRole role = ContainerRole::List;
    ItemsSource source;
    std::function<wxString()> text;
    AtkObject* nameFrom = nullptr;  // not owned: the object of the window holding this one
    // The copy made by the last Sync. Pointers from At and ChildrenOf point into it and are good
    // only until the next one.
    std::vector<AccessibleItem> items;
    std::map<std::string, Entry> entries;
    // Stays false until a reader first asks, so a program without a reader does not build item
    // lists on each change.
    bool synced = false;
    bool containerFocused = false;

    // Walks down one level per index: {2, 0} is the first child of the third top item. An index
    // out of range gives null, and so does an empty path, which stands for the container and is
    // handled in ChildrenOf.
    const AccessibleItem* At(const ItemPath& path) const {
        const std::vector<AccessibleItem>* level = &items;
        const AccessibleItem* item = nullptr;
        for (std::size_t i : path) {
            if (i >= level->size()) return nullptr;
            item = &(*level)[i];
            level = &item->children;
        }
        return item;
    }
    const std::vector<AccessibleItem>* ChildrenOf(const ItemPath& path) const {
        if (path.empty()) return &items;
        const AccessibleItem* item = At(path);
        return item ? &item->children : nullptr;
    }
    AtkObject* ObjectOf(const ItemPath& path);
    void Sync(bool notify);
    // The holder pointer is cleared before the reference is released, because the release may free
    // the object, or a reader may keep it and ask again. The callbacks go too, as they refer to
    // the window. A second call finds nothing left to do, which matters because both the window's
    // destruction and the object's end lead here.
    void Forget() {
        for (auto& [key, entry] : entries) {
            atk_object_notify_state_change(entry.object, ATK_STATE_DEFUNCT, TRUE);
            reinterpret_cast<ItemObject*>(entry.object)->holder = nullptr;
            g_object_unref(entry.object);
        }
        entries.clear();
        items.clear();
        source = {};
        text = {};
    }
};

const char* kHolderKey = "zv-accessible-items";

Holder* HolderOf(AtkObject* object) {
    return static_cast<Holder*>(g_object_get_data(G_OBJECT(object), kHolderKey));
}

// --- Item objects ------------------------------------------------------------------------------

gint ItemChildren(AtkObject* object) {
    auto* self = reinterpret_cast<ItemObject*>(object);
    if (self->holder == nullptr) return 0;
    const std::vector<AccessibleItem>* children = self->holder->ChildrenOf(*self->path);
    return children ? static_cast<gint>(children->size()) : 0;
}

AtkObject* ItemChild(AtkObject* object, gint i) {
    auto* self = reinterpret_cast<ItemObject*>(object);
    if (self->holder == nullptr || i < 0 || i >= ItemChildren(object)) return nullptr;
    ItemPath path = *self->path;
    path.push_back(static_cast<std::size_t>(i));
    AtkObject* child = self->holder->ObjectOf(path);
    // ATK's ref_child hands the caller a reference of its own, so one is added to the one the
    // entry keeps.
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint NativeChildren(AtkObject* object);

// Must agree with ContainerChild: top items are counted after the widget's native children. With
// one native child, path {3} has index 4. Deeper items have only item siblings and use their last
// index as it is.
gint ItemIndex(AtkObject* object) {
    auto* self = reinterpret_cast<ItemObject*>(object);
    if (self->holder == nullptr || self->path->empty()) return -1;
    gint index = static_cast<gint>(self->path->back());
    return self->path->size() == 1 ? index + NativeChildren(self->holder->container) : index;
}

AtkStateSet* ItemStates(AtkObject* object) {
    auto* self = reinterpret_cast<ItemObject*>(object);
    AtkStateSet* states = atk_state_set_new();
    const AccessibleItem* item = self->holder ? self->holder->At(*self->path) : nullptr;
    // An item can vanish from the data before its object is told, so a path that no longer
    // resolves is reported as defunct too.
    if (item == nullptr) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    // Shown unless a collapsed item holds it.
    bool showing = true;
    ItemPath up;
    // Visits the ancestors only: for {2, 0, 1} it checks {2} and {2, 0}. One collapsed ancestor is
    // enough to hide the item.
    for (std::size_t k = 0; k + 1 < self->path->size(); ++k) {
        up.push_back((*self->path)[k]);
        const AccessibleItem* ancestor = self->holder->At(up);
        if (ancestor && !ancestor->expanded) showing = false;
    }
    if (item->enabled) {
        atk_state_set_add_state(states, ATK_STATE_ENABLED);
        atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
    }
    if (showing) {
        atk_state_set_add_state(states, ATK_STATE_VISIBLE);
        atk_state_set_add_state(states, ATK_STATE_SHOWING);
    }
    if (item->role != AccessibleRole::Label) {
        atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
        atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
        if (item->selected) atk_state_set_add_state(states, ATK_STATE_SELECTED);
        // An item is focused only while the control has the keyboard focus; the current row of an
        // unfocused list is not.
        if (item->current && self->holder->containerFocused) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    }
    if (item->role == AccessibleRole::CheckItem) {
        atk_state_set_add_state(states, ATK_STATE_CHECKABLE);
        if (item->checked) atk_state_set_add_state(states, ATK_STATE_CHECKED);
    }
    if (item->expandable) {
        atk_state_set_add_state(states, ATK_STATE_EXPANDABLE);
        atk_state_set_add_state(states, item->expanded ? ATK_STATE_EXPANDED : ATK_STATE_COLLAPSED);
    }
    return states;
}

// Reports the depth as a "level" attribute, or nothing when the level is 0 or less. The caller
// frees the set with GLib, so its parts must come from g_malloc and g_strdup and not from new.
AtkAttributeSet* ItemAttributes(AtkObject* object) {
    auto* self = reinterpret_cast<ItemObject*>(object);
    const AccessibleItem* item = self->holder ? self->holder->At(*self->path) : nullptr;
    if (item == nullptr || item->level <= 0) return nullptr;
    auto* level = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    level->name = g_strdup("level");
    level->value = g_strdup(std::to_string(item->level).c_str());
    return g_slist_prepend(nullptr, level);
}

void ItemFinalize(GObject* object) {
    // The path is deleted before the parent's finalize runs, because that call ends with the
    // instance itself being freed.
    delete reinterpret_cast<ItemObject*>(object)->path;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

// Check items offer one action, index 0, and other items none. The name and the call below both
// rely on this count, which also covers defunct objects.
gint ItemActions(AtkAction* action) {
    auto* self = reinterpret_cast<ItemObject*>(action);
    const AccessibleItem* item = self->holder ? self->holder->At(*self->path) : nullptr;
    return item && item->role == AccessibleRole::CheckItem ? 1 : 0;
}

const gchar* ItemActionName(AtkAction* action, gint i) {
    return i == 0 && ItemActions(action) == 1 ? "toggle" : nullptr;
}

gboolean ItemDoAction(AtkAction* action, gint i) {
    auto* self = reinterpret_cast<ItemObject*>(action);
    if (i != 0 || ItemActions(action) != 1 || !self->holder->source.toggle) return FALSE;
    self->holder->source.toggle(*self->path);
    // TRUE means that the toggle was handed over, not that the item has changed: the check list's
    // callback puts the work off until later.
    return TRUE;
}

void ItemActionInit(gpointer iface, gpointer) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->get_n_actions = ItemActions;
    action->get_name = ItemActionName;
    action->do_action = ItemDoAction;
}

void ItemClassInit(gpointer klass, gpointer) {
    auto* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = ItemChildren;
    atk->ref_child = ItemChild;
    atk->get_index_in_parent = ItemIndex;
    atk->ref_state_set = ItemStates;
    atk->get_attributes = ItemAttributes;
    G_OBJECT_CLASS(klass)->finalize = ItemFinalize;
}

// The type is registered once, on first use, since GObject refuses a second type of the same name.
// The action interface has to be added before the first object is made.
GType ItemType() {
    static GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(ItemObjectClass);
        info.class_init = ItemClassInit;
        // GObject fills new instances with zeros, so holder and path are null until ObjectOf sets
        // them.
        info.instance_size = sizeof(ItemObject);
        GType t = g_type_register_static(ATK_TYPE_OBJECT, "ZvAccessibleItem", &info, GTypeFlags(0));
        GInterfaceInfo action{ItemActionInit, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_ACTION, &action);
        return t;
    }();
    return type;
}

AtkRole RoleOf(AccessibleRole role) {
    switch (role) {
        case AccessibleRole::TreeItem:
            return ATK_ROLE_TREE_ITEM;
        case AccessibleRole::CheckItem:
            return ATK_ROLE_LIST_ITEM;
        case AccessibleRole::Label:
            break;
    }
    return ATK_ROLE_LABEL;
}

// Returns the one object for a path, creating it on first request. The result is borrowed from the
// entry, so callers that pass it to a reader add their own reference.
AtkObject* Holder::ObjectOf(const ItemPath& path) {
    if (!synced) Sync(false);
    const AccessibleItem* item = At(path);
    if (item == nullptr) return nullptr;
    std::string key = Key(path);
    auto found = entries.find(key);
    if (found != entries.end()) return found->second.object;
    auto* object = static_cast<ItemObject*>(g_object_new(ItemType(), nullptr));
    object->holder = this;
    object->path = new ItemPath(path);
    AtkObject* atk = ATK_OBJECT(object);
    ItemPath up(path.begin(), path.end() - 1);
    // Missing ancestors are created first through the recursion, which ends at the container. For
    // {2, 0} the object of {2} is made or found and becomes the parent.
    atk_object_set_parent(atk, up.empty() ? container : ObjectOf(up));
    atk_object_set_role(atk, RoleOf(item->role));
    atk_object_set_name(atk, item->name.utf8_string().c_str());
    atk_object_set_description(atk, item->description.utf8_string().c_str());
    // The reference from g_object_new passes to the entry. The copied item is the baseline that
    // Sync compares against later.
    entries[key] = Entry{atk, *item};
    return atk;
}

// Objects are matched by position, not by identity. If a row is inserted at the top, the object
// for path {0} takes on the new row's name and the others shift likewise. Without notify the names
// are still updated, but no state changes or focus moves are signalled.
void Holder::Sync(bool notify) {
    if (!source.items) return;
    items = source.items();
    // Set before any object is made, because ObjectOf would otherwise call Sync again from inside
    // this function.
    synced = true;
    AtkObject* current = nullptr;
    bool currentChanged = false;
    // Every object readers hold is brought to its item, or made defunct when it is gone.
    for (auto it = entries.begin(); it != entries.end();) {
        auto* object = reinterpret_cast<ItemObject*>(it->second.object);
        const AccessibleItem* item = At(*object->path);
        if (item == nullptr) {
            // Readers hear of the end while the object is certainly still alive. Erasing returns
            // the next iterator, so the loop must not advance again.
            atk_object_notify_state_change(it->second.object, ATK_STATE_DEFUNCT, TRUE);
            object->holder = nullptr;
            g_object_unref(it->second.object);
            it = entries.erase(it);
            continue;
        }
        AccessibleItem& was = it->second.item;
        AtkObject* atk = it->second.object;
        if (was.name != item->name) atk_object_set_name(atk, item->name.utf8_string().c_str());
        if (was.description != item->description)
            atk_object_set_description(atk, item->description.utf8_string().c_str());
        if (notify) {
            if (was.checked != item->checked) atk_object_notify_state_change(atk, ATK_STATE_CHECKED, item->checked);
            // Expanded and collapsed are two separate ATK states, so both are signalled with
            // opposite values.
            if (was.expanded != item->expanded) {
                atk_object_notify_state_change(atk, ATK_STATE_EXPANDED, item->expanded);
                atk_object_notify_state_change(atk, ATK_STATE_COLLAPSED, !item->expanded);
            }
            if (was.selected != item->selected) atk_object_notify_state_change(atk, ATK_STATE_SELECTED, item->selected);
            // True for the item that lost the place as well as for the one that gained it. The
            // focus signal waits until the current item has been looked up below.
            if (was.current != item->current) currentChanged = true;
        }
        // The baseline moves on even without notify, so a difference is not reported again by the
        // next Sync.
        was = *item;
        ++it;
    }
    // The current item, made if no reader has it yet.
    std::function<bool(const std::vector<AccessibleItem>&, ItemPath&)> find = [&](const auto& level, ItemPath& path) {
        for (std::size_t i = 0; i < level.size(); ++i) {
            path.push_back(i);
            if (level[i].current || find(level[i].children, path)) return true;
            path.pop_back();
        }
        return false;
    };
    ItemPath path;
    if (find(items, path)) {
        // Has to be read before ObjectOf, which adds the entry. An item without an object was not
        // compared in the loop above, so it counts as a change here.
        bool known = entries.count(Key(path)) != 0;
        current = ObjectOf(path);
        if (!known) currentChanged = true;
    }
    // Needs keyboard focus in the control, otherwise a change in the background would pull the
    // reader away from where the user is.
    if (notify && currentChanged && current != nullptr && containerFocused) {
        g_signal_emit_by_name(container, "active-descendant-changed", current);
        atk_object_notify_state_change(current, ATK_STATE_FOCUSED, TRUE);
    }
}

// --- The container: the control's own object, given its items -----------------------------------

struct ContainerClassData {
    GType parent;
};

// Gives the widget's original class. This works because Attach puts exactly one subtype on top of
// it and returns the existing holder when called again.
AtkObjectClass* ParentClassOf(AtkObject* object) {
    return ATK_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)));
}

// The widgets inside the window (a status bar's progress bar) come first, then the items.
gint NativeChildren(AtkObject* object) {
    AtkObjectClass* parent = ParentClassOf(object);
    return parent->get_n_children ? parent->get_n_children(object) : 0;
}

gint ContainerChildren(AtkObject* object) {
    Holder* holder = HolderOf(object);
    gint native = NativeChildren(object);
    if (holder == nullptr) return native;
    // The first question from a reader fills the items. No notifications are sent, since there is
    // nothing earlier to compare with.
    if (!holder->synced) holder->Sync(false);
    return native + static_cast<gint>(holder->items.size());
}

// Splits one index range between the two kinds of children. With 1 native child and 3 items, index
// 0 goes to the widget, 1 to 3 become paths {0} to {2}, and 4 gives null.
AtkObject* ContainerChild(AtkObject* object, gint i) {
    Holder* holder = HolderOf(object);
    gint native = NativeChildren(object);
    if (i >= 0 && i < native) return ParentClassOf(object)->ref_child(object, i);
    if (holder == nullptr || i < 0 || i >= ContainerChildren(object)) return nullptr;
    AtkObject* child = holder->ObjectOf({static_cast<std::size_t>(i - native)});
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

AtkStateSet* ContainerStates(AtkObject* object) {
    AtkStateSet* states = ParentClassOf(object)->ref_state_set(object);
    // Readers ask for the items when they need them rather than keeping a copy.
    Holder* holder = HolderOf(object);
    if (holder != nullptr && holder->source.items) atk_state_set_add_state(states, ATK_STATE_MANAGES_DESCENDANTS);
    return states;
}

// A negative or too large end means the end of the text, and a start beyond the end gives an empty
// string. For "hello", 1 to -1 gives "ello" and 9 to 12 gives "". Offsets count the characters of
// the wxString, not UTF-8 bytes, and the caller frees the copy.
gchar* ContainerText(AtkText* text, gint start, gint end) {
    Holder* holder = HolderOf(ATK_OBJECT(text));
    wxString all = holder && holder->text ? holder->text() : wxString();
    if (end < 0 || end > static_cast<gint>(all.length())) end = static_cast<gint>(all.length());
    if (start < 0) start = 0;
    if (start > end) start = end;
    return g_strdup(all.Mid(start, end - start).utf8_string().c_str());
}

gint ContainerCharacters(AtkText* text) {
    Holder* holder = HolderOf(ATK_OBJECT(text));
    return holder && holder->text ? static_cast<gint>(holder->text().length()) : 0;
}

gint ContainerCaret(AtkText*) {
    return 0;
}

// Returns 0 for an offset outside the text, which also covers a holder whose text callback was
// dropped with the window.
gunichar ContainerCharacter(AtkText* text, gint offset) {
    Holder* holder = HolderOf(ATK_OBJECT(text));
    wxString all = holder && holder->text ? holder->text() : wxString();
    return offset >= 0 && offset < static_cast<gint>(all.length()) ? static_cast<gunichar>(all[offset].GetValue()) : 0;
}

void ContainerTextInit(gpointer iface, gpointer) {
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = ContainerText;
    text->get_character_count = ContainerCharacters;
    text->get_caret_offset = ContainerCaret;
    text->get_character_at_offset = ContainerCharacter;
}

// A container without a name of its own takes the name of the control it is part of.
const gchar* ContainerName(AtkObject* object) {
    const gchar* own = ParentClassOf(object)->get_name(object);
    Holder* holder = HolderOf(object);
    if ((own != nullptr && *own != '\0') || holder == nullptr || holder->nameFrom == nullptr) return own;
    return atk_object_get_name(holder->nameFrom);
}

void ContainerClassInit(gpointer klass, gpointer data) {
    auto* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = ContainerName;
    // The class data serves only as a flag: it is non-null for a type with items. Text types keep
    // the widget's own children and states.
    if (data != nullptr) {
        atk->get_n_children = ContainerChildren;
        atk->ref_child = ContainerChild;
        atk->ref_state_set = ContainerStates;
    }
}

// The widget's own accessible type with our items or our text: one subtype per type and use.
GType ContainerType(GType parent, bool items) {
    static std::map<std::pair<GType, bool>, GType> types;
    auto found = types.find({parent, items});
    // The cache is needed because the same parent and use would produce the same type name again,
    // and a name can be registered only once.
    if (found != types.end()) return found->second;
    GTypeQuery query;
    g_type_query(parent, &query);
    GTypeInfo info{};
    // Both sizes are taken unchanged from the parent. Attach gives the new class to an object that
    // is already allocated, so a larger instance would reach past its memory.
    info.class_size = static_cast<guint16>(query.class_size);
    info.class_init = ContainerClassInit;
    info.class_data = items ? &types : nullptr;
    info.instance_size = static_cast<guint16>(query.instance_size);
    std::string name = std::string("Zv") + (items ? "Items" : "Text") + g_type_name(parent);
    GType type = g_type_register_static(parent, name.c_str(), &info, GTypeFlags(0));
    if (!items) {
        GInterfaceInfo text{ContainerTextInit, nullptr, nullptr};
        if (!g_type_is_a(parent, ATK_TYPE_TEXT)) g_type_add_interface_static(type, ATK_TYPE_TEXT, &text);
    }
    types[{parent, items}] = type;
    return type;
}

// GObject calls this when the container object is finalized, whether or not the window's destroy
// event emptied the holder before.
void ForgetHolder(gpointer data) {
    auto* holder = static_cast<Holder*>(data);
    holder->Forget();
    delete holder;
}

// The window's object, of a type that answers with the holder; the holder lives as long as the
// object, its sources as long as the window.
Holder* Attach(wxWindow& window, bool items) {
    AtkObject* object = AccessibleOf(window);
    if (object == nullptr) return nullptr;
    if (Holder* holder = HolderOf(object)) return holder;
    // The object keeps its identity for readers that already know it: only its class changes,
    // to a subtype of its own that adds no fields.
    GType type = ContainerType(G_OBJECT_TYPE(object), items);
    // The reference taken on the class is kept, so the class stays loaded while objects point to
    // it.
    reinterpret_cast<GTypeInstance*>(object)->g_class = static_cast<GTypeClass*>(g_type_class_ref(type));
    auto* holder = new Holder;
    holder->container = object;
    g_object_set_data_full(G_OBJECT(object), kHolderKey, holder, ForgetHolder);
    // Destroy events of child windows travel up to their parents, so the event's object is
    // compared first; otherwise a closing child would empty this holder.
    window.Bind(wxEVT_DESTROY, [holder, &window](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == &window) holder->Forget();
        event.Skip();
    });
    window.Bind(wxEVT_SET_FOCUS, [holder](wxFocusEvent& event) {
        // Set before Sync, which announces the current item only when the control counts as
        // focused.
        holder->containerFocused = true;
        holder->Sync(true);
        event.Skip();
    });
    window.Bind(wxEVT_KILL_FOCUS, [holder](wxFocusEvent& event) {
        holder->containerFocused = false;
        event.Skip();
    });
    return holder;
}

AtkRole RoleOf(ContainerRole role) {
    switch (role) {
        case ContainerRole::Tree:
            return ATK_ROLE_TREE;
        case ContainerRole::List:
            return ATK_ROLE_LIST;
        case ContainerRole::StatusBar:
            break;
    }
    return ATK_ROLE_STATUSBAR;
}

}  // namespace

// May be called again for the same window: the new source replaces the old one, and clearing
// synced makes the next question fetch from it. Objects already handed out are kept and matched
// then.
void ExposeItems(wxWindow& window, ContainerRole role, ItemsSource source) {
    Holder* holder = Attach(window, true);
    if (holder == nullptr) return;
    holder->role = role;
    holder->source = std::move(source);
    holder->synced = false;
    atk_object_set_role(holder->container, RoleOf(role));
}

// Call this after the data has changed. It does nothing if the window was not exposed or no items
// have been read yet, as the first question will fetch the current state anyway.
void ItemsChanged(wxWindow& window) {
    AtkObject* object = AccessibleOf(window);
    Holder* holder = object ? HolderOf(object) : nullptr;
    if (holder != nullptr && holder->synced) holder->Sync(true);
}

// Sets only the role, on the outer widget and not on the client area, and needs neither a holder
// nor a subtype.
void ExposeAlert(wxWindow& window) {
    static const auto accessible = GtkSymbol<GetAccessible>("gtk_widget_get_accessible");
#ifdef __WXGTK__
    if (accessible != nullptr && window.m_widget != nullptr)
        if (AtkObject* object = accessible(window.m_widget)) atk_object_set_role(object, ATK_ROLE_ALERT);
#else
    (void)window;
#endif
}

// The callback runs on each question about the text, so no copy is kept and a changed text is seen
// at the next question.
void ExposeText(wxWindow& window, std::function<wxString()> text) {
    Holder* holder = Attach(window, false);
    if (holder == nullptr) return;
    holder->text = std::move(text);
    atk_object_set_role(holder->container, ATK_ROLE_DOCUMENT_TEXT);
}

namespace {

// Copies the whole branch below parent, collapsed items included, so that ItemStates can tell
// which ones are hidden. Each recursion has its own cookie, which keeps the nested walks
// independent.
std::vector<AccessibleItem> TreeItems(wxTreeCtrl& tree, const wxTreeItemId& parent, int level,
                                      const std::function<wxString(const wxTreeItemId&)>& describe) {
    std::vector<AccessibleItem> items;
    if (!parent.IsOk()) return items;
    wxTreeItemId focused = tree.GetFocusedItem();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId i = tree.GetFirstChild(parent, cookie); i.IsOk(); i = tree.GetNextChild(parent, cookie)) {
        AccessibleItem item;
        item.role = AccessibleRole::TreeItem;
        item.name = tree.GetItemText(i);
        if (describe) item.description = describe(i);
        item.level = level;
        item.expandable = tree.ItemHasChildren(i);
        // An item without children counts as not expanded, so it gets neither the expanded nor the
        // collapsed state.
        item.expanded = item.expandable && tree.IsExpanded(i);
        item.selected = tree.IsSelected(i);
        item.current = i == focused;
        item.children = TreeItems(tree, i, level + 1, describe);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

void ExposeTree(wxTreeCtrl& tree, std::function<wxString(const wxTreeItemId&)> describe) {
    ItemsSource source;
    source.items = [&tree, describe] {
        wxTreeItemId root = tree.GetRootItem();
        if (!root.IsOk()) return std::vector<AccessibleItem>();
        // A visible root is the single top item at level 1 and its children start at level 2. A
        // hidden root is left out, and its children become the top items at level 1.
        if (!tree.HasFlag(wxTR_HIDE_ROOT)) {
            std::vector<AccessibleItem> top(1);
            top[0].role = AccessibleRole::TreeItem;
            top[0].name = tree.GetItemText(root);
            top[0].level = 1;
            top[0].expandable = true;
            top[0].expanded = tree.IsExpanded(root);
            top[0].children = TreeItems(tree, root, 2, describe);
            return top;
        }
        return TreeItems(tree, root, 1, describe);
    };
    ExposeItems(tree, ContainerRole::Tree, std::move(source));
    auto changed = [&tree](wxTreeEvent& event) {
        // After the tree has done what the event says.
        tree.CallAfter([&tree] { ItemsChanged(tree); });
        event.Skip();
    };
    for (auto type : {wxEVT_TREE_SEL_CHANGED, wxEVT_TREE_ITEM_EXPANDED, wxEVT_TREE_ITEM_COLLAPSED})
        tree.Bind(type, changed);
}

void ExposeCheckList(wxListCtrl& list, std::function<void(long row)> toggle) {
    // The rows are drawn and focused in the list's main window, not in the list itself.
    wxWindow* rows = &list;
    // If several children accept focus the last one wins, and if none does, the list itself stays
    // the target.
    for (wxWindow* child : list.GetChildren())
        if (child->AcceptsFocus()) rows = child;
    ItemsSource source;
    source.items = [&list] {
        std::vector<AccessibleItem> items;
        // Gives -1 when no row has the focus, which matches no row, so no item is marked as
        // current.
        long focused = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        for (long row = 0; row < list.GetItemCount(); ++row) {
            AccessibleItem item;
            item.role = AccessibleRole::CheckItem;
            item.name = list.GetItemText(row);
            item.checked = list.IsItemChecked(row);
            item.selected = list.GetItemState(row, wxLIST_STATE_SELECTED) != 0;
            item.current = row == focused;
            item.enabled = list.IsEnabled();
            items.push_back(std::move(item));
        }
        return items;
    };
    source.toggle = [&list, toggle](const ItemPath& path) {
        // Not inside the reader's call: the toggle may show a message box.
        long row = path.size() == 1 ? static_cast<long>(path[0]) : -1;
        if (row >= 0 && toggle) list.CallAfter([toggle, row] { toggle(row); });
    };
    ExposeItems(*rows, ContainerRole::List, std::move(source));
#ifdef __WXGTK__
    static const auto accessible = GtkSymbol<GetAccessible>("gtk_widget_get_accessible");
    AtkObject* own = AccessibleOf(*rows);
    // The name is borrowed from the list only when the rows live in a separate window. The weak
    // pointer sets nameFrom to null if the list's object goes first, so ContainerName won't read a
    // dead object.
    if (Holder* holder = own ? HolderOf(own) : nullptr; holder && rows != &list && accessible && list.m_widget)
        if ((holder->nameFrom = accessible(list.m_widget)) != nullptr)
            g_object_add_weak_pointer(G_OBJECT(holder->nameFrom), reinterpret_cast<gpointer*>(&holder->nameFrom));
#endif
    auto changed = [&list, rows](wxListEvent& event) {
        // Put off until the list has finished handling the event, so the items are read in their
        // new state. The update goes to the rows window, because the holder hangs on its object.
        list.CallAfter([rows] { ItemsChanged(*rows); });
        event.Skip();
    };
    for (auto type : {wxEVT_LIST_ITEM_CHECKED, wxEVT_LIST_ITEM_UNCHECKED, wxEVT_LIST_ITEM_FOCUSED,
                      wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_INSERT_ITEM, wxEVT_LIST_DELETE_ALL_ITEMS})
        list.Bind(type, changed);
}

// Each field becomes a label, which can be neither focused nor selected. No event is bound for
// text changes here, so after setting a field's text ItemsChanged must be called for readers to
// hear of it promptly.
void ExposeStatusPanes(wxStatusBar& bar) {
    ItemsSource source;
    source.items = [&bar] {
        std::vector<AccessibleItem> panes;
        for (int i = 0; i < bar.GetFieldsCount(); ++i) {
            AccessibleItem pane;
            pane.role = AccessibleRole::Label;
            pane.name = bar.GetStatusText(i);
            panes.push_back(std::move(pane));
        }
        return panes;
    };
    ExposeItems(bar, ContainerRole::StatusBar, std::move(source));
}

}  // namespace toolkit
