// The costly paths of the library at 1, 4 and 16 teams (64 VLANs each, 64 adapters): enumeration,
// save and restore of a configuration file. Each iteration runs the path and its floor, the least
// the same work can cost, one after the other, so that both see the same machine load; the time
// shown is the path's, beside it the floor's and the ratio, and a summary with the targets ends
// the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/largest_machine.h"
#include "platform/com.h"
#include "platform/crypto.h"
#include "platform/text.h"
#include "tvvtapi/config_file.h"
#include "tvvtapi/config_file_check.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/teaming_context.h"
#include "tvvtapi/tvvtapi.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct World {
    explicit World(int teams) {
        machine = zvbench::LargestMachine(teams);
        dir = fs::temp_directory_path() / ("zv-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        saved = dir / "largest.zvs";
        std::u16string path = win::Utf8ToUtf16(saved.string());
        if (tvvt::tvvt_save_config(path.c_str()) != tvvt::TVVT_SUCCESS) std::abort();
        if (tvvt::tvvt_read_config_file(path.c_str(), image.get()) != tvvt::TVVT_SUCCESS) std::abort();
    }
    ~World() {
        for (auto& f : fs::directory_iterator(dir)) fs::permissions(f.path(), fs::perms::owner_all);
        fs::remove_all(dir);
    }
    std::unique_ptr<core::Machine> machine;
    fs::path dir, saved;
    std::unique_ptr<tvvt::ConfigFileImage> image = std::make_unique<tvvt::ConfigFileImage>();
};

// One machine at a time is installed: the benchmarks of one team count run together. It goes
// before the stand-ins' own state does, at the end of main.
std::unique_ptr<World> g_world;
int g_worldTeams = 0;

World& WorldFor(int teams) {
    if (g_worldTeams != teams) {
        g_world.reset();
        g_world = std::make_unique<World>(teams);
        g_worldTeams = teams;
    }
    return *g_world;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void AverageCounter(benchmark::State& state, const char* name, double totalSeconds) {
    state.counters[name] = benchmark::Counter(totalSeconds * 1e6, benchmark::Counter::kAvgIterations);
}

// Times `floor`, `path` and, when given, `bare` in turn; the benchmark's time is the path's.
template <class Path, class Floor, class Bare = std::nullptr_t>
void Compare(benchmark::State& state, Path&& path, Floor&& floor, Bare&& bare = nullptr) {
    constexpr bool kBare = !std::is_same_v<std::decay_t<Bare>, std::nullptr_t>;
    double pathTotal = 0, floorTotal = 0, bareTotal = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        floor();
        auto t1 = Clock::now();
        path();
        auto t2 = Clock::now();
        if constexpr (kBare) {
            bare();
            bareTotal += Seconds(Clock::now() - t2);
        }
        floorTotal += Seconds(t1 - t0);
        pathTotal += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t2 - t1));
    }
    AverageCounter(state, "floor_us", floorTotal);
    state.counters["ratio"] = floorTotal > 0 ? pathTotal / floorTotal : 0;
    if constexpr (kBare) {
        AverageCounter(state, "bare_us", bareTotal);
        state.counters["ratio_bare"] = bareTotal > 0 ? pathTotal / bareTotal : 0;
    }
}

void Check(benchmark::State& state, bool ok, const char* what) {
    if (!ok) state.SkipWithError(what);
}

// The two service calls on a read-only context; `clear` as the records require of every caller.
void EnumerationCalls(benchmark::State& state, tvvt::TeamsList& list, tvvt::AdaptersList& adapters, bool clear) {
    tvvt::TeamingContext context;
    Check(state, tvvt::tvvt_open_context(&context, false) == tvvt::TVVT_SUCCESS, "no context");
    if (clear) {
        std::memset(&list, 0, sizeof list);
        std::memset(&adapters, 0, sizeof adapters);
    }
    context.notify->ZvUiGetTeamsList(&list);
    context.notify->ZvUiGetAdaptersList(&adapters, tvvt::kMaxAdapters);
    tvvt::tvvt_close_context(&context);
}

// Enumeration against the two service calls on zero-filled lists (the floor), and for reference
// against the same calls on lists left as the last call filled them (bare).
void Enumeration(benchmark::State& state, int teams) {
    WorldFor(teams);
    auto list = std::make_unique<tvvt::TeamsList>();
    auto adapters = std::make_unique<tvvt::AdaptersList>();
    Compare(
        state,
        [&] {
            Check(state, tvvt::tvvt_get_teams_and_adapters(list.get(), adapters.get()) == tvvt::TVVT_SUCCESS,
                  "enumeration failed");
        },
        [&] { EnumerationCalls(state, *list, *adapters, true); },
        [&] { EnumerationCalls(state, *list, *adapters, false); });
    state.counters["teams"] = list->count;
}

bool Md5(const void* data, std::size_t size, win::BYTE (&digest)[16]) {
    win::HCRYPTPROV provider = 0;
    win::HCRYPTHASH hash = 0;
    win::DWORD length = sizeof digest;
    bool ok = win::CryptAcquireContextW(&provider, nullptr, nullptr, win::PROV_RSA_FULL,
                                        win::CRYPT_VERIFYCONTEXT | win::CRYPT_MACHINE_KEYSET) &&
              win::CryptCreateHash(provider, win::CALG_MD5, 0, 0, &hash) &&
              win::CryptHashData(hash, static_cast<const win::BYTE*>(data), static_cast<win::DWORD>(size), 0) &&
              win::CryptGetHashParam(hash, win::HP_HASHVAL, digest, &length, 0);
    if (hash) win::CryptDestroyHash(hash);
    if (provider) win::CryptReleaseContext(provider, 0);
    return ok;
}

bool WriteAndSync(const fs::path& path, const void* data, std::size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, data, size) == static_cast<ssize_t>(size) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

void RemoveFile(const fs::path& path) {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, ignored);
    fs::remove(path, ignored);
}

// Saving against fetching the teams, the MD5 of the image and writing and syncing it.
void Save(benchmark::State& state, int teams) {
    World& world = WorldFor(teams);
    fs::path target = world.dir / "save.zvs", direct = world.dir / "direct.zvs";
    std::u16string path = win::Utf8ToUtf16(target.string());
    auto image = std::make_unique<tvvt::ConfigFileImage>();
    double floorTotal = 0, pathTotal = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        tvvt::TeamingContext context;
        Check(state, tvvt::tvvt_open_context(&context, false) == tvvt::TVVT_SUCCESS, "no context");
        context.notify->ZvUiGetTeamsList(&image->teams);
        tvvt::tvvt_close_context(&context);
        win::BYTE digest[16];
        Check(state, Md5(image.get(), sizeof *image, digest), "no digest");
        Check(state, WriteAndSync(direct, image.get(), sizeof *image), "not written");
        auto t1 = Clock::now();
        Check(state, tvvt::tvvt_save_config(path.c_str()) == tvvt::TVVT_SUCCESS, "save failed");
        auto t2 = Clock::now();
        RemoveFile(target);
        RemoveFile(direct);
        floorTotal += Seconds(t1 - t0);
        pathTotal += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t2 - t1));
    }
    AverageCounter(state, "floor_us", floorTotal);
    state.counters["ratio"] = floorTotal > 0 ? pathTotal / floorTotal : 0;
}

// The notify-object calls a restore of `saved` makes, in its order, on one write-locked context:
// what is left when the library's own work is taken away. Each list is allocated once and, with
// `clear`, cleared before each call, as the records require of every caller.
void RestoreCallsDirect(benchmark::State& state, const tvvt::TeamsList& saved, bool clear) {
    static auto adapters = std::make_unique<tvvt::AdaptersList>();
    static auto present = std::make_unique<tvvt::TeamsList>();
    static auto teams = std::make_unique<tvvt::TeamsList>();
    static auto record = std::make_unique<tvvt::TeamRecord>();
    static auto one = std::make_unique<tvvt::VirtualsList>();
    auto fetch = [clear](tvvt::NotifyObject& notify, tvvt::TeamsList& list) {
        if (clear) std::memset(&list, 0, sizeof list);
        notify.ZvUiGetTeamsList(&list);
    };
    auto adaptersOf = [&](tvvt::NotifyObject& notify, bool all) {
        if (clear) std::memset(adapters.get(), 0, sizeof *adapters);
        if (all) {
            notify.ZvUiGetAllAdapters(adapters.get(), tvvt::kMaxAdapters);
        } else {
            notify.ZvUiGetAdaptersList(adapters.get(), tvvt::kMaxAdapters);
        }
    };
    tvvt::TeamingContext context;
    Check(state, tvvt::tvvt_open_context(&context, true) == tvvt::TVVT_SUCCESS, "no context");
    tvvt::NotifyObject& notify = *context.notify;
    static auto table = std::make_unique<tvvt::PropertyTable>();
    // The checks: the adapters to match, the property table; then the configuration kept to go back
    // to, and the teams to delete.
    adaptersOf(notify, true);
    notify.ZvUiGetPropertyTable(table.get());
    fetch(notify, *teams);
    fetch(notify, *present);
    for (std::uint32_t t = 0; t < tvvt::TeamCount(*present); ++t) notify.ZvUiDestroyTeam(&present->teams[t]);
    for (std::uint32_t t = 0; t < tvvt::TeamCount(saved); ++t) {
        const tvvt::TeamRecord& team = saved.teams[t];
        // Creation: the free adapters, the names in use, the request, the check after it.
        adaptersOf(notify, false);
        fetch(notify, *teams);
        std::memcpy(record.get(), &team, offsetof(tvvt::TeamRecord, virtualCount));
        record->id = {};
        record->properties = team.properties;
        notify.ZvUiCreateTeam(record.get());
        fetch(notify, *teams);
        // The restore finds its team, then adds each tagged VLAN, fetching the teams each time.
        fetch(notify, *present);
        const tvvt::TeamRecord* created = nullptr;
        for (std::uint32_t p = 0; p < tvvt::TeamCount(*present) && created == nullptr; ++p)
            if (tvvt::FieldText(present->teams[p].name) == tvvt::FieldText(team.name)) created = &present->teams[p];
        Check(state, created != nullptr, "team not created");
        if (created == nullptr) break;
        for (std::uint32_t v = 0; v < tvvt::VirtualCount(team); ++v) {
            if (team.virtuals[v].tagged == 0) continue;
            fetch(notify, *teams);
            std::memset(one.get(), 0, sizeof *one);
            one->count = 1;
            one->virtuals[0] = team.virtuals[v];
            one->virtuals[0].id = {};
            Check(state, notify.ZvUiAddVirtual(&teams->teams[created - present->teams], one.get()) == win::S_OK,
                  "VLAN not added");
        }
    }
    tvvt::tvvt_close_context(&context);
}

// Restoring against the same notify-object calls made directly, on zero-filled lists (the floor)
// and on lists left as the last call filled them (bare).
void Restore(benchmark::State& state, int teams) {
    World& world = WorldFor(teams);
    std::u16string path = win::Utf8ToUtf16(world.saved.string());
    Compare(
        state, [&] { Check(state, tvvt::tvvt_restore_config(path.c_str()) == tvvt::TVVT_SUCCESS, "restore failed"); },
        [&] { RestoreCallsDirect(state, world.image->teams, true); },
        [&] { RestoreCallsDirect(state, world.image->teams, false); });
}

// The console table, then one line per measure with its floor, its ratio and the target.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colours on a terminal only.
    SummaryReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            auto floor = run.counters.find("floor_us");
            auto ratio = run.counters.find("ratio");
            if (floor == run.counters.end() || ratio == run.counters.end()) continue;
            std::string name = run.benchmark_name();
            if (auto cut = name.find("/manual_time"); cut != std::string::npos) name.erase(cut);
            auto bare = run.counters.find("ratio_bare");
            lines_.push_back({name, run.GetAdjustedRealTime() * Micros(run.time_unit), floor->second.value,
                              ratio->second.value, bare == run.counters.end() ? 0 : bare->second.value});
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        static const std::map<std::string, double> kTargets = {
            {"enumeration/teams:1", 1.3}, {"enumeration/teams:16", 1.15}, {"restore/teams:16", 3.0}};
        std::ostream& out = GetOutputStream();
        out << '\n'
            << Row("%-24s %12s %12s %7s  %-16s %s", "measure", "time (us)", "floor (us)", "ratio", "target",
                   "vs bare calls");
        for (const Line& line : lines_) {
            auto target = kTargets.find(line.name);
            std::string verdict = target == kTargets.end()       ? ""
                                  : line.ratio <= target->second ? "<= " + Format(target->second) + " met"
                                                                 : "<= " + Format(target->second) + " NOT MET";
            std::string bare = line.bare > 0 ? Format(line.bare) : "";
            out << Row("%-24s %12.1f %12.1f %7.2f  %-16s %s", line.name.c_str(), line.time, line.floor, line.ratio,
                       verdict.c_str(), bare.c_str());
        }
        out.flush();
    }

private:
    struct Line {
        std::string name;
        double time, floor, ratio, bare;
    };
    static double Micros(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond:
                return 1e-3;
            case benchmark::kMillisecond:
                return 1e3;
            case benchmark::kSecond:
                return 1e6;
            default:
                return 1;
        }
    }
    template <class... Args>
    static std::string Row(const char* format, Args... args) {
        char text[256];
        std::snprintf(text, sizeof text, format, args...);
        return std::string(text) + "\n";
    }
    static std::string Format(double value) {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", value);
        return text;
    }
    std::vector<Line> lines_;
};

}  // namespace

int main(int argc, char** argv) {
    win::UseUtf8CharacterClasses();
    win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);
    for (int teams : {1, 4, 16}) {
        std::string suffix = "/teams:" + std::to_string(teams);
        benchmark::RegisterBenchmark(("enumeration" + suffix).c_str(), Enumeration, teams)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("save" + suffix).c_str(), Save, teams)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("restore" + suffix).c_str(), Restore, teams)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_world.reset();
    win::CoUninitialize();
    return 0;
}
