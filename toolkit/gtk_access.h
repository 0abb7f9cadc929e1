// The few GTK and ATK calls the toolkit makes beside wx: accessible names and descriptions, when a
// window is placed, a layout pass and a round trip to the display. Looked up in the GTK that wx
// loaded, so no GTK headers are needed; each call does nothing where GTK is not there.
#pragma once

#include <functional>

#include <wx/window.h>

namespace toolkit {

// A function of the GTK (GLib, ATK) that wx loaded, by name; null where there is none.
void* GtkSymbolAddress(const char* name);
template <class F>
F GtkSymbol(const char* name) {
    return reinterpret_cast<F>(GtkSymbolAddress(name));
}

// The name and description an assistive technology reads for the window (its widget and, when
// the window has one, the inner widget that takes the focus).
void SetAccessibleName(wxWindow& window, const wxString& name);
void SetAccessibleDescription(wxWindow& window, const wxString& description);

// Whether the top-level window has the keyboard now, as GTK knows it (wx learns of it later, when
// it next runs its idle handlers).
bool HasKeyboard(wxWindow& topLevel);

// Lays out now what GTK would lay out before it next draws (a caption that grew), so that a
// repaint right after draws the new layout. False where GTK is not there.
bool LayOutNow(wxWindow& topLevel);

// Calls `placed` (soon after, from the event loop) each time GTK gives the window a new size: wx
// learns of a size first, GTK places the window and decides which scroll bars show later.
void CallWhenPlaced(wxWindow& window, std::function<void()> placed);

// Styles the window's widget with CSS of its own (GTK's syntax, for this widget and its parts);
// false where GTK is not there or the CSS is refused.
bool StyleWidget(wxWindow& window, const char* css);

// Waits until the display has handled every request sent so far and delivered the events they
// caused (keys of a simulated keyboard included).
void SyncDisplay();

}  // namespace toolkit
