// The sheet and Create Team as the host draws them, checked on the pixels of its screenshots:
// the trees and their sunken edges inside their frames, the adapter list's rows whole or
// scrollable, Create Team's layout whatever the number of adapters. The places of the controls come from the host's
// layout step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>

#include "tests/e2e/script_fixture.h"

namespace {

using namespace zvtest;

struct Rgb {
    int r = 0, g = 0, b = 0;
    int Light() const { return (r * 299 + g * 587 + b * 114) / 1000; }
    bool operator==(const Rgb&) const = default;
};

// A screenshot and the places of its controls.
struct Shot {
    wxImage image;
    json layout;
    json dump;
    Rgb At(int x, int y) const {
        if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) return {-1, -1, -1};
        return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
    }
    const json* Control(int id) const {
        for (const json& c : layout["controls"])
            if (c["id"] == id) return &c;
        return nullptr;
    }
};

struct Box {
    int x, y, w, h;
    int Right() const { return x + w - 1; }
    int Bottom() const { return y + h - 1; }
};

Box BoxOf(const json& r) {
    return {r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>()};
}

class LookTest : public ScriptTest {
protected:
    // Runs `steps`, then takes the picture and the places of what is shown.
    Shot Take(const std::string& steps, const fs::path& profile = {}, const std::string& after = "") {
        static wxInitializer wx;
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        fs::path png = dir_ / ("shot" + std::to_string(runs_ + 1) + ".png");
        fs::path places = dir_ / ("layout" + std::to_string(runs_ + 1) + ".json");
        fs::path state = dir_ / ("dump" + std::to_string(runs_ + 1) + ".json");
        ScriptRun run = RunScript(steps + "\nscreenshot " + png.string() + "\nlayout " + places.string() + "\ndump " +
                                      state.string() + "\n" + after,
                                  profile);
        EXPECT_EQ(run.status, 0) << run.err;
        Shot shot;
        shot.image.LoadFile(png.string(), wxBITMAP_TYPE_PNG);
        std::ifstream in(places);
        if (in) shot.layout = json::parse(in);
        std::ifstream dumped(state);
        if (dumped) shot.dump = json::parse(dumped);
        return shot;
    }
};

// From the pixel just outside a tree's edge, outwards one pixel at a time: how many pixels of the
// page lie between the edge and the frame's line, -1 when no line comes within the frame.
int GapToLine(const Shot& shot, int x, int y, int dx, int dy, const Box& frame, const Rgb& page) {
    for (int gap = 0; x >= frame.x && x <= frame.Right() && y >= frame.y && y <= frame.Bottom(); ++gap) {
        if (!(shot.At(x, y) == page)) return gap;
        x += dx;
        y += dy;
    }
    return -1;
}

// Whether a horizontal scroll bar lies along the bottom of the box: a row of pixels near its
// bottom of one colour across most of its width (no text or tree line does that).
bool HasHorizontalBar(const Shot& shot, const Box& box) {
    for (int y = box.Bottom() - 12; y < box.Bottom() - 1; ++y) {
        Rgb first = shot.At(box.x + box.w / 2, y);
        if (first == Rgb{255, 255, 235}) continue;  // the trees' own background
        int same = 0;
        for (int x = box.x + 3; x < box.x + box.w * 3 / 4; ++x) same += shot.At(x, y) == first;
        if (same * 10 >= (box.w * 3 / 4 - 3) * 8) return true;
    }
    return false;
}

// Both trees as the sheet opens and at the page's smallest size: each with a sunken edge drawn
// all around it (dark above and left, lighter below and right), and at least a pixel of page
// between the edge and its frame's line on every side. The Teams tree scrolls sideways only while
// a line is wider than it: as the sheet opens all fit, and no bar covers its last row; at the
// smallest size one is wider.
TEST_F(LookTest, EachTreeAndItsSunkenEdgeLieInsideItsFrame) {
    // As it opens, wide enough for every label; made as small as it goes, the labels need a bar.
    for (auto [size, teamsBar] : {std::pair{"", false}, std::pair{"resize 100 100", true}}) {
        SCOPED_TRACE(*size ? size : "as it opens");
        Shot shot = Take(std::string("select Teams/Office\n") + size, kProfiles / "teams.json");
        ASSERT_TRUE(shot.image.IsOk());
        for (auto [group, tree] : {std::pair{1066, 1001}, std::pair{1050, 1044}}) {
            SCOPED_TRACE(tree);
            const json* g = shot.Control(group);
            const json* t = shot.Control(tree);
            ASSERT_TRUE(g && t);
            ASSERT_FALSE((*t)["edge"].is_null()) << "the tree has no edge";
            Box frame = BoxOf((*g)["rect"]), edge = BoxOf((*t)["edge"]);
            if (tree == 1001) {
                EXPECT_EQ(HasHorizontalBar(shot, BoxOf((*t)["rect"])), teamsBar);
            }
            Rgb page = shot.At(edge.x - 1, edge.y + edge.h / 2);  // just outside the edge, on the left
            EXPECT_GE(page.Light(), 200) << "the page beside the tree is not its light background";

            // The edge, along its whole length: the outer ring above and left dark, the inner ring
            // below and right lighter than the inner ring above and left, and unlike the page.
            int faults = 0;
            for (int x = edge.x + 2; x < edge.Right() - 1; ++x) {
                if (shot.At(x, edge.y).Light() > page.Light() - 48) ++faults;
                if (shot.At(x, edge.y + 1).Light() >= shot.At(x, edge.Bottom() - 1).Light()) ++faults;
                if (shot.At(x, edge.Bottom() - 1) == page) ++faults;
            }
            for (int y = edge.y + 2; y < edge.Bottom() - 1; ++y) {
                if (shot.At(edge.x, y).Light() > page.Light() - 48) ++faults;
                if (shot.At(edge.x + 1, y).Light() >= shot.At(edge.Right() - 1, y).Light()) ++faults;
                if (shot.At(edge.Right() - 1, y) == page) ++faults;
            }
            EXPECT_EQ(faults, 0) << "pixels of the edge not drawn as a sunken edge";

            // The frame's line beyond the edge on each side, with page between (the label's line
            // above is looked for right of the label, at the middle and three quarters across).
            for (int part : {2, 4}) {
                int across = edge.x + edge.w * (part == 2 ? 1 : 3) / 4;
                int down = edge.y + edge.h * (part == 2 ? 1 : 3) / 4;
                EXPECT_GE(GapToLine(shot, across, edge.y - 1, 0, -1, frame, page), 1) << "above, x " << across;
                EXPECT_GE(GapToLine(shot, across, edge.Bottom() + 1, 0, 1, frame, page), 1) << "below, x " << across;
                EXPECT_GE(GapToLine(shot, edge.x - 1, down, -1, 0, frame, page), 1) << "left, y " << down;
                EXPECT_GE(GapToLine(shot, edge.Right() + 1, down, 1, 0, frame, page), 1) << "right, y " << down;
            }
        }
    }
}

// Create Team's adapter list, on a machine whose adapters fit and on one with more than it shows:
// each row it shows is whole (a grid line under it, nothing cut below the last), and when some
// rows are out of sight its scroll bar shows a thumb.
TEST_F(LookTest, TheAdapterListShowsWholeRowsOrAScrollBar) {
    fs::path many = Profile("teams.json", [](json& p) {
        json model;
        for (const json& a : p["adapters"])
            if (a["name"] == "Trevik Gigabit Desktop Adapter") model = a;
        for (int i = 0; i < 10; ++i) {
            json a = model;
            std::string n = std::to_string(10 + i);
            a["id"] = "{7E5A00" + n + "-F00D-4C0D-8E00-0000000000" + n + "}";
            a["name"] = "Trevik Gigabit Desktop Adapter #" + std::to_string(i + 2);
            a["mac"] = "00-0E-1E-10-06-" + n;
            p["adapters"].push_back(a);
        }
    });
    for (const fs::path& profile : {fs::path(), many}) {
        SCOPED_TRACE(profile.empty() ? "default machine" : "sixteen free adapters");
        Shot shot = Take("menu Teams \"Create Team\"", profile, "click 2\n");
        ASSERT_TRUE(shot.image.IsOk());
        const json* placed = shot.Control(1002);
        ASSERT_TRUE(placed);
        std::size_t rows = 0;
        for (const json& c : shot.dump["dialog"]["controls"])
            if (c["id"] == 1002) rows = c["items"].size();
        ASSERT_GE(rows, 10u);
        Box list = BoxOf((*placed)["rect"]);
        const Rgb white{255, 255, 255};

        // Grid lines: rows of pixels one colour across nine tenths of the list's inside.
        std::vector<int> lines;
        for (int y = list.y + 3; y < list.Bottom() - 2; ++y) {
            Rgb first = shot.At(list.x + list.w / 2, y);
            if (first == white) continue;
            int same = 0;
            for (int x = list.x + 2; x < list.Right() - 1; ++x) same += shot.At(x, y) == first;
            if (same * 10 >= (list.w - 3) * 9) lines.push_back(y);
        }
        ASSERT_GE(lines.size(), 2u);
        int pitch = lines[1] - lines[0];
        for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i] - lines[i - 1], pitch) << "line " << i;

        // Below the last row's line, down to the list's border: no part of a row, no scroll bar.
        int stray = 0;
        for (int y = lines.back() + 1; y < list.Bottom() - 2; ++y)
            for (int x = list.x + 3; x < list.Right() - 16; ++x) stray += !(shot.At(x, y) == white);
        EXPECT_EQ(stray, 0) << "pixels of a cut row below the last whole one";

        // A thumb in the right-hand strip: a run of dark rows of pixels shorter than the list.
        int thumb = 0, run = 0;
        for (int y = list.y + 2; y < list.Bottom() - 1; ++y) {
            bool dark = false;
            for (int x = list.Right() - 14; x < list.Right() - 1; ++x) dark = dark || shot.At(x, y).Light() < 170;
            run = dark ? run + 1 : 0;
            thumb = std::max(thumb, run);
        }
        if (lines.size() == rows) {
            EXPECT_LE(thumb, 1) << "a scroll bar though every row shows";  // a grid line is one pixel
        } else {
            EXPECT_LT(lines.size(), rows);
            EXPECT_GE(thumb, 8) << "rows out of sight and no thumb to reach them";
            EXPECT_LT(thumb, list.h - 10);
        }
    }
}

// A preferred primary too long for its drop-down: the dialog still reads, and the team stores, the
// adapter chosen, not the shortened text the field shows.
TEST_F(LookTest, ALongPreferredPrimaryIsChosenAndStoredWhole) {
    const std::string name = "Trevik Converged Network Adapter Partition 1 for Storage and Backup Traffic";
    std::string id;
    fs::path profile = Profile("teams.json", [&](json& p) {
        for (json& a : p["adapters"])
            if (a["name"] == "Trevik Converged Adapter Partition 1") {
                a["name"] = name;
                id = a["id"];
            }
    });
    ASSERT_FALSE(id.empty());
    fs::path state = dir_ / "machine";
    fs::path dumped = dir_ / "create.json";
    ScriptRun run =
        RunScriptOn(state,
                    "menu Teams \"Create Team\"\nset 1017 Uplink\ncheck 1002 \"" + name + "\" on\nchoose 1032 \"" +
                        name + "\"\ndump " + dumped.string() + "\nclick 1\nwait\n",
                    profile);
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(dumped);
    for (const json& c : json::parse(in)["dialog"]["controls"]) {
        if (c["id"] == 1032) {
            EXPECT_EQ(c["text"], name);
            EXPECT_EQ(c["selected"], 1);
        }
    }
    std::string list;
    std::string command = (fs::canonical("/proc/self/exe").parent_path() / "zvteam").string() + " --state " +
                          state.string() + " --json list";
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) list.append(buffer.data(), n);
    pclose(pipe);
    json teams = json::parse(list)["teams"];
    ASSERT_FALSE(teams.empty());
    int found = 0;
    for (const json& team : teams)
        if (team["name"] == "Uplink") {
            EXPECT_EQ(team["preferredPrimary"], id);
            ++found;
        }
    EXPECT_EQ(found, 1);
}

}  // namespace

namespace {

// Create Team with one free adapter and with forty-eight: every control in the same place, so
// neither a gap under the LACP box nor two left edges for the groups comes with the count.
TEST_F(LookTest, CreateTeamIsLaidOutTheSameForOneAdapterAndForMany) {
    auto withFree = [&](int count) {
        return Profile("teams.json", [count](json& p) {
            std::set<std::string> teamed;
            for (const json& t : p["teams"])
                for (const json& m : t["members"]) teamed.insert(m.get<std::string>());
            json model, kept = json::array();
            for (const json& a : p["adapters"]) {
                if (a["name"] == "Trevik Gigabit Server Adapter #6") model = a;
                if (teamed.count(a["id"].get<std::string>())) kept.push_back(a);
            }
            for (int i = 0; i < count; ++i) {
                json a = model;
                char id[64];
                std::snprintf(id, sizeof id, "{7E5A%04X-F00D-4C0D-8E00-%012X}", 0x100 + i, 0x100 + i);
                a["id"] = id;
                a["name"] = "Trevik Gigabit Server Adapter #" + std::to_string(100 + i);
                kept.push_back(a);
            }
            p["adapters"] = kept;
        });
    };
    json places[2];
    int at = 0;
    for (int count : {1, 48}) {
        SCOPED_TRACE(std::to_string(count) + " free adapters");
        Shot shot = Take("menu Teams \"Create Team\"", withFree(count), "click 2\n");
        for (const json& c : shot.dump["dialog"]["controls"]) {
            if (c["id"] == 1002) {
                EXPECT_EQ(c["items"].size(), static_cast<std::size_t>(count));
            }
        }
        places[at++] = shot.layout;
    }
    EXPECT_EQ(places[0]["size"], places[1]["size"]);
    ASSERT_EQ(places[0]["controls"].size(), places[1]["controls"].size());
    for (std::size_t i = 0; i < places[0]["controls"].size(); ++i)
        EXPECT_EQ(places[0]["controls"][i], places[1]["controls"][i]);
}

}  // namespace
