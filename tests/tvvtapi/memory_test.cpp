#include <algorithm>
#include <cstdint>

#include <gtest/gtest.h>

#include "platform/heap.h"
#include "platform/types.h"
#include "tests/support/machine_fixture.h"
#include "tvvtapi/tvvtapi.h"

namespace {

using Memory = zvtest::MachineTest;

TEST_F(Memory, BlockIsZeroFilledAndErrorCleared) {
    std::uint32_t error = 0xDEAD;
    constexpr std::size_t kSize = 4096;
    auto* block = static_cast<unsigned char*>(tvvt::tvvt_alloc(kSize, &error));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(error, 0u);
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < kSize; ++i) nonZero += block[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    tvvt::tvvt_free(block);
    tvvt::tvvt_free(nullptr);
}

TEST_F(Memory, LargeBlockTakenAgainIsZeroFilledAgain) {
    // The size of a teams list: such blocks are kept for reuse once freed.
    constexpr std::size_t kSize = sizeof(tvvt::TeamsList);
    std::uint32_t error = 0;
    for (int round = 0; round < 3; ++round) {
        auto* block = static_cast<unsigned char*>(tvvt::tvvt_alloc(kSize, &error));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::count(block, block + kSize, 0), static_cast<long>(kSize)) << round;
        std::fill(block, block + kSize, 0xAB);
        tvvt::tvvt_free(block);
    }
    // A block not asked to be zero-filled is usable all the same.
    void* plain = win::HeapAlloc(win::GetProcessHeap(), 0, kSize);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(win::HeapFree(win::GetProcessHeap(), 0, plain));
    EXPECT_TRUE(win::HeapFree(win::GetProcessHeap(), 0, nullptr));
}

TEST_F(Memory, FailingHeapGivesNullAndTheLastError) {
    machine().InjectFault("HeapAlloc", win::ERROR_NOT_ENOUGH_MEMORY, 1);
    std::uint32_t error = 0;
    EXPECT_EQ(tvvt::tvvt_alloc(64, &error), nullptr);
    EXPECT_EQ(error, win::ERROR_NOT_ENOUGH_MEMORY);

    // The fault is spent: the next call succeeds and clears the error again.
    void* block = tvvt::tvvt_alloc(64, &error);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(error, 0u);
    tvvt::tvvt_free(block);
}

}  // namespace
