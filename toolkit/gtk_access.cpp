/*
 * Finds GTK, GDK, GLib and ATK functions by name at run time and calls them on the native widgets
 * behind wx windows. Handles are plain void pointers, so the compiler cannot check the function
 * types written here against the C ones. Most pointers are looked up once into static locals and
 * tested before use. Placement is the part that outlives its call: CallWhenPlaced gives a Placed
 * record to GTK's signal, OnAllocated compares sizes in it and queues the callback, and
 * ForgetPlaced deletes it.
 */
#include "toolkit/gtk_access.h"

#include <dlfcn.h>

#include <wx/toplevel.h>

namespace toolkit {

void* GtkSymbolAddress(const char* name) {
    return dlsym(RTLD_DEFAULT, name);
}

namespace {

using GetAccessible = void* (*)(void* widget);
using SetText = void (*)(void* object, const char* text);
using GetDisplay = void* (*)();
using Sync = void (*)(void* display);

// The widgets of a window that a reader may land on: the outer one and the focusable client area.
template <class Each>
void ForWidgets(wxWindow& window, Each each) {
#ifdef __WXGTK__
    void* outer = window.m_widget;
    void* inner = window.m_wxwindow;
    void* connect = window.GetConnectWidget();
    if (outer) each(outer);
    // The comparisons keep a widget from being visited twice when two of these pointers are the
    // same.
    if (inner && inner != outer) each(inner);
    if (connect && connect != outer && connect != inner) each(connect);
#else
    (void)window;
    (void)each;
#endif
}

void SetAtkText(wxWindow& window, const char* setter, const wxString& text) {
    static const auto accessible = GtkSymbol<GetAccessible>("gtk_widget_get_accessible");
    // Not static, unlike the line above: the setter's name differs between callers, and a static
    // would keep the first one.
    auto set = GtkSymbol<SetText>(setter);
    if (accessible == nullptr || set == nullptr) return;
    std::string utf8 = text.utf8_string();
    ForWidgets(window, [&](void* widget) {
        // The accessible object belongs to its widget, so it is not released here.
        if (void* object = accessible(widget)) set(object, utf8.c_str());
    });
}

// One per connection, owned by the signal handler. The size of -1 by -1 makes the first allocation
// count as new.
struct Placed {
    wxWindow* window;
    std::function<void()> placed;
    int width = -1, height = -1;
};

struct Allocation {
    int x, y, width, height;  // GdkRectangle
};

// GTK may allocate again without a new size: 200x24 followed by 200x24 at another position stops
// here, 220x24 goes on.
void OnAllocated(void*, Allocation* allocation, void* data) {
    auto* p = static_cast<Placed*>(data);
    if (allocation == nullptr || (allocation->width == p->width && allocation->height == p->height)) return;
    p->width = allocation->width;
    p->height = allocation->height;
    // Not inside GTK's allocation: what `placed` does may ask for another one.
    std::function<void()> placed = p->placed;
    // Captures a copy of the function, not the record, which may be deleted before the event loop
    // gets here.
    p->window->CallAfter([placed] { placed(); });
}

// GLib calls this when the handler goes away, at the latest with the widget.
void ForgetPlaced(void* data, void*) {
    delete static_cast<Placed*>(data);
}

}  // namespace

void CallWhenPlaced(wxWindow& window, std::function<void()> placed) {
    using Connect = unsigned long (*)(void*, const char*, void (*)(), void*, void (*)(void*, void*), int);
    static const auto connect = GtkSymbol<Connect>("g_signal_connect_data");
#ifdef __WXGTK__
    if (connect == nullptr || window.m_widget == nullptr) return;
    auto* data = new Placed{&window, std::move(placed)};
    connect(window.m_widget, "size-allocate", reinterpret_cast<void (*)()>(&OnAllocated), data, &ForgetPlaced,
            1 /* G_CONNECT_AFTER */);
#else
    (void)window;
    (void)placed;
#endif
}

void SetAccessibleName(wxWindow& window, const wxString& name) {
    SetAtkText(window, "atk_object_set_name", name);
}

void SetAccessibleDescription(wxWindow& window, const wxString& description) {
    SetAtkText(window, "atk_object_set_description", description);
}

bool HasKeyboard(wxWindow& topLevel) {
    static const auto isActive = GtkSymbol<int (*)(void*)>("gtk_window_is_active");
#ifdef __WXGTK__
    // GTK's answer is final, even a no; the wx test below serves only without it.
    if (isActive != nullptr && topLevel.m_widget != nullptr) return isActive(topLevel.m_widget) != 0;
#endif
    // The first comparison turns down a window that is not itself top-level.
    return wxGetTopLevelParent(&topLevel) == &topLevel && wxGetActiveWindow() == &topLevel;
}

bool LayOutNow(wxWindow& topLevel) {
    static const auto checkResize = GtkSymbol<void (*)(void*)>("gtk_container_check_resize");
#ifdef __WXGTK__
    if (checkResize == nullptr || topLevel.m_widget == nullptr) return false;
    checkResize(topLevel.m_widget);
    return true;
#else
    (void)topLevel;
    return false;
#endif
}

bool StyleWidget(wxWindow& window, const char* css) {
    using New = void* (*)();
    using Load = int (*)(void* provider, const char* data, long length, void** error);
    using Context = void* (*)(void* widget);
    using Add = void (*)(void* context, void* provider, unsigned priority);
    using Unref = void (*)(void* object);
    static const auto make = GtkSymbol<New>("gtk_css_provider_new");
    static const auto load = GtkSymbol<Load>("gtk_css_provider_load_from_data");
    static const auto context = GtkSymbol<Context>("gtk_widget_get_style_context");
    static const auto add = GtkSymbol<Add>("gtk_style_context_add_provider");
    static const auto unref = GtkSymbol<Unref>("g_object_unref");
#ifdef __WXGTK__
    if (!make || !load || !context || !add || !unref || window.m_widget == nullptr) return false;
    void* provider = make();
    // A length of -1 means the CSS ends at its null character.
    bool loaded = provider != nullptr && load(provider, css, -1, nullptr) != 0;
    if (loaded) add(context(window.m_widget), provider, 800 /* GTK_STYLE_PROVIDER_PRIORITY_USER */);
    // Drops only this function's reference; the style context holds its own. Each successful call
    // adds another provider beside the earlier ones.
    if (provider != nullptr) unref(provider);
    return loaded;
#else
    (void)window;
    (void)css;
    return false;
#endif
}

void SyncDisplay() {
    static const auto display = GtkSymbol<GetDisplay>("gdk_display_get_default");
    static const auto sync = GtkSymbol<Sync>("gdk_display_sync");
    if (display == nullptr || sync == nullptr) return;
    // Without a default display there is nothing to wait for.
    if (void* d = display()) sync(d);
}

}  // namespace toolkit
