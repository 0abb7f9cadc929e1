/*
 * Checks that high system ids, such as 32795, move to positive wx ids below 0x7FFF and map back to
 * the same number, while ids up to 0x7FFE stay unchanged.
 */
#include <gtest/gtest.h>

#include <wx/defs.h>

#include "toolkit/ids.h"

namespace {

TEST(Ids, HighSystemIdsBecomeWxIdsAndComeBack) {
    struct Row {
        int system;
        bool moved;
    } rows[] = {{1001, false}, {0x7FFE, false}, {32795, true}, {32805, true}, {32871, true}, {0xE801, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.system);
        int id = toolkit::ToWxId(row.system);
        EXPECT_EQ(id != row.system, row.moved);
        EXPECT_LT(id, 0x7FFF);
        EXPECT_GT(id, 0);
        // Clear of wx's stock ids.
        EXPECT_TRUE(id < wxID_LOWEST || id > wxID_HIGHEST);
        EXPECT_EQ(toolkit::FromWxId(id), row.system);
    }
    // A stock id was not moved, so it maps to itself.
    EXPECT_EQ(toolkit::FromWxId(wxID_OK), wxID_OK);
}

}  // namespace
