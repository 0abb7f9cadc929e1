/*
 * Checks the module loader with a module registered from a table of names and functions instead of
 * a file. Loads and frees are measured against the count taken in SetUp, and failures are read
 * from the last-error value, which is set to 0 beforehand so that an old error cannot pass for a
 * new one.
 */
#include <gtest/gtest.h>

#include "platform/module.h"

namespace {

using namespace win;

int Answer() {
    return 42;
}

class Modules : public testing::Test {
protected:
    void SetUp() override {
        RegisterModule(u"ZvProbe.dll", {{"Answer", reinterpret_cast<FARPROC>(&Answer)}});
        loadedBefore_ = LoadedModuleCount();
    }
    void TearDown() override { UnregisterModule(u"ZvProbe.dll"); }
    int loadedBefore_ = 0;
};

TEST_F(Modules, LoadFindAndFree) {
    HMODULE lower = LoadLibraryW(u"zvprobe.dll");
    HMODULE upper = LoadLibraryW(u"ZVPROBE.DLL");
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower, upper);
    // Names match in any case and give one handle, but both loads count, so both need a
    // FreeLibrary.
    EXPECT_EQ(LoadedModuleCount(), loadedBefore_ + 2);

    FARPROC proc = GetProcAddress(lower, "Answer");
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(proc)(), 42);

    // Entry-point names are exact.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(lower, "answer"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    EXPECT_TRUE(FreeLibrary(lower));
    EXPECT_TRUE(FreeLibrary(upper));
    EXPECT_EQ(LoadedModuleCount(), loadedBefore_);
}

TEST_F(Modules, MissingModule) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"zvabsent.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadedModuleCount(), loadedBefore_);
}

TEST_F(Modules, UnregisteredWhileLoadedLosesItsEntryPoints) {
    HMODULE module = LoadLibraryW(u"ZvProbe.dll");
    ASSERT_NE(module, nullptr);
    UnregisterModule(u"zvprobe.dll");
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "Answer"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(LoadLibraryW(u"ZvProbe.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // The handle outlives the registration: it has lost its entry points but still counts as
    // loaded until freed.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(LoadedModuleCount(), loadedBefore_);
}

}  // namespace
