// The costly paths at the largest configuration: enumeration, save and restore of a configuration
// file, against the floor of the same service calls made directly and the MD5 of the image.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench/largest_machine.h"
#include "platform/com.h"
#include "platform/crypto.h"
#include "platform/text.h"
#include "tvvtapi/config_file.h"
#include "tvvtapi/tvvtapi.h"

namespace {

namespace fs = std::filesystem;

struct World {
    World() {
        win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);
        machine = zvbench::LargestMachine();
        dir = fs::temp_directory_path() / ("zv-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        saved = dir / "largest.zvs";
        if (tvvt::tvvt_save_config(win::Utf8ToUtf16(saved.string()).c_str()) != tvvt::TVVT_SUCCESS) std::abort();
    }
    ~World() {
        for (auto& f : fs::directory_iterator(dir)) fs::permissions(f.path(), fs::perms::owner_all);
        fs::remove_all(dir);
    }
    std::unique_ptr<sim::Machine> machine;
    fs::path dir, saved;
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_GetTeamsAndAdapters(benchmark::State& state) {
    TheWorld();
    auto teams = std::make_unique<tvvt::TeamsList>();
    auto adapters = std::make_unique<tvvt::AdaptersList>();
    for (auto _ : state) {
        if (tvvt::tvvt_get_teams_and_adapters(teams.get(), adapters.get()) != tvvt::TVVT_SUCCESS) state.SkipWithError("failed");
        benchmark::DoNotOptimize(teams->count);
    }
    state.counters["teams"] = teams->count;
}

// The floor: one read-only context and the two service calls, nothing else.
void BM_ServiceCallsDirect(benchmark::State& state) {
    TheWorld();
    auto teams = std::make_unique<tvvt::TeamsList>();
    auto adapters = std::make_unique<tvvt::AdaptersList>();
    for (auto _ : state) {
        tvvt::TeamingContext context;
        if (tvvt::tvvt_open_context(&context, false) != tvvt::TVVT_SUCCESS) state.SkipWithError("no context");
        context.notify->ZvUiGetTeamsList(teams.get());
        context.notify->ZvUiGetAdaptersList(adapters.get(), tvvt::kMaxAdapters);
        tvvt::tvvt_close_context(&context);
    }
}

void BM_SaveConfig(benchmark::State& state) {
    World& world = TheWorld();
    fs::path target = world.dir / "save.zvs";
    std::u16string path = win::Utf8ToUtf16(target.string());
    for (auto _ : state) {
        if (tvvt::tvvt_save_config(path.c_str()) != tvvt::TVVT_SUCCESS) state.SkipWithError("save failed");
        state.PauseTiming();
        fs::permissions(target, fs::perms::owner_all);
        fs::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * sizeof(tvvt::ConfigFileImage));
}

void BM_RestoreConfig(benchmark::State& state) {
    World& world = TheWorld();
    std::u16string path = win::Utf8ToUtf16(world.saved.string());
    for (auto _ : state) {
        if (tvvt::tvvt_restore_config(path.c_str()) != tvvt::TVVT_SUCCESS) state.SkipWithError("restore failed");
    }
}

void BM_Md5OfTheImage(benchmark::State& state) {
    std::vector<win::BYTE> image(sizeof(tvvt::ConfigFileImage), 0x5A);
    for (auto _ : state) {
        win::HCRYPTPROV provider = 0;
        win::HCRYPTHASH hash = 0;
        win::CryptAcquireContextW(&provider, nullptr, nullptr, win::PROV_RSA_FULL,
                                  win::CRYPT_VERIFYCONTEXT | win::CRYPT_MACHINE_KEYSET);
        win::CryptCreateHash(provider, win::CALG_MD5, 0, 0, &hash);
        win::CryptHashData(hash, image.data(), static_cast<win::DWORD>(image.size()), 0);
        win::BYTE digest[16];
        win::DWORD length = sizeof digest;
        win::CryptGetHashParam(hash, win::HP_HASHVAL, digest, &length, 0);
        win::CryptDestroyHash(hash);
        win::CryptReleaseContext(provider, 0);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * image.size());
}

BENCHMARK(BM_ServiceCallsDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetTeamsAndAdapters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Md5OfTheImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveConfig)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreConfig)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
