// key KEY..., type TEXT: real key events, through the display, to the window that has the focus:
// the open dialog, else the sheet, or the popup menu a key opened.
#include <cctype>
#include <map>
#include <stdexcept>

#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include "host/script_steps.h"
#include "toolkit/dialog.h"

namespace host {

namespace {

struct Chord {
    int code = 0;
    int modifiers = wxMOD_NONE;
};

int NamedKey(const std::string& name) {
    static const std::map<std::string, int> kNames = {
        {"tab", WXK_TAB},       {"return", WXK_RETURN},     {"enter", WXK_RETURN},  {"escape", WXK_ESCAPE},
        {"esc", WXK_ESCAPE},    {"space", WXK_SPACE},       {"up", WXK_UP},         {"down", WXK_DOWN},
        {"left", WXK_LEFT},     {"right", WXK_RIGHT},       {"home", WXK_HOME},     {"end", WXK_END},
        {"pageup", WXK_PAGEUP}, {"pagedown", WXK_PAGEDOWN}, {"delete", WXK_DELETE}, {"backspace", WXK_BACK},
        {"menu", WXK_MENU}};
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto it = kNames.find(lower); it != kNames.end()) return it->second;
    if (lower.size() >= 2 && lower[0] == 'f' && std::isdigit(static_cast<unsigned char>(lower[1]))) {
        int n = std::atoi(lower.c_str() + 1);
        // Compared without a concatenated temporary, which GCC 12 at -O3 misreads.
        if (n >= 1 && n <= 12 && lower.substr(1) == std::to_string(n)) return WXK_F1 + n - 1;
    }
    return 0;
}

// A printable character as the US keyboard of the virtual display types it.
Chord CharacterKey(char c) {
    static const std::string kShifted = "_!@#$%^&*()+:\"<>?~{}|";
    static const std::string kBase = "-1234567890=;',./`[]\\";
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isupper(u)) return {std::tolower(u), wxMOD_SHIFT};
    if (std::islower(u) || std::isdigit(u) || c == ' ' || kBase.find(c) != std::string::npos) return {u, wxMOD_NONE};
    if (auto at = kShifted.find(c); at != std::string::npos)
        return {static_cast<unsigned char>(kBase[at]), wxMOD_SHIFT};
    return {};
}

// "Tab", "Shift+Tab", "Alt+C", "Menu", "a", "F10".
Chord ParseChord(const std::string& text) {
    Chord chord;
    std::size_t start = 0;
    for (;;) {
        std::size_t plus = text.find('+', start);
        // A '+' at the end is the key itself.
        if (plus == std::string::npos || plus + 1 == text.size()) break;
        std::string part = text.substr(start, plus - start);
        for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (part == "shift")
            chord.modifiers |= wxMOD_SHIFT;
        else if (part == "ctrl" || part == "control")
            chord.modifiers |= wxMOD_CONTROL;
        else if (part == "alt")
            chord.modifiers |= wxMOD_ALT;
        else
            throw std::runtime_error("unknown modifier '" + part + "' in " + text);
        start = plus + 1;
    }
    std::string key = text.substr(start);
    if (key.size() == 1) {
        Chord c = CharacterKey(key[0]);
        if (c.code == 0) throw std::runtime_error("cannot type '" + key + "'");
        // With a modifier a letter names its key, whatever its case.
        if (chord.modifiers != wxMOD_NONE && std::isalpha(static_cast<unsigned char>(key[0]))) c.modifiers = wxMOD_NONE;
        return {c.code, chord.modifiers | c.modifiers};
    }
    int code = NamedKey(key);
    if (code == 0) throw std::runtime_error("unknown key '" + key + "'");
    return {code, chord.modifiers};
}

void PressAll(ScriptRunner& runner, const std::vector<Chord>& chords) {
    runner.pendingKeys.clear();
    for (const Chord& chord : chords) runner.pendingKeys.emplace_back(chord.code, chord.modifiers);
    // Keys after one that ended the dialog or menu this step ran in go to what is under it, once
    // its run has returned.
    wxWindow* within = runner.openDialogs.empty() ? nullptr : runner.openDialogs.back();
    bool inMenu = runner.menuOpen;
    runner.PressPendingKeys([&runner, within, inMenu] {
        if (inMenu) return !runner.menuOpen;
        auto* dialog = dynamic_cast<toolkit::CDialog*>(within);
        return dialog != nullptr && dialog->HasEnded();
    });
}

void Key(ScriptRunner& runner, const std::vector<std::string>& args) {
    std::vector<Chord> chords;
    for (const std::string& arg : args) chords.push_back(ParseChord(arg));
    PressAll(runner, chords);
}

void Type(ScriptRunner& runner, const std::vector<std::string>& args) {
    std::vector<Chord> chords;
    for (char c : args[0]) {
        Chord chord = CharacterKey(c);
        if (chord.code == 0) throw std::runtime_error(std::string("cannot type '") + c + "'");
        chords.push_back(chord);
    }
    PressAll(runner, chords);
}

}  // namespace

int RunScriptedMenu(ScriptRunner& runner, wxWindow* owner, wxMenu& menu, const wxPoint& at) {
    std::string node;
    if (auto* tree = dynamic_cast<wxTreeCtrl*>(owner); tree && tree->GetSelection().IsOk())
        node = runner.TreeItemPath(*tree, tree->GetSelection());
    runner.Interaction().menus.push_back({{"node", node}, {"items", MenuItemsJson(menu)}});
    bool closed = false;
    auto onClose = [&closed, &runner](wxMenuEvent& event) {
        closed = true;
        runner.menuOpen = false;
        event.Skip();
    };
    menu.Bind(wxEVT_MENU_CLOSE, onClose);
    // The steps after the key that opened the menu run while it is open, from the menu's own loop.
    wxTimer steps;
    steps.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        runner.menuOpen = true;
        bool ended = false;
        try {
            runner.PressPendingKeys([&closed] { return closed; });
            ended = closed || runner.RunNested([&closed] { return closed; });
        } catch (const std::exception& e) {
            runner.Interaction().failure = e.what();
        }
        if (!ended && !closed && !runner.Interaction().failure) runner.Interaction().failure = "the menu is still open";
        // Closed as Escape closes it, whatever the steps did.
        for (int i = 0; i < 3 && !closed; ++i) {
            wxUIActionSimulator keyboard;
            keyboard.Char(WXK_ESCAPE);
            runner.WaitUntil([&closed] { return closed; }, 1);
        }
        runner.menuOpen = false;
    });
    steps.StartOnce(1);
    int chosen = owner->GetPopupMenuSelectionFromUser(menu, at);
    steps.Stop();
    menu.Unbind(wxEVT_MENU_CLOSE, onClose);
    runner.menuOpen = false;
    return chosen;
}

std::vector<StepDefinition> KeySteps() {
    return {{"key", 1, 64, &Key}, {"type", 1, 1, &Type}};
}

}  // namespace host
