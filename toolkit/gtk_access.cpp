#include "toolkit/gtk_access.h"

#include <dlfcn.h>

#include <wx/toplevel.h>

namespace toolkit {

namespace {

using GetAccessible = void* (*)(void* widget);
using SetText = void (*)(void* object, const char* text);
using GetDisplay = void* (*)();
using Sync = void (*)(void* display);

template <class F>
F Symbol(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// The widgets of a window that a reader may land on: the outer one and the focusable client area.
template <class Each>
void ForWidgets(wxWindow& window, Each each) {
#ifdef __WXGTK__
    void* outer = window.m_widget;
    void* inner = window.m_wxwindow;
    void* connect = window.GetConnectWidget();
    if (outer) each(outer);
    if (inner && inner != outer) each(inner);
    if (connect && connect != outer && connect != inner) each(connect);
#else
    (void)window;
    (void)each;
#endif
}

void SetAtkText(wxWindow& window, const char* setter, const wxString& text) {
    static const auto accessible = Symbol<GetAccessible>("gtk_widget_get_accessible");
    auto set = Symbol<SetText>(setter);
    if (accessible == nullptr || set == nullptr) return;
    std::string utf8 = text.utf8_string();
    ForWidgets(window, [&](void* widget) {
        if (void* object = accessible(widget)) set(object, utf8.c_str());
    });
}

}  // namespace

void SetAccessibleName(wxWindow& window, const wxString& name) {
    SetAtkText(window, "atk_object_set_name", name);
}

void SetAccessibleFocusName(wxWindow& window, const wxString& name) {
    static const auto accessible = Symbol<GetAccessible>("gtk_widget_get_accessible");
    static const auto set = Symbol<SetText>("atk_object_set_name");
#ifdef __WXGTK__
    void* inner = window.m_wxwindow ? window.m_wxwindow : window.m_widget;
    if (accessible == nullptr || set == nullptr || inner == nullptr) return;
    if (void* object = accessible(inner)) set(object, name.utf8_string().c_str());
#else
    (void)window;
    (void)name;
#endif
}

void SetAccessibleDescription(wxWindow& window, const wxString& description) {
    SetAtkText(window, "atk_object_set_description", description);
}

bool HasKeyboard(wxWindow& topLevel) {
    static const auto isActive = Symbol<int (*)(void*)>("gtk_window_is_active");
#ifdef __WXGTK__
    if (isActive != nullptr && topLevel.m_widget != nullptr) return isActive(topLevel.m_widget) != 0;
#endif
    return wxGetTopLevelParent(&topLevel) == &topLevel && wxGetActiveWindow() == &topLevel;
}

bool LayOutNow(wxWindow& topLevel) {
    static const auto checkResize = Symbol<void (*)(void*)>("gtk_container_check_resize");
#ifdef __WXGTK__
    if (checkResize == nullptr || topLevel.m_widget == nullptr) return false;
    checkResize(topLevel.m_widget);
    return true;
#else
    (void)topLevel;
    return false;
#endif
}

void SyncDisplay() {
    static const auto display = Symbol<GetDisplay>("gdk_display_get_default");
    static const auto sync = Symbol<Sync>("gdk_display_sync");
    if (display == nullptr || sync == nullptr) return;
    if (void* d = display()) sync(d);
}

}  // namespace toolkit
